// The controller's answers the download reads itself: a module's state ("DP") and a file's size
// ("FT").
#include "projectbuild/downloadchain.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string reply(reinterpret_cast<const char *>(data), size);
    int subNumber = -1;
    if (ParseModuleStateReply(reply, &subNumber) && reply[0] != '=')
        __builtin_trap();
    std::uint32_t fileSize = 0;
    if (ParseFileSizeReply(reply, &fileSize) && reply[0] != '=')
        __builtin_trap();
    return 0;
}
