// Reads arbitrary bytes as a module bitmap file and as a packed bitmap.
#include "ladder/dibbitmap.h"
#include "ladder/memserdev.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ladder::MEMSERDEV device(std::string(reinterpret_cast<const char *>(data), size));
    ladder::LoadBitmapFromDevice(device);
    ladder::CreateBitmapFromDib(data, size);
    return 0;
}
