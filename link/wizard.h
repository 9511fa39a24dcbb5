#pragma once
// The start-up wizard: what to do (welcome), the configuration file to download, the file
// transfer, the connection and the last page. It remembers the choice and whether it comes at
// start-up (profile section "Wizard") every time it closes.

#include "ui/propertysheet.h"
#include "link/wizcomport.h"
#include "link/wizfiletrans.h"
#include "link/wizfinish.h"
#include "link/wizproject.h"
#include "link/wizwelcome.h"

#include <functional>
#include <string>

// 1 when the wizard is offered at start-up (Wizard/StartUp 0).
int IsWizardShownAtStartup();

class CWizard : public CPropertySheet
{
    Q_OBJECT
public:
    explicit CWizard(const QString &caption, QWidget *parent = nullptr, int startPage = 0);
    ~CWizard() override;

    // Runs the wizard; Wizard/Choice and Wizard/StartUp are written whatever closed it. Returns
    // ID_WIZFINISH after Finish.
    int DoModal();
    // Writes what DoModal writes after the run (tests that drive the sheet call it themselves).
    void SaveProfile();

    int GetChoice() const { return m_welcome.m_choice; }
    CWizWelcome &WelcomePage() { return m_welcome; }
    CWizProject &ProjectPage() { return m_project; }
    CWizFiletrans &FiletransPage() { return m_filetrans; }
    CWizComPort &ComPortPage() { return m_comPort; }
    CWizFinish &FinishPage() { return m_finish; }

    bool m_showAtStartup = true;

    // What the pages need of the application: open a configuration (false: stay), ask for a
    // file name, and copy connection settings that the opened project holds into the page.
    std::function<bool(const std::string &path)> openDocument;
    std::function<bool(std::string &path)> promptFileName;
    std::function<void(CWizComPort &page)> takeProjectConnection;

private:
    CWizWelcome m_welcome;
    CWizProject m_project;
    CWizFiletrans m_filetrans;
    CWizComPort m_comPort;
    CWizFinish m_finish;
};
