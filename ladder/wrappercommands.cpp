/*
 * Carries out edit commands for an element that wraps a single input. The index in the edit info
 * picks the target: 0 means the input, anything else the wrapper itself, which can only be taken
 * out through the parent's link in slotRef. Cut moves objects to the clipboard, copy and paste
 * clone them, and each new input gets the wrapper's owner.
 */
#include "ladder/wrappercommands.h"

#include "ladder/exprtree.h"
#include "ladder/ladderclipboard.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"

namespace ladder {

int WrapperIsCommandEnabled(int commandId, const EditInfo &info)
{
    if (info.field)
        return 0;
    switch (commandId) {
    case CmdPaste:
        return Clipboard().element || Clipboard().wrapper ? 1 : 0;
    case CmdAddInput:
    case CmdAddOutput:
    case CmdOpenDefinition:
        return 0;
    default:
        return 1;
    }
}

int WrapperExecuteCommand(const WrapperAccess &access, int commandId, EditInfo &info)
{
    if (info.field)
        return 0;
    ExprTree *self = access.self;
    // A reference to the wrapper's own link, so assigning to it changes the tree directly.
    ExprTree *&input = *access.input;
    LadderClipboard &c = Clipboard();
    const int i = info.index;
    switch (commandId) {
    case CmdCut:
        // Tested before the clipboard is cleared, so a refused cut leaves its content alone.
        if (i != 0 && !info.slotRef)
            return 0;
        ClearLadderClipboard();
        if (i == 0) {
            c.element = input;
            // The old input now belongs to the clipboard, and a placeholder operand keeps the link
            // from being empty.
            input = new OperandExpr("???");
            input->SetOwner(self->GetOwner());
        } else {
            *info.slotRef = input;
            // The parent's link has just taken the input over. It must be unhooked here, or the
            // wrapper on the clipboard would still point into the tree.
            input = nullptr;
            c.wrapper = self;
        }
        return 1;
    case CmdCopy:
        ClearLadderClipboard();
        if (i == 0)
            c.element = input ? input->Clone() : nullptr;
        else
            c.wrapper = access.cloneWithoutInput(self);
        return 1;
    case CmdPaste:
        if (c.element) {
            delete input;
            // A clone is inserted so that the clipboard content can be pasted again.
            input = c.element->Clone();
            input->SetOwner(self->GetOwner());
            return 1;
        }
        if (c.wrapper) {
            ExprTree *wrapper = c.wrapper->Clone();
            // The wrapper must take the present input before the link is overwritten, or that
            // input would be lost. Pasting a wrapper thus adds a level and removes nothing.
            wrapper->TakeInput(input);
            input = wrapper;
            input->SetOwner(self->GetOwner());
            return 1;
        }
        return 0;
    case CmdDelete:
        if (i == 0) {
            delete input;
            input = new OperandExpr("???");
            input->SetOwner(self->GetOwner());
            return 1;
        }
        if (!info.slotRef)
            return 0;
        *info.slotRef = input;
        // The input lives on under the parent, so it is detached before the wrapper is destroyed.
        // Afterwards neither self nor the input reference may be used.
        input = nullptr;
        delete self;
        return 1;
    case CmdAddInput:
    case CmdAddOutput:
    case CmdOpenDefinition:
        return 0;
    case CmdNegate:
        if (!input)
            return 0;
        input->SetNegated(!input->IsNegated());
        return 1;
    default: {
        ExprTree *created = CreateElementForCommand(commandId, input, ChosenBoxName());
        // Null means that nothing was created, and the link keeps its old input.
        if (!created)
            return 0;
        input = created;
        input->SetOwner(self->GetOwner());
        return 1;
    }
    }
}

} // namespace ladder
