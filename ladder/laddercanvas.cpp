/*
 * Joins two rectangles; an empty one is ignored, so its coordinates do not stretch the result.
 */
#include "ladder/laddercanvas.h"

#include <algorithm>

namespace ladder {

LRect LRect::United(const LRect &other) const
{
    if (IsEmpty())
        return other;
    if (other.IsEmpty())
        return *this;
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
}

} // namespace ladder
