// The ".param" file check and the value store over fuzzed bytes: the first bytes choose the
// expected header and the item's place, the rest is the file.
#include "terminal/online/pages/qzvitemvalues.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 6)
        return 0;
    const std::string file(reinterpret_cast<const char *>(data) + 6, size - 6);
    const int check = QZVCheckParamFile(file, data[0], data[1], data[2] % 65);
    if (check != 0 && check != 267 && check != 270)
        __builtin_trap();
    std::uint8_t image[64] = {};
    std::memcpy(image, file.data(), std::min<std::size_t>(file.size(), sizeof image));
    std::uint8_t before[64];
    std::memcpy(before, image, sizeof image);
    const int byte = data[3] % 70, bit = data[4] % 9, width = data[5] % 66;
    if (QZVStoreImageValue(image, 64, byte, bit, width, 0xFFFFFFFFFFFFFFFFull)) {
        // Nothing outside the item's bits may change.
        const bool aligned = width == 8 || width == 16 || width == 24 || width == 32 || width == 48 || width == 64;
        const int first = byte * 8 + (aligned ? 0 : bit);
        for (int b = 0; b < 64 * 8; ++b) {
            const bool inside = b >= first && b < first + width;
            if (!inside && ((image[b / 8] ^ before[b / 8]) >> (b % 8) & 1))
                __builtin_trap();
        }
    }
    QZVParseRange(file, width);
    return 0;
}
