#pragma once
// The window a ladder program is shown in, as the editor and the network list use it, and the
// scroller that keeps the window's vertical position in document pixels.

#include "ladder/laddercanvas.h"

namespace ladder {

class LadderWindow
{
public:
    virtual ~LadderWindow() = default;
    // The client area in window coordinates (left and top 0).
    virtual LRect ClientRect() const = 0;
    virtual int HorizontalPosition() const = 0;
    virtual void SetHorizontalPosition(int x) = 0;
    // The vertical scroll bar's thumb, 0..1024.
    virtual void SetVerticalScrollBar(int value) = 0;
    // Moves the shown contents by (dx, dy) pixels (the uncovered band is repainted).
    virtual void ScrollContents(int dx, int dy) = 0;
    virtual void InvalidateRect(const LRect &rect, bool erase) = 0;
    virtual void InvalidateAll() = 0;
};

class Scroller
{
public:
    static constexpr int ScrollBarRange = 1024;

    explicit Scroller(LadderWindow *window = nullptr) : m_window(window) {}

    void SetWindow(LadderWindow *window) { m_window = window; }
    LadderWindow *GetWindow() const { return m_window; }
    // The range of the position; the position is clamped into it.
    void SetRange(int minimum, int maximum);
    int GetMinimum() const { return m_minimum; }
    int GetMaximum() const { return m_maximum; }
    int GetPosition() const { return m_position; }
    // Clamps the position to the range and, when the range is not empty, moves the scroll bar to
    // position x 1024 / (maximum - minimum).
    void SetPosition(int position, bool redraw);
    // Scrolls so that the rectangle, placed at document position `top`, is visible. True when the
    // window moved.
    bool EnsureVisible(int top, const LRect &rect);

private:
    LadderWindow *m_window = nullptr;
    int m_minimum = 0;
    int m_maximum = 0;
    int m_position = 0;
};

} // namespace ladder
