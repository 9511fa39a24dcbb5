// The editing commands of the box element, by the part of the box that the edit information names:
// 0 the name or the box itself, n >= 1 input pin n (slot n - 1), -1 the instance, -2 - k output k.
#include "ladder/newboxexpr.h"
#include "ladder/assignexpr.h"
#include "ladder/ldassign.h"
#include "ladder/network.h"

#include "ladder/firsttoken.h"
#include "ladder/ladderclipboard.h"
#include "ladder/ladderhost.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"

namespace ladder {

namespace {

// Gives the code of the name's first token when that is a keyword and -1 otherwise, so a name that
// is no operator fails the comparisons with a particular code.
int nameCode(const String &name)
{
    int code = 0;
    return FirstTokenClass(name.str(), &code) == TokenKeyword ? code : -1;
}

// Steps from plain to set to reset and back to plain. The first step clears Inverted, so an output
// that was merely inverted also starts as a set output.
void cycleSetReset(OutputItem &item)
{
    if (!item.TestFlags(OutputItem::SetReset)) {
        item.SetFlags(OutputItem::SetReset, true);
        item.SetFlags(OutputItem::Inverted, false);
    } else if (!item.TestFlags(OutputItem::Inverted)) {
        item.SetFlags(OutputItem::Inverted, true);
    } else {
        item.SetFlags(OutputItem::SetReset | OutputItem::Inverted, false);
    }
}

} // namespace

// Answers for the menus what ExecuteCommand may do, by box type and selected part. An edit field
// within the box takes no commands here.
int NewBoxExpr::IsCommandEnabled(int commandId, const EditInfo &info)
{
    if (info.field)
        return 0;
    const int type = GetTypeCode();
    const int i = info.index;
    const bool slot0 = GetInput(0) != nullptr;
    const LadderClipboard &c = Clipboard();
    const bool pasteable = c.element || c.wrapper;
    // Both ranges rest on the numeric order of the command ids, so an id added between their ends
    // joins them. The test is used only in the default branches; a command with its own case is
    // decided there.
    const bool insertMenu = (commandId >= CmdInsertContact && commandId <= CmdInsertBox)
                            || (commandId >= CmdPasteAfter && commandId <= CmdMultiBitBox);
    switch (type) {
    case TypeOperatorBox: {
        const int code = nameCode(m_name);
        // An operand can leave only while more inputs exist than the operator needs: with a
        // minimum of two, an operand is refused at two inputs and allowed at three. A larger
        // element can always go, because a placeholder fills its pin.
        auto cutPin = [&] {
            ExprTree *element = GetInput(i - 1);
            if (!element)
                return 0;
            return element->IsOperand() && GetInputCount() <= OperatorInputCount(code) ? 0 : 1;
        };
        switch (commandId) {
        // A box with an enable input cannot be cut as a whole, though it can be deleted.
        case CmdCut: return i == 0 ? !m_enableInput : (i >= 1 ? cutPin() : 0);
        case CmdCopy: return 1;
        case CmdPaste: return i != 0 && pasteable;
        case CmdDelete: return i == 0 ? 1 : (i >= 1 ? cutPin() : 0);
        case CmdAddInput:
        case CmdAddOutput: return code == 136;
        case CmdNewBox:
        case CmdNewAssign: return i > 0;
        case CmdNegate: return 0;
        case CmdOpenDefinition: return 1;
        default: return insertMenu ? 0 : i > 0;
        }
    }
    case TypeNamedBox:
        switch (commandId) {
        case CmdCut:
        case CmdCopy:
        case CmdDelete: return 1;
        case CmdPaste: return i != 0 && pasteable;
        case CmdAddInput:
        case CmdAddOutput: return 0;
        case CmdNewBox:
        case CmdNewAssign: return i > 0;
        case CmdNegate: return i != 0 || slot0;
        case CmdOpenDefinition: return 1;
        default: return insertMenu ? 0 : i > 0;
        }
    case TypeModuleBox:
        switch (commandId) {
        case CmdCut:
            if (i == 0)
                return !m_enableInput;
            // The first input slot of a module box can be empty, so pin 1 is tested for an
            // element; later pins are accepted without that test.
            return i == 1 ? slot0 : i > 1;
        case CmdCopy: return i == 1 ? slot0 : 1;
        // Input pins take an element or a wrapper, and only while the first slot is filled; output
        // pins, from index -2 down, take a copied output.
        case CmdPaste: return (i > 0 && pasteable && slot0) || (i < -1 && c.output);
        case CmdDelete: return i < 0 ? 0 : (i == 1 ? slot0 : 1);
        case CmdAddInput:
        case CmdAddOutput: return 0;
        case CmdNewBox:
        case CmdNewAssign: return i > 1 || (i == 1 && slot0);
        case CmdNegate: return 0;
        case CmdOpenDefinition: return 1;
        default: return insertMenu ? 0 : i > 0;
        }
    default:
        return 0;
    }
}

// Holds the editing steps that the three box types share; ExecuteCommand deals with their
// exceptions first. Gives 1 when the command was carried out. Removing or replacing the box ends
// with this object deleted or in the clipboard, so nothing may use it afterwards.
int NewBoxExpr::generalCommand(int commandId, EditInfo &info)
{
    const int i = info.index;
    LadderClipboard &c = Clipboard();
    // Puts a placeholder operand in the slot without freeing what was there, so the caller has to
    // delete the old element or hand it over first.
    auto refill = [&](int slot) {
        auto *operand = new OperandExpr("???");
        operand->SetOwner(m_owner);
        m_inputs.SetAt(slot, operand);
    };
    switch (commandId) {
    case CmdCut:
    case CmdDelete:
        if (i >= 1) {
            if (i - 1 >= GetInputCount())
                return 0;
            ExprTree *element = m_inputs.GetAt(i - 1);
            if (commandId == CmdCut) {
                ClearLadderClipboard();
                // The element that leaves the pin stays in the clipboard, as for the other elements.
                if (element)
                    element->SetOwner(-1);
                c.element = element;
            } else {
                delete element;
            }
            refill(i - 1);
            return 1;
        }
        if (i == 0) {
            if (!info.slotRef)
                return 0;
            // The first input takes the box's place in the parent. Of the inputs a, b and c, the
            // parent gets a, while b and c stay with the box and go to the clipboard or are
            // deleted with it.
            ExprTree *first = GetInputCount() > 0 ? DetachInput(0) : nullptr;
            if (!first)
                first = new OperandExpr("???");
            first->SetOwner(m_owner);
            *info.slotRef = first;
            if (commandId == CmdCut) {
                ClearLadderClipboard();
                c.wrapper = this;
            } else {
                delete this;
            }
            return 1;
        }
        return 0;
    case CmdCopy:
        ClearLadderClipboard();
        if (i == 0) {
            auto *clone = static_cast<NewBoxExpr *>(Clone());
            if (!m_enableInput) {
                // Drops the first input from the copy, so that a copied wrapper has the same shape
                // as a cut one and can take a new first input on paste.
                if (clone->GetInputCount() > 0)
                    delete clone->DetachInput(0);
                c.wrapper = clone;
            } else {
                // A box with an enable input sits in a rung end's assignment: that assignment goes
                // to the clipboard whole, so that paste gives back the box with its outputs.
                ExprTree *root = info.network ? info.network->GetRoot() : nullptr;
                if (root && root->GetTypeCode() == TypeCoilEnd) {
                    for (ExprTree *element : static_cast<LDAssign *>(root)->GetRightElements()) {
                        if (element && element->GetTypeCode() == TypeAssign
                            && static_cast<AssignExpr *>(element)->GetInput() == this) {
                            // The copy of the whole assignment already contains the box, so the
                            // separate copy is not needed.
                            delete clone;
                            clone = nullptr;
                            c.rungElement = element->Clone();
                            break;
                        }
                    }
                }
                // No assignment holding this box was found in the rung end, so the box goes to the
                // clipboard on its own.
                if (clone)
                    c.rungElement = clone;
            }
        } else if (i >= 1) {
            ExprTree *element = GetInput(i - 1);
            c.element = element ? element->Clone() : nullptr;
        }
        return 1;
    case CmdPaste:
        if (i < 1 || i - 1 >= GetInputCount())
            return 0;
        if (c.element) {
            delete m_inputs.GetAt(i - 1);
            ExprTree *pasted = c.element->Clone();
            pasted->SetOwner(m_owner);
            m_inputs.SetAt(i - 1, pasted);
            return 1;
        }
        if (c.wrapper) {
            ExprTree *wrapper = c.wrapper->Clone();
            ExprTree *old = m_inputs.GetAt(i - 1);
            // The pin's element becomes the wrapper's input and is not deleted; an empty pin gives
            // the wrapper a placeholder instead.
            wrapper->TakeInput(old ? old : new OperandExpr("???"));
            wrapper->SetOwner(m_owner);
            m_inputs.SetAt(i - 1, wrapper);
            return 1;
        }
        return 0;
    case CmdNegate:
        if (i >= 1) {
            ExprTree *element = GetInput(i - 1);
            if (!element)
                return 0;
            element->SetNegated(!element->IsNegated());
        } else {
            // Index 0 and the negative indexes that reach this point negate the box itself.
            SetNegated(!IsNegated());
        }
        return 1;
    case CmdCycleCoil:
        return 0;
    default:
        break;
    }
    if (i >= 1) {
        if (i - 1 >= GetInputCount())
            return 0;
        ExprTree *old = m_inputs.GetAt(i - 1);
        ExprTree *created = CreateElementForCommand(commandId, old, ChosenBoxName());
        // The pin keeps its old element when nothing was created. On success that element was
        // handed to the creating call and is not deleted here.
        if (!created)
            return 0;
        created->SetOwner(m_owner);
        m_inputs.SetAt(i - 1, created);
        return 1;
    }
    if (i == 0 && commandId == CmdNewBox && info.slotRef) {
        auto *box = static_cast<NewBoxExpr *>(CreateElementForCommand(CmdNewBox, nullptr, ChosenBoxName()));
        if (!box)
            return 0;
        // The new box takes over the inputs: the first ones replace its slots from position 1.
        int position = 1;
        while (GetInputCount() > 0) {
            ExprTree *input = DetachInput(0);
            if (position < box->GetInputCount()) {
                delete box->m_inputs.GetAt(position);
                box->m_inputs.SetAt(position, input);
            } else {
                box->m_inputs.Append(input);
            }
            ++position;
        }
        // The state is carried over and the insertion mark set before this object is deleted,
        // since they read its members.
        box->SetNegated(IsNegated());
        box->m_enableInput = m_enableInput;
        box->SetOwner(m_owner);
        *info.slotRef = box;
        Marks().lastInserted = m_enableInput ? nullptr : box;
        delete this;
        return 1;
    }
    return 0;
}

// Handles what is special to each box type and leaves the rest to generalCommand. Commands that
// replace or wrap the box need info.slotRef and give 0 without it.
int NewBoxExpr::ExecuteCommand(int commandId, EditInfo &info)
{
    if (info.field)
        return 0;
    const int type = GetTypeCode();
    const int i = info.index;
    LadderClipboard &c = Clipboard();
    if (commandId == CmdOpenDefinition) {
        Host().OpenOperandDefinition(m_name.str());
        return 1;
    }
    switch (type) {
    case TypeOperatorBox: {
        const int code = nameCode(m_name);
        if (commandId == CmdAddInput && code == 136) {
            auto *operand = new OperandExpr("???");
            // The new slot goes before the selected pin, or to the end when no pin is selected:
            // index 2 inserts at slot 1.
            InsertInput(i >= 1 ? i - 1 : GetInputCount(), operand);
            Marks().lastInserted = operand;
            Marks().lastInsertedIndex = 0;
            return 1;
        }
        if (commandId == CmdAddInput || commandId == CmdAddOutput)
            return 0;
        if ((commandId == CmdCut || commandId == CmdDelete) && i >= 1) {
            ExprTree *element = GetInput(i - 1);
            const bool canGiveUp = GetInputCount() > OperatorInputCount(code);
            if (!element || element->IsOperand()) {
                // An operand leaves together with its slot, while the operator can spare one.
                if (!canGiveUp)
                    return 0;
                ExprTree *taken = DetachInput(i - 1);
                if (commandId == CmdCut) {
                    // Cleared only once it is certain that the operand can leave, so a refused cut
                    // keeps the old clipboard content.
                    ClearLadderClipboard();
                    c.element = taken;
                } else {
                    delete taken;
                }
                return 1;
            }
        }
        return generalCommand(commandId, info);
    }
    case TypeNamedBox:
        if (commandId == CmdAddInput || commandId == CmdAddOutput)
            return 0;
        return generalCommand(commandId, info);
    case TypeModuleBox:
        switch (commandId) {
        case CmdCut:
        case CmdDelete:
            // The instance and the outputs belong to the module box and cannot be taken out of it.
            return i < 0 ? 0 : generalCommand(commandId, info);
        case CmdCopy:
            if (i < -1) {
                // Turns the edit index into a list position: -2 gives output 0, -3 gives output 1.
                const OutputItem *item = m_outputs.GetAt(-i - 2);
                if (!item)
                    return 0;
                ClearLadderClipboard();
                c.output = item->Clone();
                return 1;
            }
            return i == -1 ? 0 : generalCommand(commandId, info);
        case CmdPaste:
            if (i > 0 && (c.element || c.wrapper))
                return generalCommand(commandId, info);
            if (i < -1 && c.output && m_outputs.GetAt(-i - 2)) {
                // Replaces the output at this pin instead of inserting one, so the number of
                // outputs stays the same.
                delete m_outputs.GetAt(-i - 2);
                m_outputs.SetAt(-i - 2, c.output->Clone());
                return 1;
            }
            return 0;
        case CmdInsertContact:
        case CmdInsertParallelContact: {
            if (!info.slotRef)
                return 0;
            // Places a new contact next to the box: in series the contact comes before it, in
            // parallel after it. The box is not deleted but lives on inside the joined operator,
            // which takes over its slot in the parent.
            auto *contact = new LDContact("???");
            LDOperator *joined = nullptr;
            const intptr_t owner = m_owner;
            if (commandId == CmdInsertContact) {
                joined = new LDAnd();
                joined->Append(contact);
                joined->Append(this);
            } else {
                joined = new LDOr();
                joined->Append(this);
                joined->Append(contact);
            }
            joined->SetOwner(owner);
            *info.slotRef = joined;
            Marks().lastInserted = contact;
            return 1;
        }
        case CmdInsertBox: {
            if (!info.slotRef)
                return 0;
            auto *box = static_cast<NewBoxExpr *>(CreateElementForCommand(CmdNewBox, nullptr, nullptr));
            if (!box)
                return 0;
            // The empty first slot moves the new box's other inputs up by one, so the first of
            // them becomes pin 2. Pin 1 then counts as unfilled in IsCommandEnabled.
            box->InsertInput(0, nullptr);
            const intptr_t owner = m_owner;
            auto *series = new LDAnd();
            series->Append(box);
            series->Append(this);
            series->SetOwner(owner);
            *info.slotRef = series;
            return 1;
        }
        case CmdCycleCoil:
            if (i < -1 && m_outputs.GetAt(-i - 2)) {
                cycleSetReset(*m_outputs.GetAt(-i - 2));
                return 1;
            }
            return 0;
        case CmdNegate:
            if (i >= 0)
                return generalCommand(commandId, info);
            if (i < -1 && m_outputs.GetAt(-i - 2)) {
                OutputItem *item = m_outputs.GetAt(-i - 2);
                // On a set or reset output this swaps set and reset, because Inverted is the flag
                // that tells the two apart; on a plain output it toggles the negation.
                item->SetFlags(OutputItem::Inverted, !item->TestFlags(OutputItem::Inverted));
                return 1;
            }
            return 0;
        case CmdAddInput:
        case CmdAddOutput:
            return 0;
        default:
            return generalCommand(commandId, info);
        }
    default:
        return 0;
    }
}

} // namespace ladder
