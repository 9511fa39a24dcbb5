/*
 * Carries the controller settings through a dialog of five pages and back into the project. The
 * command takes a snapshot of the project, copies it into the pages' members, runs the dialog and,
 * on acceptance, gathers the members into a second record. Snapshot and result then go to
 * ApplyControllerSettings, which works out what to write. The project itself stays untouched while
 * the dialog is open.
 */
#include "project/pages/controllersettingssheet.h"

#include "platform/stringtable.h"
#include "platform/codepage.h"
#include "project/jqxproject.h"

CControllerSettingsSheet::CControllerSettingsSheet(QWidget *parent)
    : CPropertySheet(plat::fromAnsi(plat::LoadString(150)), parent)
{
    // The pages are members of the sheet, passed by address, so they are destroyed before the
    // CPropertySheet base is.
    AddPage(&m_runMode);
    AddPage(&m_drives);
    AddPage(&m_options);
    AddPage(&m_password);
    AddPage(&m_download);
}

// Has to run before the dialog is shown. A value left out here would keep the page's own initial
// value, which GetValues would return as if the user had entered it.
void CControllerSettingsSheet::SetValues(const ControllerSettingsValues &v)
{
    m_runMode.m_errorProgram = v.errorProgram;
    m_runMode.m_stopProgram = v.stopProgram;
    m_runMode.m_runMode = v.runMode;
    m_runMode.m_errorOutput = v.errorOutput;
    m_runMode.m_runStopInput = v.runStopInput;
    m_drives.m_projectDrive = v.projectDrive;
    m_drives.m_startupDrive = v.startupDrive;
    m_drives.m_kernelDrive = v.kernelDrive;
    m_options.m_kernelComPort = v.kernelComPort;
    m_options.m_kernelParams = v.kernelParams;
    m_password.m_password = v.password;
    m_download.m_newDrivers = v.newDrivers;
    m_download.m_stopBefore = v.stopBefore;
    m_download.m_deleteBefore = v.deleteBefore;
    m_download.m_sources = v.sources;
    m_download.m_autostart = v.autostart;
}

// Mirrors SetValues field by field. A field forgotten here would keep the default of the struct: a
// stored kernel drive "C" would come back as "A" and be written as a change.
ControllerSettingsValues CControllerSettingsSheet::GetValues() const
{
    ControllerSettingsValues v;
    v.errorProgram = m_runMode.m_errorProgram;
    v.stopProgram = m_runMode.m_stopProgram;
    v.runMode = m_runMode.m_runMode;
    v.errorOutput = m_runMode.m_errorOutput;
    v.runStopInput = m_runMode.m_runStopInput;
    v.projectDrive = m_drives.m_projectDrive;
    v.startupDrive = m_drives.m_startupDrive;
    v.kernelDrive = m_drives.m_kernelDrive;
    v.kernelComPort = m_options.m_kernelComPort;
    v.kernelParams = m_options.m_kernelParams;
    v.password = m_password.m_password;
    v.newDrivers = m_download.m_newDrivers;
    v.stopBefore = m_download.m_stopBefore;
    v.deleteBefore = m_download.m_deleteBefore;
    v.sources = m_download.m_sources;
    v.autostart = m_download.m_autostart;
    return v;
}

// False covers three cases alike: no open project, a dialog that was not accepted, and an accepted
// one without changes.
bool RunControllerSettings(QWidget *parent)
{
    CJQXProject *project = GetProject();
    if (!project->IsOpen())
        return false;
    const ControllerSettingsValues before = ReadControllerSettings(*project);
    CControllerSettingsSheet sheet(parent);
    sheet.SetValues(before);
    if (sheet.DoModal() != QDialog::Accepted)
        return false;
    return ApplyControllerSettings(*project, before, sheet.GetValues());
}
