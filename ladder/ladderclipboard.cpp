/*
 * Keeps one clipboard for the whole process and hands out clones of its contents, so that
 * something copied once can be pasted many times.
 */
#include "ladder/ladderclipboard.h"

#include "ladder/exprtree.h"
#include "ladder/newboxexpr.h"
#include "ladder/outputitem.h"

namespace ladder {

LadderClipboard &Clipboard()
{
    static LadderClipboard clipboard;
    return clipboard;
}

void ClearLadderClipboard()
{
    LadderClipboard &c = Clipboard();
    delete c.element;
    delete c.wrapper;
    delete c.output;
    delete c.tree;
    delete c.rungElement;
    // Resets the slots after the deletes, so that no freed pointer is left for a later paste or a
    // second clear.
    c = LadderClipboard{};
}

ExprTree *ClipboardModuleBox()
{
    ExprTree *wrapper = Clipboard().wrapper;
    if (wrapper && wrapper->IsBox() && static_cast<NewBoxExpr *>(wrapper)->IsModuleCall())
        return wrapper;
    return nullptr;
}

ExprTree *ClonePasteTree()
{
    if (ExprTree *tree = Clipboard().tree)
        return tree->Clone();
    if (ExprTree *box = ClipboardModuleBox()) {
        auto *clone = static_cast<NewBoxExpr *>(box->Clone());
        clone->InsertInput(0, nullptr);
        return clone;
    }
    return nullptr;
}

} // namespace ladder
