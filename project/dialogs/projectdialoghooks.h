#pragma once
// What the project management's dialogs need of the application object: closing and opening the
// project with its windows, the New Project command, deleting a program with its document and
// telling the project views. The application installs them; without it the project object is used
// directly and the views are not told.

#include <functional>
#include <string>

struct ModuleEntry;

struct ProjectDialogHooks
{
    // False when the user cancelled saving.
    std::function<bool()> closeProject;
    // False when loading failed.
    std::function<bool(const std::string &name)> openProject;
    // The application's New Project command; unset: the explorer's New button is disabled.
    std::function<void()> newProject;
    std::function<void(ModuleEntry *entry)> deleteProgram;
    // 0 refresh, 2 program added, 3 program removed, 4 program deselected.
    std::function<void(int hint, ModuleEntry *entry)> notifyProjectViews;
    // The user's language code ("GB" when unset).
    std::function<std::string()> languageCode;
};

ProjectDialogHooks &GetProjectDialogHooks();

// The hooks with the defaults filled in.
bool DialogCloseProject();
bool DialogOpenProject(const std::string &name);
void DialogDeleteProgram(ModuleEntry *entry);
void DialogNotifyProjectViews(int hint, ModuleEntry *entry);
std::string DialogLanguageCode();

// Shows string id (with "%s" filled from arg when given) through the application's message box;
// the button pressed.
int DialogMessage(unsigned id, unsigned type, const std::string &arg = {}, unsigned helpId = 0);
