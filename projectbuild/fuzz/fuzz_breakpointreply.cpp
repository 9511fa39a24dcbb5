// A controller's reply to the breakpoint list request, and what the window shows of each entry.
#include "projectbuild/breakpoints.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BreakpointTable table{};
    for (BreakpointEntry &e : table)
        e.flags = 0x7777;
    if (!ParseBreakpointReply(std::string_view(reinterpret_cast<const char *>(data), size), table))
        return 0;
    for (const BreakpointEntry &e : table) {
        if (e.flags < 0 || e.flags > 0xFFFF)
            std::abort();
        if (e.flags == 0)
            break;
        (void)BreakpointTypeText(e.flags, (e.flags & 1) != 0);
        (void)MakeBreakpointCommand(e, {e.program, e.step + 1, e.flags});
    }
    return 0;
}
