/*
 * Carries out the commands for building, transferring, searching and managing a project's
 * programs; OnBuildCommand picks the handler by id and tells whether the id was handled. Making,
 * downloading, finding and replacing first save the open programs, because the work that follows
 * goes by the files. The global search runs on its own thread with a list of paths gathered
 * beforehand, and is steered through a SearchFlags object it shares with the UI thread. A new
 * search and the shutdown both ask the old one to stop, wait while handling events, and let go of
 * the thread if it is still busy.
 */
#include "app/buildcommands.h"

#include "app/application.h"
#include "appservices/filehelpers.h"
#include "appservices/msgwnd.h"
#include "app/programcommands.h"
#include "projectbuild/dialogs/breakpointsdlg.h"
#include "projectbuild/dialogs/download.h"
#include "projectbuild/dialogs/operandssaverestore.h"
#include "projectbuild/dialogs/progressdlg.h"
#include "projectbuild/dialogs/projectuploadcommand.h"
#include "projectbuild/projectcleanup.h"
#include "projectbuild/projectmake.h"
#include "projectbuild/runfilelisting.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlcompiledriver.h"
#include "platform/privateprofile.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/wintypes.h"
#include "link/controllerlink.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/globalfinddlg.h"
#include "project/dialogs/modulecheckdlg.h"
#include "project/dialogs/moduleexportdlg.h"
#include "project/dialogs/moduleimportdlg.h"
#include "project/dialogs/moduleopendlg.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/globalfind.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvkonfdoc.h"
#include "ui/uimessagebox.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr const char *kNoProjectOpen = "ERROR: No project open\r\n";

// The flags of one search: stop is written by the UI thread and read by the search between programs;
// running is cleared by the search at its end. Each search has its own, so that one left running
// beside a newer search touches only its own.
struct SearchFlags
{
    std::atomic<bool> stop{false};
    std::atomic<bool> running{true};
};

// The current global search.
struct GlobalFindState
{
    // Shared with the running thread, so a detached search keeps its own flags alive after a newer
    // search has replaced them here.
    std::shared_ptr<SearchFlags> flags;
    // Must be joined or detached before it is assigned anew or destroyed; std::thread ends the
    // program otherwise.
    std::thread thread;
    // Guards output only.
    std::mutex outputMutex;
    // Receives the search's lines; when empty, the closing line goes to the message window.
    std::function<void(const std::string &)> output;
};

GlobalFindState &findState()
{
    static GlobalFindState state;
    return state;
}

// Waits in steps of 100 ms, handling events, until the search has ended or ms have passed.
bool waitForSearch(int ms)
{
    GlobalFindState &state = findState();
    // Held locally because the events handled below could start another search and replace
    // state.flags; this wait stays with the search it began with.
    const std::shared_ptr<SearchFlags> flags = state.flags;
    QDeadlineTimer deadline(ms);
    while (flags && flags->running.load()) {
        // With ms at 0 the call merely asks: false while a search runs, true when there is none or
        // it has ended.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        // processEvents() returns as soon as no events are left, so the sleep keeps the loop from
        // spinning. The flag is read again to save the last 100 ms once the search is over.
        std::this_thread::sleep_for(std::chrono::milliseconds(flags->running.load() ? 100 : 0));
    }
    // The search clears running as its last act, so this join hardly waits.
    if (state.thread.joinable())
        state.thread.join();
    return true;
}

struct SearchProgram
{
    std::string path;
};

// Runs on the search thread; everything it needs is passed by value, so it does not depend on the
// project or the settings. A stop request takes effect between two programs, and the count reached
// so far is still reported. The output function is called on this thread, not on the UI thread.
void runSearch(std::shared_ptr<SearchFlags> flags, std::vector<SearchProgram> programs, GlobalFindSettings settings,
               std::function<void(const std::string &)> output)
{
    const FindReportSink sink = output ? FindReportSink(output) : FindReportSink();
    int total = 0;
    for (const SearchProgram &program : programs) {
        if (flags->stop.load())
            break;
        total += FindInStlFile(program.path, settings.findText, settings.matchCase, settings.operandsOnly, sink);
    }
    char text[80];
    std::snprintf(text, sizeof text, "%d occurrence(s) have been found.", total);
    if (output)
        output(text);
    else
        MsgWndPost("%s", text);
    // Has to stay last: from here on waitForSearch() may join the thread and a new search may
    // begin.
    flags->running.store(false);
}

void showMessagesBar()
{
    if (CMessageBar *bar = GetMessageBar())
        bar->showBar();
}

void makeProject(CJQXApp &app, int buildFlag)
{
    // Saved before the build starts, so that it works on the text shown in the editors.
    OnProgramSaveAll(app);
    MsgWndClear();
    StartProjectMake(buildFlag, nullptr, 0, 0, 0);
}

// The owner of the bindings the commands make: the main window, as the access library takes no
// connection without one.
int bindingOwner(CJQXApp &app)
{
    const HWND window = app.GetMainWnd() ? app.GetMainWnd()->GetSafeHwnd() : nullptr;
    // 0 when there is no main window. The pointer goes through intptr_t because it cannot be cast
    // straight to a narrower int.
    return int(reinterpret_cast<std::intptr_t>(window));
}

void downloadProject(CJQXApp &app, bool update)
{
    OnProgramSaveAll(app);
    MsgWndClear();
    if (update)
        OnUpdateProject(app.GetMainWnd(), app.GetConnectString(), bindingOwner(app));
    else
        OnDownloadProject(app.GetMainWnd(), app.GetConnectString(), bindingOwner(app));
}

// The path without the extensions of its file-name part ("/a/b.c/lib.prog.STL" -> "/a/b.c/lib").
std::string stripExtensions(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    // The first dot after the last slash counts, so dots in folder names are left alone. A name
    // that begins with a dot loses everything: "/a/.STL" gives "/a/".
    const std::size_t dot = path.find('.', slash == std::string::npos ? 0 : slash + 1);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

} // namespace

void SetGlobalFindOutput(std::function<void(const std::string &)> output)
{
    GlobalFindState &state = findState();
    std::lock_guard lock(state.outputMutex);
    // Takes effect with the next search; one already running keeps the copy it was started with.
    state.output = std::move(output);
}

bool WaitForGlobalFind(int ms)
{
    return waitForSearch(ms);
}

void CloseBuildWindows()
{
    // Deleting a null pointer does nothing, so no test for an open window is needed.
    delete CBreakpointsDlg::Instance();
}

void ShutdownBuildCommands()
{
    if (findState().flags)
        findState().flags->stop.store(true);
    // A search ends after the program it is reading; a build is waited for whole.
    waitForSearch(120000);
    // After two minutes the thread is let go, since destroying the static state with a joinable
    // thread would end the program abnormally.
    if (findState().thread.joinable())
        findState().thread.detach();
    WaitForProjectBuild();
    FinishLingeringDownload(30000);
}

void GlobalFind(CJQXApp &app, const char *preset)
{
    CJQXProject *project = GetProject();
    if (!IsProjectOpen() || !project) {
        showMessagesBar();
        MsgWndPrintf("%s", kNoProjectOpen);
        return;
    }
    // Stored before the dialog is constructed. Without a preset the text of the last search stays.
    if (preset)
        GetGlobalFindSettings().findText = preset;
    CGlobalFindDlg dlg(app.GetMainWnd());
    if (dlg.exec() != QDialog::Accepted)
        return;

    // The earlier search is stopped only now, after the dialog was accepted; cancelling the dialog
    // leaves it running.
    GlobalFindState &state = findState();
    if (state.flags)
        state.flags->stop.store(true);
    if (!waitForSearch(120000) && state.thread.joinable())
        state.thread.detach(); // still running after two minutes: the new search starts beside it

    // The search reads the program files, so unsaved edits would be missed without this.
    OnProgramSaveAll(app);
    MsgWndClear();
    const GlobalFindSettings settings = GetGlobalFindSettings();
    MsgWndPrintf("Searching for '%s'...\r\n", settings.findText.c_str());

    // The program list is read here, so the search never walks the project while the UI changes it.
    std::vector<SearchProgram> programs;
    for (int i = 0; i < project->GetModuleCount(); ++i) {
        const ModuleEntry *entry = project->GetModuleAt(i);
        if (!entry || entry->language != ML_STL)
            continue;
        if (settings.selectedOnly && !entry->selectedForDownload)
            continue;
        programs.push_back({project->GetModulePath(entry)});
    }
    std::function<void(const std::string &)> output;
    {
        std::lock_guard lock(state.outputMutex);
        output = state.output;
    }
    // Fresh flags for each search: reusing the old ones would start this search with stop already
    // set, and a search left behind could clear its running flag.
    state.flags = std::make_shared<SearchFlags>();
    try {
        state.thread = std::thread(runSearch, state.flags, std::move(programs), settings, std::move(output));
    } catch (const std::system_error &) {
        // No thread will clear the flag, so it is done here; otherwise the next wait would run its
        // full two minutes for nothing.
        state.flags->running.store(false);
        MsgWndPrintf("Failed to create thread.\r\n");
    }
}

void GlobalReplace(CJQXApp &app, const char *findText, const char *replaceText)
{
    if (!IsProjectOpen()) {
        UiMessageBox(kNoProjectOpen, MB_ICONSTOP);
        return;
    }
    // A reference to the shared settings, so the texts given here last beyond this call; a null
    // argument keeps the earlier text.
    GlobalReplaceSettings &settings = GetGlobalReplaceSettings();
    if (findText)
        settings.findText = findText;
    if (replaceText)
        settings.replaceText = replaceText;
    CGlobalReplaceDlg dlg(app.GetMainWnd());
    if (dlg.exec() != QDialog::Accepted)
        return;
    OnProgramSaveAll(app);
    CProgressDlg progress(app.GetMainWnd());
    // The replacing is done while this dialog runs, and its count is read afterwards.
    progress.exec();
    // The windows show the programs anew (an online terminal window refreshes).
    if (app.GetMainWnd())
        app.GetMainWnd()->SendCommand(QZVCmd::RefreshKey);
    char text[80];
    std::snprintf(text, sizeof text, "%d occurrence(s) have been replaced.", progress.GetReplaceCount());
    UiMessageBox(text, MB_ICONINFORMATION);
}

void OnProgramDelete(CJQXApp &app)
{
    CModuleOpenDlg dlg(app.GetMainWnd());
    dlg.SetTitle(plat::LoadString(8714));
    if (dlg.exec() != QDialog::Accepted)
        return;
    ModuleEntry *entry = dlg.GetChosenEntry();
    if (!entry)
        return;
    if (DialogMessage(8701, dlgmb::YESNO | dlgmb::ICONQUESTION, entry->displayName, 8701) != dlgmb::IDYES)
        return;
    // The views are told while the entry still exists, as they are handed the pointer; the
    // deletion must come after.
    DialogNotifyProjectViews(3, entry);
    DeleteProgram(app, entry);
}

bool ExportModule(CJQXApp &app, ModuleEntry *entry, const std::string &destination, int kind)
{
    CJQXProject *project = app.GetProject();
    if (!entry || !project)
        return false;
    // The companion files take the destination's name without its extensions: "/x/lib.STL" brings
    // "/x/lib.MFU" and "/x/lib.BMP".
    const std::string stem = stripExtensions(destination);
    bool copied;
    // Kind 1 exports the object file, any other kind the source, and kind 3 adds the .OUT file.
    // Only the main file decides success; a companion file that cannot be copied is passed over
    // without a message.
    if (kind == 1) {
        copied = CopyFileOver(project->GetObjectPath(entry), destination);
    } else {
        copied = CopyFileOver(project->GetModulePath(entry), destination);
        if (copied && kind == 3)
            CopyFileOver(project->GetOutPath(entry), stem + ".OUT");
    }
    if (!copied) {
        DialogMessage(8710, dlgmb::ICONSTOP, plat::utf8ToAnsi(destination), 8710);
        return false;
    }
    const std::string mfu = stem + ".MFU";
    // When the .MFU file cannot be copied, one is written with the entry's comment, under the
    // current language and under GB. With language code "GE" the keys are INFO_GE and INFO_GB;
    // with "GB" the same key is simply written twice.
    if (!CopyFileOver(project->GetMfuPath(entry), mfu)) {
        std::string code;
        app.GetLanguageCode(&code);
        for (const std::string &language : {code, std::string("GB")}) {
            const std::string key = "INFO_" + language;
            plat::WritePrivateProfileString("MODULE", key.c_str(), entry->comment, mfu);
        }
    }
    CopyFileOver(project->GetBmpPath(entry), stem + ".BMP");
    return true;
}

void OnProgramExport(CJQXApp &app)
{
    CModuleOpenDlg open(app.GetMainWnd());
    open.SetTitle(plat::LoadString(8730));
    if (open.exec() != QDialog::Accepted || !open.GetChosenEntry())
        return;
    ModuleEntry *entry = open.GetChosenEntry();
    CModuleExportDlg dlg(app.GetMainWnd());
    dlg.SetLanguage(entry->language);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // An export to the library passes the entry's language as the kind; any other export passes 1
    // and so copies the object file.
    ExportModule(app, entry, dlg.GetTargetPath(), dlg.GetToLibrary() ? entry->language : 1);
}

void OnLogin(CJQXApp &app)
{
    const HWND window = app.GetMainWnd() ? app.GetMainWnd()->GetSafeHwnd() : nullptr;
    CControllerLink link(bindingOwner(app), app.GetConnectString());
    link.StartLogin(window, 0, 0);
}

// True means the id belongs here, not that the work succeeded: a cancelled dialog or a failed
// transfer also counts as handled.
bool OnBuildCommand(CJQXApp &app, int id)
{
    switch (id) {
    case ID_PROJECT_MAKE:
        makeProject(app, 0);
        return true;
    case ID_PROJECT_BUILD:
        makeProject(app, 1);
        return true;
    case ID_PROJECT_CLEAN_UP:
        MsgWndClear();
        CleanUpProject(nullptr);
        return true;
    case ID_PROJECT_LIST_FILE:
        MsgWndClear();
        ListProjectRunFile();
        return true;
    case ID_PROJECT_DOWNLOAD:
        downloadProject(app, false);
        return true;
    case ID_PROJECT_UPDATE:
        downloadProject(app, true);
        return true;
    case ID_PROJECT_UPLOAD:
        MsgWndClear();
        OnUploadProject(app.GetMainWnd(), app.GetConnectString());
        return true;
    case ID_OPERAND_BACKUP:
        OnBackupOperands(app.GetMainWnd(), app.GetConnectString(), bindingOwner(app));
        return true;
    case ID_OPERAND_RESTORE:
        OnRestoreOperands(app.GetMainWnd(), app.GetConnectString(), bindingOwner(app));
        return true;
    case ID_BREAKPOINTS: {
        // The interval used when the getter leaves the variable untouched.
        int refreshMs = 1000;
        app.GetOnlineRefreshInterval(&refreshMs);
        CBreakpointsDlg::ShowBreakpoints(app.GetMainWnd(), app.GetConnectString(), refreshMs, bindingOwner(app));
        return true;
    }
    case ID_GLOBAL_FIND:
        GlobalFind(app);
        return true;
    case ID_GLOBAL_REPLACE:
        GlobalReplace(app);
        return true;
    case ID_PROGRAM_IMPORT: {
        CModuleImportDlg dlg(app.GetMainWnd());
        dlg.exec();
        return true;
    }
    case ID_PROGRAM_EXPORT:
        OnProgramExport(app);
        return true;
    case ID_PROGRAM_DELETE:
        OnProgramDelete(app);
        return true;
    case ID_SELECT_FOR_DOWNLOAD: {
        CModuleCheckDlg dlg(app.GetMainWnd());
        if (dlg.exec() == QDialog::Accepted)
            DialogNotifyProjectViews(0, nullptr);
        return true;
    }
    case ID_ONLINE_LOGIN:
        OnLogin(app);
        return true;
    case ID_ONLINE_LOGOUT:
        app.LeaveOnlineMode(false);
        return true;
    case ID_SHOW_MESSAGE_WINDOW:
    case ID_TERMINAL_CTRL_F1:
        // Without effect; Ctrl+F1 of the terminal tool counts as handled.
        return true;
    default:
        return false;
    }
}

