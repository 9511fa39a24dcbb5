// Cross-reference file of a program read into the operand map, each operand made into its entry
// and the entries sorted.
#include "projectbuild/crossreference.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    XRefOperandMap map;
    AddXRefLines(std::string_view(reinterpret_cast<const char *>(data), size), map, "P01V1.AWL");
    std::vector<AllocEntry> entries;
    for (const std::string &operand : map.operands)
        entries.push_back(MakeXRefEntry(operand, nullptr));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AllocEntry &a, const AllocEntry &b) { return CompareXRefEntries(a, b) < 0; });
    return 0;
}
