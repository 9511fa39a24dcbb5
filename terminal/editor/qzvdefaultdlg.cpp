/*
 * Asks which parts of a configuration a command should act on, with one tick box per part. The
 * caller sets the public fields after construction and runs the dialog; the first show copies them
 * into the widgets, and OK copies the ticks back. After Cancel the fields still hold what the
 * caller put there.
 */
#include "terminal/editor/qzvdefaultdlg.h"

#include "platform/codepage.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CQZVDefaultDlg::CQZVDefaultDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("535"));
    setWindowTitle(QStringLiteral("Default Settings"));
    m_promptLabel = new QLabel(QStringLiteral("Reset configuration to \ndefault settings for..."), this);
    m_promptLabel->setObjectName(QStringLiteral("1500"));
    m_promptLabel->setWordWrap(true);
    m_promptLabel->setMinimumWidth(240);
    auto box = [this](const char *id, const char *text) {
        auto *check = new QCheckBox(QString::fromLatin1(text), this);
        check->setObjectName(QString::fromLatin1(id));
        return check;
    };
    m_parametersBox = box("1000", "Parameters");
    m_mappingBox = box("1001", "Mapping");
    m_idleBox = box("1002", "Idle mode /Fail safe");
    m_systemBox = box("1003", "System settings");

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CQZVDefaultDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CQZVDefaultDlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_promptLabel);
    for (QCheckBox *check : {m_parametersBox, m_mappingBox, m_idleBox, m_systemBox})
        layout->addWidget(check);
    layout->addStretch();
    layout->addWidget(buttons);
}

// The fields are read at the first show rather than in the constructor, because callers fill them
// in between. m_initialised keeps a later show from overwriting ticks the user has already
// changed.
void CQZVDefaultDlg::showEvent(QShowEvent *event)
{
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CQZVDefaultDlg::OnInitDialog()
{
    m_mappingBox->setVisible(!m_hideMapping);
    if (!m_caption.empty())
        setWindowTitle(plat::fromAnsi(m_caption));
    if (!m_prompt.empty())
        m_promptLabel->setText(plat::fromAnsi(m_prompt));
    m_parametersBox->setChecked(m_parameters);
    m_mappingBox->setChecked(m_mapping);
    m_idleBox->setChecked(m_idleFailSafe);
    m_systemBox->setChecked(m_systemSettings);
    // Comes last, since a hidden mapping box and a replaced prompt change the space needed.
    adjustSize();
}

// Stores the ticks before the base class ends exec(), so the caller finds them ready on return. A
// hidden mapping box still reports its value.
void CQZVDefaultDlg::accept()
{
    m_parameters = m_parametersBox->isChecked();
    m_mapping = m_mappingBox->isChecked();
    m_idleFailSafe = m_idleBox->isChecked();
    m_systemSettings = m_systemBox->isChecked();
    QDialog::accept();
}
