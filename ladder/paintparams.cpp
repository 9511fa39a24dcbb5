#include "ladder/paintparams.h"

namespace ladder {

PaintParams &Paint()
{
    static PaintParams params;
    return params;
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
