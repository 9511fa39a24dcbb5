/*
 * Small calculations on module records: I/O sizes in bits and bytes, grouping by type code, byte
 * order of parameter images, and lookups of data types and start words. AddModuleIOBytes() builds
 * on GetModuleIOBits() and BitsToBytes(); the functions keep no state between calls.
 */
#include "terminal/config/qzvkonfhelpers.h"

#include "terminal/config/modulecatalog.h"
#include "terminal/config/modulerecord.h"

#include <algorithm>

bool IsMasterModule(const ModuleRecord *rec)
{
    return rec && rec->typeCode >= 202 && rec->typeCode <= 245;
}

int BitsToBytes(int bits)
{
    return (bits + 7) / 8;
}

int RoundUpToUnits(int bits, int unitBytes)
{
    if (unitBytes <= 0)
        return bits;
    int unitBits = unitBytes * 8;
    // An exact multiple stays as it is. For 20 bits and 2-byte units, unitBits is 16 and the
    // result is (1 + 1) * 16 = 32.
    if (bits % unitBits == 0)
        return bits;
    return (bits / unitBits + 1) * unitBits;
}

void GetModuleIOBits(const ModuleRecord *rec, int *inputBits, int *outputBits)
{
    if (!rec)
        return;
    // The outputs are left untouched here, not zeroed, so callers must initialise them.
    if (IsMasterModule(rec) && IsModuleVirtualIO(rec->catalogIndex))
        return;
    if (inputBits)
        *inputBits = rec->inputCount * rec->inputBits;
    if (outputBits)
        *outputBits = rec->outputCount * rec->outputBits;
}

void AddModuleIOBytes(const ModuleRecord *rec, int *inputBytes, int *outputBytes)
{
    if (!rec)
        return;
    int in = 0, out = 0;
    GetModuleIOBits(rec, &in, &out);
    // Inputs and outputs are rounded up separately per module: 12 bits add 2 bytes. The totals
    // accumulate, so the caller sets their starting value.
    if (inputBytes)
        *inputBytes += BitsToBytes(in);
    if (outputBytes)
        *outputBytes += BitsToBytes(out);
}

void GroupModulesByCode(std::vector<ModuleRecord *> &out, const std::vector<ModuleRecord *> &in)
{
    // The order of the ranges is the order of the output; within a range the input order is kept.
    // Null records and codes outside 1 to 245 are dropped.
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
        // Reverses whole bytes, at most 8: a 32-bit item at offset 4 swaps bytes 4 to 7.
        int n = std::min(8, BitsToBytes(item->bitWidth));
        // Items come from the catalogue or the terminal; never reach past the image.
        if (item->byteOffset < 0 || item->byteOffset + n > kParamImageSize)
            continue;
        std::reverse(image + item->byteOffset, image + item->byteOffset + n);
    }
}

int GetXdcDataType(int width, int isSigned)
{
    // Only the low byte counts, so 0x100 is taken as unsigned.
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
