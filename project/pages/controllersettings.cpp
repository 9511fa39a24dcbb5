/*
 * Moves the controller settings between a project and a plain record, and writes back what was
 * edited. The caller reads once, keeps that result as the reference, edits a second copy and
 * passes both to the write step, which compares the two copies without asking the project again.
 * Autostart needs translating on the way, because the project keeps it as a bit of the run mode.
 * The short checks at the end work on their arguments alone.
 */
#include "project/pages/controllersettings.h"

#include "appservices/shellhelpers.h"
#include "platform/textfold.h"
#include "project/jqxproject.h"

#include <cstdio>

ControllerSettingsValues ReadControllerSettings(const CJQXProject &project)
{
    ControllerSettingsValues v;
    v.errorProgram = project.GetErrorProgram();
    v.stopProgram = project.GetStopProgram();
    v.runMode = project.GetRunMode();
    v.errorOutput = project.GetErrorOutput();
    v.runStopInput = project.GetRunStopInput();
    v.projectDrive = project.GetProjectDrive();
    v.startupDrive = project.GetStartupDrive();
    v.kernelDrive = project.GetKernelDrive();
    v.kernelComPort = project.GetKernelComPort();
    v.kernelParams = project.GetKernelParams();
    v.password = project.GetPassword();
    v.newDrivers = project.GetDownloadNewDrivers();
    v.sources = project.GetDownloadSources();
    v.deleteBefore = project.IsStopModeOne();
    // Delete takes precedence, so the record read here has at most one of the two stop options
    // set.
    v.stopBefore = v.deleteBefore ? 0 : project.IsStopModeTwo();
    // The bit also stays in runMode: a stored 13 gives autostart 1 and runMode 13, while 12 gives
    // autostart 0.
    v.autostart = (v.runMode & RUNMODE_AUTOSTART) ? 1 : 0;
    return v;
}

bool ApplyControllerSettings(CJQXProject &project, const ControllerSettingsValues &before,
                             const ControllerSettingsValues &now)
{
    bool written = false;
    // Both lambdas capture written by reference, so a single changed value is enough to trigger
    // the time stamp below.
    auto exact = [&](const auto &a, const auto &b, auto set) {
        if (a != b) {
            (project.*set)(b);
            written = true;
        }
    };
    // A change of case alone counts as no change here: "c" over a stored "C" calls no setter and
    // leaves the time stamp as it was.
    auto text = [&](const std::string &a, const std::string &b, void (CJQXProject::*set)(const std::string &)) {
        if (!plat::equalNoCase(a, b)) {
            (project.*set)(b);
            written = true;
        }
    };
    // The separate autostart field decides the bit, whatever now.runMode carries. With 13 before
    // and autostart cleared, 13 becomes 12, which differs from 13 and is written.
    int runMode = now.runMode & ~RUNMODE_AUTOSTART;
    if (now.autostart)
        runMode |= RUNMODE_AUTOSTART;
    exact(before.runMode, runMode, &CJQXProject::SetRunMode);
    exact(before.errorProgram, now.errorProgram, &CJQXProject::SetErrorProgram);
    exact(before.stopProgram, now.stopProgram, &CJQXProject::SetStopProgram);
    text(before.errorOutput, now.errorOutput, &CJQXProject::SetErrorOutput);
    text(before.runStopInput, now.runStopInput, &CJQXProject::SetRunStopInput);
    text(before.projectDrive, now.projectDrive, &CJQXProject::SetProjectDrive);
    text(before.startupDrive, now.startupDrive, &CJQXProject::SetStartupDrive);
    text(before.kernelDrive, now.kernelDrive, &CJQXProject::SetKernelDrive);
    text(before.kernelComPort, now.kernelComPort, &CJQXProject::SetKernelComPort);
    text(before.kernelParams, now.kernelParams, &CJQXProject::SetKernelParams);
    exact(before.password, now.password, &CJQXProject::SetPassword);
    exact(before.newDrivers, now.newDrivers, &CJQXProject::SetDownloadNewDrivers);
    exact(before.sources, now.sources, &CJQXProject::SetDownloadSources);
    // One setter takes both stop options, so a change in either passes the pair.
    if (now.stopBefore != before.stopBefore || now.deleteBefore != before.deleteBefore) {
        project.SetStopMode(now.stopBefore, now.deleteBefore);
        written = true;
    }
    if (written)
        project.SetTimestamp(GetCurrentTime64());
    return written;
}

bool IsAbsoluteBitOperandText(const std::string &text)
{
    int byte = 0, bit = 0;
    // Both numbers must be converted: "5" yields one and an empty text none, so both are refused.
    if (std::sscanf(text.c_str(), "%d.%d", &byte, &bit) != 2)
        return false;
    // %d also reads a sign, hence the lower bounds. "255.15" passes, "256.0" and "1.16" do not.
    return byte >= 0 && byte < 256 && bit >= 0 && bit <= 15;
}

bool IsRunProgramNumber(int number)
{
    // Both ends are included: 0 and 63 pass, 64 does not.
    return number >= 0 && number <= 63;
}

const char *StopModeText(int stopBefore, int deleteBefore)
{
    // Delete is tested first, as in ReadControllerSettings, so with both options set the result is
    // "1".
    return deleteBefore ? "1" : stopBefore ? "2" : "0";
}
