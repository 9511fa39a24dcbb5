/*
 * Hands out function-local static objects, each built on the first call that asks for it and
 * shared by its callers until the process ends.
 */
#include "ladder/paintparams.h"

#include "ladder/dragstate.h"

namespace ladder {

PaintParams &Paint()
{
    static PaintParams params;
    return params;
}

DragInfo &Drag()
{
    static DragInfo drag;
    return drag;
}

EditMarks &Marks()
{
    static EditMarks marks;
    return marks;
}

const char *ChosenBoxName()
{
    return Marks().chosenBoxName.empty() ? nullptr : Marks().chosenBoxName.c_str();
}

} // namespace ladder
