#pragma once
// The project commands of the programming environment that this build keeps without a menu:
// Close, Backup, Restore, Tip of the Day and starting an external tool.

#include <string>

class CJQXApp;

// Installs what the project model's tools and new projects need of the application.
void InstallProjectCommandHooks(CJQXApp &app);
// The command ids handled here; false for any other id.
bool OnProjectCommand(CJQXApp &app, int id);
bool IsProjectCommandEnabled(const CJQXApp &app, int id, bool *enabled);

// Closes the project, writes the whole project folder into the archive and opens the project
// again. 1 on success.
int PackProject(CJQXApp &app, const std::string &name, const std::string &archivePath);
// Unpacks the archive into the project of that name (closing it first when it is open) and opens it;
// a failed unpack leaves the old project as it was (and open again when it was open). 1 on success.
int RestoreProject(CJQXApp &app, const std::string &name, const std::string &archivePath);
// Starts tool TOOL<n>; its process result, or -1 when there is no such tool.
int RunToolNumber(int n);
