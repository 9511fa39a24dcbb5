// The allocation list's files: C.bel records and AllocList.INI text; the first byte chooses.
#include "project/alloclist.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    CAllocList list;
    if (data[0] & 1)
        list.ReadIniText(bytes);
    else
        list.ReadListFileBytes(bytes);
    // What was read must write and read back.
    CAllocList again;
    again.ReadListFileBytes(list.ListFileBytes());
    for (int i = 0; AllocEntry *entry = list.GetAt(i); ++i) {
        list.FindByOperand(entry->operand);
        list.FindBySymbol(entry->symbol);
    }
    return 0;
}
