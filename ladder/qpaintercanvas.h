/*
 * Declares a canvas that draws on a borrowed QPainter and remembers the origin, so that callers
 * can move it and put it back.
 */
#pragma once
// The canvas on a QPainter: what the editor and printing draw with.

#include "ladder/laddercanvas.h"

// Declaring the name is enough for a reference member and spares including files the Qt header.
class QPainter;

namespace ladder {

class QPainterCanvas : public LadderCanvas
{
public:
    explicit QPainterCanvas(QPainter &painter) : m_painter(painter) {}

    int TextWidth(std::string_view text) override;
    int TextHeight() override;
    void Line(int x1, int y1, int x2, int y2, LPen pen) override;
    void Rectangle(const LRect &rect, LPen pen, LColour fill) override;
    void Text(int x, int y, std::string_view text, LColour colour, LColour background, const LRect *clip) override;
    void Ellipse(const LRect &rect, LPen pen) override;
    void FilledTriangle(LPoint a, LPoint b, LPoint c) override;
    LPoint SetOrigin(LPoint origin) override;
    LPoint GetOrigin() const override { return m_origin; }
    bool IsRasterDisplay() const override;
    void DrawBitmap(const LRect &dest, const LBitmap &bitmap, const LRect &source) override;

private:
    void applyPen(LPen pen);

    // Not owned: the painter has to outlive the canvas.
    QPainter &m_painter;
    // The origin last set; SetOrigin needs it to work out the next translation.
    LPoint m_origin;
};

} // namespace ladder
