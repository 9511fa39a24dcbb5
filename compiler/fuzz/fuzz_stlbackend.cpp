// The statement-list back end over arbitrary token files, for 16-bit and 32-bit code.
#include "compiler/backend.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    CompileTokenText(text, "YKV", "/nonexistent-folder", "ZU0P01V1");
    CompileTokenText(text, "WRV4", "/nonexistent-folder", "ZU0B02V1");
    return 0;
}
