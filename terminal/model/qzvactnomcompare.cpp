/*
 * Compares the modules configured in the document (nominal) with those reported by the terminal
 * (actual), slot by slot, and takes ticked differences over into the document. BuildRows yields a
 * row for each differing slot, plus one with slot -1 for the system and trace parameters. Apply
 * works through such rows in two passes: it first adjusts the actual records and empties the
 * ticked slots, then inserts the actual modules. A slot whose module cannot be inserted is
 * remembered with a reason, which GetRefusedReason returns until the next Apply.
 */
#include "terminal/model/qzvactnomcompare.h"

#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/valuecodec.h"

#include "platform/stringtable.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kMaxItems = 255;

std::string num(long long v)
{
    return std::to_string(v);
}

// The slots a module of this catalogue entry covers around its own slot s, in the order of its
// covered-slot list (left ones, then right ones); before: how many of them lie left of s.
std::vector<int> coveredSlotsAround(int index, int s, int *before)
{
    // Example: a module in slot 5 covering one slot on the left and two on the right gives {4, 6,
    // 7} with before = 1. Slots beyond either end of the terminal are left out, so the list can be
    // shorter than the catalogue asks for; refusalReason detects a misfit that way.
    std::vector<int> covered;
    const int left = index == -1 ? 0 : CountLeftChildren(index);
    const int right = index == -1 ? 0 : CountRightChildren(index);
    for (int k = 1; k <= left && s - k >= 0; ++k)
        covered.push_back(s - k);
    *before = int(covered.size());
    for (int k = 1; k <= right && s + k < kSlotCount; ++k)
        covered.push_back(s + k);
    // The list is stored in coveredSlots from word 1 on, which leaves room for seven entries.
    if (covered.size() > std::size_t(kCoveredSlotEntries - 1))
        covered.resize(kCoveredSlotEntries - 1);
    return covered;
}

// Decodes the same bit field from both images and compares the numbers, so image bits that no item
// describes never count as a difference. The letter selects the format family: 0 for module items,
// 'S' for system and 'T' for trace parameters.
bool sameValue(char letter, const ParamItem &item, const std::uint8_t *a, const std::uint8_t *b, int imageSize)
{
    const int format = GetParamFormat(letter, item.number);
    std::int64_t va = 0, vb = 0;
    ExtractImageValue(format, item.byteOffset, item.bitOffset, item.bitWidth, a, nullptr, &va, imageSize);
    ExtractImageValue(format, item.byteOffset, item.bitOffset, item.bitWidth, b, nullptr, &vb, imageSize);
    return va == vb;
}

std::string moduleColumnText(const ModuleRecord *rec, const std::string &name, bool nominal)
{
    // Without a name the module is described by its type code, subcode and channel figures alone.
    if (name.empty())
        return LoadMessageText(4011, {num(rec->typeCode), num(rec->subcode), num(rec->inputCount),
                                      num(rec->inputBits), num(rec->outputCount), num(rec->outputBits)});
    if (rec->variant == 0)
        return LoadMessageText(4010, {name, num(rec->inputCount), num(rec->inputBits), num(rec->outputCount),
                                      num(rec->outputBits)});
    const std::string variant = GetModuleVariantName(rec->catalogIndex, rec->variant);
    // The nominal side shows a variant name of "-" for variant 1 only as the bare name; a
    // higher variant keeps whatever its name is.
    if (variant == "-" && (!nominal || rec->variant == 1))
        return name;
    return name + " (" + variant + ")";
}

} // namespace

// Returns 1 when every described item has the same value in both images, and 0 at the first
// difference or when a record is null. The item layout is looked up for the actual module and
// applied to both images, so the result is meaningful only for modules of the same type;
// moduleNote checks that first.
int ModuleParametersEqual(ModuleRecord *actual, const ModuleRecord *nominal)
{
    if (!actual || !nominal)
        return 0;
    const int n = FindCatalogModule(actual);
    if (n != -1) {
        for (int k = 1; k <= kMaxItems; ++k) {
            const std::string entry = GetModuleParamEntry(n, k);
            // The catalogue numbers its entries without gaps as far as this loop is concerned: the
            // first empty or unreadable one ends the comparison.
            if (entry.empty())
                break;
            ParamItemPtr item(ParseParamItem(entry.c_str(), nullptr));
            if (!item)
                break;
            if (!sameValue(0, *item, actual->paramImage, nominal->paramImage, kParamImageSize))
                return 0;
        }
        return 1;
    }
    // A module not found in the catalogue is compared by the items its own record carries. With no
    // items there is nothing to differ, and the result is 1.
    const int count = std::min(actual->paramItemCount, kMaxItems);
    for (int i = 0; i < count && actual->paramItems; ++i)
        if (!sameValue(0, actual->paramItems[i], actual->paramImage, nominal->paramImage, kParamImageSize))
            return 0;
    return 1;
}

// A null image counts as different, but missing descriptions leave nothing to compare and give 1.
// Mind the argument order: nominal comes first here, unlike in ModuleParametersEqual.
int SystemParametersEqual(const std::uint8_t *nominal, const std::uint8_t *actual, int count,
                          const ParamItem *descriptions)
{
    if (!nominal || !actual)
        return 0;
    const int n = descriptions ? std::min(count, 31) : 0;
    for (int i = 0; i < n; ++i)
        if (!sameValue('S', descriptions[i], actual, nominal, 8))
            return 0;
    return 1;
}

int TraceParametersEqual(const std::uint8_t *nominal, const std::uint8_t *actual)
{
    if (!nominal || !actual)
        return 0;
    for (int k = 1; k <= 31; ++k) {
        const std::string entry = GetSystemTraceEntry(k);
        // An empty entry is skipped rather than ending the loop, so later numbers are still
        // compared.
        if (entry.empty())
            continue;
        ParamItemPtr item(ParseModuleParamItem(entry.c_str()));
        if (item && !sameValue('T', *item, actual, nominal, 8))
            return 0;
    }
    return 1;
}

// The array of actual records stays the caller's, but Apply changes the records in it and clears
// the entries whose record has passed to the document.
CQZVActNomCompare::CQZVActNomCompare(CQZVKonfDoc &doc, ModuleRecord **actual, const std::uint8_t *actualSysData,
                                     const std::uint8_t *actualTraceParams, int descriptionCount,
                                     const ParamItem *descriptions)
    : m_doc(doc), m_actual(actual), m_actualSysData(actualSysData), m_actualTraceParams(actualTraceParams),
      m_descriptionCount(descriptionCount), m_descriptions(descriptions)
{
}

std::string CQZVActNomCompare::GetRefusedReason(int slot) const
{
    // Both vectors are filled together, so the same index gives a slot and its reason. An empty
    // result means the slot was not refused.
    for (std::size_t i = 0; i < m_refused.size(); ++i)
        if (m_refused[i] == slot)
            return m_refusedReasons[i];
    return {};
}

// Puts a copy of the module into sub-slot s of the base plate in slot owner; the caller keeps its
// own record in every case. Slot s must already be empty, as Apply's first pass leaves it, because
// its record is replaced here without being freed.
bool CQZVActNomCompare::placeUnderBasePlate(int owner, int s, ModuleRecord *a, std::string *reason)
{
    ModuleRecord *plate = m_doc.GetModule(owner);
    int before = 0;
    const std::vector<int> covered = plate ? coveredSlotsAround(plate->catalogIndex, owner, &before) : std::vector<int>();
    const auto at = std::find(covered.begin(), covered.end(), s);
    if (!plate || at == covered.end()) {
        *reason = "Slot #" + num(s) + " is covered by the module in slot #" + num(owner) + ".";
        return false;
    }
    // Lifts the base plate with the records of its covered slots (the module in place of s's)
    // and places it again; the placement gives every covered record its words or drops it.
    auto place = [&](ModuleRecord *sub) {
        // The plate and its covered records must all be out of the document, and the owners
        // rebuilt, before InsertModule looks for free slots. It takes the leftmost slot: a plate
        // in slot 5 with one covered slot on its left is inserted at 4.
        m_doc.SetModule(owner, nullptr);
        for (std::size_t i = 0; i < covered.size(); ++i) {
            plate->coveredSlots[i + 1] = covered[i] == s ? sub : m_doc.GetModule(covered[i]);
            m_doc.SetModule(covered[i], nullptr);
        }
        m_doc.RebuildSlotOwners();
        if (m_doc.InsertModule(owner - before, plate) != -1)
            return true;
        // On failure everything returns to where it was, except that s stays empty: the copy is
        // still the caller's to free.
        m_doc.SetModule(owner, plate);
        for (std::size_t i = 0; i < covered.size(); ++i) {
            m_doc.SetModule(covered[i], covered[i] == s ? nullptr : plate->coveredSlots[i + 1]);
            plate->coveredSlots[i + 1] = nullptr;
        }
        m_doc.RebuildSlotOwners();
        return false;
    };
    // A copy goes in: the placement frees a covered record that gets no words, and the caller's
    // record must survive that.
    ModuleRecord *copy = CopyModule(a);
    if (!place(copy)) {
        FreeModule(copy);
        *reason = "The base plate in slot #" + num(owner) + " could not be placed again.";
        return false;
    }
    // Only the pointer is compared, since the placement may already have freed the copy.
    if (m_doc.GetModule(s) == copy)
        return true;
    // Dropped for want of words: the base plate goes back with the sub-slot empty for the
    // nominal module.
    *reason = "There are not enough free input or output words for it.";
    place(nullptr);
    return false;
}

// Explains a failed insertion by testing in turn for room at the terminal's ends, for slots
// covered by another module, and finally for words, the only cause left. The owners must be
// rebuilt beforehand, because they are read here.
std::string CQZVActNomCompare::refusalReason(int s, const ModuleRecord *a) const
{
    int before = 0;
    const std::vector<int> covered = coveredSlotsAround(a->catalogIndex, s, &before);
    const int left = a->catalogIndex == -1 ? 0 : CountLeftChildren(a->catalogIndex);
    const int right = a->catalogIndex == -1 ? 0 : CountRightChildren(a->catalogIndex);
    // Example: a module with one left and two right slots placed in slot 0 gets before = 0, less
    // than 1, and is reported as needing 4 slots.
    if (before < left || int(covered.size()) - before < right)
        return "It needs " + num(left + right + 1) + " slots, which do not fit here.";
    std::vector<int> slots = covered;
    slots.push_back(s);
    for (int slot : slots) {
        const int owner = m_doc.GetOwnerSlot(slot);
        if (owner != slot)
            return "Slot #" + num(slot) + " is covered by the module in slot #" + num(owner) + ".";
    }
    return "There are not enough free input or output words for it.";
}

ModuleRecord *CQZVActNomCompare::GetActual(int slot) const
{
    return m_actual && slot >= 0 && slot < kSlotCount ? m_actual[slot] : nullptr;
}

std::string CQZVActNomCompare::NominalText(const ModuleRecord *rec)
{
    if (!rec)
        return {};
    return moduleColumnText(rec, rec->catalogIndex == -1 ? std::string() : GetModuleText(rec->catalogIndex), true);
}

std::string CQZVActNomCompare::ActualText(const ModuleRecord *rec)
{
    if (!rec)
        return {};
    std::string name = rec->catalogIndex == -1 ? std::string() : GetModuleText(rec->catalogIndex);
    // For a module without a catalogue text the terminal's own texts serve as the name. The arrays
    // may be filled to the last byte without a terminating zero, hence strnlen.
    if (name.empty()) {
        const std::string type(rec->terminalTypeText, strnlen(rec->terminalTypeText, sizeof rec->terminalTypeText));
        const std::string module(rec->terminalModuleText,
                                 strnlen(rec->terminalModuleText, sizeof rec->terminalModuleText));
        name = type.empty() ? module : type + " - " + module;
    }
    return moduleColumnText(rec, name, false);
}

// An empty note means the slot matches. Differences in presence, type, channels or mapping are
// reported singly, the first one found, because the finer comparisons below make sense only
// between modules of the same build.
std::string CQZVActNomCompare::moduleNote(int, const ModuleRecord *n, ModuleRecord *a) const
{
    if (!n && !a)
        return {};
    if (!n)
        return LoadTextOr(4006, "Module missing");
    if (!a)
        return LoadTextOr(4007, "Module too much");
    if (a->typeCode != n->typeCode)
        return LoadTextOr(4008, "Module codes differ");
    if (a->subcode != n->subcode)
        return LoadTextOr(4107, "Module sub codes differ");
    if (a->typeCode == 195 && KvrIdentsDiffer(a->kvrTable, n->kvrTable, kKvrEntries))
        return LoadTextOr(4106, "KVR modules differ");
    if (a->inputCount != n->inputCount || a->outputCount != n->outputCount || a->inputBits != n->inputBits
        || a->outputBits != n->outputBits)
        return LoadTextOr(4009, "Module channels differ");
    // A start of -1 on the actual side means no address is known there, so that direction is not
    // compared.
    if ((a->iwStart != -1 && a->iwStart != n->iwStart) || (a->owStart != -1 && a->owStart != n->owStart))
        return LoadTextOr(4086, "IW/OW mapping different");
    std::string note;
    auto add = [&note](const std::string &t) { note += (note.empty() ? "" : ", ") + t; };
    if (!ModuleParametersEqual(a, n))
        add(LoadTextOr(4087, "Parameters differ"));
    // The text forms cover all channels at once, and Apply uses the same forms to carry these
    // values over.
    if (m_compareIdle && FormatIdleValues(n) != FormatIdleValues(a))
        add(LoadTextOr(4091, "Idle mode differs"));
    if (m_compareFailSafe && FormatFailSafeValues(n) != FormatFailSafeValues(a))
        add(LoadTextOr(4092, "Fail safe differs"));
    return note;
}

std::vector<QZVActNomRow> CQZVActNomCompare::BuildRows() const
{
    std::vector<QZVActNomRow> rows;
    // A missing actual image also produces this row, since both comparisons return 0 for null.
    if (!SystemParametersEqual(m_doc.m_sysData, m_actualSysData, m_descriptionCount, m_descriptions)
        || !TraceParametersEqual(m_doc.m_traceParams, m_actualTraceParams))
        rows.push_back({-1, 10, LoadTextOr(4087, "Parameters differ"), true});
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const ModuleRecord *n = m_doc.GetModule(slot);
        ModuleRecord *a = GetActual(slot);
        const std::string note = moduleNote(slot, n, a);
        if (note.empty())
            continue;
        // The second value is 10 when both sides have a module and 0 when one side is empty.
        rows.push_back({slot, n && a ? 10 : 0, note, true});
    }
    return rows;
}

// Returns true when the document was changed. An actual record inserted directly passes to the
// document, while a refused one stays with the caller, already adjusted by the first pass.
bool CQZVActNomCompare::Apply(const std::vector<QZVActNomRow> &rows)
{
    m_refused.clear();
    m_refusedReasons.clear();
    bool changed = false;
    // The nominal modules of the ticked slots, held aside until their actual module is in: one
    // that cannot be inserted must not cost the document its module.
    ModuleRecord *nominals[kSlotCount] = {};
    // Who covered each ticked slot before (a base plate's sub-slot), so that a refused sub-module
    // can go back under the same base plate.
    const ModuleRecord *coveredBy[kSlotCount] = {};

    // First pass: adjust the actual modules to what is kept of the nominal ones, then empty the slots.
    for (const QZVActNomRow &row : rows) {
        if (!row.take || row.slot < 0 || row.slot >= kSlotCount)
            continue;
        const int s = row.slot;
        ModuleRecord *n = m_doc.GetModule(s);
        ModuleRecord *a = GetActual(s);
        if (a && n && a->typeCode == n->typeCode && a->subcode == n->subcode) {
            // The terminal keeps no comments: the user's own stays with a module of the same type.
            if (a->comment[0] == '\0')
                SetModuleComment(a, n->comment);
            if (!m_takeParameters)
                std::copy(std::begin(n->paramImage), std::end(n->paramImage), a->paramImage);
            if (!m_takeMapping) {
                // Only a direction that occupies words takes over the nominal start; otherwise the
                // record keeps its own value.
                if (a->iwWords > 0)
                    a->iwStart = n->iwStart;
                if (a->owWords > 0)
                    a->owStart = n->owStart;
            }
            if (!m_takeIdleFailSafe) {
                ParseIdleValues(a, FormatIdleValues(n).c_str());
                ParseFailSafeValues(a, FormatFailSafeValues(n).c_str());
            }
        } else if (a) {
            // The nominal module's bytes describe another type and cannot be reused, so whatever
            // is not taken from the terminal falls back to catalogue defaults, unset addresses and
            // zero idle and fail-safe values.
            if (!m_takeParameters)
                GetModuleParamDefaults(a->catalogIndex, a->paramImage);
            if (!m_takeMapping) {
                a->iwStart = -1;
                a->owStart = -1;
            }
            if (!m_takeIdleFailSafe)
                ResetIdleAndFailSafe(a);
        }
        // Has to be read now, because the owners are rebuilt once the slots have been emptied.
        if (m_doc.GetOwnerSlot(s) != s)
            coveredBy[s] = m_doc.GetModule(m_doc.GetOwnerSlot(s));
        if (n) {
            nominals[s] = n;
            m_doc.SetModule(s, nullptr);
        }
    }

    // The layout of what is left.
    m_doc.RebuildSlotOwners();

    // Second pass: insert the actual modules with the records of the slots they cover.
    for (const QZVActNomRow &row : rows) {
        if (!row.take)
            continue;
        if (row.slot == -1) {
            // Without m_takeParameters, or with one of the images missing, a ticked row changes
            // nothing.
            if (m_takeParameters && m_actualSysData && m_actualTraceParams) {
                std::copy(m_actualSysData, m_actualSysData + 8, m_doc.m_sysData);
                std::copy(m_actualTraceParams, m_actualTraceParams + 8, m_doc.m_traceParams);
                changed = true;
            }
            continue;
        }
        if (row.slot < 0 || row.slot >= kSlotCount)
            continue;
        const int s = row.slot;
        ModuleRecord *a = GetActual(s);
        if (!a) {
            // The first pass has already emptied the slot; the nominal record itself is freed at
            // the end.
            changed = changed || nominals[s] != nullptr;
            continue; // a module too much: removed
        }
        int before = 0;
        const std::vector<int> covered = coveredSlotsAround(a->catalogIndex, s, &before);
        std::string reason;
        const int owner = m_doc.GetOwnerSlot(s);
        // Only a module that covers no slots itself can go under a base plate; one that does is
        // tried as an ordinary insertion.
        if (owner != s && covered.empty()) {
            // A sub-slot of a base plate: the base plate is placed again with the module in its
            // covered-slot list, as the document places sub-modules.
            if (placeUnderBasePlate(owner, s, a, &reason)) {
                changed = true;
                continue;
            }
        } else {
            for (std::size_t i = 0; i < covered.size(); ++i) {
                // The neighbours' records travel with the new module, so that InsertModule finds
                // their slots empty and can place them again underneath it.
                a->coveredSlots[i + 1] = m_doc.GetModule(covered[i]);
                m_doc.SetModule(covered[i], nullptr);
            }
            const int first = s - before;
            if (first >= 0 && m_doc.InsertModule(first, a) != -1) {
                // The document owns the record from here on, so the caller's entry is cleared to
                // keep it from being freed twice.
                m_actual[s] = nullptr;
                changed = true;
                continue;
            }
            // Refused: the covered records go back, and so does the nominal module.
            for (std::size_t i = 0; i < covered.size(); ++i) {
                m_doc.SetModule(covered[i], a->coveredSlots[i + 1]);
                a->coveredSlots[i + 1] = nullptr;
            }
            // refusalReason reads the owners, so they must match the restored layout first.
            m_doc.RebuildSlotOwners();
            reason = refusalReason(s, a);
        }
        if (ModuleRecord *n = nominals[s]) {
            // Cleared because the record is either put back or freed just below, and the final
            // loop must not free it again.
            nominals[s] = nullptr;
            const int nowOwner = m_doc.GetOwnerSlot(s);
            // The nominal module may return only under the cover it had before: none, or the same
            // base plate. If slot 6 stood free and a module inserted in slot 5 now covers it, the
            // owner is 5 and the nominal record is dropped.
            const bool sameCover = nowOwner == s ? coveredBy[s] == nullptr : m_doc.GetModule(nowOwner) == coveredBy[s];
            if (!m_doc.GetModule(s) && sameCover) {
                m_doc.SetModule(s, n);
                m_doc.RebuildSlotOwners();
            } else {
                FreeModule(n); // a ticked neighbour now covers the slot
                changed = true;
            }
        }
        m_refused.push_back(s);
        m_refusedReasons.push_back(reason);
    }

    // What is still held here was replaced by its actual module or removed without a successor.
    for (ModuleRecord *&n : nominals) {
        FreeModule(n);
        n = nullptr;
    }
    if (changed) {
        m_doc.SetModifiedFlag(true);
        m_doc.UpdateAllViews();
    }
    return changed;
}
