/*
 * Puts forwarding entries into the hooks of the document, the editor commands, the frame and the
 * frame link, so that a layer library is loaded by the first call that needs it. A forwarder calls
 * OpenTerminalLayer, which runs the library's entry function; that function overwrites the hooks,
 * and the forwarder then reads its hook afresh and passes the call on. The records in
 * g_terminalLayers hold the state both sides share: where the library is, whether its entries are
 * installed and whether opening it failed. InstallTerminalLayerEntries has to run before the first
 * hook call and clears the installed marks, since it has covered the layers' entries again.
 */
#include "app/terminallayers.h"

#include "app/application.h"
#include "app/layerlibrary.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/editor/qzveditorcommands.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/export/reportmailstate.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <type_traits>

namespace {

struct TerminalLayerState
{
    const char *fileName;
    const char *entry;
    const char *functions; // for the message when it cannot be opened
    std::string path;
    // Once true, OpenTerminalLayer gives up at once, without a second attempt, until
    // SetTerminalLayerFile clears it.
    bool failed = false;
    bool installed = false;
};

// Indexed by the value of TerminalLayer, so the rows must stay in the order of the enum: Online is
// 0, Export is 1.
TerminalLayerState g_terminalLayers[] = {
    {"libqzv_terminalonline.so", "qzvTerminalOnlineLayer", "The online functions", {}, false, false},
    {"libqzv_terminalexport.so", "qzvTerminalExportLayer", "The exports", {}, false, false},
};

TerminalLayerState &terminalLayerState(TerminalLayer layer)
{
    return g_terminalLayers[static_cast<int>(layer)];
}

// A hook as its owner keeps it.
template <typename R, typename... Args>
using HookSlot = const std::function<R(Args...)> &(*)();

// Opens the layer and runs what it installed in the hook; without the layer the call fails (R()).
// The layer replaces this very entry while it runs, so nothing of it is read after the opening.
template <typename R, typename... Args>
std::function<R(Args...)> openingEntry(TerminalLayer layer, std::type_identity_t<HookSlot<R, Args...>> slot)
{
    return [layer, slot](Args... args) -> R {
        // Both captures go to the stack first: the layer's assignment to the hook destroys this
        // closure, and hook() is called after that.
        const TerminalLayer which = layer;
        const HookSlot<R, Args...> hook = slot;
        if (!OpenTerminalLayer(which))
            return R();
        // The layer must replace each hook that has a forwarder. Otherwise this copy would be the
        // forwarder itself, OpenTerminalLayer would return true at once and the call would recurse
        // without end.
        const std::function<R(Args...)> installed = hook();
        return installed(std::forward<Args>(args)...);
    };
}

CQZVDocServices &docHooks()
{
    return CQZVDocServices::instance();
}

CQZVFrameServices &frameHooks()
{
    return CQZVFrameServices::instance();
}

void installOnlineEntries()
{
    constexpr TerminalLayer online = TerminalLayer::Online;
    // The argument types are spelled out because type_identity_t keeps the slot out of deduction;
    // only so can the captureless lambda convert to the function pointer. It returns a reference,
    // so the hook is read when called, not now.
    docHooks().runUpload = openingEntry<bool, QZVUploadJob &>(online, []() -> const auto & { return docHooks().runUpload; });
    docHooks().openTerminal = openingEntry<bool>(online, []() -> const auto & { return docHooks().openTerminal; });
    // Before the layer is open there is no link of its to close, and no window of its to end.
    docHooks().closeTerminal = [] {};
    // Trace entries come from the layer's uploads only.
    docHooks().freeTraceEntry = openingEntry<void, TraceEntry *>(online, []() -> const auto & { return docHooks().freeTraceEntry; });
    docHooks().runPropertySheet = openingEntry<void, CQZVKonfDoc &, const QZVSheetRequest &>(
        online, []() -> const auto & { return docHooks().runPropertySheet; });
    docHooks().showTraceDialog = openingEntry<void, CQZVKonfDoc &>(online, []() -> const auto & { return docHooks().showTraceDialog; });
    docHooks().showTerminalDialog = openingEntry<void, CQZVKonfDoc &>(online, []() -> const auto & { return docHooks().showTerminalDialog; });
    CQZVEditorCommands::SetDownloadHook(openingEntry<bool, CQZVKonfDoc &, const QZVDownloadRequest &>(
        online, []() -> const auto & { return CQZVEditorCommands::GetDownloadHook(); }));
    frameHooks().createOnlineView = openingEntry<QWidget *, CQZVKonfDoc &, QWidget *>(
        online, []() -> const auto & { return frameHooks().createOnlineView; });
    frameHooks().createTerminalJob = openingEntry<std::unique_ptr<CQZVTerminalJob>, unsigned>(
        online, []() -> const auto & { return frameHooks().createTerminalJob; });
    frameHooks().closeOnlineWindows = [] { return false; };
    CQZVFrameLink &link = CQZVFrameLink::instance();
    link.openAndLogin = openingEntry<bool, HWND, const char *>(online, []() -> const auto & {
        return CQZVFrameLink::instance().openAndLogin;
    });
    link.replyMessage = openingEntry<UINT>(online, []() -> const auto & { return CQZVFrameLink::instance().replyMessage; });
    // Only the layer opens the link.
    link.close = [] {};
    // Plain answers instead of forwarders: asking for the state of a link that is not open must
    // not load the library.
    link.isOpen = [] { return false; };
    link.remoteState = [] { return -1; };
    link.busyCount = [] { return 0; };
    frameHooks().uploadForceMode = openingEntry<bool, int *>(online, []() -> const auto & { return frameHooks().uploadForceMode; });
    frameHooks().disableForceMode = openingEntry<bool>(online, []() -> const auto & { return frameHooks().disableForceMode; });
}

#ifdef QZV_HAVE_TERMINAL_EXPORT
void installExportEntries()
{
    auto &commands = docHooks().exportCommands;
    for (int id : {QZVCmd::SaveAsHtml, QZVCmd::SendHtmlReport, QZVCmd::ExportL5K, QZVCmd::ExportL5KMerge,
                   QZVCmd::ExportSiemens, QZVCmd::ExportSiemensMerge, QZVCmd::ExportPowerlink}) {
        // Resets the whole entry, so an enabled test or hint from an earlier installation goes
        // along with the old run.
        commands[id] = {};
        commands[id].run = [id](CQZVKonfDoc &document) {
            const int command = id;
            if (!OpenTerminalLayer(TerminalLayer::Export))
                return;
            // Looked up again by number and copied, because opening the layer has replaced the
            // entry this lambda was stored in.
            const auto installed = docHooks().exportCommands.at(command).run;
            installed(document);
        };
    }
    // The same states as the layer's own.
    commands[QZVCmd::SendHtmlReport].enabled = [](const CQZVKonfDoc &) { return MailHandlerAvailable(); };
    commands[QZVCmd::SendHtmlReport].disabledHint = MailHandlerMissingHint;
}
#endif

} // namespace

void InstallTerminalLayerEntries()
{
    // Only the installed mark is reset; a path set earlier and a recorded failure stay.
    for (TerminalLayerState &state : g_terminalLayers)
        state.installed = false;
    installOnlineEntries();
#ifdef QZV_HAVE_TERMINAL_EXPORT
    installExportEntries();
#endif
}

bool OpenTerminalLayer(TerminalLayer layer)
{
    TerminalLayerState &state = terminalLayerState(layer);
    if (state.installed)
        return true;
    if (state.failed)
        return false;
    auto entry = reinterpret_cast<void (*)()>(OpenLayerEntry(state.path, state.fileName, state.entry, state.failed,
                                                             std::string(state.functions) + " are not available"));
    if (!entry)
        return false;
    // Runs again after each InstallTerminalLayerEntries, and the mark follows only once the
    // entries are in place.
    entry();
    state.installed = true;
    return true;
}

bool IsTerminalLayerOpen(TerminalLayer layer)
{
    return terminalLayerState(layer).installed;
}

// Does not touch the installed mark: a layer already in use stays in use, and the new path counts
// at the next opening.
void SetTerminalLayerFile(TerminalLayer layer, const std::string &path)
{
    TerminalLayerState &state = terminalLayerState(layer);
    state.path = path;
    state.failed = false;
}
