/*
 * Lets the user set two folders, a direction and the options of a transfer. The widgets are built
 * in OnInitDialog, and DoDataExchange moves their state to and from the public fields.
 * UpdateOptions ties each delete box to its direction and to a long enough controller folder; it
 * runs on typing, on a click on a direction and on each activation.
 */
#include "link/wizfiletrans.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CWizFiletrans::CWizFiletrans()
    : CWizPage(673, QString())
{
    SetHeader(plat::fromAnsi(plat::LoadString(255)), plat::fromAnsi(plat::LoadString(259)));
}

void CWizFiletrans::OnInitDialog()
{
    auto *layout = new QGridLayout(this);
    m_localEdit = new QLineEdit(this);
    m_localEdit->setObjectName(QStringLiteral("1004"));
    auto *browseLocal = new QPushButton(QStringLiteral("..."), this);
    browseLocal->setObjectName(QStringLiteral("1005"));
    m_remoteEdit = new QLineEdit(this);
    m_remoteEdit->setObjectName(QStringLiteral("1008"));
    auto *browseRemote = new QPushButton(QStringLiteral("..."), this);
    browseRemote->setObjectName(QStringLiteral("1007"));
    browseRemote->setEnabled(false);
    auto *toController = new QRadioButton(QStringLiteral("From PC to controller"), this);
    toController->setObjectName(QStringLiteral("1015"));
    auto *toPc = new QRadioButton(QStringLiteral("From controller to PC"), this);
    toPc->setObjectName(QStringLiteral("1016"));
    m_directionGroup = new QButtonGroup(this);
    // The button ids are the values that m_direction holds, as the data exchange passes them
    // through checkedId and button.
    m_directionGroup->addButton(toController, 0);
    m_directionGroup->addButton(toPc, 1);
    m_deleteRemoteBox = new QCheckBox(QStringLiteral("Delete files in the controller that do not exist locally"), this);
    m_deleteRemoteBox->setObjectName(QStringLiteral("1006"));
    m_includeSubsBox = new QCheckBox(QStringLiteral("Include subdirectories"), this);
    m_includeSubsBox->setObjectName(QStringLiteral("1009"));
    m_deleteLocalBox = new QCheckBox(QStringLiteral("Delete local files that do not exist in the controller"), this);
    m_deleteLocalBox->setObjectName(QStringLiteral("1012"));
    // Though hidden, the box still takes part in the data exchange and in UpdateOptions.
    m_deleteLocalBox->hide();

    layout->addWidget(new QLabel(QStringLiteral("Local folder:"), this), 0, 0);
    layout->addWidget(m_localEdit, 0, 1);
    layout->addWidget(browseLocal, 0, 2);
    layout->addWidget(new QLabel(QStringLiteral("Controller folder:"), this), 1, 0);
    layout->addWidget(m_remoteEdit, 1, 1);
    layout->addWidget(browseRemote, 1, 2);
    layout->addWidget(toController, 2, 0, 1, 3);
    layout->addWidget(toPc, 3, 0, 1, 3);
    layout->addWidget(m_deleteRemoteBox, 4, 0, 1, 3);
    layout->addWidget(m_deleteLocalBox, 5, 0, 1, 3);
    layout->addWidget(m_includeSubsBox, 6, 0, 1, 3);
    layout->setRowStretch(7, 1);

    connect(m_remoteEdit, &QLineEdit::textChanged, this, &CWizFiletrans::UpdateOptions);
    connect(m_directionGroup, &QButtonGroup::idClicked, this, &CWizFiletrans::UpdateOptions);
    connect(browseLocal, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, plat::fromAnsi(plat::LoadString(2000)),
                                                                 m_localEdit->text());
        // A cancelled dialog gives an empty text, and the folder entered before stays.
        if (!folder.isEmpty())
            m_localEdit->setText(folder);
    });
}

bool CWizFiletrans::DoDataExchange(bool save)
{
    if (save) {
        m_local = plat::toPath(m_localEdit->text());
        m_remote = plat::toAnsi(m_remoteEdit->text());
        m_deleteRemote = m_deleteRemoteBox->isChecked();
        m_includeSubs = m_includeSubsBox->isChecked();
        m_direction = m_directionGroup->checkedId();
        m_deleteLocal = m_deleteLocalBox->isChecked();
        return true;
    }
    m_localEdit->setText(plat::fromPath(m_local));
    // A changed text runs UpdateOptions at once. On the first fill no direction is checked yet, so
    // that call clears both delete boxes; their own values must therefore be set after this line.
    m_remoteEdit->setText(plat::fromAnsi(m_remote));
    m_deleteRemoteBox->setChecked(m_deleteRemote);
    m_includeSubsBox->setChecked(m_includeSubs);
    // An id without a button, such as the -1 stored when no direction was checked, leaves the
    // group as it is. Checking a button in code does not emit idClicked, so UpdateOptions does not
    // run from here.
    if (QAbstractButton *button = m_directionGroup->button(m_direction))
        button->setChecked(true);
    m_deleteLocalBox->setChecked(m_deleteLocal);
    return true;
}

bool CWizFiletrans::OnSetActive()
{
    CWizPage::OnSetActive();
    UpdateOptions();
    return true;
}

void CWizFiletrans::UpdateOptions()
{
    // Deleting extras needs a remote folder below the root (more than "b:\").
    const bool folderOk = m_remoteEdit->text().size() > 3;
    // At most one of the two is true. "b:\" has 3 characters and makes both false; "b:\x" with
    // direction 0 makes only toController true.
    const bool toController = m_directionGroup->checkedId() == 0 && folderOk;
    const bool toPc = m_directionGroup->checkedId() == 1 && folderOk;
    m_deleteRemoteBox->setEnabled(toController);
    // A box that does not apply is cleared as well as disabled, so that the data exchange cannot
    // store its old tick. The tick does not come back when the box is enabled again.
    if (!toController)
        m_deleteRemoteBox->setChecked(false);
    m_deleteLocalBox->setEnabled(toPc);
    if (!toPc)
        m_deleteLocalBox->setChecked(false);
}
