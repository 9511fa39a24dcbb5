/*
 * Assembles five pages into one sheet and carries two settings from run to run through the user
 * profile, read in the constructor and written after each modal run. The order of the AddPage
 * calls is the column order of the routing table in CWizPage, so both must change together.
 */
#include "link/wizard.h"

#include "platform/userprofile.h"

int IsWizardShownAtStartup()
{
    // Stored inverted: 0, also the default for a missing entry, means shown.
    return plat::UserProfile::instance().getInt("Wizard", "StartUp", 0) == 0 ? 1 : 0;
}

CWizard::CWizard(const QString &caption, QWidget *parent, int startPage)
    : CPropertySheet(caption, parent, startPage)
{
    setObjectName(QStringLiteral("CWizard"));
    m_showAtStartup = IsWizardShownAtStartup() != 0;
    int choice = plat::UserProfile::instance().getInt("Wizard", "Choice", 0);
    // "Work just offline" is not offered again.
    if (choice < 0 || choice >= 3)
        choice = 0;
    m_welcome.m_choice = choice;
    SetWizardMode();
    AddPage(&m_welcome);
    AddPage(&m_project);
    AddPage(&m_filetrans);
    AddPage(&m_comPort);
    AddPage(&m_finish);
    resize(640, 440);
}

CWizard::~CWizard() = default;

int CWizard::DoModal()
{
    const int result = CPropertySheet::DoModal();
    SaveProfile();
    return result;
}

void CWizard::SaveProfile()
{
    auto &profile = plat::UserProfile::instance();
    profile.writeInt("Wizard", "Choice", m_welcome.m_choice);
    profile.writeInt("Wizard", "StartUp", m_showAtStartup ? 0 : 1);
}
