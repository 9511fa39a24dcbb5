/*
 * Supplies the behaviour elements inherit unless they override it, and the factory that turns a
 * type code into a blank element whose record can then be loaded. Negation travels either as an
 * int16 through the base Load and Save or as a bit in the type byte.
 */
#include "ladder/exprtree.h"

#include "ladder/assignexpr.h"
#include "ladder/dragstate.h"
#include "ladder/jumpexpr.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/returnexpr.h"
#include "ladder/serdev.h"

namespace ladder {

void AddRect(RectList &list, const LRect &rect, int value)
{
    list.push_back({rect, value});
}

bool ExprTree::Load(SERDEV &device)
{
    int16_t negated = 0;
    if (!ReadInt16(device, negated))
        return false;
    m_negated = negated;
    return true;
}

bool ExprTree::Save(SERDEV &device, bool)
{
    return WriteInt16(device, static_cast<int16_t>(m_negated));
}

// The element is gone after this call, so the caller must not keep its pointer.
void ExprTree::TakeInput(ExprTree *element)
{
    delete element;
}

int ExprTree::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    info.element = this;
    info.slotRef = slotRef;
    info.field = field;
    info.index = index;
    info.fieldFlags = FieldFlagsOrdinary;
    info.relayout = 0;
    info.background = ColourWhite;
    info.textColour = 0;
    info.styleBits = 0;
    return 1;
}

void ExprTree::Drop(const DragInfo &info)
{
    if (!info.element)
        m_stateBits = 0;
}

void ExprTree::Number(int &counter)
{
    m_number = counter++;
}

// The code takes the low six bits, with 0x40 marking the last in a list and 0x80 negation: a
// negated contact (11) at the end gives 0xCB.
bool ExprTree::WriteTypeByte(SERDEV &device, int typeCode, bool lastInList) const
{
    uint8_t b = static_cast<uint8_t>(typeCode & 0x3F);
    if (lastInList)
        b |= 0x40;
    if (m_negated)
        b |= 0x80;
    return WriteByte(device, b);
}

// The flag bits of a type byte must be stripped first: 0x41 matches nothing and yields null, as do
// codes 8 to 11.
ExprTree *CreateExprElement(int typeCode)
{
    switch (typeCode & 0xFF) {
    case TypeOperand:
        return new OperandExpr("");
    case TypeOperatorBox:
    case TypeNamedBox:
        return new NewBoxExpr(nullptr, nullptr, nullptr, false);
    case TypeAssign:
        return new AssignExpr(nullptr, nullptr);
    case TypeModuleBox: {
        auto *box = new NewBoxExpr(nullptr, nullptr, nullptr, false);
        box->SetModuleRecord(true);
        return box;
    }
    case TypeJump:
        return new JumpExpr(nullptr, nullptr);
    case TypeReturn:
        return new ReturnExpr(nullptr);
    default:
        return nullptr;
    }
}

} // namespace ladder
