// Reads arbitrary bytes as a ladder file; a file that loads is saved again and its text form made.
#include "ladder/ladderclipboard.h"
#include "ladder/memserdev.h"
#include "ladder/networklistwindow.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ladder::MEMSERDEV device(std::string(reinterpret_cast<const char *>(data), size));
    ladder::NetworkListWindow list;
    if (list.Load(device)) {
        ladder::MEMSERDEV out;
        ladder::MEMSERDEV text;
        list.Save(out, &text);
    }
    return 0;
}
