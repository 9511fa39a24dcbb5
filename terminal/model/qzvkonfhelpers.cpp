/*
 * Works on module records without keeping state of its own: it classifies them by type code, sizes
 * their I/O, orders them, swaps parameter bytes and moves or copies them between slots. Sizes run
 * from GetModuleIOBits through BitsToBytes into the totals of AddModuleIOBytes. The slot functions
 * rely on the process-wide owner table matching the document's slots, so a move rebuilds it once
 * the module is lifted and again if the move is rolled back.
 */
#include "terminal/model/qzvkonfhelpers.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <algorithm>

bool IsMasterModule(const ModuleRecord *rec)
{
    return rec && rec->typeCode >= 202 && rec->typeCode <= 245;
}

int BitsToBytes(int bits)
{
    return (bits + 7) / 8;
}

// A partly filled unit counts as a whole one: 20 bits in 2-byte units give (20 / 16 + 1) * 16 =
// 32, while 32 stays 32. A unit size of zero or less returns the bits unrounded.
int RoundUpToUnits(int bits, int unitBytes)
{
    if (unitBytes <= 0)
        return bits;
    int unitBits = unitBytes * 8;
    if (bits % unitBits == 0)
        return bits;
    return (bits / unitBits + 1) * unitBits;
}

// For a null record or a bus node with virtual I/O the outputs are left untouched, so callers must
// initialise them first.
void GetModuleIOBits(const ModuleRecord *rec, int *inputBits, int *outputBits)
{
    if (!rec)
        return;
    if (IsMasterModule(rec) && IsModuleVirtualIO(rec->catalogIndex))
        return;
    if (inputBits)
        *inputBits = rec->inputCount * rec->inputBits;
    if (outputBits)
        *outputBits = rec->outputCount * rec->outputBits;
}

// Adds to the caller's running totals. Each module is rounded up on its own, so two modules with 4
// input bits each add 2 bytes, not 1.
void AddModuleIOBytes(const ModuleRecord *rec, int *inputBytes, int *outputBytes)
{
    if (!rec)
        return;
    int in = 0, out = 0;
    GetModuleIOBits(rec, &in, &out);
    if (inputBytes)
        *inputBytes += BitsToBytes(in);
    if (outputBytes)
        *outputBytes += BitsToBytes(out);
}

// One pass over the input per range keeps the input order within a group: codes 5, 210, 130 come
// out as 210, 130, 5. Null records and codes outside 1 to 245 are dropped, and out is appended to,
// not cleared.
void GroupModulesByCode(std::vector<ModuleRecord *> &out, const std::vector<ModuleRecord *> &in)
{
    static const int ranges[4][2] = {{202, 245}, {128, 152}, {153, 201}, {1, 127}};
    for (const auto &r : ranges)
        for (ModuleRecord *rec : in)
            if (rec && rec->typeCode >= r[0] && rec->typeCode <= r[1])
                out.push_back(rec);
}

void SwapParamBytes(const std::vector<const ParamItem *> &items, unsigned char *image)
{
    if (!image)
        return;
    for (const ParamItem *item : items) {
        if (!item || item->bitWidth < 16)
            continue;
        // Width is rounded up to bytes and capped at 8, so a 24-bit item reverses 3 bytes.
        int n = std::min(8, BitsToBytes(item->bitWidth));
        // Items come from the catalogue or the terminal; never reach past the image.
        if (item->byteOffset < 0 || item->byteOffset + n > kParamImageSize)
            continue;
        std::reverse(image + item->byteOffset, image + item->byteOffset + n);
    }
}

int GetXdcDataType(int width, int isSigned)
{
    // Only the low byte of the flag counts, so 0x100 means unsigned.
    bool s = (isSigned & 0xFF) != 0;
    if (width == 1)
        return 0x01;
    if (width <= 8)
        return s ? 0x02 : 0x05;
    if (width <= 16)
        return s ? 0x03 : 0x06;
    if (width <= 32)
        return s ? 0x04 : 0x07;
    return 0x15;
}

int DefaultStartWord(int typeCode)
{
    if (typeCode >= 1 && typeCode <= 63)
        return 0;
    if (typeCode >= 64 && typeCode <= 127)
        return 32;
    if (typeCode >= 128 && typeCode <= 152)
        return 64;
    return 128;
}

// The owner table also holds -1 for an empty slot, so true does not prove that source holds a
// module; MoveModuleToSlot checks that itself.
bool SlotTakesDraggedModule(int source, int target, bool copy)
{
    if (source < 0 || target < 0 || source >= kSlotCount || target >= kSlotCount)
        return false;
    const int *owner = GetSlotOwnerTable();
    // A slot the module covers itself is free once the module is lifted (a copy keeps it).
    return owner[source] == -1 && (owner[target] == -1 || (!copy && owner[target] == source));
}

// Returns target on success, -1 when the request is rejected before anything changes, and source
// when the copy or insertion fails.
int MoveModuleToSlot(CQZVKonfDoc *doc, int source, int target, bool copy)
{
    if (!doc || source == target || source < 0 || target < 0 || source >= kSlotCount || target >= kSlotCount)
        return -1;
    if (!SlotTakesDraggedModule(source, target, copy))
        return -1;
    ModuleRecord *rec = doc->GetModule(source);
    if (!rec)
        return -1;
    const int left = CountLeftChildren(rec->catalogIndex);
    const int right = CountRightChildren(rec->catalogIndex);
    // The cap keeps k inside coveredSlots. With source 10, one left and two right children, k = 1,
    // 2, 3 map to slots 9, 11, 12.
    const int entries = std::min(left + right, kCoveredSlotEntries - 1);
    // Covered-slot entries in catalogue order: left ones (Child(1), ...), then right ones.
    auto coveredSlot = [&](int k) { return k <= left ? source - k : source + (k - left); };
    auto inRange = [](int s) { return s >= 0 && s < kSlotCount; };

    if (copy) {
        ModuleRecord *clone = CopyModule(rec);
        if (!clone)
            return source;
        for (int k = 1; k <= entries; ++k) {
            const int s = coveredSlot(k);
            const ModuleRecord *covered = inRange(s) ? doc->GetModule(s) : nullptr;
            clone->coveredSlots[k] = covered ? CopyModule(covered) : nullptr;
        }
        if (doc->InsertModule(target, clone) >= 0)
            return target;
        // A refused clone still belongs to this function, so its covered copies are freed before
        // the clone that lists them.
        for (int k = 1; k < kCoveredSlotEntries; ++k)
            FreeModule(clone->coveredSlots[k]);
        FreeModule(clone);
        return source;
    }

    // A move carries the records themselves, so each covered pointer is stored in the list before
    // its slot is emptied.
    for (int k = 1; k <= entries; ++k) {
        const int s = coveredSlot(k);
        rec->coveredSlots[k] = nullptr;
        if (inRange(s)) {
            rec->coveredSlots[k] = doc->GetModule(s);
            doc->SetModule(s, nullptr);
        }
    }
    doc->SetModule(source, nullptr);
    // The slots the module leaves are free now; without this a move by one slot would be
    // refused by the module's own old owner entries.
    doc->RebuildSlotOwners();
    if (doc->InsertModule(target, rec) >= 0)
        return target;
    // Rolls back with the same k-to-slot mapping used for lifting, then clears the list so that
    // the slots alone hold the covered records.
    doc->SetModule(source, rec);
    for (int k = 1; k <= entries; ++k) {
        const int s = coveredSlot(k);
        if (inRange(s))
            doc->SetModule(s, rec->coveredSlots[k]);
        rec->coveredSlots[k] = nullptr;
    }
    doc->RebuildSlotOwners();
    return source;
}
