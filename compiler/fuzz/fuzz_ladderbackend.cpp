// The ladder back end over arbitrary token files, for every module kind.
#include "compiler/ladderbackend.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    CompileLadderTokenText(text, "YKV", "/nonexistent-folder", "ZU0P01V1");
    CompileLadderTokenText(text, "YKV", "/nonexistent-folder", "ZU0F02V1");
    return 0;
}
