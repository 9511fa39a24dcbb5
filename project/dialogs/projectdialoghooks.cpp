/*
 * Routes the dialogs' requests to functions the application installs in one shared hooks object,
 * and falls back to the project object, a default value or doing nothing where a function is
 * unset. The hook is looked up at each call, so one installed later takes effect from the next
 * call on.
 */
#include "project/dialogs/projectdialoghooks.h"

#include "platform/stringtable.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

ProjectDialogHooks &GetProjectDialogHooks()
{
    static ProjectDialogHooks hooks;
    return hooks;
}

bool DialogCloseProject()
{
    if (const auto &close = GetProjectDialogHooks().closeProject)
        return close();
    GetProject()->Close();
    return true;
}

bool DialogOpenProject(const std::string &name)
{
    if (const auto &open = GetProjectDialogHooks().openProject)
        return open(name);
    return GetProject()->Open(name) != 0;
}

void DialogDeleteProgram(ModuleEntry *entry)
{
    if (const auto &remove = GetProjectDialogHooks().deleteProgram)
        remove(entry);
    else
        GetProject()->DeleteProgram(entry);
}

void DialogNotifyProjectViews(int hint, ModuleEntry *entry)
{
    if (const auto &notify = GetProjectDialogHooks().notifyProjectViews)
        notify(hint, entry);
}

std::string DialogLanguageCode()
{
    if (const auto &code = GetProjectDialogHooks().languageCode) {
        const std::string text = code();
        // An empty answer counts as no answer, so callers do not get an empty code.
        if (!text.empty())
            return text;
    }
    return "GB";
}

int DialogMessage(unsigned id, unsigned type, const std::string &arg, unsigned helpId)
{
    std::string text = plat::LoadString(id);
    // Fills the first "%s" only; with the default empty arg it is simply removed.
    if (const std::size_t at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, arg);
    return UiMessageBox(text, type, helpId);
}
