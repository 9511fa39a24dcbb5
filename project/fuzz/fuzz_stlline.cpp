// Statement-list program files and display lines through the line converter, both ways.
#include "project/stllineconverter.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string display, stored;
    StlLineInfo info;
    std::size_t pos = 0;
    while (pos < text.size()) {
        int consumed = 0;
        StlLineToDisplay(std::string_view(text).substr(pos), display, &consumed, "'", "\n", &info);
        // The position advances by what the converter consumed; without this stop, a call that
        // consumes nothing would repeat forever.
        if (consumed <= 0)
            break;
        pos += static_cast<std::size_t>(consumed);
        // The display line just made is converted back; its consumed count is not needed here.
        StlLineFromDisplay(display, stored, nullptr);
    }
    pos = 0;
    // The second pass takes the raw input itself as display text, which reaches lines the first
    // converter would not produce.
    while (pos < text.size()) {
        int consumed = 0;
        StlLineFromDisplay(std::string_view(text).substr(pos), stored, &consumed);
        if (consumed <= 0)
            break;
        pos += static_cast<std::size_t>(consumed);
    }
    return 0;
}
