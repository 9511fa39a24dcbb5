/*
 * Connects the document, editor and frame hooks to the terminal link and to the modal transfer
 * dialogs. Upload and download follow one path: a request is copied into the engine inside a
 * dialog, the dialog runs modally, and success needs both an accepted dialog and an engine outcome
 * of 1. Upload results then move from the engine to the job, ownership included. The link hooks
 * share the global link object and look it up when called, so it must exist by the time a hook
 * runs, not at registration.
 */
#include "terminal/online/terminalonlineservices.h"

#include "terminal/online/pages/qzvsheetrunner.h"
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvrefreshjob.h"
#include "terminal/online/qzvuploaddlg.h"
#include "terminal/online/traceentry.h"

#include "appservices/cisettings.h"
#include "link/qzvterminallink.h"
#include "link/transferworker.h"
#include "platform/messages.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/editor/qzveditorcommands.h"
#include "terminal/model/qzvuploadjob.h"

#include <QApplication>

#include <algorithm>
#include <cstring>

namespace {

// The owner the link is opened and the login is run with.
HWND linkOwner()
{
    // Created on the first call and kept until the program ends, so the handle stays valid for
    // replies that arrive after the opening call has returned.
    static plat::MessageTarget owner([](UINT, WPARAM wParam, LPARAM) -> LRESULT {
        // The login's result text arrives as a reply; its atom is ours to delete.
        DropReplyAtom(wParam);
        return 0;
    });
    return owner.handle();
}

// Fills the job's result fields only after a successful run; on failure they keep their old values
// and the engine's partial results are freed.
bool runUpload(QZVUploadJob &job)
{
    CQZVUploadDlg dlg(QApplication::activeWindow());
    dlg.m_autoClose = job.autoClose ? 1 : 0;
    CQZVUploadEngine &e = dlg.Engine();
    e.m_operationMask = job.operationMask;
    e.m_moduleIndex = job.moduleIndex;
    // A structure parameter gets its members from the description.
    e.m_paramItem = const_cast<ParamItem *>(job.paramItem);
    e.m_errorNumber = job.diagCode;
    if (dlg.DoModal() != QDialog::Accepted || e.Outcome() != 1) {
        e.FreeResults();
        return false;
    }
    // The module records change owner here: the pointers are copied and then cleared in the
    // engine, otherwise FreeResults below would free records the job now holds.
    std::copy(std::begin(e.m_modules), std::end(e.m_modules), job.modules);
    std::fill(std::begin(e.m_modules), std::end(e.m_modules), nullptr);
    for (int i = 0; i < 6; ++i)
        job.systemInfo[i] = e.m_systemInfo[i];
    std::memcpy(job.sysData, e.m_systemParams, sizeof job.sysData);
    // Each mode is copied only if the mask asked for it; otherwise the engine still holds its
    // initial 0, which would overwrite the job's value.
    if (e.m_operationMask & QZVOp::ForceMode)
        job.forceMode = e.m_forceMode;
    if (e.m_operationMask & QZVOp::IdleMode)
        job.idleMode = e.m_idleMode;
    if (e.m_operationMask & QZVOp::UpFailSafeMode)
        job.failSafeMode = e.m_failSafeMode;
    job.traceStatus = e.m_traceStatus;
    job.traceWord = e.m_traceEntryCount;
    std::memcpy(job.systemBlock, e.m_systemBlock, sizeof job.systemBlock);
    std::copy(std::begin(e.m_traceEntries), std::end(e.m_traceEntries), job.traceEntries);
    std::fill(std::begin(e.m_traceEntries), std::end(e.m_traceEntries), nullptr);
    // Five bytes: mode, trigger, then three definitions. runDownload unpacks the same layout, so
    // change both together.
    job.traceParams[0] = std::uint8_t(e.m_traceMode);
    job.traceParams[1] = e.m_traceTrigger;
    std::memcpy(job.traceParams + 2, e.m_traceDefinitions, 3);
    job.descriptions = e.m_systemParamSets;
    job.descriptionCount = e.m_systemParamSetCount;
    e.m_systemParamSets = nullptr;
    e.m_systemParamSetCount = 0;
    job.configCount = e.m_configInfoSetCount;
    job.configData.assign(std::begin(e.m_systemInfo), std::end(e.m_systemInfo));
    // The order fixes the index in capabilities: m_menuD is 0, m_menuFO is 2, m_menuP is 6.
    const int menus[7] = {e.m_menuD, e.m_menuM, e.m_menuFO, e.m_menuF, e.m_menuID, e.m_menuI, e.m_menuP};
    std::copy(std::begin(menus), std::end(menus), job.capabilities);
    job.paramText = e.m_paramText;
    job.answerText = e.m_errorText;
    // Must come after the take-over above; it releases what stayed with the engine, such as the
    // configuration info sets, of which only the count was passed on.
    e.FreeResults();
    return true;
}

// Null pointers in the request leave the engine's own values in place. Where set, modules must
// hold 48 pointers and traceParams 5 bytes.
bool runDownload(CQZVKonfDoc &, const QZVDownloadRequest &request)
{
    CQZVDownloadDlg dlg(QApplication::activeWindow());
    dlg.m_autoClose = request.autoClose ? 1 : 0;
    CQZVDownloadEngine &e = dlg.Engine();
    e.m_operationMask = request.operationMask;
    e.m_moduleIndex = request.moduleIndex;
    if (request.modules)
        std::copy(request.modules, request.modules + 48, e.m_modules);
    if (request.sysData)
        std::memcpy(e.m_systemParams, request.sysData, sizeof e.m_systemParams);
    if (request.traceParams) {
        e.m_traceMode = request.traceParams[0];
        e.m_traceTrigger = request.traceParams[1];
        std::memcpy(e.m_traceDefinitions, request.traceParams + 2, 3);
    }
    return dlg.DoModal() == QDialog::Accepted && e.Outcome() == 1;
}

} // namespace

// Each call overwrites the same buffer, so copy the text if it must outlast the next call. A
// string of 150 characters is cut to its first 99 plus the terminator.
const char *GetTerminalConnectionString()
{
    static char buffer[100];
    std::snprintf(buffer, sizeof buffer, "%s", GetConnectString());
    return buffer;
}

void RegisterTerminalOnlineServices()
{
    CQZVDocServices &doc = CQZVDocServices::instance();
    doc.runUpload = runUpload;
    doc.openTerminal = [] {
        // The two calls signal success differently: Open with 0, StartLogin with 1.
        if (g_pTerminalLink->Open(linkOwner(), GetTerminalConnectionString()) != 0) {
            g_pTerminalLink->Close();
            return false;
        }
        // The result text is not wanted here: the comparison and download go on by the result.
        return g_pTerminalLink->StartLogin(linkOwner(), 0, 5) == 1;
    };
    doc.closeTerminal = [] { g_pTerminalLink->Close(); };

    CQZVFrameLink &link = CQZVFrameLink::instance();
    link.openAndLogin = [](HWND owner, const char *connection) {
        return CQZVFrameLink::OpenAndLogin(*g_pTerminalLink, owner, connection);
    };
    link.close = [] { g_pTerminalLink->Close(); };
    link.isOpen = [] { return g_pTerminalLink->IsOpen() != 0; };
    link.remoteState = [] { return g_pTerminalLink->GetRemoteState(); };
    link.busyCount = [] { return g_pTerminalLink->GetBusyCount(); };
    link.replyMessage = [] { return CQZVTerminalLink::GetReplyMessage(); };
    doc.freeTraceEntry = FreeTraceEntry;
    CQZVEditorCommands::SetDownloadHook(runDownload);
    RegisterTerminalPageServices();

    CQZVFrameServices &frame = CQZVFrameServices::instance();
    frame.createTerminalJob = [](unsigned mask) -> std::unique_ptr<CQZVTerminalJob> {
        return std::make_unique<CQZVRefreshJob>(mask);
    };
    frame.uploadForceMode = [](int *forceMode) {
        CQZVUploadDlg dlg(QApplication::activeWindow());
        dlg.m_autoClose = 1;
        dlg.Engine().m_operationMask = QZVOp::ForceMode;
        dlg.Engine().m_moduleIndex = -1;
        if (dlg.DoModal() != QDialog::Accepted || dlg.Engine().Outcome() != 1)
            return false;
        // A null pointer is allowed when just the success of the upload matters; on failure the
        // caller's value is untouched.
        if (forceMode)
            *forceMode = dlg.Engine().m_forceMode;
        return true;
    };
    frame.disableForceMode = [] {
        CQZVDownloadDlg dlg(QApplication::activeWindow());
        dlg.m_autoClose = 1;
        dlg.Engine().m_operationMask = QZVOp::ForceMode;
        dlg.Engine().m_forceMode = 0;
        return dlg.DoModal() == QDialog::Accepted && dlg.Engine().Outcome() == 1;
    };
}

// C linkage keeps the exported name unmangled, which the lookup by name depends on; renaming the
// function breaks it without a compile error.
extern "C" Q_DECL_EXPORT void qzvTerminalOnlineLayer()
{
    RegisterTerminalOnlineServices();
}
