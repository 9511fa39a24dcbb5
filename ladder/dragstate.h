#pragma once
// What the editor keeps while the user drags an element over the networks: the dragged element,
// the range or coil it came from, the network under the mouse and the mouse position. The drop
// test and the drop markers the elements draw read it; elements that were drawn with the mouse
// over one of their markers carry the marker in their state bits until the drop.

#include "ladder/laddercanvas.h"

namespace ladder {

class ExprTree;
class Network;

struct DragInfo
{
    enum { Idle = 0, Dragging = 2 };

    // The dragged element where it stands in its tree (a drop inserts clones of it), or none. A
    // dragged coil is named by its rung end and the coil number in `range`.
    ExprTree *element = nullptr;
    // A dragged part of a series or parallel connection: first + 128 × last; a dragged coil or
    // element: its coil number + 1 (0 when it came from elsewhere).
    int range = 0;
    int state = Idle;
    Network *network = nullptr;
    // The mouse position in the network's coordinates.
    LPoint point;
    // Control held: the element is copied, so dropping it on itself is allowed.
    bool copy = false;
};

// The one drag in progress, shared by every list and editor.
DragInfo &Drag();
// What a drop inserts: a copy of the dragged element, or of the dragged members of a series or
// parallel connection only (in a new connection of its kind). None when nothing is dragged.
ExprTree *CloneDragged(const DragInfo &info);

} // namespace ladder
