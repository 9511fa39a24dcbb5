#pragma once
// The stack of power-flow pens through which a monitored network is painted from the left rail to
// the coils: the entry on top is the state of the power entering the element being drawn.

#include "ladder/laddercanvas.h"

#include <vector>

namespace ladder {

class FlowPens
{
public:
    FlowPens();

    void Clear();
    // The new top index; the array grows by 50 entries when full.
    int Push(LPen pen);
    LPen Top() const;
    int SetTop(LPen pen);
    int GetDepth() const { return m_top; }
    void SetDepth(int top) { m_top = top; }
    int GetCapacity() const { return static_cast<int>(m_pens.size()); }

private:
    std::vector<LPen> m_pens;
    int m_top = -1;
};

} // namespace ladder
