/*
 * Carries out the application commands for programs, documents, the library and the external
 * tools. OnProgramCommand picks the action by id; its result tells only whether the id belongs
 * here, not whether the action did anything. A tool's position in the tool list ties the menu code
 * together: GetToolMenuItems turns the position into a menu id, UpdateToolsMenu puts that id on an
 * action, and OnTool turns it back into the entry to run. The hooks hold a reference to the
 * application, so it must outlive them.
 */
#include "app/programcommands.h"

#include "app/application.h"
#include "app/projectcommands.h"
#include "app/toolsdialog.h"
#include "app/windowcommands.h"
#include "projectbuild/dialogs/breakpointsdlg.h"
#include "ladder/projecthost/projectladderhost.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/textfold.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/externaltool.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/pages/controllersettingssheet.h"
#include "project/pages/librarysheet.h"
#include "shell/mainframe.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <cstdlib>

namespace {

// Lives for the whole run, because UpdateToolsMenu deletes the action that carried this text and
// may need it again on a later rebuild.
std::string &keptToolsMenuText()
{
    static std::string text;
    return text;
}

} // namespace

void InstallProgramCommandHooks(CJQXApp &app)
{
    InstallProjectLadderHost();
    OperandHostHooks &hooks = GetOperandHostHooks();
    hooks.openHelp = [&app](const std::string &) {
        // The help file has no keyword index here: the help opens at its start.
        if (app.GetMainWnd())
            app.GetMainWnd()->SendCommand(FrameCmd::Help);
    };
    hooks.openDocument = [&app](const std::string &path) { app.OpenDocumentAfterSave(path); };
    CBreakpointsDlg::SetOpenProgramHook([&app](int program) { OpenBreakpointProgram(app, program); });
    // editAllocEntry is the allocation entry dialog's, installed with the project commands.
    GetProjectDialogHooks().deleteProgram = [&app](ModuleEntry *entry) { DeleteProgram(app, entry); };
}

int OnProgramSaveAll(CJQXApp &app)
{
    // The one document template of this build: the terminal configuration.
    CQZVKonfDoc *doc = app.GetDocument();
    // A document without a path is skipped, since DoSave is handed the path the document already
    // has.
    if (!doc || doc->GetPathName().empty() || !doc->IsModified())
        return 0;
    return doc->DoSave(doc->GetPathName()) ? 1 : 0;
}

void OnOnlineIoConfiguration(CJQXApp &app)
{
    CQZVChildFrame *frame = app.GetMainWnd();
    if (IsProjectOpen()) {
        if (app.OpenDocumentFile("IOConfig") && frame)
            frame->SendCommand(FrameCmd::Online);
        return;
    }
    if (app.OnFileNew() && frame) {
        frame->OnUpdateFrameTitle();
        frame->SendCommand(FrameCmd::Online);
    }
}

bool IsProgramDocumentOpen(const CJQXApp &app, const ModuleEntry *entry)
{
    if (!entry || entry->language == ML_IMPORTED || !app.GetDocument())
        return false;
    const std::string &open = app.GetDocument()->GetPathName();
    // Slashes are unified and case is ignored, because the document's path and the project's path
    // may spell the same file differently.
    return !open.empty() && plat::equalNoCase(plat::toSlashes(open), plat::toSlashes(GetProject()->GetModulePath(entry)));
}

void DeleteProgram(CJQXApp &app, ModuleEntry *entry)
{
    if (!entry)
        return;
    // The program's files go away: its document is dropped without saving.
    if (IsProgramDocumentOpen(app, entry)) {
        // The flag is cleared before the new document replaces this one, so the replacement finds
        // no changes to save.
        app.GetDocument()->SetModifiedFlag(false);
        app.OnFileNew();
    }
    app.GetProject()->DeleteProgram(entry);
}

void OnLibrary(CJQXApp &app)
{
    CJQXProject *project = app.GetProject();
    std::string name, type;
    if (project->IsOpen()) {
        // Name and type are copied before the close, as the project no longer holds its name
        // afterwards.
        name = project->GetName();
        type = project->GetTarget();
        if (!app.CloseProject())
            return;
    }
    {
        // The block destroys the sheet before the project is opened again.
        CLibrarySheet sheet(type, app.GetMainWnd());
        sheet.DoModal();
    }
    // Installed drivers and IO modules take effect with the reopened project.
    if (!name.empty())
        OpenProject(app, name);
}

std::vector<ToolMenuItem> GetToolMenuItems(const std::string &keptText)
{
    std::vector<ToolMenuItem> items;
    const std::vector<std::string> entries = GetToolOrderEntries();
    const std::string language = GetToolLanguageCode();
    // The id range holds 33061 - 33037 + 1 = 25 items; entries beyond that have no id and are
    // ignored.
    const int count = std::min(static_cast<int>(entries.size()), ID_TOOL_LAST - ID_TOOL_FIRST + 1);
    for (int n = 0; n < count; ++n) {
        const std::string &entry = entries[static_cast<std::size_t>(n)];
        if (entry.empty())
            continue;
        auto tool = LoadTool(std::atoi(entry.c_str()));
        if (!tool)
            continue;
        if (tool->language[0] && !plat::equalNoCase(tool->language, language))
            continue;
        // The id follows the position in the list, not the number of items kept. With entries "3",
        // "" and "7" the ids are 33037 and 33039, and OnTool still finds the right entry.
        items.push_back({ID_TOOL_FIRST + n, tool->caption, true});
    }
    // This tests the list itself: when it has entries but each one was left out, the result is
    // empty and no placeholder appears.
    if (entries.empty())
        items.push_back({ID_TOOL_FIRST, keptText, false});
    return items;
}

void UpdateToolsMenu(QMenu *menu)
{
    if (!menu)
        return;
    std::string &kept = keptToolsMenuText();
    QAction *before = nullptr;
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        const int id = action->data().toInt();
        // An action without data yields 0 here and so stays in the menu.
        if (id < ID_TOOL_FIRST || id > ID_TOOL_LAST)
            continue;
        if (kept.empty() && id == ID_TOOL_FIRST)
            kept = plat::toAnsi(action->text());
        const int index = static_cast<int>(menu->actions().indexOf(action));
        // After the loop this is the action behind the last one removed, so the new items take the
        // old place; null appends them at the end.
        before = index + 1 < menu->actions().size() ? menu->actions().at(index + 1) : nullptr;
        menu->removeAction(action);
        delete action;
    }
    for (const ToolMenuItem &item : GetToolMenuItems(kept)) {
        auto *action = new QAction(plat::fromAnsi(item.caption), menu);
        action->setData(item.id);
        action->setEnabled(item.enabled);
        // The handler captures a copy of the id, because the item is gone when the action is
        // triggered.
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, menu, [id] { OnTool(id); });
        menu->insertAction(before, action);
    }
}

int OnTool(int id)
{
    const std::string entry = id <= ID_TOOL_LAST ? ToolEntry(id) : std::string();
    if (entry.empty())
        return -1;
    return RunToolNumber(std::atoi(entry.c_str()));
}

bool OnProgramCommand(CJQXApp &app, int id)
{
    switch (id) {
    case ID_PROGRAM_SAVE_ALL:
        OnProgramSaveAll(app);
        return true;
    case ID_ONLINE_IO_CONFIGURATION:
        OnOnlineIoConfiguration(app);
        return true;
    case ID_CONTROLLER_SETTINGS:
        if (IsProjectOpen())
            RunControllerSettings(app.GetMainWnd());
        return true;
    case ID_LIBRARY:
        OnLibrary(app);
        return true;
    case ID_CONFIGURE_TOOLS: {
        CToolsDialog dlg(app.GetMainWnd());
        dlg.exec();
        return true;
    }
    default:
        if (id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST) {
            OnTool(id);
            return true;
        }
        return false;
    }
}

