/*
 * Keeps the terminal's modules in a fixed array of slots and carries out the document commands on
 * them: opening, saving, inserting, pasting, deleting, checking and refreshing. A module can cover
 * neighbouring slots to its left and right; a table shared by the whole process maps a covered
 * slot to the slot of its module, and has to be rebuilt after slots change. InsertModule places a
 * record by lifting what stands in the way, assigning free input and output words, and freeing or
 * restoring the lifted records. Online, saving and refreshing first upload the terminal's state.
 */
#include "terminal/model/qzvkonfdoc.h"

#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvconfigfile.h"
#include "terminal/model/qzvkonfhelpers.h"
#include "terminal/model/qzvuploadjob.h"

#include "platform/privateprofile.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Belongs to the process, not to one document: switching it changes what IsModified, the mode
// getters and the property sheets of any document report.
bool g_onlineMode = false;
// "Reading the terminal..."
constexpr unsigned kStrReadingTerminal = 8903;

struct OwnerTable
{
    // The slot whose module covers this one, or -1. A module's own slot holds -1 too, so -1 does
    // not mean that the slot is empty.
    int owner[kSlotCount];
    OwnerTable() { std::fill(std::begin(owner), std::end(owner), -1); }
};

OwnerTable &ownerTable()
{
    static OwnerTable table;
    return table;
}

bool isPneumatic(const ModuleRecord *rec)
{
    return rec && rec->typeCode >= 64 && rec->typeCode <= 79;
}

CQZVDocServices &services()
{
    return CQZVDocServices::instance();
}

// Runs a hook the application installed; without one the command does nothing.
template <typename Hook, typename... Args>
void callHook(const Hook &hook, Args &&...args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

// Gives a trace entry of an upload back to the engine that made it.
void freeTraceEntry(TraceEntry *&entry)
{
    if (entry)
        callHook(services().freeTraceEntry, entry);
    entry = nullptr;
}

std::string intText(int v)
{
    return std::to_string(v);
}

void freeUploadRecords(QZVUploadJob &job)
{
    for (ModuleRecord *&m : job.modules) {
        FreeModule(m);
        m = nullptr;
    }
}

// One module as five CRLF-ended lines: the record, the parameter bytes, the idle values, the
// fail-safe values and the line table. PasteModules counts on this order and on the five lines, so
// a change here needs the same change there.
std::string moduleBlock(const ModuleRecord *rec)
{
    return FormatModuleRecord(rec) + "\r\n" + FormatHexBytes(rec->paramImage, kParamImageSize) + "\r\n"
           + FormatIdleValues(rec) + "\r\n" + FormatFailSafeValues(rec) + "\r\n" + FormatKvrIdents(rec->kvrTable)
           + "\r\n";
}

// Accepts LF and CRLF. Empty lines are kept because PasteModules reads one as an empty covered
// slot, while a final line end adds no extra line: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        pos = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// Fills a pasted record from the four lines that follow its module line.
void fillFromLines(ModuleRecord *rec, const std::vector<std::string> &lines, std::size_t first)
{
    if (first < lines.size())
        ParseHexBytes(rec->paramImage, kParamImageSize, lines[first].c_str());
    if (first + 1 < lines.size())
        ParseIdleValues(rec, lines[first + 1].c_str());
    if (first + 2 < lines.size())
        ParseFailSafeValues(rec, lines[first + 2].c_str());
    if (first + 3 < lines.size())
        ParseKvrIdents(rec->kvrTable, lines[first + 3].c_str());
}

// Equal counts also mean that the channel tables of both records have the same number of entries,
// which MergeOnlineData relies on when it walks them with one index.
bool sameModuleKind(const ModuleRecord *a, const ModuleRecord *b)
{
    return a->typeCode == b->typeCode && a->subcode == b->subcode && a->inputCount == b->inputCount
           && a->outputCount == b->outputCount && a->inputBits == b->inputBits && a->outputBits == b->outputBits;
}

// The first slot after `after` whose input (or output) words overlap start..start+count-1.
int findCollision(ModuleRecord *const (&slots)[kSlotCount], int after, int start, int count, int *end,
                  int ModuleRecord::*firstWord, int ModuleRecord::*words)
{
    if (start == -1)
        return -1;
    for (int s = std::max(after + 1, 0); s < kSlotCount; ++s) {
        const ModuleRecord *rec = slots[s];
        if (!rec || rec->*firstWord == -1 || rec->*words <= 0)
            continue;
        // Both ranges are half open. A request for 2 words at 4 takes 4 and 5; a record with 3
        // words at 5 meets it, since 5 < 6 and 4 < 8, and the reported end is 8. A record that
        // starts at 6 does not collide.
        if (rec->*firstWord < start + count && start < rec->*firstWord + rec->*words) {
            if (end)
                *end = rec->*firstWord + rec->*words;
            return s;
        }
    }
    return -1;
}

} // namespace

bool IsOnlineMode()
{
    return g_onlineMode;
}

void SetOnlineMode(bool online)
{
    g_onlineMode = online;
}

int *GetSlotOwnerTable()
{
    return ownerTable().owner;
}

void RebuildSlotOwnerTable(ModuleRecord *const slots[kSlotCount], int owner[kSlotCount])
{
    std::fill(owner, owner + kSlotCount, -1);
    for (int i = 0; i < kSlotCount; ++i) {
        // A slot that an earlier module already covers is not treated as an owner itself, even
        // when it holds a record.
        if (!slots[i] || owner[i] != -1 || slots[i]->catalogIndex == -1)
            continue;
        int n = slots[i]->catalogIndex;
        int left = CountLeftChildren(n);
        // A module in slot 5 with one left and two right children yields owner[4], owner[6] and
        // owner[7] = 5, while owner[5] stays -1. Children that would lie outside the terminal are
        // cut off at both ends.
        for (int k = 1; k <= left && k <= i; ++k)
            owner[i - k] = i;
        int right = CountRightChildren(n);
        for (int k = 1; k <= right && i + k < kSlotCount; ++k)
            owner[i + k] = i;
    }
}

CQZVKonfDoc::CQZVKonfDoc(QObject *parent) : QObject(parent)
{
}

CQZVKonfDoc::~CQZVKonfDoc()
{
    freeSlots();
    freeUploadMirrors();
    FreeParamItemArray(m_descriptions, m_descriptionCount);
}

// Online the document counts as modified whatever its flag says, which keeps the save command
// enabled there.
bool CQZVKonfDoc::IsModified() const
{
    return g_onlineMode || m_modified;
}

void CQZVKonfDoc::SetModifiedFlag(bool modified)
{
    bool changed = m_modified != modified;
    m_modified = modified;
    // The signal reports changes, not calls, so setting the same state twice stays silent.
    if (changed)
        Q_EMIT modifiedChanged(modified);
}

void CQZVKonfDoc::DeleteContents()
{
    ResetContents(false);
}

void CQZVKonfDoc::freeSlots()
{
    for (ModuleRecord *&rec : m_slots) {
        FreeModule(rec);
        rec = nullptr;
    }
}

void CQZVKonfDoc::freeUploadMirrors()
{
    for (TraceEntry *&e : m_traceEntries)
        freeTraceEntry(e);
}

// With keepUpload the trace data and the system block survive. OnRefresh needs that, because its
// later TakeUploadMirrors call with full = false does not fill them again.
void CQZVKonfDoc::ResetContents(bool keepUpload)
{
    freeSlots();
    std::memset(m_sysData, 0, sizeof m_sysData);
    m_forceMode = 2;
    m_idleModeMirror = -1;
    m_failSafeModeMirror = -1;
    if (!keepUpload) {
        std::memset(m_traceParams, 0, sizeof m_traceParams);
        m_traceStatus = 0;
        m_traceWord = 0;
        freeUploadMirrors();
        std::memset(m_systemBlock, 0, sizeof m_systemBlock);
    }
    FreeParamItemArray(m_descriptions, m_descriptionCount);
    // Pointer and count are cleared together; the destructor and the next reset pass both to
    // FreeParamItemArray again.
    m_descriptions = nullptr;
    m_descriptionCount = 0;
    m_configData.clear();
    m_configCount = 0;
    RebuildSlotOwners();
}

bool CQZVKonfDoc::OnNewDocument()
{
    DeleteContents();
    m_pathName.clear();
    SetModifiedFlag(false);
    UpdateAllViews();
    return true;
}

// The three checks come before DeleteContents, so a file that cannot be opened leaves the current
// configuration, path and modified flag as they were.
bool CQZVKonfDoc::OnOpenDocument(const std::string &path)
{
    if (path.empty() || !QFileInfo(QString::fromLocal8Bit(path.c_str())).isFile()) {
        services().showMessage(LoadMessageText(61697), QZVMsg::Ok | QZVMsg::IconExclamation);
        return false;
    }
    plat::IniFile file;
    if (!file.load(path)) {
        services().showMessage(LoadMessageText(61697), QZVMsg::Ok | QZVMsg::IconExclamation);
        return false;
    }
    // Empty, binary or any other text without the configuration section: opening it as an empty
    // configuration would let a save write over it.
    if (!file.hasSection(kConfigSection)) {
        services().showMessage(LoadMessageText(61711), QZVMsg::Ok | QZVMsg::IconExclamation);
        return false;
    }
    DeleteContents();
    // Raising the flag here makes clearing it at the end a real change, so modifiedChanged(false)
    // is emitted even if the document was unmodified before.
    SetModifiedFlag(true);
    ReadSystemData(*this, file);
    ReadModules(*this, file);
    // Modules the terminal has no slot for are not loaded; a save would drop them unsaid.
    if (const std::string beyond = SlotsBeyondTheTerminal(file); !beyond.empty())
        services().showMessage(LoadMessageText(4058, {beyond}), QZVMsg::Ok | QZVMsg::IconExclamation);
    RebuildSlotOwners();
    m_pathName = path;
    SetModifiedFlag(false);
    UpdateAllViews();
    return true;
}

// Online the terminal's state replaces the document before anything is written, so a save that
// stops later, at the warning or at the file, has still exchanged the contents. A failed upload
// returns before that and leaves the document alone. The path is not stored here; DoSave does
// that.
bool CQZVKonfDoc::OnSaveDocument(const std::string &path)
{
    if (g_onlineMode) {
        if (!services().runUpload)
            return false;
        QZVUploadJob job;
        job.operationMask = kUploadSave;
        job.moduleIndex = 48;
        if (!services().runUpload(job)) {
            freeUploadRecords(job);
            return false;
        }
        DeleteContents();
        SetModifiedFlag(true);
        ModuleRecord **up = job.modules;
        int *owner = GetSlotOwnerTable();
        // Regroup the terminal positions into modules that cover several slots.
        for (int a = 0; a < kSlotCount; ++a) {
            owner[a] = -1;
            ModuleRecord *rec = up[a];
            if (!rec || rec->catalogIndex == -1)
                continue;
            int left = CountLeftChildren(rec->catalogIndex);
            int right = CountRightChildren(rec->catalogIndex);
            if (left == 0 && right == 0)
                continue;
            // Entries count from 1: first the left children, nearest first, then the right ones.
            // The number also advances for a left child beyond slot 0, so that the right children
            // keep the entries where InsertModule looks for them.
            int entry = 1;
            for (int k = 1; k <= left; ++k, ++entry) {
                if (a - k >= 0) {
                    rec->coveredSlots[entry] = up[a - k];
                    up[a - k] = nullptr;
                }
            }
            for (int k = 1; k <= right && a + k < kSlotCount; ++k, ++entry) {
                rec->coveredSlots[entry] = up[a + k];
                up[a + k] = nullptr;
            }
            up[a] = nullptr;
            // The group is parked at its leftmost slot because InsertModule takes that slot and
            // adds the left children itself. A module at 5 with one left child moves to up[4], and
            // InsertModule(4) puts it back at 5.
            if (a - left < 0)
                freeWithCovered(rec);
            else
                up[a - left] = rec;
        }
        for (int a = 0; a < kSlotCount; ++a) {
            ModuleRecord *rec = up[a];
            if (!rec)
                continue;
            up[a] = nullptr;
            // For a module that the catalogue does not know, the parameter texts are requested
            // from the terminal one at a time, with a separate job per item. The result of such a
            // request is ignored, so a missing text does not stop the save.
            if (FindCatalogModule(rec) == -1) {
                auto askTexts = [](const ParamItem *items, int n) {
                    for (int i = 0; i < n; ++i) {
                        QZVUploadJob textJob;
                        textJob.operationMask = kUploadParamText;
                        textJob.moduleIndex = -1;
                        textJob.paramItem = &items[i];
                        services().runUpload(textJob);
                        freeUploadRecords(textJob);
                    }
                };
                askTexts(rec->paramItems, rec->paramItemCount);
                askTexts(rec->readOnlyItems, rec->readOnlyItemCount);
            }
            // InsertModule takes over the record on success only; after -1 it still belongs to
            // this loop, together with its covered records.
            if (InsertModule(a, rec) == -1)
                freeWithCovered(rec);
        }
        TakeUploadMirrors(job, true);
    }

    int argument = 0;
    // A finding is a warning here: the user can confirm it and save anyway. Without a message box
    // hook showMessage answers IdOk, so the save goes on.
    int message = ValidateConfiguration(&argument);
    if (message != 0
        && services().showMessage(LoadMessageText(unsigned(message), {intText(argument)}), QZVMsg::OkCancel)
               != QZVMsg::IdOk)
        return false;

    plat::IniFile file;
    file.load(path); // keeps the other sections of an existing file
    WriteModules(*this, file);
    WriteSystemData(*this, file);
    if (!file.saveAs(path)) {
        // A read-only file, a full disk: the old file stays, and the user hears of it.
        services().showMessage(LoadMessageText(61698), QZVMsg::Ok | QZVMsg::IconExclamation);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

bool CQZVKonfDoc::DoSave(const std::string &path)
{
    if (!OnSaveDocument(path))
        return false;
    m_pathName = path;
    SetModifiedFlag(false);
    return true;
}

// OnSaveDocument clears the modified flag, but a copy does not save the document under its own
// path. The flag is therefore set back, and m_pathName stays as it is.
bool CQZVKonfDoc::SaveCopyAs(const std::string &path)
{
    bool modified = m_modified;
    bool ok = OnSaveDocument(path);
    SetModifiedFlag(modified);
    return ok;
}

void CQZVKonfDoc::UpdateAllViews()
{
    Q_EMIT viewsUpdated();
}

ModuleRecord *CQZVKonfDoc::GetModule(int slot) const
{
    // The unsigned comparison rejects negative slots as well, so a search result of -1 can be
    // passed straight in and gives null. The record stays owned by the document.
    return unsigned(slot) < unsigned(kSlotCount) ? m_slots[slot] : nullptr;
}

// Stores the pointer without freeing the previous record or updating the owner table. Callers have
// to empty the slot first and call RebuildSlotOwners afterwards, as OnRefresh does.
int CQZVKonfDoc::SetModule(int slot, ModuleRecord *rec)
{
    if (unsigned(slot) < unsigned(kSlotCount))
        m_slots[slot] = rec;
    return 1;
}

int CQZVKonfDoc::FindInputCollision(int after, int start, int count, int *end) const
{
    return findCollision(m_slots, after, start, count, end, &ModuleRecord::iwStart, &ModuleRecord::iwWords);
}

int CQZVKonfDoc::FindOutputCollision(int after, int start, int count, int *end) const
{
    return findCollision(m_slots, after, start, count, end, &ModuleRecord::owStart, &ModuleRecord::owWords);
}

// Finds a free run of words for one direction, beginning at the record's present start or, if that
// is -1, at the default of its type. The record itself must not stand in a slot meanwhile, or it
// would collide with its own words. On failure the stored start is unchanged.
bool CQZVKonfDoc::allocateWords(ModuleRecord *rec, bool inputs)
{
    int &startRef = inputs ? rec->iwStart : rec->owStart;
    int words = inputs ? rec->iwWords : rec->owWords;
    if (words < 1) {
        startRef = -1;
        return true;
    }
    int start = startRef == -1 ? DefaultStartWord(rec->typeCode) : startRef;
    const int firstCandidate = start;
    bool wrapped = false;
    for (;;) {
        int end = 0;
        int hit = inputs ? FindInputCollision(-1, start, words, &end) : FindOutputCollision(-1, start, words, &end);
        if (hit < 0)
            break;
        // Continuing behind the colliding range makes progress with each hit. With 4 words wanted
        // at 250 and 250 to 253 taken, the next try is 254; 254 + 4 exceeds 256, so the search
        // goes on once from word 0.
        start = end;
        if (!wrapped && start + words > 256) {
            start = 0;
            wrapped = true;
        }
        // After the wrap the words from the first candidate upwards have been tried already, so
        // reaching it again means that no gap is large enough.
        if (wrapped && start >= firstCandidate) {
            services().showMessage(LoadMessageText(inputs ? 4039 : 4040), QZVMsg::Ok | QZVMsg::IconStop);
            return false;
        }
    }
    startRef = start;
    return true;
}

// Places rec and its covered records with slot as the leftmost position, and returns the slot
// where rec itself ends up. On success the document owns rec and the displaced records are freed.
// On -1 the displaced records are back in place and rec still belongs to the caller.
int CQZVKonfDoc::InsertModule(int slot, ModuleRecord *rec)
{
    if (!rec || slot < 0 || slot >= kSlotCount)
        return -1;
    int *owner = GetSlotOwnerTable();

    // Lift what stands at the slot, with the records of the slots it covers.
    int liftedLeft = 0, liftedRight = 0;
    // A record that already stands in the slot is placed again, not replaced by itself.
    if (m_slots[slot] == rec)
        m_slots[slot] = nullptr;
    ModuleRecord *occupant = liftModule(slot, &liftedLeft, &liftedRight);
    auto restore = [&]() {
        if (occupant)
            putBack(slot, occupant, liftedLeft, liftedRight);
        RebuildSlotOwners();
    };

    // The new group starts where the occupant's group started. If the occupant stood in 5 and
    // covered 4 and 6, base is 4: a module without left children goes to 4, one with a single left
    // child to 5.
    const int base = slot - liftedLeft;
    const int newLeft = rec->catalogIndex == -1 ? 0 : CountLeftChildren(rec->catalogIndex);
    const int newRight = rec->catalogIndex == -1 ? 0 : CountRightChildren(rec->catalogIndex);
    const int own = base + newLeft;
    // A slot covered by some other module blocks the insertion, whereas a slot that merely holds a
    // module is replaced further down. Lifting the occupant has already set the slots it covered
    // to -1, so they count as free.
    bool fits = base >= 0 && owner[base] == -1;
    for (int k = 1; fits && k <= newLeft; ++k)
        fits = base + k < kSlotCount && owner[base + k] == -1;
    for (int k = 1; fits && k <= newRight; ++k)
        fits = own + k < kSlotCount && owner[own + k] == -1;
    if (!fits) {
        restore();
        return -1;
    }

    // Modules standing where the new one and its covered slots go are replaced; take them out
    // first so that their words do not count against the new ones.
    struct Lifted
    {
        int slot;
        ModuleRecord *rec;
        int left, right;
    };
    // Remembers how many neighbours went with each lifted module, since putBack needs the same
    // counts to undo the lift.
    std::vector<Lifted> replaced;
    auto liftAt = [&](int s) {
        int l = 0, r = 0;
        if (ModuleRecord *m = liftModule(s, &l, &r))
            replaced.push_back({s, m, l, r});
    };
    liftAt(own);
    for (int k = 1; k <= newLeft; ++k)
        liftAt(own - k);
    for (int k = 1; k <= newRight; ++k)
        liftAt(own + k);

    // The input words may already be assigned when the output words fail, so both starts are saved
    // and reset together.
    const int oldIw = rec->iwStart, oldOw = rec->owStart;
    if (!allocateWords(rec, true) || !allocateWords(rec, false)) {
        rec->iwStart = oldIw;
        rec->owStart = oldOw;
        // Undone in reverse order of lifting, so that a later lift is back in place before an
        // earlier one.
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
            putBack(it->slot, it->rec, it->left, it->right);
        restore();
        return -1;
    }

    m_slots[own] = rec;
    // Nothing may follow a pneumatic module in the slots, so the ones behind it are emptied and
    // their records freed. The new module's own covered records are not affected: they are still
    // in coveredSlots and are placed afterwards.
    if (isPneumatic(rec)) {
        for (int s = own + 1; s < kSlotCount; ++s) {
            int l = 0, r = 0;
            freeWithCovered(liftModule(s, &l, &r));
            owner[s] = -1;
        }
    }
    // The records of the covered slots, each with its own words; one that cannot get any is dropped.
    auto placeCovered = [&](int target, int entry) {
        ModuleRecord *sub = rec->coveredSlots[entry];
        // The pointer moves from the record into the slot. Clearing the entry keeps the covered
        // record from having two owners, which would free it twice.
        rec->coveredSlots[entry] = nullptr;
        owner[target] = own;
        if (!sub)
            return;
        if (allocateWords(sub, true) && allocateWords(sub, false))
            m_slots[target] = sub;
        else
            freeWithCovered(sub);
    };
    for (int k = 1; k <= newLeft; ++k)
        placeCovered(own - k, k);
    for (int k = 1; k <= newRight; ++k)
        placeCovered(own + k, newLeft + k);
    // Entries beyond what the catalogue lists have no slot to go to.
    for (int e = newLeft + newRight + 1; e < kCoveredSlotEntries; ++e) {
        FreeModule(rec->coveredSlots[e]);
        rec->coveredSlots[e] = nullptr;
    }
    // The displaced records are freed only now that no step can fail any more; until here they
    // were needed for the way back.
    for (Lifted &l : replaced)
        freeWithCovered(l.rec);
    freeWithCovered(occupant);
    RebuildSlotOwners();
    SetModifiedFlag(true);
    return own;
}

// Takes a module out of its slot and moves the records of its covered slots into coveredSlots, so
// that the group can be freed or put back as a whole. left and right receive the number of slots
// that really existed, which is less than the catalogue's count at the terminal's ends. An empty
// or invalid slot gives null and zero counts.
ModuleRecord *CQZVKonfDoc::liftModule(int slot, int *left, int *right)
{
    *left = *right = 0;
    ModuleRecord *rec = GetModule(slot);
    if (!rec)
        return nullptr;
    int *owner = GetSlotOwnerTable();
    m_slots[slot] = nullptr;
    // The old entries are dropped without freeing, so a record standing in a slot must not own
    // anything here. InsertModule ensures this by emptying the entries when it places a group.
    for (ModuleRecord *&c : rec->coveredSlots)
        c = nullptr;
    if (rec->catalogIndex == -1)
        return rec;
    int entry = 1;
    int nl = CountLeftChildren(rec->catalogIndex);
    for (int k = 1; k <= nl && k <= slot; ++k, ++entry) {
        rec->coveredSlots[entry] = m_slots[slot - k];
        m_slots[slot - k] = nullptr;
        owner[slot - k] = -1;
        ++*left;
    }
    int nr = CountRightChildren(rec->catalogIndex);
    for (int k = 1; k <= nr && slot + k < kSlotCount && entry < kCoveredSlotEntries; ++k, ++entry) {
        rec->coveredSlots[entry] = m_slots[slot + k];
        m_slots[slot + k] = nullptr;
        owner[slot + k] = -1;
        ++*right;
    }
    return rec;
}

// The exact reverse of liftModule and valid only with the counts it returned. The target slots
// must be empty, because their pointers are overwritten without being freed. The owner entry of
// the module's own slot is not touched.
void CQZVKonfDoc::putBack(int slot, ModuleRecord *rec, int left, int right)
{
    int *owner = GetSlotOwnerTable();
    m_slots[slot] = rec;
    int entry = 1;
    for (int k = 1; k <= left; ++k, ++entry) {
        m_slots[slot - k] = rec->coveredSlots[entry];
        rec->coveredSlots[entry] = nullptr;
        owner[slot - k] = slot;
    }
    for (int k = 1; k <= right; ++k, ++entry) {
        m_slots[slot + k] = rec->coveredSlots[entry];
        rec->coveredSlots[entry] = nullptr;
        owner[slot + k] = slot;
    }
}

// Meant for a record that stands in no slot. One still referenced from m_slots has to be lifted
// first, or the slot would keep a pointer to freed memory.
void CQZVKonfDoc::freeWithCovered(ModuleRecord *rec)
{
    if (!rec)
        return;
    for (ModuleRecord *&c : rec->coveredSlots) {
        FreeModule(c);
        c = nullptr;
    }
    FreeModule(rec);
}

int CQZVKonfDoc::PasteModules(int slot, const std::string &text)
{
    std::vector<std::string> lines = splitLines(text);
    if (lines.empty() || slot < 0 || slot >= kSlotCount)
        return -1;
    ModuleRecord *rec = ParseModuleRecord(lines[0].c_str());
    if (!rec)
        return -1;
    fillFromLines(rec, lines, 1);
    std::size_t next = 5;
    if (rec->catalogIndex != -1) {
        int total = CountLeftChildren(rec->catalogIndex) + CountRightChildren(rec->catalogIndex);
        for (int entry = 1; entry <= total && next < lines.size(); ++entry) {
            ModuleRecord *sub = ParseModuleRecord(lines[next].c_str());
            if (sub) {
                fillFromLines(sub, lines, next + 1);
                next += 5;
            } else {
                next += 1;
            }
            // A null entry is stored as well, so the following records keep their place in the
            // left and right order.
            rec->coveredSlots[entry] = sub;
        }
    }
    int own = InsertModule(slot, rec);
    if (own == -1)
        freeWithCovered(rec);
    return own;
}

std::string CQZVKonfDoc::CopyModulesText(int slot) const
{
    // Copying from a covered slot yields the whole module that covers it, not just the record in
    // that slot.
    int own = GetOwnerSlot(slot);
    const ModuleRecord *rec = GetModule(own);
    if (!rec)
        return {};
    std::string text = moduleBlock(rec);
    if (rec->catalogIndex == -1)
        return text;
    int left = CountLeftChildren(rec->catalogIndex);
    // The blank line for an empty covered slot holds its place, so that PasteModules assigns the
    // later records to the right entries. The order, left children outwards and then right
    // children, is that of coveredSlots.
    for (int k = 1; k <= left && k <= own; ++k)
        text += m_slots[own - k] ? moduleBlock(m_slots[own - k]) : "\r\n";
    int right = CountRightChildren(rec->catalogIndex);
    for (int k = 1; k <= right && own + k < kSlotCount; ++k)
        text += m_slots[own + k] ? moduleBlock(m_slots[own + k]) : "\r\n";
    return text;
}

// Works on the record in exactly this slot: for a module its covered records go with it, while a
// record in a covered slot is removed alone and its module stays.
void CQZVKonfDoc::DeleteModule(int slot)
{
    ModuleRecord *rec = GetModule(slot);
    if (!rec)
        return;
    // The system parameters belong to the master module and are cleared along with it.
    if (IsMasterModule(rec))
        std::memset(m_sysData, 0, sizeof m_sysData);
    int left = 0, right = 0;
    freeWithCovered(liftModule(slot, &left, &right));
    RebuildSlotOwners();
    SetModifiedFlag(true);
}

void CQZVKonfDoc::SetModuleVariant(int slot, int variant)
{
    ModuleRecord *rec = GetModule(slot);
    if (!rec)
        return;
    // For this type the variant argument is ignored and derived from the line table. If no variant
    // of the catalogue offers exactly the needed counts, the module stays as it is.
    if (rec->typeCode == 195) {
        // The variant follows the lines that the line table uses in each direction.
        int inNeed = -1, outNeed = -1;
        // The table is searched from its end, so the first hit per direction is the highest used
        // entry. The count is then raised to a full group of four: highest entry 5 gives 4 * (5 /
        // 4 + 1) = 8, entry 3 gives 4.
        for (int i = kKvrEntries - 1; i >= 0 && (inNeed < 0 || outNeed < 0); --i) {
            const KvrEntry &e = rec->kvrTable[i];
            if (e.ident == 0)
                continue;
            int bits = 0;
            if (inNeed < 0 && GetFirstVariantInputs(1000 + e.ident, &bits) > 0)
                inNeed = 4 * (i / 4 + 1);
            if (outNeed < 0 && GetFirstVariantOutputs(1000 + e.ident, &bits) > 0)
                outNeed = 4 * (i / 4 + 1);
        }
        inNeed = std::max(inNeed, 0);
        outNeed = std::max(outNeed, 0);
        int found = -1;
        for (int v = 1; v <= 255; ++v) {
            // Variants are numbered without gaps from 1, so the first one without a name ends the
            // search.
            if (GetModuleVariantName(rec->catalogIndex, v).empty())
                break;
            int b = 0;
            if (GetModuleInputs(rec->catalogIndex, v, &b) == inNeed && GetModuleOutputs(rec->catalogIndex, v, &b) == outNeed) {
                found = v;
                break;
            }
        }
        if (found < 0)
            return;
        variant = found;
    }
    if (variant == rec->variant || GetModuleVariantName(rec->catalogIndex, variant).empty())
        return;

    int left = 0, right = 0;
    liftModule(slot, &left, &right);
    // Keep what the record was, so that a variant that cannot be placed changes nothing.
    ModuleRecord saved = *rec;
    rec->channelTable = nullptr;
    rec->counterTable = nullptr;
    rec->variant = variant;
    rec->inputFormat = rec->outputFormat = 0;
    rec->inputCount = GetModuleInputs(rec->catalogIndex, variant, &rec->inputBits);
    rec->outputCount = GetModuleOutputs(rec->catalogIndex, variant, &rec->outputBits);
    UpdateIOWordCounts(rec);
    InitChannelTable(rec);
    rec->counterCount = 0;
    InitParamTable(rec);
    // A direction that the new variant lacks gives up its word address; otherwise the present
    // start is the first choice when InsertModule assigns words.
    if (rec->inputCount == 0)
        rec->iwStart = -1;
    if (rec->outputCount == 0)
        rec->owStart = -1;
    // The group's leftmost slot is passed, because InsertModule adds the left children of the new
    // variant itself. A module at 5 with one left child is inserted at 4 and lands on 5 again.
    if (InsertModule(slot - left, rec) == -1) {
        // Both ways out free one set of tables: here the new ones before the saved record is
        // copied back, in the other branch the old ones that the copy still holds.
        delete[] rec->channelTable;
        delete[] rec->counterTable;
        ModuleRecord *covered[kCoveredSlotEntries];
        std::copy(std::begin(rec->coveredSlots), std::end(rec->coveredSlots), covered);
        *rec = saved;
        std::copy(std::begin(covered), std::end(covered), rec->coveredSlots);
        putBack(slot, rec, left, right);
        RebuildSlotOwners();
    } else {
        delete[] saved.channelTable;
        delete[] saved.counterTable;
    }
    SetModifiedFlag(true);
    UpdateAllViews();
}

// Copies diagnosis and channel values from an upload into the document's records and frees the
// uploaded records, including those that were not used. A slot is skipped when it is empty on
// either side or holds a different kind of module.
void CQZVKonfDoc::MergeOnlineData(ModuleRecord *uploaded[kSlotCount])
{
    bool changed = false;
    std::vector<int> diagSlots, forceSlots;
    for (int n = 0; n < kSlotCount; ++n) {
        ModuleRecord *doc = m_slots[n];
        ModuleRecord *up = uploaded[n];
        if (!doc || !up || !sameModuleKind(doc, up))
            continue;
        bool diag = false, force = false;
        if (doc->diagChannel != up->diagChannel || doc->diagCode != up->diagCode
            || std::memcmp(doc->diagExtra, up->diagExtra, 2) != 0) {
            doc->diagChannel = up->diagChannel;
            doc->diagCode = up->diagCode;
            std::memcpy(doc->diagExtra, up->diagExtra, 2);
            diag = true;
        }
        // A change here updates the views but does not put the slot on the list for
        // diagnosisChanged.
        if (std::memcmp(doc->ykvDiagnosis, up->ykvDiagnosis, sizeof doc->ykvDiagnosis) != 0) {
            std::memcpy(doc->ykvDiagnosis, up->ykvDiagnosis, sizeof doc->ykvDiagnosis);
            changed = true;
        }
        int channels = doc->inputCount + doc->outputCount;
        // Inputs and outputs share one table, so the walk covers both counts. If either record has
        // no table, the channels are left alone.
        for (int i = 0; doc->channelTable && up->channelTable && i < channels; ++i) {
            ChannelEntry &d = doc->channelTable[i];
            const ChannelEntry &u = up->channelTable[i];
            if (d.diagFlag != u.diagFlag) {
                d.diagFlag = u.diagFlag;
                diag = true;
            }
            if (d.value != u.value) {
                d.value = u.value;
                force = true;
            }
        }
        if (diag)
            diagSlots.push_back(n);
        if (force)
            forceSlots.push_back(n);
        changed = changed || diag || force;
    }
    for (int n = 0; n < kSlotCount; ++n) {
        FreeModule(uploaded[n]);
        uploaded[n] = nullptr;
    }
    if (!changed)
        return;
    // Signals are sent after the last slot has been merged, so a receiver that reads other slots
    // finds them up to date.
    SetModifiedFlag(true);
    UpdateAllViews();
    for (int n : diagSlots)
        Q_EMIT diagnosisChanged(n);
    for (int n : forceSlots)
        Q_EMIT forceValuesChanged(n);
}

int CQZVKonfDoc::FindMasterSlot() const
{
    for (int s = 0; s < kSlotCount; ++s)
        if (IsMasterModule(m_slots[s]))
            return s;
    return -1;
}

ModuleRecord *CQZVKonfDoc::GetMasterModule() const
{
    return GetModule(FindMasterSlot());
}

// Differs from GetMasterModule when there are several masters: that one returns the first, this
// one null, so that settings are not derived from an ambiguous configuration.
const ModuleRecord *CQZVKonfDoc::SoleMasterModule() const
{
    int masters = 0;
    for (const ModuleRecord *m : m_slots)
        if (IsMasterModule(m))
            ++masters;
    return masters == 1 ? GetMasterModule() : nullptr;
}

// Returns 0 or the number of the message that describes the first problem found; argument is set
// just for the two size limits, 4116 and 4117. The bit sums are also delivered with the results
// that follow the module loop, but not with 4078, 4079 and 4080, which return from inside it.
int CQZVKonfDoc::CheckConfiguration(int *argument, int *inputBits, int *outputBits) const
{
    // These limits, in bytes, hold as long as no master module supplies its own.
    int maxIn = 64, maxOut = 64, unit = 0;
    if (const ModuleRecord *master = GetMasterModule()) {
        GetModuleMaxIO(master->catalogIndex, &maxIn, &maxOut);
        GetModuleAlignIO(master->catalogIndex, &unit);
    }
    std::vector<ModuleRecord *> occupied, list;
    for (ModuleRecord *rec : m_slots)
        if (rec)
            occupied.push_back(rec);
    GroupModulesByCode(list, occupied);

    int in = 0, out = 0;
    bool pneumaticSeen = false, masterSeen = false, lastCounted = false;
    int lastInExcess = 0, lastOutExcess = 0;
    for (ModuleRecord *rec : list) {
        // Once a pneumatic module has been seen, any further module is an error; the message
        // depends on whether that one is pneumatic too.
        if (pneumaticSeen)
            return isPneumatic(rec) ? 4078 : 4079;
        if (IsMasterModule(rec)) {
            if (masterSeen)
                return 4080;
            masterSeen = true;
        }
        if (IsMasterModule(rec) && IsModuleVirtualIO(rec->catalogIndex)) {
            lastCounted = false;
        } else {
            int rawIn = rec->inputCount * rec->inputBits, rawOut = rec->outputCount * rec->outputBits;
            int roundIn = RoundUpToUnits(rawIn, unit), roundOut = RoundUpToUnits(rawOut, unit);
            in += roundIn;
            out += roundOut;
            lastInExcess = roundIn - rawIn;
            lastOutExcess = roundOut - rawOut;
            lastCounted = true;
        }
        if (isPneumatic(rec))
            pneumaticSeen = true;
    }
    // Padding matters only between modules, so the last counted one is taken at its true size. If
    // sizes are rounded up to 8 bits, modules with 4 and 2 input bits count as 8 + 8 - 6 = 10
    // bits. Nothing is taken off when the list ends with a master that has virtual I/O.
    if (lastCounted) {
        in -= lastInExcess;
        out -= lastOutExcess;
    }
    // The sums are added to what the caller's variables hold, so these must be initialised,
    // normally to 0.
    if (inputBits)
        *inputBits += in;
    if (outputBits)
        *outputBits += out;
    // The limit is in bytes and the sum in bits: with the default of 64 bytes, 512 bits pass and
    // 513 do not.
    if (in > 8 * maxIn) {
        if (argument)
            *argument = maxIn;
        return 4116;
    }
    if (out > 8 * maxOut) {
        if (argument)
            *argument = maxOut;
        return 4117;
    }
    if (list.empty())
        return 4084;
    if (!masterSeen)
        return 4083;
    // Covered slots belong to their module: they count as filled and lengthen the run of slots.
    const int *owner = GetSlotOwnerTable();
    int filled = int(list.size());
    for (int s = 0; s < kSlotCount; ++s)
        if (!m_slots[s] && owner[s] != -1)
            ++filled;
    // As many slots are examined as are in use. If one of them is free, something must stand
    // further right, which means a gap: with slots 0, 1 and 3 in use the count is 3, and the free
    // slot 2 is found.
    for (int s = 0; s < filled && s < kSlotCount; ++s)
        if (!m_slots[s] && owner[s] == -1)
            return 4077;
    return 0;
}

int CQZVKonfDoc::ValidateConfiguration(int *argument) const
{
    int in = 0, out = 0;
    return CheckConfiguration(argument, &in, &out);
}

int CQZVKonfDoc::InsertCatalogModules(int slot)
{
    if (slot == -1) {
        services().showMessage(LoadMessageText(4033), QZVMsg::Ok);
        return -1;
    }
    if (!services().catalogSelection)
        return -1;
    return InsertCatalogModules(slot, services().catalogSelection());
}

int CQZVKonfDoc::InsertCatalogModules(int slot, const std::vector<int> &selection)
{
    if (slot == -1) {
        services().showMessage(LoadMessageText(4033), QZVMsg::Ok);
        return -1;
    }
    // The first index is the module itself and the following ones fill its covered slots in
    // coveredSlots order. A negative index ends the selection.
    if (selection.empty() || selection.front() < 0)
        return -1;
    ModuleRecord *rec = CreateModule(selection.front());
    if (!rec)
        return -1;
    if (IsMasterModule(rec)) {
        int master = FindMasterSlot();
        // A second master is refused, but dropping one onto the slot of the present master is
        // allowed, since InsertModule replaces that one.
        if (master != -1 && master != slot) {
            services().showMessage(LoadMessageText(4080), QZVMsg::Ok);
            FreeModule(rec);
            return -1;
        }
    }
    GetModuleParamDefaults(rec->catalogIndex, rec->paramImage);
    int total = CountLeftChildren(rec->catalogIndex) + CountRightChildren(rec->catalogIndex);
    for (int entry = 1; entry <= total && entry < int(selection.size()) && selection[std::size_t(entry)] >= 0;
         ++entry) {
        ModuleRecord *sub = CreateModule(selection[std::size_t(entry)]);
        GetModuleParamDefaults(sub->catalogIndex, sub->paramImage);
        rec->coveredSlots[entry] = sub;
    }
    // Both values are read now because the property sheet below runs modally and may change the
    // slot's contents before they are needed.
    const bool master = IsMasterModule(rec);
    const int catalogIndex = rec->catalogIndex;
    int own = InsertModule(slot, rec);
    if (own == -1) {
        freeWithCovered(rec);
        return -1;
    }
    // Page 1 is the line table page that GetModuleSheet adds second for this type. For other types
    // the sheet opens on the module page, and only if the catalogue has a second variant to choose
    // from.
    if (rec->typeCode == 195)
        ShowModuleProperties(own, 1);
    else if (!GetModuleVariantName(catalogIndex, 2).empty())
        ShowModuleProperties(own, 0);
    if (master) {
        GetTraceDefaults(catalogIndex, m_traceParams);
        GetSysParamDefaults(catalogIndex, m_sysData);
    }
    return own;
}

// Resolves a covered slot to the slot of its module. A slot that nobody covers, even an empty one,
// is returned itself, and an invalid one gives -1.
int CQZVKonfDoc::GetOwnerSlot(int slot) const
{
    if (slot < 0 || slot >= kSlotCount)
        return -1;
    int o = GetSlotOwnerTable()[slot];
    return o == -1 ? slot : o;
}

void CQZVKonfDoc::RebuildSlotOwners()
{
    RebuildSlotOwnerTable(m_slots, GetSlotOwnerTable());
}

QZVSheetRequest CQZVKonfDoc::GetModuleSheet(int slot, int startPage) const
{
    QZVSheetRequest req;
    const ModuleRecord *rec = GetModule(slot);
    // An empty slot gives a request without pages and with slot -1, so callers should check for a
    // record first, as ShowModuleProperties does.
    if (!rec)
        return req;
    req.caption = LoadMessageText(4044, {intText(slot)});
    req.slot = slot;
    req.online = g_onlineMode;
    req.startPage = startPage;
    req.pages.push_back(QZVPage::Module);
    if (rec->typeCode == 195)
        req.pages.push_back(QZVPage::Kvr);
    // Online the terminal's reported capabilities decide about the pages. Offline the parameters
    // are available in any case, and the master's catalogue entry can switch off the idle and
    // fail-safe pages; without exactly one master both are shown.
    if (g_onlineMode) {
        if (m_capabilities[QZVCap::Parameters])
            req.pages.push_back(QZVPage::Parameters);
        if (m_capabilities[QZVCap::Diagnosis])
            req.pages.push_back(QZVPage::Diagnosis);
        if (m_capabilities[QZVCap::Force])
            req.pages.push_back(QZVPage::Force);
        if (m_capabilities[QZVCap::Idle])
            req.pages.push_back(QZVPage::Idle);
        if (m_capabilities[QZVCap::FailSafe])
            req.pages.push_back(QZVPage::FailSafe);
        if (rec->counterCount > 0)
            req.pages.push_back(QZVPage::Condition);
    } else {
        req.pages.push_back(QZVPage::Parameters);
        bool idle = true, failSafe = true;
        if (const ModuleRecord *master = SoleMasterModule())
            GetSysMenuSwitches(GetModuleSysMenu(master->catalogIndex), idle, failSafe);
        if (idle)
            req.pages.push_back(QZVPage::Idle);
        if (failSafe)
            req.pages.push_back(QZVPage::FailSafe);
    }
    // A module that reports a fault opens on its third page, online or not.
    if (rec->diagCode != 0)
        req.startPage = 2;
    return req;
}

QZVSheetRequest CQZVKonfDoc::GetSystemSheet() const
{
    QZVSheetRequest req;
    req.caption = LoadMessageText(4051);
    req.online = g_onlineMode;
    if (g_onlineMode) {
        req.startPage = 1;
        if (m_capabilities[QZVCap::Information])
            req.pages.push_back(QZVPage::Info);
        if (m_capabilities[QZVCap::Parameters])
            req.pages.push_back(QZVPage::Parameters);
        req.pages.push_back(QZVPage::Trace);
        if (m_capabilities[QZVCap::Diagnosis])
            req.pages.push_back(QZVPage::Test);
        req.pages.push_back(QZVPage::Access);
    } else {
        const ModuleRecord *master = SoleMasterModule();
        // With no master or with several, -1 says that there is no single bus node whose
        // parameters could be shown.
        req.busNodeCatalog = master ? master->catalogIndex : -1;
        req.startPage = 0;
        req.pages = {QZVPage::Parameters, QZVPage::Trace};
    }
    return req;
}

bool CQZVKonfDoc::PropertySheetsAvailable()
{
    return bool(services().runPropertySheet);
}

void CQZVKonfDoc::ShowModuleProperties(int slot, int startPage)
{
    const ModuleRecord *rec = GetModule(slot);
    if (!rec || !services().runPropertySheet)
        return;
    // Read before the sheet opens, because the record may have been replaced by the time the modal
    // call returns.
    const bool counter = rec->typeCode == 183;
    services().runPropertySheet(*this, GetModuleSheet(slot, startPage));
    if (counter && g_onlineMode) {
        Q_EMIT onlineRowsRebuildRequested();
        UpdateAllViews();
    }
}

int CQZVKonfDoc::GetFailSafeMode() const
{
    // Online the value comes from the mirror that the last upload filled, which is -1 after a
    // reset; offline it is read from bits 0 and 1 of the third system byte.
    return g_onlineMode ? m_failSafeModeMirror : (m_sysData[2] & 3);
}

void CQZVKonfDoc::SetFailSafeMode(int mode)
{
    m_failSafeModeMirror = mode & 3;
    // Only the lowest two bits are exchanged, since the idle mode shares the byte: 0x21 with mode
    // 3 becomes 0x23.
    m_sysData[2] = std::uint8_t((m_sysData[2] & ~3) | (mode & 3));
}

int CQZVKonfDoc::GetIdleMode() const
{
    return g_onlineMode ? m_idleModeMirror : ((m_sysData[2] >> 4) & 3);
}

void CQZVKonfDoc::SetIdleMode(int mode)
{
    m_idleModeMirror = mode & 3;
    // The idle mode occupies bits 4 and 5, and the others are kept: 0x01 with mode 2 becomes 0x21,
    // which GetIdleMode reads back as 2.
    m_sysData[2] = std::uint8_t((m_sysData[2] & ~0x30) | ((mode & 3) << 4));
}

// Moves the system-wide results of an upload into the document. Descriptions, and with full also
// the trace entries, change owner: their pointers in the job are cleared, so freeing the job later
// does not touch them. The module records are not handled here and remain the caller's concern.
void CQZVKonfDoc::TakeUploadMirrors(QZVUploadJob &job, bool full)
{
    std::memcpy(m_systemInfo, job.systemInfo, sizeof m_systemInfo);
    std::memcpy(m_sysData, job.sysData, sizeof m_sysData);
    SetForceMode(job.forceMode);
    m_idleModeMirror = job.idleMode;
    m_failSafeModeMirror = job.failSafeMode;
    if (full) {
        m_traceStatus = job.traceStatus;
        m_traceWord = job.traceWord;
        std::memcpy(m_systemBlock, job.systemBlock, sizeof m_systemBlock);
        // The old entries have to be released before the copy overwrites the pointers to them.
        freeUploadMirrors();
        std::copy(std::begin(job.traceEntries), std::end(job.traceEntries), m_traceEntries);
        std::fill(std::begin(job.traceEntries), std::end(job.traceEntries), nullptr);
        std::memcpy(m_traceParams, job.traceParams, sizeof m_traceParams);
    }
    FreeParamItemArray(m_descriptions, m_descriptionCount);
    m_descriptions = job.descriptions;
    m_descriptionCount = job.descriptionCount;
    job.descriptions = nullptr;
    job.descriptionCount = 0;
    m_configCount = job.configCount;
    m_configData = std::move(job.configData);
    std::memcpy(m_capabilities, job.capabilities, sizeof m_capabilities);
}

std::string CQZVKonfDoc::CommandDisabledHint(int id) const
{
    const CQZVDocServices &sv = services();
    auto it = sv.exportCommands.find(id);
    // An enabled command has no hint, and neither has one that is not registered.
    if (it == sv.exportCommands.end() || !it->second.disabledHint || IsCommandEnabled(id))
        return {};
    return it->second.disabledHint();
}

bool CQZVKonfDoc::IsCommandEnabled(int id) const
{
    const CQZVDocServices &sv = services();
    // A registered rule takes precedence over the built-in one. Without it the export depends on
    // the first master: typeCode 224, for example, enables the L5K exports with subcode 0 and the
    // Powerlink export with subcode 4. The HTML commands fall to the default and need no master.
    auto exportRule = [&](int cmd) {
        auto it = sv.exportCommands.find(cmd);
        if (it == sv.exportCommands.end() || !it->second.run)
            return false;
        if (it->second.enabled)
            return it->second.enabled(*this);
        const ModuleRecord *m = GetMasterModule();
        switch (cmd) {
        case QZVCmd::ExportL5K:
        case QZVCmd::ExportL5KMerge:
            return m && (m->typeCode == 212 || (m->typeCode == 224 && m->subcode == 0)
                         || (m->typeCode == 222 && m->subcode == 36));
        case QZVCmd::ExportSiemens:
        case QZVCmd::ExportSiemensMerge:
            return m && (m->typeCode == 202 || (m->typeCode >= 215 && m->typeCode <= 217));
        case QZVCmd::ExportPowerlink:
            return m && m->typeCode == 224 && m->subcode == 4;
        default:
            return true;
        }
    };
    switch (id) {
    case QZVCmd::EditClearAll:
    case QZVCmd::CheckConfiguration:
        return !g_onlineMode;
    case QZVCmd::SystemSettings:
        return PropertySheetsAvailable();
    case QZVCmd::DiagnosisTrace:
        return g_onlineMode && sv.showTraceDialog;
    case QZVCmd::Terminal:
        return g_onlineMode && sv.showTerminalDialog;
    case QZVCmd::ActualNominal:
        return !g_onlineMode && sv.openTerminal && sv.runUpload && sv.runComparison;
    case QZVCmd::Refresh:
    case QZVCmd::RefreshKey:
        return g_onlineMode && sv.runUpload;
    case QZVCmd::DefaultSettings:
        return bool(sv.defaultSettings);
    case QZVCmd::DownloadSettings:
        return !g_onlineMode && sv.downloadSettings;
    case QZVCmd::FileSave:
        return IsModified();
    case QZVCmd::FileSaveAs:
        return true;
    case QZVCmd::FilePrint:
    case QZVCmd::FilePrintDirect:
        // An untouched new document, neither modified nor tied to a path, has nothing to print.
        return sv.print && (IsModified() || !m_pathName.empty());
    case QZVCmd::SaveAsHtml:
    case QZVCmd::SendHtmlReport:
    case QZVCmd::ExportL5K:
    case QZVCmd::ExportL5KMerge:
    case QZVCmd::ExportSiemens:
    case QZVCmd::ExportSiemensMerge:
    case QZVCmd::ExportPowerlink:
        return exportRule(id);
    default:
        return false;
    }
}

bool CQZVKonfDoc::OnCommand(int id)
{
    // Checked again here and not just in the menu, as the handlers below depend on it: the at()
    // lookup for the exports, for instance, cannot fail, because an enabled export has an entry
    // with a run hook.
    if (!IsCommandEnabled(id))
        return false;
    switch (id) {
    case QZVCmd::EditClearAll:
        OnEditClearAll();
        return true;
    case QZVCmd::SystemSettings:
        OnSystemSettings();
        return true;
    case QZVCmd::DiagnosisTrace:
        OnDiagnosisTrace();
        return true;
    case QZVCmd::Terminal:
        OnTerminal();
        return true;
    case QZVCmd::ActualNominal:
        OnActualNominal();
        return true;
    case QZVCmd::Refresh:
    case QZVCmd::RefreshKey:
        OnRefresh();
        return true;
    case QZVCmd::CheckConfiguration:
        OnCheckConfiguration();
        return true;
    case QZVCmd::DefaultSettings:
        OnDefaultSettings();
        return true;
    case QZVCmd::DownloadSettings:
        OnDownloadSettings();
        return true;
    case QZVCmd::FileSave:
        // Without a path the frame asks for one (Save As).
        return !m_pathName.empty() && DoSave(m_pathName);
    case QZVCmd::FilePrint:
    case QZVCmd::FilePrintDirect:
        OnFilePrint(id == QZVCmd::FilePrintDirect);
        return true;
    case QZVCmd::SaveAsHtml:
    case QZVCmd::SendHtmlReport:
    case QZVCmd::ExportL5K:
    case QZVCmd::ExportL5KMerge:
    case QZVCmd::ExportSiemens:
    case QZVCmd::ExportSiemensMerge:
    case QZVCmd::ExportPowerlink:
        services().exportCommands.at(id).run(*this);
        return true;
    default:
        return false;
    }
}

void CQZVKonfDoc::OnEditClearAll()
{
    // The path is kept, unlike in OnNewDocument, so a following save writes the empty
    // configuration to the same file.
    DeleteContents();
    SetModifiedFlag(true);
    UpdateAllViews();
}

void CQZVKonfDoc::OnSystemSettings()
{
    callHook(services().runPropertySheet, *this, GetSystemSheet());
}

void CQZVKonfDoc::OnDiagnosisTrace()
{
    callHook(services().showTraceDialog, *this);
}

void CQZVKonfDoc::OnTerminal()
{
    callHook(services().showTerminalDialog, *this);
}

void CQZVKonfDoc::OnActualNominal()
{
    CQZVDocServices &sv = services();
    if (!sv.openTerminal || !sv.runUpload || !sv.runComparison)
        return;
    if (sv.openTerminal()) {
        QZVUploadJob job;
        job.operationMask = kUploadCompare;
        job.moduleIndex = 48;
        if (sv.runUpload(job))
            sv.runComparison(*this, job);
        // Runs after a failed upload as well, since the job may hold partial results. The
        // comparison must not keep pointers into the job beyond its own call.
        sv.freeUpload(job);
    }
    if (sv.closeTerminal)
        sv.closeTerminal();
}

bool CQZVKonfDoc::OnRefresh()
{
    if (!services().runUpload)
        return false;
    ClearCatalogSupplement();
    // The slots must be empty before the upload is taken over, as SetModule does not free what it
    // replaces. It also means that a failed upload leaves a document without modules.
    ResetContents(true);
    SetModifiedFlag(true);
    QZVUploadJob job;
    job.operationMask = kUploadRefresh;
    job.moduleIndex = 48;
    // The views paint while the upload runs: they show that the terminal is being read, not an
    // empty configuration.
    m_readingTerminal = true;
    const bool uploaded = services().runUpload(job);
    m_readingTerminal = false;
    if (!uploaded) {
        UpdateAllViews();
        freeUploadRecords(job);
        FreeParamItemArray(job.descriptions, job.descriptionCount);
        return false;
    }
    // The records go into their slots as uploaded, without InsertModule, so their word addresses
    // stay those of the terminal and nothing is displaced.
    for (int n = 0; n < kSlotCount; ++n) {
        SetModule(n, job.modules[n]);
        job.modules[n] = nullptr;
    }
    RebuildSlotOwners();
    TakeUploadMirrors(job, false);
    // With full = false TakeUploadMirrors leaves the trace entries in the job, so they have to be
    // released here.
    for (TraceEntry *&e : job.traceEntries)
        freeTraceEntry(e);
    SetModifiedFlag(true);
    Q_EMIT onlineRowsRebuildRequested();
    UpdateAllViews();
    return true;
}

int CQZVKonfDoc::OnCheckConfiguration()
{
    int argument = 0;
    // The argument is put into the message whether or not the finding uses it; it stays 0 unless a
    // size limit was exceeded.
    int message = ValidateConfiguration(&argument);
    if (message == 0) {
        services().showMessage(LoadMessageText(4085), QZVMsg::Ok | QZVMsg::IconInformation);
        return 4085;
    }
    services().showMessage(LoadMessageText(unsigned(message), {intText(argument)}), QZVMsg::Ok);
    return message;
}

void CQZVKonfDoc::OnDefaultSettings()
{
    callHook(services().defaultSettings, *this);
}

void CQZVKonfDoc::OnDownloadSettings()
{
    callHook(services().downloadSettings, *this);
}

void CQZVKonfDoc::OnFilePrint(bool direct)
{
    callHook(services().print, *this, direct);
}

std::string CQZVKonfDoc::GetAddressPaneText() const
{
    // While an upload runs the slots are empty, and the check below would report a missing
    // configuration.
    if (m_readingTerminal)
        return LoadMessageText(kStrReadingTerminal);
    int argument = 0, in = 0, out = 0;
    int message = CheckConfiguration(&argument, &in, &out);
    if (message != 0)
        return LoadMessageText(unsigned(message), {intText(argument)});
    return LoadMessageText(9210, {intText(BitsToBytes(in)), intText(BitsToBytes(out))});
}
