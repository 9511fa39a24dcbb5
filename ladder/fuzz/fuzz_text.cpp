// Reads arbitrary bytes as text lines with several buffer sizes, and as stored operand texts.
#include "ladder/memserdev.h"
#include "ladder/operandtext.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    // Each buffer size gets a fresh device, so reading starts again at the first byte; size 1 is
    // the smallest buffer tried.
    for (int bufferSize : {1, 4, 64, 4096}) {
        ladder::MEMSERDEV device(bytes);
        std::vector<char> buffer(static_cast<size_t>(bufferSize));
        // Bounds the loop even if ReadLine keeps reporting consumed bytes without reaching the
        // end.
        int guard = 0;
        while (device.GetReadPosition() < device.GetSize() && guard++ < 100000) {
            const int consumed = device.ReadLine(buffer.data(), bufferSize);
            if (consumed <= 0)
                break;
        }
    }
    std::string comment;
    std::string operand;
    // Only the operand half goes on to the two conversions.
    ladder::SplitCommentedText(bytes, comment, operand);
    ladder::ToDisplayText(operand);
    ladder::ToFileText(operand);
    return 0;
}
