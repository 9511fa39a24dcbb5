/*
 * Connects the settings dialogs with the work they trigger on the document. Install puts the
 * commands into the service hooks, from where they run with the active window as parent. Resetting
 * takes all modules out of the document, changes their records and places them again; downloading
 * first reads the terminal's modules back and compares them, then hands a request to the download
 * hook. That hook is shared state, and the document's download command exists only while it is
 * set.
 */
#include "terminal/editor/qzveditorcommands.h"

#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/editor/onlinespeeddlg.h"
#include "terminal/editor/qzvactnomdlg.h"
#include "terminal/editor/qzvdefaultdlg.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvuploadjob.h"

#include "platform/stringtable.h"

#include <QApplication>
#include <string>
#include <vector>

namespace {

constexpr unsigned kStrDownload = 4018;
constexpr unsigned kStrModulesDiffer = 4019;
constexpr unsigned kStrInsertionFailed = 4049;
constexpr unsigned kStrSelectDownload = 4095;

// Kept as a function static, so it is constructed on first use and can be set before Install runs.
CQZVEditorCommands::DownloadHook &downloadHook()
{
    static CQZVEditorCommands::DownloadHook hook;
    return hook;
}

// A module and the records of the slots it covers, lifted out of the document together.
struct Unit
{
    int slot = 0;
    int left = 0; // covered slots to its left
    ModuleRecord *rec = nullptr;
    std::vector<int> coveredSlots; // left ones (Child(1), ...), then right ones
    std::vector<ModuleRecord *> covered;
    // Holds entries for existing records only, in the order forEachRecord visits them; a covered
    // slot without a record adds none.
    std::vector<std::pair<int, int>> oldWords; // iw/ow of rec, then of each covered record
};

// Calls fn for the module itself with index 0, then for its covered records with i + 1, skipping
// empty ones. The index is therefore a position in rec->coveredSlots and not a running count.
void forEachRecord(Unit &unit, const std::function<void(ModuleRecord *, std::size_t)> &fn)
{
    fn(unit.rec, 0);
    for (std::size_t i = 0; i < unit.covered.size(); ++i)
        if (unit.covered[i])
            fn(unit.covered[i], i + 1);
}

// Two missing records do not count as equal: either pointer being null gives false.
bool sameModule(const ModuleRecord *a, const ModuleRecord *b)
{
    return a && b && a->typeCode == b->typeCode && a->subcode == b->subcode && a->inputCount == b->inputCount
           && a->outputCount == b->outputCount && a->inputBits == b->inputBits && a->outputBits == b->outputBits;
}

} // namespace

void CQZVEditorCommands::Install()
{
    CQZVDocServices::instance().defaultSettings = [](CQZVKonfDoc &doc) {
        OnDefaultSettings(doc, QApplication::activeWindow());
    };
    CQZVDocServices::instance().runComparison = [](CQZVKonfDoc &doc, QZVUploadJob &job) {
        RunComparison(doc, job, QApplication::activeWindow());
    };
    // The application may give the dialog its own owner window.
    if (!CQZVFrameServices::instance().runUpdateSpeedDialog) {
        CQZVFrameServices::instance().runUpdateSpeedDialog = [](int *interval) {
            return RunUpdateSpeedDialog(interval, QApplication::activeWindow());
        };
    }
    // Registers the current hook once more, so that one set before Install also gets its document
    // command.
    SetDownloadHook(downloadHook());
}

// Setting an empty hook removes the document's download command again.
void CQZVEditorCommands::SetDownloadHook(DownloadHook hook)
{
    downloadHook() = std::move(hook);
    auto &sv = CQZVDocServices::instance();
    if (downloadHook())
        sv.downloadSettings = [](CQZVKonfDoc &doc) { OnDownloadSettings(doc, QApplication::activeWindow()); };
    else
        sv.downloadSettings = nullptr;
}

const CQZVEditorCommands::DownloadHook &CQZVEditorCommands::GetDownloadHook()
{
    return downloadHook();
}

void CQZVEditorCommands::OnDefaultSettings(CQZVKonfDoc &doc, QWidget *parent)
{
    CQZVDefaultDlg dlg(parent);
    if (dlg.exec() != QDialog::Accepted)
        return;
    DefaultSettings(doc, dlg.m_parameters, dlg.m_mapping, dlg.m_idleFailSafe, dlg.m_systemSettings);
}

// Works in three phases: collect the units, empty all slots, then change and place each unit
// again. A module that finds no place with new addresses is retried with its old ones and finally
// put back directly, so none is lost.
void CQZVEditorCommands::DefaultSettings(CQZVKonfDoc &doc, bool parameters, bool mapping, bool idleFailSafe,
                                         bool system)
{
    if (system) {
        const int master = doc.FindMasterSlot();
        // Without a master module the defaults are requested for catalogue index -1.
        const int catalogIndex = master == -1 ? -1 : doc.GetModule(master)->catalogIndex;
        GetSysParamDefaults(catalogIndex, doc.m_sysData);
        GetTraceDefaults(catalogIndex, doc.m_traceParams);
    }

    // Every module is lifted together with the records of the slots it covers and re-placed as
    // one, after all slots are empty: a covered slot is never handed to the placement on its own
    // (its owner entry would refuse it), and a pneumatic interface placed again cannot sweep away
    // modules to its right that are still waiting for their turn.
    doc.RebuildSlotOwners();
    const int *owner = GetSlotOwnerTable();
    std::vector<Unit> units;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ModuleRecord *rec = doc.GetModule(slot);
        // Covered slots are skipped here because their records travel with the owner's unit.
        if (!rec || owner[slot] != -1)
            continue;
        Unit unit;
        unit.slot = slot;
        unit.rec = rec;
        const int n = rec->catalogIndex;
        const int left = n == -1 ? 0 : CountLeftChildren(n);
        const int right = n == -1 ? 0 : CountRightChildren(n);
        // Neighbours beyond either end of the terminal are left out. A module in slot 5 with one
        // left and two right children gives {4, 6, 7} and left = 1; the same module in slot 0
        // gives {1, 2} and left = 0.
        for (int k = 1; k <= left && slot - k >= 0; ++k)
            unit.coveredSlots.push_back(slot - k);
        unit.left = int(unit.coveredSlots.size());
        for (int k = 1; k <= right && slot + k < kSlotCount; ++k)
            unit.coveredSlots.push_back(slot + k);
        // Entry 0 of rec->coveredSlots is not used for a covered record, so one fewer than its
        // size can be handed over.
        if (unit.coveredSlots.size() > std::size_t(kCoveredSlotEntries - 1))
            unit.coveredSlots.resize(kCoveredSlotEntries - 1);
        for (int s : unit.coveredSlots)
            unit.covered.push_back(doc.GetModule(s));
        forEachRecord(unit, [&](ModuleRecord *r, std::size_t) { unit.oldWords.emplace_back(r->iwStart, r->owStart); });
        units.push_back(std::move(unit));
    }
    // From here until a unit is placed again, its records are reachable only through units. An
    // early return in between would lose them.
    for (int slot = 0; slot < kSlotCount; ++slot)
        doc.SetModule(slot, nullptr);
    doc.RebuildSlotOwners();

    for (Unit &unit : units) {
        forEachRecord(unit, [&](ModuleRecord *r, std::size_t) {
            if (mapping) {
                // -1 marks the address as unassigned, so that InsertModule gives out a fresh one.
                r->iwStart = -1;
                r->owStart = -1;
            }
        });
    }
    for (Unit &unit : units) {
        forEachRecord(unit, [&](ModuleRecord *r, std::size_t) {
            if (parameters)
                GetModuleParamDefaults(r->catalogIndex, r->paramImage);
            if (idleFailSafe)
                ResetIdleAndFailSafe(r);
        });
        // Entry i + 1 takes covered record i. The entries are filled anew before each attempt, so
        // the second does not depend on what the first left behind.
        auto handOver = [&unit]() {
            for (std::size_t i = 0; i < unit.covered.size(); ++i)
                unit.rec->coveredSlots[i + 1] = unit.covered[i];
        };
        handOver();
        // The target is the leftmost slot of the unit: with the module in slot 5 and one left
        // child, 4.
        if (doc.InsertModule(unit.slot - unit.left, unit.rec) != -1)
            continue;

        // No room with fresh addresses: try the module's old ones, and keep it where it was with
        // them when even that fails, rather than lose it.
        std::size_t w = 0;
        // Counts visited records instead of using the index passed in. With covered = {null, B}, B
        // is called with index 2, but its old words are at position 1.
        forEachRecord(unit, [&](ModuleRecord *r, std::size_t) {
            r->iwStart = unit.oldWords[w].first;
            r->owStart = unit.oldWords[w].second;
            ++w;
        });
        handOver();
        if (doc.InsertModule(unit.slot - unit.left, unit.rec) != -1)
            continue;
        // The covered records go back into slots of their own below, so the module must no longer
        // refer to them as handed over.
        for (std::size_t i = 0; i < unit.covered.size(); ++i)
            unit.rec->coveredSlots[i + 1] = nullptr;
        doc.SetModule(unit.slot, unit.rec);
        for (std::size_t i = 0; i < unit.covered.size(); ++i)
            doc.SetModule(unit.coveredSlots[i], unit.covered[i]);
        doc.RebuildSlotOwners();
        const std::string name = unit.rec->catalogIndex == -1 ? std::string() : GetModuleText(unit.rec->catalogIndex);
        CQZVDocServices::instance().showMessage(LoadMessageText(kStrInsertionFailed, {name}), QZVMsg::Ok);
    }
    doc.SetModifiedFlag(true);
    doc.UpdateAllViews();
}

// Uses the reset dialog with other texts. The mapping box is hidden and its value is not passed
// on.
void CQZVEditorCommands::OnDownloadSettings(CQZVKonfDoc &doc, QWidget *parent)
{
    CQZVDefaultDlg dlg(parent);
    dlg.m_hideMapping = true;
    dlg.m_caption = plat::LoadString(kStrDownload);
    dlg.m_prompt = plat::LoadString(kStrSelectDownload);
    if (dlg.exec() != QDialog::Accepted)
        return;
    DownloadSettings(doc, dlg.m_parameters, dlg.m_idleFailSafe, dlg.m_systemSettings);
}

// True means that the request was handed to the download hook, not that the download succeeded.
// Each exit after the attempt to open the terminal goes through close().
bool CQZVEditorCommands::DownloadSettings(CQZVKonfDoc &doc, bool parameters, bool idleFailSafe, bool system)
{
    auto &sv = CQZVDocServices::instance();
    const DownloadHook &download = downloadHook();
    if (!download || !sv.openTerminal)
        return false;
    auto close = [&sv]() {
        if (sv.closeTerminal)
            sv.closeTerminal();
    };
    if (!sv.openTerminal()) {
        close();
        return false;
    }

    // System settings alone do not depend on the modules, so the upload and the comparison are
    // skipped for them.
    const bool modules = parameters || idleFailSafe;
    if (modules) {
        if (!sv.runUpload) {
            close();
            return false;
        }
        QZVUploadJob job;
        job.operationMask = 0; // the terminal's modules only
        job.moduleIndex = 48;
        job.autoClose = true;
        if (!sv.runUpload(job)) {
            sv.freeUpload(job);
            close();
            return false;
        }
        int differing = -1;
        // Stops at the first slot whose document module differs from the uploaded one or has no
        // counterpart. The slot number goes into the message.
        for (int slot = 0; slot < kSlotCount && differing == -1; ++slot) {
            const ModuleRecord *nominal = doc.GetModule(slot);
            if (nominal && !sameModule(nominal, job.modules[slot]))
                differing = slot;
        }
        // The uploaded records are not to be read after this; only the slot number is still
        // needed.
        sv.freeUpload(job);
        if (differing != -1) {
            sv.showMessage(LoadMessageText(kStrModulesDiffer, {std::to_string(differing)}), QZVMsg::IconStop);
            close();
            return false;
        }
    }

    QZVDownloadRequest request;
    // The choices add up: parameters and system settings together give 0x1000004 | 0x2010 =
    // 0x1002014.
    if (parameters)
        request.operationMask |= kMaskParameters;
    if (idleFailSafe)
        request.operationMask |= kMaskIdleFailSafe;
    if (system)
        request.operationMask |= kMaskSystem;
    request.sysData = doc.m_sysData;
    request.traceParams = doc.m_traceParams;
    // The user asked for this download: its dialog stays to show that it succeeded.
    request.autoClose = false;
    // The request points into this local array, so the hook must be finished with it when it
    // returns. With system settings only, modules stays null and moduleIndex -1.
    ModuleRecord *slots[kSlotCount] = {};
    if (modules) {
        for (int slot = 0; slot < kSlotCount; ++slot)
            slots[slot] = doc.GetModule(slot);
        request.moduleIndex = 48;
        request.modules = slots;
    }
    download(doc, request); // the download reports its own failures
    close();
    return true;
}

// The dialog works directly on the job's data, so the job must stay alive and unfreed until exec()
// returns.
bool CQZVEditorCommands::RunComparison(CQZVKonfDoc &doc, QZVUploadJob &job, QWidget *parent)
{
    CQZVActNomDlg dlg(parent);
    dlg.m_pDoc = &doc;
    dlg.m_actual = job.modules;
    dlg.m_actualSysData = job.sysData;
    dlg.m_actualTraceParams = job.traceParams;
    dlg.m_descriptionCount = job.descriptionCount;
    dlg.m_descriptions = job.descriptions;
    // Idle and fail-safe values count only where the terminal has them.
    dlg.m_compareIdle = job.capabilities[QZVCap::Idle] != 0;
    dlg.m_compareFailSafe = job.capabilities[QZVCap::FailSafe] != 0;
    return dlg.exec() == QDialog::Accepted;
}

// Cancel leaves *interval as it was, and a null pointer returns false without showing anything.
bool CQZVEditorCommands::RunUpdateSpeedDialog(int *interval, QWidget *parent)
{
    if (!interval)
        return false;
    COnlineSpeedDlg dlg(parent);
    dlg.m_period = *interval;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *interval = dlg.m_period;
    return true;
}
