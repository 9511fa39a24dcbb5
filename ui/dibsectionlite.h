#pragma once
// A device-independent bitmap as a BMP file holds it: information header, colour table and
// bottom-up pixel rows. Reads and writes BMP files itself and draws through QPainter.

#include "platform/wintypes.h"

#include <QRgb>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QImage;
class QPainter;
class QString;

#pragma pack(push, 1)
struct BITMAPINFOHEADER
{
    DWORD biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct RGBQUAD
{
    BYTE rgbBlue = 0;
    BYTE rgbGreen = 0;
    BYTE rgbRed = 0;
    BYTE rgbReserved = 0;
};
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);

enum : DWORD { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };

class CDIBSectionLite
{
public:
    CDIBSectionLite();
    ~CDIBSectionLite();
    CDIBSectionLite(const CDIBSectionLite &) = delete;
    CDIBSectionLite &operator=(const CDIBSectionLite &) = delete;

    BOOL Load(const QString &path);
    // FALSE without an image or when any write fails; the old file then stays as it was.
    BOOL Save(const QString &path) const;
    // A DIB copy of a screen bitmap; with a palette of 1 to 256 colours the colour table and the
    // indices follow that palette.
    BOOL SetBitmap(const QImage &bitmap, const std::vector<QRgb> *palette = nullptr);
    // A new image from a header, its colour table and size bytes of bottom-up pixel rows.
    BOOL CreateSection(const BITMAPINFOHEADER &header, const RGBQUAD *colours, const void *bits,
                       std::size_t size);

    BOOL Draw(QPainter *painter, int x, int y, BOOL forceBackground = FALSE) const;
    BOOL DrawRect(QPainter *painter, int left, int top, int right, int bottom, int sourceX, int sourceY,
                  BOOL forceBackground = FALSE) const;

    bool IsNull() const { return !m_hasSection; }
    int GetWidth() const { return m_header.biWidth; }
    int GetHeight() const { return m_header.biHeight; }
    int GetBitCount() const { return m_header.biBitCount; }
    int GetColourCount() const { return m_colours; }
    const BITMAPINFOHEADER &GetHeader() const { return m_header; }
    const RGBQUAD *GetColourTable() const { return m_colourTable; }
    const std::vector<BYTE> &GetBits() const { return m_bits; }
    const std::vector<QRgb> &GetPalette() const { return m_palette; }
    // The image as 32-bit RGB, for drawing and comparison.
    QImage ToImage() const;

    static int NumColourEntries(int bitCount, DWORD compression, DWORD clrUsed);
    static std::int64_t BytesPerLine(std::int64_t width, int bitCount);
    // The halftone layout's standard palette of 2, 16 or 256 colours for a requested count.
    static std::vector<QRgb> StandardPalette(int count);

private:
    void Reset();
    bool MakePalette();
    // Checks the header and takes it with its colour table; the pixel rows come after.
    bool SetUpSection(const BITMAPINFOHEADER &header, const RGBQUAD *colours);
    // The rows are in m_bits: the section is complete.
    BOOL FinishSection();

    bool m_hasSection = false;
    BITMAPINFOHEADER m_header;
    RGBQUAD m_colourTable[256];
    std::vector<BYTE> m_bits;
    UINT m_colourUsage = 0; // DIB_RGB_COLORS
    int m_colours = 0;
    std::vector<QRgb> m_palette;
    // The decoded image, made on first use for drawing.
    mutable std::unique_ptr<QImage> m_decoded;
};
