// String tables: the text read as one table and as two (split where the first byte says), then
// every text looked up and some replaced.
#include "platform/stringtable.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::size_t split = text.size() * data[0] / 256;

    plat::StringTable whole;
    whole.loadText(text);
    plat::StringTable parts;
    parts.loadText(text.substr(0, split));
    parts.loadText(text.substr(split));
    std::size_t found = 0;
    for (UINT id = 0; id < 2048; ++id) {
        if (whole.contains(id)) {
            ++found;
            // No text comes out longer than the line it was read from.
            if (whole.get(id).size() > text.size())
                std::abort();
        }
        if (parts.contains(id))
            parts.set(id, whole.get(id) + parts.get(id));
    }
    if (found > whole.size())
        std::abort();
    for (UINT id = 0; id < 64; ++id)
        whole.set(id * 37, std::string(id * 11, 'x'));
    for (UINT id = 0; id < 64; ++id)
        if (whole.get(id * 37).size() != id * 11)
            std::abort();
    return 0;
}
