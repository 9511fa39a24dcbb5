#pragma once
// The wizard's first page: what the user wants to do, and whether the wizard comes at start-up.

#include "link/wizpage.h"

class QButtonGroup;
class QCheckBox;

class CWizWelcome : public CWizPage
{
    Q_OBJECT
public:
    CWizWelcome();

    // 0 online, 1 online and save, 2 download settings from a file, 3 work offline.
    int m_choice = 0;

    int OnWizardNext() override;
    QCheckBox *StartupBox() const { return m_startup; }
    QButtonGroup *Choices() const { return m_choices; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QButtonGroup *m_choices = nullptr;
    QCheckBox *m_startup = nullptr;
};
