#pragma once
// The sheet "Controller Settings": the five pages filled from the open project; OK writes back
// what changed.

#include "ui/propertysheet.h"
#include "project/pages/controllersettings.h"
#include "project/pages/projectdownloaddlg.h"
#include "project/pages/projectdrivesdlg.h"
#include "project/pages/projectoptionsdlg.h"
#include "project/pages/projectpassworddlg.h"
#include "project/pages/projectrunmodedlg.h"

class CControllerSettingsSheet : public CPropertySheet
{
    Q_OBJECT
public:
    explicit CControllerSettingsSheet(QWidget *parent = nullptr);

    void SetValues(const ControllerSettingsValues &values);
    ControllerSettingsValues GetValues() const;

    CProjectRunmodeDlg m_runMode;
    CProjectDrivesDlg m_drives;
    CProjectOptionsDlg m_options;
    CProjectPasswordDlg m_password;
    CProjectDownloadDlg m_download;
};

// The Controller Settings command on the open project; true when something was written.
bool RunControllerSettings(QWidget *parent = nullptr);
