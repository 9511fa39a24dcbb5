#pragma once
// Controller settings, Drives (dialog 331): the drives of the project file, the start-up batch and
// the kernel on the controller.

#include "ui/propertypage.h"

#include <string>

class QComboBox;

class CProjectDrivesDlg : public CPropertyPage
{
    Q_OBJECT
public:
    CProjectDrivesDlg();

    std::string m_projectDrive = "C";
    std::string m_startupDrive = "C";
    std::string m_kernelDrive = "A";

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QComboBox *m_combos[3] = {}; // 1044, 1078, 1046
};
