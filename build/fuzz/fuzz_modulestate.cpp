// The controller's answer to "DP" (a module's state), as the module download reads it.
#include "build/downloadchain.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string reply(reinterpret_cast<const char *>(data), size);
    int subNumber = -1;
    if (ParseModuleStateReply(reply, &subNumber) && reply[0] != '=')
        __builtin_trap();
    return 0;
}
