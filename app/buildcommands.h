#pragma once
// The programming environment's build and online commands of the application object: Make, Build,
// Clean Up, List Project File, Download, Update and Upload, operand backup and restore, the
// breakpoints window, Global Find and Global Replace, importing, exporting, deleting and selecting programs, Login and Logout,
// and the two commands without effect. No menu of this build issues them; they stay in the command table.

#include <functional>
#include <string>

class CJQXApp;
struct ModuleEntry;

enum : int {
    ID_PROJECT_BUILD = 32790,
    ID_PROJECT_MAKE = 32791,
    ID_PROJECT_CLEAN_UP = 32792,
    ID_PROJECT_LIST_FILE = 32793,
    ID_PROJECT_DOWNLOAD = 32794,
    ID_PROJECT_UPLOAD = 32795,
    ID_PROJECT_UPDATE = 34001,
    ID_OPERAND_BACKUP = 34097,
    ID_OPERAND_RESTORE = 34098,
    ID_BREAKPOINTS = 34034,
    ID_GLOBAL_FIND = 34029,
    ID_GLOBAL_REPLACE = 34093,
    ID_SHOW_MESSAGE_WINDOW = 32841,
    ID_TERMINAL_CTRL_F1 = 34096,
    ID_PROGRAM_IMPORT = 32801,
    ID_PROGRAM_DELETE = 32802,
    ID_SELECT_FOR_DOWNLOAD = 32805,
    ID_ONLINE_LOGIN = 32850,
    ID_ONLINE_LOGOUT = 34046,
    ID_PROGRAM_EXPORT = 34007,
};

bool OnBuildCommand(CJQXApp &app, int id);
bool IsBuildCommandEnabled(const CJQXApp &app, int id, bool *enabled);

// A make, a build or a compile runs: the project's build commands are disabled meanwhile.
bool IsBuildBusy();

// Global Find: asks with the find dialog (preset, when given, replaces its find text), then
// searches the project's statement-list programs in a worker thread.
void GlobalFind(CJQXApp &app, const char *preset = nullptr);
// Global Replace: asks with the replace dialog, then replaces under the progress dialog and says how
// many occurrences were replaced.
void GlobalReplace(CJQXApp &app, const char *findText = nullptr, const char *replaceText = nullptr);

// Where the search's hits and its closing line go; empty: the messages window.
void SetGlobalFindOutput(std::function<void(const std::string &)> output);
// Waits (handling events) until a running search has ended or ms have passed; true when none runs.
bool WaitForGlobalFind(int ms);
// Delete...: picks a program, asks, then tells the views and deletes it with its files.
void OnProgramDelete(CJQXApp &app);
// Export...: picks a program and a destination, then exports it.
void OnProgramExport(CJQXApp &app);
// Copies a program to destination: kind 1 its object file, 3 its ladder source and text form,
// any other its source; then its .MFU (or one made from its comment) and .BMP beside it. False
// when the main copy failed (the user has been told).
bool ExportModule(CJQXApp &app, ModuleEntry *entry, const std::string &destination, int kind);
// Login: a binding of its own for the login dialog, released afterwards.
void OnLogin(CJQXApp &app);

// Destroys the breakpoints window (the project is being closed).
void CloseBuildWindows();
// Stops a running search and waits for the search and a running build (program exit).
void ShutdownBuildCommands();
