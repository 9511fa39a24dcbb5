/*
 * Lets the user type a refresh period and checks it before the dialog may close with OK. The
 * caller sets the public fields after construction, the first showEvent() copies them into the
 * widgets, and accept() copies them back once the input has passed. Cancel or refused input leaves
 * the fields as they were.
 */
#include "terminal/editor/onlinespeeddlg.h"

#include "appservices/cisettings.h"
#include "ui/uimessagebox.h"
#include "ui/uistrings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

COnlineSpeedDlg::COnlineSpeedDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("411"));
    setWindowTitle(QStringLiteral("Online Update Speed"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1062"));
    m_saveBox = new QCheckBox(QStringLiteral("Save value as new default"), this);
    m_saveBox->setObjectName(QStringLiteral("1000"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &COnlineSpeedDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COnlineSpeedDlg::reject);

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Update Interval \nfor Online Display:"), this), 0, 0);
    layout->addWidget(m_edit, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("ms"), this), 0, 2);
    layout->addWidget(m_saveBox, 1, 0, 1, 3);
    layout->addWidget(buttons, 2, 0, 1, 3);
}

void COnlineSpeedDlg::showEvent(QShowEvent *event)
{
    // Filling happens on the first show only; showing the dialog again must not overwrite what the
    // user has typed.
    if (!m_initialised) {
        m_initialised = true;
        m_edit->setText(QString::number(m_period));
        m_saveBox->setChecked(m_saveAsDefault);
        m_edit->selectAll();
        m_edit->setFocus();
    }
    QDialog::showEvent(event);
}

void COnlineSpeedDlg::accept()
{
    bool ok = false;
    // Surrounding blanks are tolerated, but empty text, "1.5" or a number too large for an int
    // clears ok.
    const int period = m_edit->text().trimmed().toInt(&ok);
    if (!ok) {
        UiMessageBox(UiString(IDS_PROP_ENTER_INTEGER), MB_ICONEXCLAMATION);
        m_edit->setFocus();
        return;
    }
    // Both limits are allowed: 100 and 10000 pass, 99 and 10001 do not. Returning without
    // QDialog::accept() keeps the dialog open for a correction.
    if (period < kMinPeriod || period > kMaxPeriod) {
        UiMessageBox(FormatMessage2(UiString(IDS_PROP_INTEGER_RANGE), std::to_string(kMinPeriod),
                                    std::to_string(kMaxPeriod)),
                     MB_ICONEXCLAMATION);
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    m_period = period;
    m_saveAsDefault = m_saveBox->isChecked();
    // Without the tick the period reaches only the caller, through m_period.
    if (m_saveAsDefault)
        SetOnlineRefreshInterval(m_period);
    QDialog::accept();
}
