// IO module description text.
#include "project/iomodule.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // Switch positions are formatted only when parsing gave a description; the same text is then
    // parsed as the other kind.
    if (auto info = ParseIoModuleText(text, 'E'))
        FormatSwitchPositions(*info);
    ParseIoModuleText(text, 'D');
    return 0;
}
