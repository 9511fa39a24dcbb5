#pragma once
// Device-independent bitmaps from module bitmap files: the 14-byte file header ("BM"), then the
// information header, the colour table and the bits. Uncompressed bitmaps of 1, 4, 8, 16, 24 and
// 32 bits per pixel are decoded; anything else is refused.

#include "ladder/laddercanvas.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ladder {

class SERDEV;

constexpr int BitmapFileHeaderSize = 14;
constexpr int BitmapInfoHeaderSize = 40;

// The bitmap from a packed block (information header, colour table, bits) of `size` bytes; none
// when the block is shorter than its header, its parts do not fit or its format is unknown.
std::optional<LBitmap> CreateBitmapFromDib(const unsigned char *dib, size_t size);
// Reads a bitmap file from the device's read position: none unless its header begins with "BM".
std::optional<LBitmap> LoadBitmapFromDevice(SERDEV &device);
// Draws the top left width x height pixels of a bitmap file unscaled at (x, y). Only for paths
// ending in "BMP" in any case and files whose information header is 40 bytes long; false when
// nothing was drawn.
bool DrawBitmapFile(LadderCanvas &canvas, const std::string &path, int x, int y, int width, int height);

} // namespace ladder
