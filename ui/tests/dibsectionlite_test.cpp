// BMP files: refusals of bad headers and round trips of every supported bit depth.
#include "ui/dibsectionlite.h"
#include "ui/enbitmap.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

// The defaults describe a valid 4 x 3 file of 24 bits. A test changes only the fields it is about,
// and -1 lets makeBmp derive a value from the others.
struct BmpSpec
{
    int width = 4;
    int height = 3;
    int bitCount = 24;
    DWORD compression = BI_RGB;
    // Only the number written to the header changes; makeBmp lays out 40 bytes whatever it says.
    DWORD headerSize = 40;
    int colours = -1;      // colour-table entries written; -1: as the bit count needs
    std::int64_t bfSize = -1; // -1: the true size
    int pixelBytes = -1;   // -1: as the header needs
    const char *magic = "BM";
};

// BMP fields are little-endian, so the low byte goes first.
void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// The 64-bit parameter takes both 0xFFFFFFFF and negative heights unchanged. The low four bytes
// are written, so -3 becomes FD FF FF FF.
void put32(QByteArray &b, std::int64_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

// Writes the file header, the info header, the colour table and the pixels in file order. It does
// not check the spec, so contradictory fields reach the file as given.
QByteArray makeBmp(const BmpSpec &s)
{
    const int tableEntries = s.colours >= 0 ? s.colours
                                            : CDIBSectionLite::NumColourEntries(s.bitCount, s.compression, 0);
    const std::int64_t stride = CDIBSectionLite::BytesPerLine(s.width, s.bitCount);
    // When pixelBytes is given the product is not computed, so a spec with enormous dimensions
    // still makes a tiny file. By default it is 12 bytes per row times 3 rows, 36 in all.
    const int pixels = s.pixelBytes >= 0 ? s.pixelBytes : int(stride * (s.height < 0 ? -s.height : s.height));
    // The two headers take 14 + 40 bytes. A full table at 8 bits adds 4 * 256, which puts the
    // pixels at 1078.
    const int offset = 54 + 4 * tableEntries;
    QByteArray b;
    b.append(s.magic, 2);
    put32(b, s.bfSize >= 0 ? s.bfSize : offset + pixels);
    put16(b, 0);
    put16(b, 0);
    put32(b, offset);
    put32(b, s.headerSize);
    put32(b, s.width);
    put32(b, s.height);
    put16(b, 1);
    put16(b, s.bitCount);
    put32(b, s.compression);
    // An image size of 0 is allowed for uncompressed pictures, so the loader has to work it out
    // itself.
    put32(b, 0);
    put32(b, 2835);
    put32(b, 2835);
    // Zero colours used means a full table for the bit depth, which is why a shorter table counts
    // as broken.
    put32(b, 0);
    put32(b, 0);
    // A grey ramp: entry 100 has 100 in blue, green and red, and 0 in the fourth byte.
    for (int i = 0; i < tableEntries; ++i)
        put32(b, i * 0x010101);
    for (int i = 0; i < pixels; ++i)
        b.append(char(i * 7));
    return b;
}

// The file is closed when f goes out of scope, so the content is on disk before the path is used.
// EXPECT is used because ASSERT needs a function returning void.
QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &data)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

} // namespace

TEST(DibSectionLiteLoad, AcceptsAWellFormedFile)
{
    QTemporaryDir dir;
    CDIBSectionLite dib;
    ASSERT_TRUE(dib.Load(writeFile(dir, "ok.bmp", makeBmp({}))));
    EXPECT_EQ(dib.GetWidth(), 4);
    EXPECT_EQ(dib.GetHeight(), 3);
    EXPECT_EQ(dib.GetBitCount(), 24);
    // A copy: the packed header field is not aligned for a reference.
    EXPECT_EQ(DWORD{dib.GetHeader().biSizeImage}, 36u);
    // The last row may lack its padding; the section still holds whole rows.
    BmpSpec unpadded;
    unpadded.width = 5;
    // Five pixels take 15 bytes, padded to 16. The file holds 47 bytes of pixels, one short of
    // three whole rows, and the section 48.
    unpadded.pixelBytes = 16 * 2 + 15;
    ASSERT_TRUE(dib.Load(writeFile(dir, "unpadded.bmp", makeBmp(unpadded))));
    EXPECT_EQ(dib.GetWidth(), 5);
    EXPECT_EQ(dib.GetBits().size(), 48u);
}

// Each case starts again from the valid defaults and breaks one thing, so a refusal can be traced
// to it. Every file is loaded twice, into an empty object and into one that already holds a
// picture.
TEST(DibSectionLiteLoad, RefusesBrokenAndHostileHeaders)
{
    struct Case
    {
        const char *name;
        QByteArray data;
    };
    BmpSpec s;
    std::vector<Case> cases;
    s = {}; s.magic = "MB"; cases.push_back({"bad magic", makeBmp(s)});
    s = {}; s.headerSize = 12; cases.push_back({"header size 12", makeBmp(s)});
    s = {}; s.height = -3; cases.push_back({"negative height", makeBmp(s)});
    s = {}; s.width = 0; cases.push_back({"zero width", makeBmp(s)});
    s = {}; s.bfSize = 0; cases.push_back({"file size field 0", makeBmp(s)});
    // The size field claims all 36 pixel bytes, so the header agrees with itself and only the real
    // length of the file gives it away.
    s = {}; s.pixelBytes = 10; s.bfSize = 54 + 36; cases.push_back({"short pixel data", makeBmp(s)});
    // The pixels start at 54 + 400 = 454, where a full table of 256 entries would put them at
    // 1078.
    s = {}; s.bitCount = 8; s.colours = 100; cases.push_back({"short colour table", makeBmp(s)});
    // Rows of about 6e9 bytes times 2e9 rows make 1.2e19, more than a signed 64-bit integer holds.
    s = {}; s.width = 2000000000; s.height = 2000000000; s.pixelBytes = 16; s.bfSize = 0x7FFFFFFF;
    cases.push_back({"absurd size", makeBmp(s)});
    // Here the product is 180000 * 60000 = 1.08e10, which fits 64 bits but not 32.
    s = {}; s.width = 60000; s.height = 60000; s.pixelBytes = 16; s.bfSize = 0xFFFFFFFF;
    cases.push_back({"huge image, tiny file", makeBmp(s)});
    // The picture needs 240,000,000 bytes, which fits an int, and the size field is true. Only
    // comparing that need with the data present reveals the problem.
    s = {}; s.width = 60000; s.height = 4000; s.bitCount = 8; s.pixelBytes = 1;
    cases.push_back({"large picture, one byte of pixel data", makeBmp(s)});
    s = {}; s.width = 5; s.height = 3; s.pixelBytes = 16;
    cases.push_back({"pixel data for one row of three", makeBmp(s)});
    for (int bits : {0, 2, 3, 7, 64}) {
        // Setting colours keeps makeBmp from asking NumColourEntries about a depth that does not
        // exist.
        s = {}; s.bitCount = bits; s.colours = 0; s.pixelBytes = 64;
        cases.push_back({"bad bit count", makeBmp(s)});
    }
    s = {}; s.bitCount = 8; s.compression = BI_RLE8; cases.push_back({"run-length compression", makeBmp(s)});
    // Bit fields belong to 16 and 32 bits only.
    s = {}; s.bitCount = 24; s.compression = BI_BITFIELDS; cases.push_back({"bit fields on 24 bits", makeBmp(s)});
    // Thirty bytes end 16 bytes into the info header.
    cases.push_back({"truncated header", makeBmp({}).left(30)});
    cases.push_back({"empty file", QByteArray()});

    QTemporaryDir dir;
    const QString good = writeFile(dir, "good.bmp", makeBmp({}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CDIBSectionLite dib;
        EXPECT_FALSE(dib.Load(writeFile(dir, "case.bmp", c.data)));
        EXPECT_TRUE(dib.IsNull());
        // Refused before the new image was begun: the image already held stays.
        CDIBSectionLite held;
        ASSERT_TRUE(held.Load(good));
        EXPECT_FALSE(held.Load(writeFile(dir, "case.bmp", c.data)));
        EXPECT_EQ(held.GetWidth(), 4);
        EXPECT_EQ(DWORD{held.GetHeader().biSizeImage}, 36u);
    }
    CDIBSectionLite dib;
    EXPECT_FALSE(dib.Load(dir.filePath(QStringLiteral("missing.bmp"))));
}

// Builds a section from raw bytes, saves it, checks the file layout by hand and loads it again.
// The hand check matters because a mistake made alike in saving and loading would cancel out in
// the comparison.
TEST(DibSectionLiteRoundTrip, EverySupportedBitDepth)
{
    struct Case
    {
        int bits;
        DWORD compression;
    };
    const Case cases[] = {{1, BI_RGB}, {4, BI_RGB}, {8, BI_RGB}, {16, BI_RGB}, {16, BI_BITFIELDS},
                          {24, BI_RGB}, {32, BI_RGB}, {32, BI_BITFIELDS}};
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        BITMAPINFOHEADER header;
        header.biSize = 40;
        header.biWidth = 5; // odd width: rows carry padding
        header.biHeight = 3;
        header.biPlanes = 1;
        header.biBitCount = WORD(c.bits);
        header.biCompression = c.compression;
        RGBQUAD colours[256];
        // The three channels run differently, so swapped channels would show. Blue wraps at 256:
        // entry 100 gets 300 - 256 = 44.
        for (int i = 0; i < 256; ++i) {
            colours[i].rgbRed = BYTE(i);
            colours[i].rgbGreen = BYTE(255 - i);
            colours[i].rgbBlue = BYTE(i * 3);
        }
        // With bit fields the three channel masks take the first 12 bytes of the colour table.
        if (c.compression == BI_BITFIELDS) {
            const DWORD masks16[3] = {0xF800, 0x07E0, 0x001F};
            const DWORD masks32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
            std::memcpy(colours, c.bits == 16 ? masks16 : masks32, sizeof masks16);
        }
        const std::int64_t stride = CDIBSectionLite::BytesPerLine(5, c.bits);
        std::vector<BYTE> bits(std::size_t(stride * 3));
        // The padding bytes get the pattern too, so comparing GetBits also shows whether they
        // survive.
        for (std::size_t i = 0; i < bits.size(); ++i)
            bits[i] = BYTE(i * 37 + 11);

        CDIBSectionLite original;
        ASSERT_TRUE(original.CreateSection(header, colours, bits.data(), bits.size()));
        const QString path = dir.filePath(QStringLiteral("round.bmp"));
        ASSERT_TRUE(original.Save(path));

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray raw = file.readAll();
        // Bit-field masks count as colours here and add 12 bytes. At 8 bits the file has 54 + 1024
        // + 3 * 8 = 1102 bytes.
        const int tableBytes = 4 * original.GetColourCount();
        ASSERT_EQ(raw.size(), 54 + tableBytes + int(stride * 3));
        DWORD offset = 0;
        // The offset of the pixels is stored at byte 10, which is not aligned for a DWORD, so it
        // is copied out.
        std::memcpy(&offset, raw.constData() + 10, 4);
        EXPECT_EQ(offset, DWORD(54 + tableBytes));

        CDIBSectionLite loaded;
        ASSERT_TRUE(loaded.Load(path));
        EXPECT_EQ(loaded.GetBitCount(), c.bits);
        EXPECT_EQ(loaded.GetColourCount(), original.GetColourCount());
        EXPECT_EQ(loaded.GetBits(), original.GetBits());
        EXPECT_EQ(loaded.ToImage(), original.ToImage());
    }
}

TEST(DibSectionLiteSetBitmap, EightBitSaveHasFullColourTable)
{
    QImage image(7, 2, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table.append(qRgb(i, 0, 255 - i));
    image.setColorTable(table);
    // The largest index is 6 * 30 + 1 = 181, inside the table of 256.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixel(x, y, uint(x * 30 + y));
    CDIBSectionLite dib;
    ASSERT_TRUE(dib.SetBitmap(image));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eight.bmp"));
    ASSERT_TRUE(dib.Save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    DWORD size = 0, offset = 0;
    std::memcpy(&size, raw.constData() + 2, 4);
    std::memcpy(&offset, raw.constData() + 10, 4);
    EXPECT_EQ(offset, 1078u);
    EXPECT_EQ(size, 1078u + 8u * 2u); // rows of 7 pixels padded to 8 bytes
    EXPECT_EQ(dib.ToImage(), image.convertToFormat(QImage::Format_RGB32));
}

TEST(DibSectionLiteSetBitmap, TrueColourHasNoTableAndTheStandardPalette)
{
    QImage image(3, 3, QImage::Format_RGB888);
    image.fill(qRgb(10, 20, 30));
    image.setPixel(1, 1, qRgb(200, 100, 50));
    CDIBSectionLite dib;
    ASSERT_TRUE(dib.SetBitmap(image));
    EXPECT_EQ(dib.GetBitCount(), 24);
    EXPECT_EQ(dib.GetColourCount(), 0);
    // There is no colour table in the file, yet a palette is still on offer, filled with standard
    // colours.
    EXPECT_EQ(dib.GetPalette().size(), 256u);
    EXPECT_EQ(dib.ToImage(), image.convertToFormat(QImage::Format_RGB32));

    // Drawn unscaled at its place.
    QImage canvas(10, 10, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // Drawn at (4, 5), the odd pixel (1, 1) lands on (5, 6). The next call copies that single
    // pixel to (0, 0).
    EXPECT_TRUE(dib.Draw(&painter, 4, 5));
    EXPECT_TRUE(dib.DrawRect(&painter, 0, 0, 1, 1, 1, 1));
    painter.end();
    EXPECT_EQ(canvas.pixel(5, 6), qRgb(200, 100, 50));
    EXPECT_EQ(canvas.pixel(4, 5), qRgb(10, 20, 30));
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(200, 100, 50));
    // The picture covers x 4 to 6 and y 5 to 7, so this point keeps the white background.
    EXPECT_EQ(canvas.pixel(8, 8), qRgb(255, 255, 255));
}

TEST(DibSectionLiteSetBitmap, TrueColourRowsOfEveryLengthConvertExactly)
{
    // Rows are converted four pixels at a time; every length leaves a different rest.
    for (int width = 1; width <= 9; ++width) {
        SCOPED_TRACE(width);
        QImage image(width, 2, QImage::Format_RGB888);
        for (int y = 0; y < 2; ++y) {
            // Red and green stay below 256 by themselves; blue reaches 8 * 53 + 101 = 525 and
            // needs the mask.
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, qRgb(x * 29 + y, 255 - x * 17, (x * 53 + y * 101) & 0xFF));
        }
        CDIBSectionLite dib;
        ASSERT_TRUE(dib.SetBitmap(image));
        ASSERT_EQ(dib.GetBitCount(), 24);
        EXPECT_EQ(dib.ToImage(), image.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(DibSectionLiteSave, FailureIsReported)
{
    CDIBSectionLite empty;
    QTemporaryDir dir;
    EXPECT_FALSE(empty.Save(dir.filePath(QStringLiteral("empty.bmp"))));
    CDIBSectionLite dib;
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(dib.SetBitmap(image));
    EXPECT_FALSE(dib.Save(QString()));
    EXPECT_FALSE(dib.Save(dir.filePath(QStringLiteral("no/such/folder/x.bmp"))));
    EXPECT_FALSE(dib.Save(dir.path())); // a folder, not a file

    // A write that fails half-way (the file size limit) reports failure and keeps the old file.
    const QString path = dir.filePath(QStringLiteral("keep.bmp"));
    ASSERT_TRUE(dib.Save(path));
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QImage big(400, 400, QImage::Format_RGB32);
    big.fill(Qt::blue);
    CDIBSectionLite large;
    ASSERT_TRUE(large.SetBitmap(big));
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. Ignored, it lets the write past the limit return an
    // error that Save can report.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const BOOL saved = large.Save(path);
    // The limit and the signal handler are put back before the checks, so a failing check cannot
    // leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(saved);
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// A requested count is rounded up to 2, 16 or 256 colours, so 9 gives 16 and 17 gives 256; 0 gives
// the full 256. A used-colours value is taken as it is, up to 256.
TEST(DibSectionLitePalette, StandardPaletteSizes)
{
    const auto two = CDIBSectionLite::StandardPalette(1);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], qRgb(0, 0, 0));
    EXPECT_EQ(two[1], qRgb(255, 255, 255));
    const auto sixteen = CDIBSectionLite::StandardPalette(9);
    ASSERT_EQ(sixteen.size(), 16u);
    EXPECT_EQ(sixteen[15], qRgb(255, 255, 255));
    EXPECT_EQ(CDIBSectionLite::StandardPalette(17).size(), 256u);
    EXPECT_EQ(CDIBSectionLite::StandardPalette(0).size(), 256u);
    EXPECT_EQ(CDIBSectionLite::NumColourEntries(8, BI_RGB, 16), 16);
    EXPECT_EQ(CDIBSectionLite::NumColourEntries(8, BI_RGB, 300), 256);
    EXPECT_EQ(CDIBSectionLite::NumColourEntries(32, BI_BITFIELDS, 0), 3);
}

TEST(EnBitmap, LoadsPicturesOnceAndFillsTheBackground)
{
    QTemporaryDir dir;
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    picture.setPixel(2, 2, qRgba(0, 0, 255, 255));
    const QString png = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(picture.save(png));

    CEnBitmap bitmap;
    // COLORREF keeps red in the low byte and QRgb keeps it higher up, so the colour has to be
    // converted. Transparent pixels take it, while the opaque blue one stays.
    ASSERT_TRUE(bitmap.LoadImage(png, 0x0000FF00)); // green, as COLORREF
    EXPECT_EQ(bitmap.GetSize(), QSize(6, 4));
    EXPECT_EQ(bitmap.GetImage().pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(bitmap.GetImage().pixel(2, 2), qRgb(0, 0, 255));
    // A second load is refused and keeps the picture.
    EXPECT_FALSE(bitmap.LoadImage(png, 0x000000FF));
    EXPECT_EQ(bitmap.GetImage().pixel(0, 0), qRgb(0, 255, 0));

    CEnBitmap other;
    EXPECT_FALSE(other.LoadImage(writeFile(dir, "junk.gif", QByteArray("not a picture")), 0));
    EXPECT_FALSE(other.LoadImage(dir.filePath(QStringLiteral("missing.jpg")), 0));
    EXPECT_TRUE(other.IsNull());
}

// The palette is in the opposite order of brightness to the image's own table. Index 0 is light
// and ends up white, which shows that colours are matched and indices are not simply kept.
TEST(DibSectionLiteSetBitmap, GivenPaletteBecomesTheColourTable)
{
    QImage image(2, 1, QImage::Format_Indexed8);
    image.setColorTable({qRgb(250, 250, 250), qRgb(10, 10, 10)});
    image.setPixel(0, 0, 0);
    image.setPixel(1, 0, 1);
    const std::vector<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    CDIBSectionLite dib;
    ASSERT_TRUE(dib.SetBitmap(image, &palette));
    EXPECT_EQ(dib.GetPalette(), palette);
    const RGBQUAD *table = dib.GetColourTable();
    EXPECT_EQ(table[0].rgbRed, 0);
    EXPECT_EQ(table[1].rgbRed, 255);
    // Each pixel takes the nearest colour of the palette.
    EXPECT_EQ(dib.ToImage().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(dib.ToImage().pixel(1, 0), qRgb(0, 0, 0));

    // A palette of more than 256 colours is ignored.
    const std::vector<QRgb> huge(300, qRgb(1, 2, 3));
    ASSERT_TRUE(dib.SetBitmap(image, &huge));
    EXPECT_EQ(dib.ToImage().pixel(0, 0), qRgb(250, 250, 250));
    // A null image fails and also drops the picture held until then, unlike a refused Load, which
    // keeps it.
    EXPECT_FALSE(dib.SetBitmap(QImage()));
    EXPECT_TRUE(dib.IsNull());
}

TEST(DibSectionLiteLoad, FindsTheFileWithoutRegardToCase)
{
    QTemporaryDir dir;
    // The name on disk differs in case from both names asked for, so on a case-sensitive file
    // system an exact lookup would miss it.
    writeFile(dir, "Module.BMP", makeBmp({}));
    CDIBSectionLite dib;
    EXPECT_TRUE(dib.Load(dir.filePath(QStringLiteral("module.bmp"))));
    CEnBitmap picture;
    EXPECT_TRUE(picture.LoadImage(dir.filePath(QStringLiteral("MODULE.bmp")), 0));
}
