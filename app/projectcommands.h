#pragma once
// The project commands of the programming environment that this build keeps without a menu:
// New, Open, Close, Settings, Explore, Backup, Restore, Print, Send Mail, Tip of the Day and
// starting an external tool.

#include <string>

class CJQXApp;

enum : int {
    kTipOfTheDay = 32774,
    kProjectNew = 32780,
    kProjectOpen = 32781,
    kProjectClose = 32782,
    kProjectSettings = 32783,
    kProjectBackup = 32796,
    kProjectPrint = 32797,
    kProjectExplore = 32798,
    kProjectRestore = 34000,
    kProjectSendMail = 34031,
};

// Installs what the project model's tools and new projects need of the application.
void InstallProjectCommandHooks(CJQXApp &app);
// The command ids handled here; false for any other id.
bool OnProjectCommand(CJQXApp &app, int id);
bool IsProjectCommandEnabled(const CJQXApp &app, int id, bool *enabled);

// Closes the project, writes the whole project folder into the archive and opens the project
// again. 1 on success. The name is taken by value: the open project's own name empties when the
// project closes.
int PackProject(CJQXApp &app, std::string name, const std::string &archivePath);
// Unpacks the archive into the project of that name (closing it first when it is open) and opens it;
// a failed unpack leaves the old project as it was (and open again when it was open). 1 on success.
int RestoreProject(CJQXApp &app, const std::string &name, const std::string &archivePath);
// Opens the project (wait cursor) with the windows of its layout and updates the main window's
// title; 0 when it failed.
int OpenProject(CJQXApp &app, const std::string &name);
// The project's window layout (section WINDOWS of the project file): each window named there
// opens again by its document name and takes its saved place (SaveProjectWindows in
// application.h writes it when the project closes).
void RestoreProjectWindows(CJQXApp &app);
// New: a name in the New Project dialog, the project created with the first run-time type and
// opened, then its settings.
void OnProjectNew(CJQXApp &app);
void OnProjectOpen(CJQXApp &app);
// Name, comment and controller type of the open project; a type change re-imports the project's
// imported modules from the new type's run-time library where it can.
void OnProjectSettings(CJQXApp &app);
// The project explorer over the projects folder.
void OnProjectExplore(CJQXApp &app);
// Packs the project into a temporary archive and hands it to the desktop's mail composer
// (xdg-email); 1 when the composer took it.
int OnProjectSendMail(CJQXApp &app);
// Starts tool TOOL<n>; its process result, or -1 when there is no such tool.
int RunToolNumber(int n);
