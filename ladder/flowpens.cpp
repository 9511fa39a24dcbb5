/*
 * Keeps the pen stack in an array that grows but does not shrink; Clear resets the entries and
 * keeps the capacity.
 */
#include "ladder/flowpens.h"

namespace ladder {

FlowPens::FlowPens()
    : m_pens(50, LPen::None)
{
}

void FlowPens::Clear()
{
    for (LPen &pen : m_pens)
        pen = LPen::None;
    m_top = -1;
}

int FlowPens::Push(LPen pen)
{
    ++m_top;
    // SetDepth may have left the index below -1; the push then lands on entry 0.
    if (m_top < 0)
        m_top = 0;
    if (m_top >= GetCapacity())
        m_pens.resize(m_pens.size() + 50, LPen::None);
    m_pens[static_cast<size_t>(m_top)] = pen;
    return m_top;
}

LPen FlowPens::Top() const
{
    return m_top >= 0 && m_top < GetCapacity() ? m_pens[static_cast<size_t>(m_top)] : LPen::None;
}

int FlowPens::SetTop(LPen pen)
{
    if (m_top >= 0 && m_top < GetCapacity())
        m_pens[static_cast<size_t>(m_top)] = pen;
    return m_top;
}

} // namespace ladder
