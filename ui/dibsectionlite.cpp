/*
 * Holds one uncompressed bitmap as a header, a colour table and pixel rows, and converts it to and
 * from bitmap files and QImage. Load() and CreateSection() both go through SetUpSection(), which
 * clears the old picture and checks the header, then fill the pixel rows and end in
 * FinishSection(), which builds the palette and marks the section usable; SetBitmap() builds its
 * rows itself and hands them to CreateSection(). Rows are stored bottom up and padded to four
 * bytes. Save(), ToImage() and DrawRect() refuse to work until m_hasSection is set, and DrawRect()
 * decodes the picture once and reuses it until Reset().
 */
#include "ui/dibsectionlite.h"

#include "platform/paths.h"
#include "platform/safesave.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

#pragma pack(push, 1)
// Read and written as raw bytes. Without the packing, bfSize would be aligned to offset 4 and the
// struct would not match the 14 bytes in the file.
struct BITMAPFILEHEADER
{
    WORD bfType = 0;
    DWORD bfSize = 0;
    WORD bfReserved1 = 0;
    WORD bfReserved2 = 0;
    DWORD bfOffBits = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

constexpr WORD kBmMagic = 0x4D42; // "BM"

// A header read from a file decides what is allocated: images beyond these bounds are refused
// before any memory is taken for them.
constexpr std::int64_t kMaxDimension = 65535;
constexpr std::int64_t kMaxImageBytes = std::int64_t(256) << 20;

bool supportedFormat(int bitCount, DWORD compression)
{
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        return compression == BI_RGB;
    case 16:
    case 32:
        return compression == BI_RGB || compression == BI_BITFIELDS;
    default:
        return false;
    }
}

int shiftOf(DWORD mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int channel(DWORD pixel, DWORD mask)
{
    if (!mask)
        return 0;
    // Scales the field to 0 to 255 with rounding: 16 in a five-bit mask gives (16 * 255 + 15) / 31
    // = 132. The sum is 64 bits wide because a wide mask times 255 overflows 32 bits.
    const std::uint64_t max = mask >> shiftOf(mask);
    return int(((std::uint64_t((pixel & mask) >> shiftOf(mask))) * 255 + max / 2) / max);
}

QRgb quadToRgb(const RGBQUAD &q)
{
    return qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

RGBQUAD rgbToQuad(QRgb c)
{
    RGBQUAD q;
    q.rgbRed = BYTE(qRed(c));
    q.rgbGreen = BYTE(qGreen(c));
    q.rgbBlue = BYTE(qBlue(c));
    return q;
}

// The smallest squared distance in RGB wins, and a tie goes to the lower index. An empty palette
// yields 0, which is then not a valid index.
int nearestIndex(QRgb c, const std::vector<QRgb> &palette)
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int dr = qRed(c) - qRed(palette[i]);
        const int dg = qGreen(c) - qGreen(palette[i]);
        const int db = qBlue(c) - qBlue(palette[i]);
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

// The twenty static colours of the system palette: entries 0 to 9 and 246 to 255.
const QRgb kStaticLow[10] = {qRgb(0, 0, 0),       qRgb(128, 0, 0),     qRgb(0, 128, 0),
                             qRgb(128, 128, 0),   qRgb(0, 0, 128),     qRgb(128, 0, 128),
                             qRgb(0, 128, 128),   qRgb(192, 192, 192), qRgb(192, 220, 192),
                             qRgb(166, 202, 240)};
const QRgb kStaticHigh[10] = {qRgb(255, 251, 240), qRgb(160, 160, 164), qRgb(128, 128, 128),
                              qRgb(255, 0, 0),     qRgb(0, 255, 0),     qRgb(255, 255, 0),
                              qRgb(0, 0, 255),     qRgb(255, 0, 255),   qRgb(0, 255, 255),
                              qRgb(255, 255, 255)};

// The 256 entries are 10 static, 216 cube, 20 grey and 10 static. Blue runs fastest in the cube,
// so r = 1, g = 0, b = 0 lands at 10 + 36 = 46.
std::vector<QRgb> halftoneTable()
{
    std::vector<QRgb> table(256);
    for (int i = 0; i < 10; ++i) {
        table[i] = kStaticLow[i];
        table[246 + i] = kStaticHigh[i];
    }
    static const int levels[6] = {0, 44, 86, 135, 192, 255};
    int n = 10;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                table[n++] = qRgb(levels[r], levels[g], levels[b]);
    // Entries 226 to 245: a grey ramp between the cube's levels.
    for (int i = 0; i < 20; ++i) {
        const int grey = 12 * (i + 1);
        table[n++] = qRgb(grey, grey, grey);
    }
    return table;
}

} // namespace

// With BI_BITFIELDS the three entries are channel masks, not colours. clrUsed can shorten the
// table but not lengthen it: at 8 bits, 16 gives 16 and 300 gives 256, so the result fits a
// 256-entry array.
int CDIBSectionLite::NumColourEntries(int bitCount, DWORD compression, DWORD clrUsed)
{
    int count = 0;
    switch (bitCount) {
    case 1: count = 2; break;
    case 4: count = 16; break;
    case 8: count = 256; break;
    case 16:
    case 32: count = compression == BI_BITFIELDS ? 3 : 0; break;
    default: count = 0; break;
    }
    if (clrUsed != 0 && clrUsed <= DWORD(count))
        count = int(clrUsed);
    return count;
}

// Rounds up to whole 32-bit words: 5 pixels at 24 bits are 15 bytes, and (120 + 31) / 32 * 4 gives
// 16.
std::int64_t CDIBSectionLite::BytesPerLine(std::int64_t width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// The result can be longer than count: 3 to 16 give sixteen colours, from the first and last eight
// of the table, and larger counts or 0 give 256.
std::vector<QRgb> CDIBSectionLite::StandardPalette(int count)
{
    const std::vector<QRgb> table = halftoneTable();
    if (count == 1 || count == 2)
        return {table[0], table[255]};
    if (count >= 3 && count <= 16) {
        std::vector<QRgb> colours(table.begin(), table.begin() + 8);
        colours.insert(colours.end(), table.begin() + 248, table.end());
        return colours;
    }
    return table;
}

CDIBSectionLite::CDIBSectionLite() = default;
CDIBSectionLite::~CDIBSectionLite() = default;

void CDIBSectionLite::Reset()
{
    // A decoded copy left here would make DrawRect() paint the previous picture.
    m_decoded.reset();
    m_hasSection = false;
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_palette.clear();
    m_header = BITMAPINFOHEADER();
    std::fill(std::begin(m_colourTable), std::end(m_colourTable), RGBQUAD());
    m_colours = 0;
}

bool CDIBSectionLite::MakePalette()
{
    m_palette.clear();
    if (!m_hasSection)
        return false;
    // Without a colour table, or with masks in its place, there are no colours to copy, so a
    // standard palette stands in.
    if (m_colours == 0 || m_header.biCompression == BI_BITFIELDS) {
        m_palette = StandardPalette(m_colours == 0 ? 256 : m_colours);
        return true;
    }
    for (int i = 0; i < m_colours; ++i)
        m_palette.push_back(quadToRgb(m_colourTable[i]));
    return true;
}

// Leaves m_bits empty and m_hasSection false, so the caller must fill the rows and call
// FinishSection(). The old picture is gone even on failure. header must not refer to this object's
// own m_header, which Reset() clears before it is read; colours needs as many entries as
// NumColourEntries() returns.
bool CDIBSectionLite::SetUpSection(const BITMAPINFOHEADER &header, const RGBQUAD *colours)
{
    Reset();
    // Negative heights, which mark top-down bitmaps, are refused; the rest of the code counts on
    // bottom-up rows.
    if (header.biWidth <= 0 || header.biHeight <= 0 || header.biWidth > kMaxDimension
        || header.biHeight > kMaxDimension || !supportedFormat(header.biBitCount, header.biCompression))
        return false;
    // The dimensions are checked first and the product is 64-bit: 65535 by 65535 at 32 bits is
    // about 17 GB, far beyond a 32-bit integer.
    const std::int64_t needed = BytesPerLine(header.biWidth, header.biBitCount) * header.biHeight;
    if (needed > kMaxImageBytes)
        return false;

    m_header = header;
    m_header.biSize = sizeof(BITMAPINFOHEADER);
    m_colours = NumColourEntries(header.biBitCount, header.biCompression, header.biClrUsed);
    if (m_colours > 0 && colours)
        std::memcpy(m_colourTable, colours, sizeof(RGBQUAD) * m_colours);
    // Zero is allowed for uncompressed bitmaps and becomes the full size. Capping it at needed
    // keeps CreateSection() and Save() from running past m_bits.
    if (m_header.biSizeImage == 0 || m_header.biSizeImage > needed)
        m_header.biSizeImage = DWORD(needed);
    return true;
}

BOOL CDIBSectionLite::FinishSection()
{
    // The flag goes first because MakePalette() fails without it.
    m_hasSection = true;
    if (!MakePalette()) {
        Reset();
        return FALSE;
    }
    return TRUE;
}

BOOL CDIBSectionLite::CreateSection(const BITMAPINFOHEADER &header, const RGBQUAD *colours,
                                    const void *bits, std::size_t size)
{
    if (!SetUpSection(header, colours))
        return FALSE;
    // The section always holds whole rows; shorter pixel data leaves the rest black.
    m_bits.assign(std::size_t(BytesPerLine(m_header.biWidth, m_header.biBitCount) * m_header.biHeight), 0);
    if (bits)
        std::memcpy(m_bits.data(), bits, std::min<std::size_t>(size, m_header.biSizeImage));
    return FinishSection();
}

// A file rejected before SetUpSection() leaves the present picture untouched; a failure from there
// on leaves the object empty.
BOOL CDIBSectionLite::Load(const QString &path)
{
    // Names in the catalogue and the settings were written on Windows: case does not matter.
    QFile file(QFile::exists(path) ? path : QString::fromStdString(plat::findFileNoCase(path.toStdString())));
    if (!file.open(QIODevice::ReadOnly))
        return FALSE;
    const qint64 start = file.pos();
    const qint64 fileSize = file.size();

    BITMAPFILEHEADER fileHeader;
    if (file.read(reinterpret_cast<char *>(&fileHeader), sizeof fileHeader) != sizeof fileHeader
        || fileHeader.bfType != kBmMagic)
        return FALSE;
    BITMAPINFOHEADER header;
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != sizeof header || header.biSize != 40)
        return FALSE;
    if (!supportedFormat(header.biBitCount, header.biCompression))
        return FALSE;

    RGBQUAD colours[256];
    const int colourCount = NumColourEntries(header.biBitCount, header.biCompression, header.biClrUsed);
    const qint64 tableBytes = qint64(sizeof(RGBQUAD)) * colourCount;
    if (colourCount > 0 && file.read(reinterpret_cast<char *>(colours), tableBytes) != tableBytes)
        return FALSE;

    if (header.biWidth <= 0 || header.biHeight <= 0 || header.biWidth > kMaxDimension
        || header.biHeight > kMaxDimension)
        return FALSE;
    const std::int64_t imageBytes = BytesPerLine(header.biWidth, header.biBitCount) * header.biHeight;
    // Worked out in 64 bits, so bfSize 50 with bfOffBits 54 gives -4 and is refused below;
    // unsigned arithmetic would wrap to a huge size.
    const std::int64_t size = std::min<std::int64_t>(std::int64_t(fileHeader.bfSize) - fileHeader.bfOffBits,
                                                     imageBytes);
    // The pixel data must really be in the file before anything is allocated for it.
    if (size <= 0 || size > kMaxImageBytes || start + qint64(fileHeader.bfOffBits) + size > fileSize)
        return FALSE;
    // And it must cover the picture (the last row may lack its padding): a header that claims a
    // large picture over a few bytes of data would otherwise make a section of the claimed size.
    if (size <= imageBytes - BytesPerLine(header.biWidth, header.biBitCount))
        return FALSE;
    // SetUpSection() keeps this size because it is neither zero nor above the full size, and
    // Save() later writes the same number of bytes.
    header.biSizeImage = DWORD(size);
    if (!SetUpSection(header, colourCount > 0 ? colours : nullptr))
        return FALSE;
    // Read straight into the section's rows; a last row without its padding leaves it black.
    m_bits.resize(static_cast<std::size_t>(imageBytes));
    if (!file.seek(start + fileHeader.bfOffBits) || file.read(reinterpret_cast<char *>(m_bits.data()), size) != size) {
        Reset();
        return FALSE;
    }
    return FinishSection();
}

BOOL CDIBSectionLite::Save(const QString &path) const
{
    if (path.isEmpty() || !m_hasSection)
        return FALSE;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return FALSE;
    const DWORD tableBytes = DWORD(sizeof(RGBQUAD) * m_colours);
    BITMAPFILEHEADER fileHeader;
    fileHeader.bfType = kBmMagic;
    // 54 is the 14-byte file header plus the 40-byte info header; with 256 colours the pixels
    // start at 1024 + 54 = 1078.
    fileHeader.bfOffBits = tableBytes + 54;
    fileHeader.bfSize = m_header.biSizeImage + fileHeader.bfOffBits;
    const qint64 imageBytes = m_header.biSizeImage;
    const bool written =
        file.write(reinterpret_cast<const char *>(&fileHeader), sizeof fileHeader) == sizeof fileHeader
        && file.write(reinterpret_cast<const char *>(&m_header), sizeof m_header) == sizeof m_header
        && file.write(reinterpret_cast<const char *>(m_colourTable), tableBytes) == qint64(tableBytes)
        && file.write(reinterpret_cast<const char *>(m_bits.data()), imageBytes) == imageBytes;
    if (!written) {
        file.cancelWriting();
        return FALSE;
    }
    return plat::CommitSaveFile(file) ? TRUE : FALSE;
}

// Picks the bit depth from the image format, builds bottom-up rows in it and passes them to
// CreateSection(). palette must not point to this object's own m_palette, because Reset() empties
// it first.
BOOL CDIBSectionLite::SetBitmap(const QImage &bitmap, const std::vector<QRgb> *palette)
{
    Reset();
    if (bitmap.isNull())
        return FALSE;

    BITMAPINFOHEADER header;
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = bitmap.width();
    header.biHeight = bitmap.height();
    header.biPlanes = 1;
    switch (bitmap.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: header.biBitCount = 1; break;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8: header.biBitCount = 8; break;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444: header.biBitCount = 16; break;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: header.biBitCount = 24; break;
    default: header.biBitCount = 32; break;
    }
    header.biCompression = BI_RGB;
    const int bpp = header.biBitCount;
    const std::int64_t stride = BytesPerLine(header.biWidth, bpp);
    header.biSizeImage = DWORD(stride * header.biHeight);

    // The colour table as the bitmap carries it.
    std::vector<QRgb> table;
    if (bpp == 1 || bpp == 8) {
        if (bitmap.format() == QImage::Format_Grayscale8) {
            for (int i = 0; i < 256; ++i)
                table.push_back(qRgb(i, i, i));
        } else {
            const QList<QRgb> colours = bitmap.colorTable();
            table.assign(colours.begin(), colours.end());
        }
        // Fills up with black so that each possible index has a colour.
        table.resize(bpp == 1 ? 2 : 256, qRgb(0, 0, 0));
    }
    const bool ownPalette = palette && !palette->empty() && palette->size() <= 256;
    std::vector<QRgb> targetTable = table;
    // The given colours replace the first entries: 16 colours on an 8-bit image change 0 to 15,
    // and 16 to 255 stay the bitmap's own.
    if (ownPalette && !table.empty()) {
        for (std::size_t i = 0; i < targetTable.size() && i < palette->size(); ++i)
            targetTable[i] = (*palette)[i];
    }

    RGBQUAD colours[256];
    for (std::size_t i = 0; i < targetTable.size(); ++i)
        colours[i] = rgbToQuad(targetTable[i]);

    std::vector<BYTE> bits(std::size_t(stride * header.biHeight), 0);
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < header.biHeight; ++y) {
        BYTE *row = bits.data() + std::size_t(stride) * (header.biHeight - 1 - y);
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < header.biWidth; ++x) {
            const QRgb c = line[x];
            switch (bpp) {
            case 1:
            case 8: {
                // A grey level serves as its own index because the table built above is a ramp;
                // with a given palette the index is searched by colour instead.
                int index = bitmap.format() == QImage::Format_Grayscale8 ? qGray(c) : bitmap.pixelIndex(x, y);
                if (ownPalette)
                    index = nearestIndex(c, targetTable);
                if (bpp == 1) {
                    if (index)
                        row[x / 8] |= BYTE(0x80 >> (x % 8));
                } else {
                    row[x] = BYTE(index);
                }
                break;
            }
            case 16: {
                // BI_RGB at 16 bits means five bits per channel, so a 5-6-5 source loses a green
                // bit. Pure red becomes 31 << 10 = 0x7C00.
                const WORD v = WORD(((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3));
                row[2 * x] = BYTE(v & 0xFF);
                row[2 * x + 1] = BYTE(v >> 8);
                break;
            }
            case 24:
                row[3 * x] = BYTE(qBlue(c));
                row[3 * x + 1] = BYTE(qGreen(c));
                row[3 * x + 2] = BYTE(qRed(c));
                break;
            default:
                row[4 * x] = BYTE(qBlue(c));
                row[4 * x + 1] = BYTE(qGreen(c));
                row[4 * x + 2] = BYTE(qRed(c));
                row[4 * x + 3] = 0;
                break;
            }
        }
    }
    // For depths without a table, colours was never filled, so null is passed.
    if (!CreateSection(header, targetTable.empty() ? nullptr : colours, bits.data(), bits.size()))
        return FALSE;
    // Has to follow CreateSection(), which sets m_palette itself.
    if (ownPalette)
        m_palette = *palette;
    return TRUE;
}

QImage CDIBSectionLite::ToImage() const
{
    if (!m_hasSection)
        return QImage();
    const int width = m_header.biWidth;
    const int height = m_header.biHeight;
    const int bpp = m_header.biBitCount;
    const std::int64_t stride = BytesPerLine(width, bpp);
    QImage image(width, height, QImage::Format_RGB32);

    // Red, green, blue: 5-5-5 for 16 bits, one byte each for 32. With BI_BITFIELDS the masks lie
    // in the colour table as three raw DWORDs.
    DWORD masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (bpp == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (m_header.biCompression == BI_BITFIELDS)
        std::memcpy(masks, m_colourTable, sizeof masks);

    // A table shortened by biClrUsed can be smaller than an index in the pixels; such pixels turn
    // black.
    auto lookup = [this](int index) {
        return index < m_colours ? quadToRgb(m_colourTable[index]) : qRgb(0, 0, 0);
    };
    for (int y = 0; y < height; ++y) {
        const BYTE *row = m_bits.data() + std::size_t(stride) * (height - 1 - y);
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        if (bpp == 24) { // the common case: blue, green, red are a 32-bit pixel's low bytes
            int x = 0;
            for (; x + 4 <= width; x += 4, row += 12) { // four pixels from three words
                // In memory order the words hold B0 G0 R0 B1, G1 R1 B2 G2 and R2 B3 G3 R3, first
                // byte lowest. Pixel 1 therefore takes blue from the top of w[0] and green and red
                // from the low half of w[1].
                std::uint32_t w[3];
                std::memcpy(w, row, sizeof w);
                w[0] = qFromLittleEndian(w[0]);
                w[1] = qFromLittleEndian(w[1]);
                w[2] = qFromLittleEndian(w[2]);
                line[x] = 0xFF000000u | (w[0] & 0xFFFFFFu);
                line[x + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8);
                line[x + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16);
                line[x + 3] = 0xFF000000u | (w[2] >> 8);
            }
            for (; x < width; ++x, row += 3)
                line[x] = qRgb(row[2], row[1], row[0]);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            switch (bpp) {
            case 1: line[x] = lookup((row[x / 8] >> (7 - x % 8)) & 1); break;
            case 4: line[x] = lookup((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F); break;
            case 8: line[x] = lookup(row[x]); break;
            case 16: {
                const DWORD v = DWORD(row[2 * x]) | (DWORD(row[2 * x + 1]) << 8);
                line[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            case 24: line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
            default: {
                DWORD v;
                std::memcpy(&v, row + 4 * x, 4);
                line[x] = qRgb(channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2]));
                break;
            }
            }
        }
    }
    return image;
}

BOOL CDIBSectionLite::Draw(QPainter *painter, int x, int y, BOOL forceBackground) const
{
    return DrawRect(painter, x, y, x + m_header.biWidth, y + m_header.biHeight, 0, 0, forceBackground);
}

// Right and bottom are exclusive and the source is the same size as the target, so nothing is
// scaled. Code that changes m_bits must drop m_decoded, or the old picture is drawn.
BOOL CDIBSectionLite::DrawRect(QPainter *painter, int left, int top, int right, int bottom, int sourceX,
                               int sourceY, BOOL /*forceBackground: no palette devices here*/) const
{
    if (!m_hasSection || !painter)
        return FALSE;
    if (!m_decoded)
        m_decoded = std::make_unique<QImage>(ToImage());
    painter->drawImage(QPoint(left, top), *m_decoded, QRect(sourceX, sourceY, right - left, bottom - top));
    return TRUE;
}
