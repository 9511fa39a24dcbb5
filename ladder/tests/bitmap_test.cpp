// Module bitmaps from files: decoding of the device-independent formats, refusal of damaged or
// foreign files, unscaled drawing of a bitmap file and the module's picture found by name.
#include "laddertestutil.h"

#include "ladder/dibbitmap.h"
#include "ladder/memserdev.h"
#include "ladder/modulepou.h"
#include "ladder/pou.h"
#include "ladder/rungdraw.h"
#include "ladder/signature.h"

#include <fstream>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// A packed bitmap (information header, colour table, bits) without the file header.
std::string dib(int width, int height, int bits, const std::vector<uint32_t> &table, const std::string &rows,
                int compression = 0, int headerSize = 40)
{
    laddertest::Bytes b;
    // These fields come to exactly 40 bytes. A headerSize above 40 is filled up with zeros below.
    // One of 12 still writes all 40, so just the size field lies.
    b.i32(headerSize).i32(width).i32(height).i16(1).i16(bits).i32(compression).i32(0).i32(0).i32(0);
    b.i32(static_cast<int>(table.size())).i32(0);
    for (int i = 40; i < headerSize; ++i)
        b.b({0});
    for (uint32_t c : table)
        b.i32(static_cast<int>(c));
    // The rows are taken as given, so the caller must already have padded each of them to four
    // bytes.
    b.data += rows;
    return b.data;
}

// The length comes from the string object, so zero bytes inside the data count as data.
std::optional<LBitmap> decode(const std::string &bytes)
{
    return CreateBitmapFromDib(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

} // namespace

TEST(DibBitmap, DecodesThePixelFormats)
{
    // 1 bit, 2 x 2, bottom-up: the lower row is "black white", the upper "white black".
    const std::string mono = dib(2, 2, 1, {0x000000, 0xFFFFFF}, std::string("\x40\0\0\0\x80\0\0\0", 8));
    // 0x40 is binary 01 and gives black, white; 0x80 is 10 and gives white, black. The second
    // stored row is the upper one, so its pixels come first in the result, with alpha set to FF.
    auto bitmap = decode(mono);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels, (std::vector<uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFFFFFFFF}));
    // 4 bits with a table of two: index 1 is red.
    const std::string four = dib(2, 1, 4, {0x000000, 0xFF0000}, std::string("\x10\0\0\0", 4));
    // Two pixels share the byte 0x10, the left one in the high half: index 1, then index 0.
    bitmap = decode(four);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF000000}));
    // 8 bits, top-down (negative height).
    const std::string eight = dib(1, -2, 8, {0x0000FF, 0x00FF00}, std::string("\x01\0\0\0\x00\0\0\0", 8));
    bitmap = decode(eight);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->height, 2);
    EXPECT_EQ(bitmap->pixels, (std::vector<uint32_t>{0xFF00FF00, 0xFF0000FF}));
    // 24 bits: blue, green, red bytes; rows padded to four bytes.
    const std::string rgb = dib(1, 1, 24, {}, std::string("\x30\x20\x10\0", 4));
    bitmap = decode(rgb);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixels, (std::vector<uint32_t>{0xFF102030}));
    // Ten pixels of 24 bits take 30 bytes, padded to 32; two rows make 64.
    EXPECT_EQ(DibImageSize(24, 10, 2), 64);
}

TEST(DibBitmap, RefusesWhatDoesNotFit)
{
    // Eight bytes are exactly what the 2 x 2 picture at 8 bits needs, so that case fails for its
    // compression alone. The 4 x 4 picture at 24 bits would need 48.
    const std::string rows(8, '\0');
    struct Case
    {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"shorter than its header", dib(2, 2, 24, {}, rows).substr(0, 30)},
        {"bits cut short", dib(4, 4, 24, {}, rows)},
        {"run-length compressed", dib(2, 2, 8, {0, 0}, rows, 1)},
        {"unknown bit count", dib(2, 2, 7, {}, rows)},
        {"no width", dib(0, 2, 24, {}, rows)},
        {"a colour table larger than the bit count allows", dib(2, 1, 1, {0, 0, 0}, rows)},
        {"a header shorter than 40 bytes", dib(2, 2, 24, {}, rows, 0, 12)},
        {"a huge size", dib(30000, 30000, 24, {}, rows)},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(decode(c.bytes)) << c.what;
    // A null pointer with length 0 has to give an empty result as well.
    EXPECT_FALSE(CreateBitmapFromDib(nullptr, 0));
}

TEST(DibBitmap, LoadsFromADeviceOnlyWithTheFileHeader)
{
    MEMSERDEV good(laddertest::MakeBmp(3, 2, 0x00FF00));
    auto bitmap = LoadBitmapFromDevice(good);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 3);
    EXPECT_EQ(bitmap->pixels.front(), 0xFF00FF00u);
    std::string foreign = laddertest::MakeBmp(3, 2, 0x00FF00);
    // One changed byte at the very start leaves the picture data intact, so the refusal rests on
    // the file header's mark.
    foreign[0] = 'P';
    MEMSERDEV bad(foreign);
    EXPECT_FALSE(LoadBitmapFromDevice(bad));
}

TEST(DibBitmap, DrawsAFileUnscaledByItsName)
{
    const std::string dir = laddertest::TempDir() + "/";
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // it is drawn.
    std::ofstream(dir + "a.bmp", std::ios::binary) << laddertest::MakeBmp(20, 10, 0xFF0000);
    std::ofstream(dir + "b.BMP", std::ios::binary) << laddertest::MakeBmp(20, 10, 0xFF0000);
    std::ofstream(dir + "c.BMX", std::ios::binary) << laddertest::MakeBmp(20, 10, 0xFF0000);
    std::ofstream(dir + "d.bmp", std::ios::binary) << laddertest::MakeBmp(20, 10, 0xFF0000, 108);
    laddertest::FakeCanvas canvas;
    // The picture is 20 x 10 and the area 50 x 8, so 20 x 8 is drawn: from 5, 6 to 25, 14.
    EXPECT_TRUE(DrawBitmapFile(canvas, dir + "a.bmp", 5, 6, 50, 8));
    EXPECT_TRUE(DrawBitmapFile(canvas, dir + "b.BMP", 0, 0, 20, 10));
    EXPECT_FALSE(DrawBitmapFile(canvas, dir + "c.BMX", 0, 0, 20, 10)) << "not a BMP name";
    EXPECT_FALSE(DrawBitmapFile(canvas, dir + "d.bmp", 0, 0, 20, 10)) << "information header of 108 bytes";
    EXPECT_FALSE(DrawBitmapFile(canvas, dir + "missing.bmp", 0, 0, 20, 10));
    // Five attempts leave two calls, so a refused file draws nothing at all.
    ASSERT_EQ(canvas.calls.size(), 2u);
    // No scaling: the area shows as much of the picture as fits.
    EXPECT_EQ(canvas.calls[0].rect, (LRect{5, 6, 25, 14}));
}

TEST(DibBitmap, ModuleBitmapIsLoadedOnceFromTheFirstFolderThatHasIt)
{
    laddertest::SignatureHost host;
    const std::string dir = laddertest::TempDir() + "/";
    std::ofstream(dir + "PUMP.bmp", std::ios::binary) << laddertest::MakeBmp(8, 4, 0x0000FF);
    host.folders = {dir + "none/", dir};
    EXPECT_EQ(ModuleBitmapPath("PUMP"), dir + "PUMP.bmp");
    // The returned path does not prove that the file exists: with no match in either folder, the
    // last candidate comes back.
    EXPECT_EQ(ModuleBitmapPath("VALVE"), dir + "VALVE.bmp") << "the last one tried";
    Interface face;
    // The signature's name is what leads the interface to PUMP.bmp in the second folder.
    face.SetSignature(new Signature(25, "PUMP"));
    ASSERT_NE(face.GetBitmap(), nullptr);
    EXPECT_TRUE(face.GetBitmap()->tried);
    ASSERT_TRUE(face.GetBitmap()->bitmap);
    EXPECT_EQ(face.GetBitmap()->bitmap->width, 8);
}
