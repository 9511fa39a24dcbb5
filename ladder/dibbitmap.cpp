/*
 * Decodes uncompressed bitmaps into opaque 32-bit pixels stored top row first, and draws bitmap
 * files on a ladder canvas. DrawBitmapFile checks the path and the start of the file, then rewinds
 * and hands the device to LoadBitmapFromDevice. That strips the file header and passes the
 * remaining bytes to CreateBitmapFromDib as one packed block. CreateBitmapFromDib checks the
 * header fields and the total size before it allocates or reads a pixel, so the decoding loop
 * needs no bounds checks on the rows.
 */
#include "ladder/dibbitmap.h"

#include "ladder/fileserdev.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ladder {

namespace {

// Bitmaps larger than this are not drawn in a box anyway; the limit keeps a damaged header from
// asking for gigabytes.
constexpr int64_t MaxPixels = 16 * 1024 * 1024;
// With this limit bitCount * width stays far inside an int: 32 * 32768 is 1048576.
constexpr int MaxSide = 32768;

// Little-endian, put together byte by byte so that p needs no alignment. The casts come before the
// shifts because a byte of 128 or more shifted by 24 would overflow an int.
uint32_t u32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16
           | static_cast<uint32_t>(p[3]) << 24;
}

uint16_t u16(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Packs as 0xAARRGGBB with full alpha: (255, 128, 0) gives 0xFFFF8000.
uint32_t opaque(unsigned char r, unsigned char g, unsigned char b)
{
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

// A 5-bit channel spread over 8 bits.
unsigned char five(unsigned value)
{
    // The top bits are repeated at the bottom so that full scale stays full scale: 31 gives 248 |
    // 7 = 255, 16 gives 128 | 4 = 132.
    return static_cast<unsigned char>((value << 3) | (value >> 2));
}

} // namespace

std::optional<LBitmap> CreateBitmapFromDib(const unsigned char *dib, size_t size)
{
    if (!dib || size < static_cast<size_t>(BitmapInfoHeaderSize))
        return std::nullopt;
    const uint32_t headerSize = u32(dib);
    const int32_t width = static_cast<int32_t>(u32(dib + 4));
    const int32_t rawHeight = static_cast<int32_t>(u32(dib + 8));
    const int bitCount = u16(dib + 14);
    const uint32_t compression = u32(dib + 16);
    uint32_t imageSize = u32(dib + 20);
    uint32_t colours = u32(dib + 32);
    if (headerSize < static_cast<uint32_t>(BitmapInfoHeaderSize) || headerSize > size)
        return std::nullopt;
    // INT32_MIN is refused because the negation below would overflow.
    if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || width > MaxSide)
        return std::nullopt;
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (height > MaxSide || static_cast<int64_t>(width) * height > MaxPixels)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    // Only plain pixel rows; run-length and bit-field bitmaps are not module pictures.
    if (compression != 0)
        return std::nullopt;
    // A count of zero means a full table for the depth, such as 16 entries at 4 bits, and no table
    // above 8 bits.
    if (colours == 0)
        colours = bitCount <= 8 ? (1u << bitCount) : 0;
    if (bitCount <= 8 && colours > (1u << bitCount))
        return std::nullopt;
    if (bitCount > 8 && colours > 256)
        return std::nullopt;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, 16 bytes.
    const int stride = ((bitCount * width + 31) / 32) * 4;
    const uint64_t needed = static_cast<uint64_t>(stride) * static_cast<uint64_t>(height);
    // A stated size too small for the rows is replaced; a larger one stands and must fit in the
    // block as well.
    if (imageSize == 0 || imageSize < needed)
        imageSize = static_cast<uint32_t>(DibImageSize(bitCount, width, height));
    // Summed in 64 bits, since a large image size from the header could wrap a 32-bit sum and pass
    // the check.
    const uint64_t total = static_cast<uint64_t>(headerSize) + colours * 4ull + imageSize;
    if (total > size)
        return std::nullopt;
    const unsigned char *table = dib + headerSize;
    const unsigned char *bits = table + colours * 4;
    LBitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // Table entries are stored blue, green, red. An index beyond a shortened table gives opaque
    // black instead of reading into the bits.
    auto fromTable = [&](unsigned index) -> uint32_t {
        if (index >= colours)
            return 0xFF000000u;
        const unsigned char *entry = table + index * 4;
        return opaque(entry[2], entry[1], entry[0]);
    };
    for (int32_t row = 0; row < height; ++row) {
        // Rows are stored bottom up unless the height was negative: of 3 rows, output row 0 comes
        // from stored row 2.
        const unsigned char *line = bits + static_cast<size_t>(topDown ? row : height - 1 - row) * stride;
        uint32_t *out = bitmap.pixels.data() + static_cast<size_t>(row) * width;
        for (int32_t x = 0; x < width; ++x) {
            switch (bitCount) {
            case 1:
                // The leftmost pixel is in the highest bit, so x = 0 shifts by 7 and x = 7 by 0.
                out[x] = fromTable((line[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                out[x] = fromTable((line[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F);
                break;
            case 8:
                out[x] = fromTable(line[x]);
                break;
            case 16: {
                // Five bits each for red, green and blue from bit 14 down; bit 15 is ignored.
                // 0x7C00 is pure red.
                const unsigned v = u16(line + 2 * x);
                out[x] = opaque(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
                break;
            }
            case 24:
                out[x] = opaque(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
                break;
            default:
                out[x] = opaque(line[4 * x + 2], line[4 * x + 1], line[4 * x]);
                break;
            }
        }
    }
    return bitmap;
}

std::optional<LBitmap> LoadBitmapFromDevice(SERDEV &device)
{
    unsigned char header[BitmapFileHeaderSize];
    if (device.Read(header, BitmapFileHeaderSize) != BitmapFileHeaderSize || header[0] != 'B' || header[1] != 'M')
        return std::nullopt;
    const int rest = device.Remaining();
    if (rest <= 0)
        return std::nullopt;
    std::vector<unsigned char> dib(static_cast<size_t>(rest));
    if (device.Read(dib.data(), rest) != rest)
        return std::nullopt;
    return CreateBitmapFromDib(dib.data(), dib.size());
}

bool DrawBitmapFile(LadderCanvas &canvas, const std::string &path, int x, int y, int width, int height)
{
    // Without this check the subtraction below would wrap for short paths and substr would throw.
    if (path.size() < 3)
        return false;
    const std::string tail = path.substr(path.size() - 3);
    if (!(std::toupper(static_cast<unsigned char>(tail[0])) == 'B'
          && std::toupper(static_cast<unsigned char>(tail[1])) == 'M'
          && std::toupper(static_cast<unsigned char>(tail[2])) == 'P'))
        return false;
    FILESERDEV file(path, FILESERDEV::ReadMode);
    if (file.GetError() != SERDEV::Ok)
        return false;
    unsigned char header[BitmapFileHeaderSize + 4];
    if (file.Read(header, sizeof header) != static_cast<int>(sizeof header) || header[0] != 'B' || header[1] != 'M')
        return false;
    if (u32(header + BitmapFileHeaderSize) != static_cast<uint32_t>(BitmapInfoHeaderSize))
        return false;
    // LoadBitmapFromDevice reads the file header itself, so it must start at the beginning again.
    file.SeekRead(0);
    const std::optional<LBitmap> bitmap = LoadBitmapFromDevice(file);
    if (!bitmap || width <= 0 || height <= 0)
        return false;
    // Unscaled: as much of the picture as the area holds.
    const int w = std::min(width, bitmap->width);
    const int h = std::min(height, bitmap->height);
    canvas.DrawBitmap({x, y, x + w, y + h}, *bitmap, {0, 0, w, h});
    return true;
}

} // namespace ladder
