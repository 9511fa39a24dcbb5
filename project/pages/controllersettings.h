#pragma once
// The values of the controller settings sheet as the project stores them, read from the open
// project, checked and written back when they changed.

#include <string>

class CJQXProject;

// Run mode bits (RUN_MODE).
enum : int {
    RUNMODE_AUTOSTART = 1,
    RUNMODE_STARTSTOP_INPUT = 2,
    RUNMODE_RESET_PROGRAMS = 4,
    RUNMODE_RESET_OUTPUTS = 8,
    RUNMODE_ERROR_OUTPUT = 16,
};

struct ControllerSettingsValues
{
    // Run Mode page
    int errorProgram = 0;
    int stopProgram = 0;
    int runMode = 12;
    std::string errorOutput = "0.0";
    std::string runStopInput = "0.0";
    // Drives page
    std::string projectDrive = "C";
    std::string startupDrive = "C";
    std::string kernelDrive = "A";
    // Options page
    std::string kernelComPort = "1";
    std::string kernelParams;
    // Password page
    std::string password;
    // Download page
    int newDrivers = 1;
    int stopBefore = 0;
    int deleteBefore = 0;
    int sources = 0;
    int autostart = 0;
};

// The values of the open project (autostart from bit 1 of the run mode).
ControllerSettingsValues ReadControllerSettings(const CJQXProject &project);
// Writes every value of now that differs from before (texts ignoring case, the password exactly,
// the two stop options together); the autostart bit of before is kept, autostart adds it. When
// anything was written the project's time stamp becomes the current time. True when written.
bool ApplyControllerSettings(CJQXProject &project, const ControllerSettingsValues &before,
                             const ControllerSettingsValues &now);

// "%d.%d" with the byte below 256 and the bit at most 15 (start/stop input, error output).
bool IsAbsoluteBitOperandText(const std::string &text);
// Error and stop program numbers.
bool IsRunProgramNumber(int number);
// DOWNLOAD_STOP_PROGRAMS: "1" delete before, else "2" stop before, else "0".
const char *StopModeText(int stopBefore, int deleteBefore);
