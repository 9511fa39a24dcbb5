#pragma once
// The process-wide values every ladder element reads while it measures, draws and hit-tests, and
// the editor's insertion marks. One thread at a time uses the library, so they are unguarded.

#include "ladder/flowpens.h"
#include "ladder/laddercanvas.h"

#include <cstdint>
#include <string>

namespace ladder {

class ExprTree;

struct PaintParams
{
    int gridUnit = 16;          // height of one row in pixels
    int textRows = 1;           // rows of a text field above an element's connection row
    bool commentFields = true;  // contacts and coils show an operand field with a comment above
    int operandRows = 1;
    int boxCommentRows = 0;
    int leftRailX = 0;
    int rungWidth = 0;
    bool wrapRungs = false;
    LColour flowColour = 0;
    LColour undeterminedColour = 0;
    bool monitoringActive = false;
    LPen parallelOutPen = LPen::None;
    FlowPens flowPens;
    // The editor font on a screen: what heights are measured with outside painting (the wrapped
    // layout of a rung needs text widths). None outside an editor.
    LadderCanvas *measureCanvas = nullptr;

    // The editor's settings, shared by all lists and editors; the editor's window sets them.
    int charHeight = 15;         // character height of the editor font
    int numberColumnWidth = 40;  // width of the network-number column
    LColour background = ColourButtonFace;
    LColour onlineColour = 0xC0FFC0; // number boxes of a monitored program
    LColour trueColour = 0x00C000;   // a monitored bit that is 1
    LColour noteColour = 0xFF0000;   // the force note behind a monitored operand
    bool pageGridOff = false;
    // The program being painted, 0 outside painting.
    intptr_t paintedProgram = 0;
};

PaintParams &Paint();
inline int GridUnit() { return Paint().gridUnit; }

// Where the last editing command left the editor: the element it inserted (and the index inside
// it), and the element whose field the editor opens next with that field's number.
struct EditMarks
{
    ExprTree *lastInserted = nullptr;
    int lastInsertedIndex = 0;
    ExprTree *editTarget = nullptr;
    int editTargetField = 0;
    // The box name the editor's insert-box commands use.
    std::string chosenBoxName;
};

EditMarks &Marks();
// The chosen box name, or null when none is chosen.
const char *ChosenBoxName();

} // namespace ladder
