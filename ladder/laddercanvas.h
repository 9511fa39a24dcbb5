#pragma once
// What the ladder elements draw on: a small canvas with a text metric, lines, rectangles, text,
// circles and filled triangles. The editor paints through a QPainter; layout and hit tests run
// on any canvas with a metric, so tests use a fake one.

#include <cstdint>
#include <string_view>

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
enum class LPen { None, Black, Rail, Flow, NoFlow, Undetermined };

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
};

} // namespace ladder
