#pragma once
// The process-wide slots in which the elements' editing commands keep copied material. Whatever a
// slot holds is owned by the clipboard; pasting inserts clones.

namespace ladder {

class ExprTree;
class OutputItem;

struct LadderClipboard
{
    ExprTree *element = nullptr;      // an input taken out of an assignment, jump or box pin
    ExprTree *wrapper = nullptr;      // an assignment, jump, return or box without its input
    OutputItem *output = nullptr;     // an output or a coil
    ExprTree *tree = nullptr;         // a contact circuit (a series or parallel connection)
    ExprTree *rungElement = nullptr;  // a right-hand element of a rung end
};

LadderClipboard &Clipboard();
// Destroys whatever the slots hold and empties them.
void ClearLadderClipboard();
// The box in the clipboard that calls a program or function block, or null.
ExprTree *ClipboardModuleBox();
// A clone of what paste inserts as a contact circuit: the clipboard's tree, or its module-call box
// with an empty first input slot; null when it holds neither.
ExprTree *ClonePasteTree();

} // namespace ladder
