#pragma once
// Make and build of the open project: compile what is out of date (every selected program for a
// build), link the object modules with the IO scan tables, run-time mode and driver data into
// Project.RUN, write Startup.BAT and the DOWNLOAD section of the project file, pack the sources
// and the download. One build at a time, in its own thread; texts go to the messages window and
// the end is posted to the caller's window.
//
// The application's Make (build flag 0) and Build (1) commands, the download dialog and project
// printing call StartProjectMake; the command handlers disable the project commands while
// IsProjectBuildBusy() is nonzero.

#include "projectbuild/buildreport.h"
#include "platform/wintypes.h"

#include <string>
#include <vector>

// 1 when the build thread runs, 0 when the build did not start (the reason is in the messages
// window and counted as an error). With a window, (message, wParam, 0) is posted to it at the end.
// lParam is not used.
int StartProjectMake(int buildFlag, HWND notifyWindow, UINT message, WPARAM wParam, LPARAM lParam);
int IsProjectBuildBusy();
// The error count of the last or the running build.
int GetBuildErrorCount();
int GetBuildWarningCount();
// Adds the drive letter of path to the drives the download checks.
void AddCheckDrive(const std::string &path);
// The first failed run-file write of a build counts one error and says so.
void ReportRunFileWriteError();
// Waits (handling events) until a running build has ended; at program exit and in tests.
void WaitForProjectBuild();

// Where the build looks and where its texts go; the defaults are the program's folder and the
// messages window. Set before a build starts.
struct ProjectMakeSettings
{
    std::string programFolder;      // empty: the running program's folder
    BuildReport::Output output;     // empty: the messages window
};
void SetProjectMakeSettings(const ProjectMakeSettings &settings);

// The whole make on the caller's thread (tests, benchmarks): the error count, -1 when it did not
// start.
int RunProjectMake(int buildFlag);
// Module names (file name up to its first point) compiled by the last build, in order.
std::vector<std::string> GetBuildCompiledModules();
