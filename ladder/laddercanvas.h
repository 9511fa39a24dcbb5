#pragma once
// What the ladder elements draw on: a small canvas with a text metric, lines, rectangles, text,
// circles and filled triangles. The editor paints through a QPainter; layout and hit tests run
// on any canvas with a metric, so tests use a fake one.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ladder {

struct LRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    LRect Moved(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    LRect United(const LRect &other) const;
    bool operator==(const LRect &) const = default;
};

struct LPoint
{
    int x = 0;
    int y = 0;
};

// Colours are 0x00BBGGRR as the system stores them.
using LColour = uint32_t;
constexpr LColour ColourNone = 0xFFFFFFFFu;
constexpr LColour ColourWhite = 0xFFFFFF;
constexpr LColour ColourBlack = 0x000000;
constexpr LColour ColourButtonFace = 0xF0F0F0;

// The pens the elements use; the power-flow pens take their colours from the paint parameters.
// White draws the light edge of a raised box, Grid the dotted grey page-grid lines.
enum class LPen { None, Black, Rail, Flow, NoFlow, Undetermined, White, Grid };

// A device-dependent bitmap: top row first, pixels as 0xAARRGGBB.
struct LBitmap
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

class LadderCanvas
{
public:
    virtual ~LadderCanvas() = default;

    virtual int TextWidth(std::string_view text) = 0;
    virtual int TextHeight() = 0;
    virtual void Line(int x1, int y1, int x2, int y2, LPen pen) = 0;
    // Outline in the pen (none: no outline), inside filled unless the fill is ColourNone.
    virtual void Rectangle(const LRect &rect, LPen pen, LColour fill) = 0;
    // Text with its top left corner at (x, y); clipped to the clip rectangle when one is given,
    // on the background when it is not ColourNone.
    virtual void Text(int x, int y, std::string_view text, LColour colour, LColour background = ColourNone,
                      const LRect *clip = nullptr) = 0;
    virtual void Ellipse(const LRect &rect, LPen pen) = 0;
    virtual void FilledTriangle(LPoint a, LPoint b, LPoint c) = 0;

    // Moves the origin: what is drawn at (0, 0) afterwards lands at `origin` of the device. The
    // previous origin.
    virtual LPoint SetOrigin(LPoint origin) = 0;
    virtual LPoint GetOrigin() const = 0;
    // False on a printer or PDF page.
    virtual bool IsRasterDisplay() const { return true; }
    // The part `source` of the bitmap stretched into `dest`.
    virtual void DrawBitmap(const LRect &dest, const LBitmap &bitmap, const LRect &source) = 0;
};

// Moves the canvas origin by (dx, dy) for the lifetime of the object.
class OriginShift
{
public:
    OriginShift(LadderCanvas &canvas, int dx, int dy)
        : m_canvas(canvas)
        , m_old(canvas.GetOrigin())
    {
        canvas.SetOrigin({m_old.x + dx, m_old.y + dy});
    }
    ~OriginShift() { m_canvas.SetOrigin(m_old); }
    OriginShift(const OriginShift &) = delete;
    OriginShift &operator=(const OriginShift &) = delete;

private:
    LadderCanvas &m_canvas;
    LPoint m_old;
};

} // namespace ladder
