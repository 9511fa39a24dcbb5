/*
 * Keeps a vertical position within a range and shifts the window so that a rectangle becomes
 * visible. Position changes go through SetPosition, which clamps them and places the scroll bar's
 * thumb. EnsureVisible computes the shift it wants, lets SetPosition limit it, then moves the
 * window by what remains. The horizontal position lives in the window, not here.
 */
#include "ladder/scroller.h"

#include <algorithm>
#include <cstdlib>

namespace ladder {

void Scroller::SetRange(int minimum, int maximum)
{
    m_minimum = minimum;
    // std::clamp needs a low bound not above the high one, so a smaller maximum is raised to the
    // minimum.
    m_maximum = std::max(minimum, maximum);
    SetPosition(m_position, false);
}

void Scroller::SetPosition(int position, bool)
{
    m_position = std::clamp(position, m_minimum, m_maximum);
    // An empty range would divide by zero. The product is 64-bit: position 500 in 0..2000 gives
    // 256.
    if (m_window && m_maximum > m_minimum)
        m_window->SetVerticalScrollBar(
            static_cast<int>(static_cast<long long>(m_position) * ScrollBarRange / (m_maximum - m_minimum)));
}

bool Scroller::EnsureVisible(int top, const LRect &rect)
{
    if (!m_window)
        return false;
    LRect client = m_window->ClientRect();
    // A rectangle taller than the window counts as fitting once its top is in place; otherwise its
    // bottom would force another scroll.
    if (client.Height() < rect.Height() + 1)
        client.bottom = client.top + rect.Height() + 1;
    if (client.Width() < rect.Width() + 1)
        client.right = client.left + rect.Width() + 1;
    const int hpos = m_window->HorizontalPosition();
    client = {hpos, 0, hpos + client.Width(), client.Height()};
    // Vertically the visible band is [position, position + client height) of the document.
    const int docTop = top + rect.top;
    const int docBottom = top + rect.bottom;
    int dy = 0;
    if (docTop < m_position) {
        dy = docTop - m_position;
    } else if (docBottom > m_position + client.Height()) {
        dy = docBottom - (m_position + client.Height());
        if (rect.top == 0 && rect.Height() > 0) {
            // A whole network: scroll by whole network heights.
            const int wanted = m_position + dy;
            // Rounds up to a multiple of the height: position 200, dy 50 and height 100 give 300,
            // so dy becomes 100.
            dy = (wanted + rect.Height() - 1) / rect.Height() * rect.Height() - m_position;
        }
    }
    int dx = 0;
    if (rect.left < client.left)
        dx = rect.left - client.left;
    else if (rect.right > client.right)
        dx = rect.right - client.right;
    if (dx == 0 && dy == 0)
        return false;
    const int oldPosition = m_position;
    SetPosition(m_position + dy, true);
    // Clamping may have shortened the move, so the contents must shift by the real difference.
    dy = m_position - oldPosition;
    const int newH = std::max(0, hpos + dx);
    dx = newH - hpos;
    if (dx == 0 && dy == 0)
        return false;
    if (std::abs(dx) < client.Width() && std::abs(dy) < client.Height())
        m_window->ScrollContents(-dx, -dy);
    else
        m_window->InvalidateAll();
    m_window->SetHorizontalPosition(newH);
    return true;
}

} // namespace ladder
