/*
 * Implements a return element that wraps and owns one input expression. Text visits, searches and
 * normalizing go straight to the input, while measuring and drawing add the element's own part at
 * its right. Draw records m_rect, from which hit tests, edit info, the anchor and the drop
 * rectangles are derived, so these fit only after a draw. The input may be null: text visits and
 * searches then find nothing, and saving fails.
 */
#include "ladder/returnexpr.h"
#include "ladder/findreplace.h"

#include "ladder/ladderfile.h"
#include "ladder/paintparams.h"
#include "ladder/serdev.h"
#include "ladder/wrappercommands.h"

#include <algorithm>

namespace ladder {

namespace {

constexpr const char *ReturnText = "Return";

// Gives the wrapper commands a copy of the element that takes over the negation but no input.
ExprTree *cloneReturnWithoutInput(const ExprTree *self)
{
    auto *copy = new ReturnExpr(nullptr);
    copy->SetNegated(self->IsNegated());
    return copy;
}

} // namespace

int ReturnExpr::GridUnitForReturn()
{
    return GridUnit();
}

ReturnExpr::ReturnExpr(ExprTree *input)
    : m_input(input)
{
}

ReturnExpr::~ReturnExpr()
{
    delete m_input;
}

// The type byte read here belongs to the input, so the caller must already have consumed this
// element's own. The old input is dropped only after that byte was read, and a failure there
// leaves it in place.
bool ReturnExpr::Load(SERDEV &device)
{
    uint8_t typeByte = 0;
    if (!ReadByte(device, typeByte))
        return false;
    delete m_input;
    m_input = nullptr;
    return ReadAndLoadElement(typeByte, device, m_input);
}

bool ReturnExpr::Save(SERDEV &device, bool lastInList)
{
    // The last-in-list mark goes into this element's type byte, so the input is saved with false.
    // Without an input nothing is written.
    return m_input && WriteTypeByte(device, TypeReturn, lastInList) && m_input->Save(device, false);
}

ExprTree *ReturnExpr::Clone() const
{
    auto *clone = new ReturnExpr(m_input ? m_input->Clone() : nullptr);
    copyBaseTo(*clone);
    return clone;
}

// Tries m_rect first as index 1, then the area one unit to its left as index 0, then the input.
// Own hits report the caller's slot, which refers to this element; the input gets the address of
// m_input instead.
bool ReturnExpr::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    if (m_rect.Contains(x, y))
        return FillEditInfo(info, 1, nullptr, slotRef) != 0;
    if (m_rect.Moved(-GridUnit(), 0).Contains(x, y))
        return FillEditInfo(info, 0, nullptr, slotRef) != 0;
    return m_input && m_input->HitTest(x, y, info, &m_input);
}

// Other indexes return 0, but info has been filled by then.
int ReturnExpr::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    ExprTree::FillEditInfo(info, index, field, slotRef);
    info.rect = m_rect;
    if (index != 0)
        return index == 1 ? 1 : 0;
    info.rect = m_rect.Moved(-GridUnit(), 0);
    return 1;
}

void ReturnExpr::GetFieldRect(int index, LRect &rect)
{
    rect = index == 0 ? m_rect.Moved(-GridUnit(), 0) : m_rect;
}

void ReturnExpr::CollectRects(RectList &list, bool pinsOnly)
{
    AddRect(list, m_rect);
    AddRect(list, m_rect.Moved(-GridUnit(), 0));
    if (m_input)
        m_input->CollectRects(list, pinsOnly);
}

void ReturnExpr::VisitTexts(TextVisitor &visitor)
{
    if (m_input)
        m_input->VisitTexts(visitor);
}

int ReturnExpr::MeasureHeight(int context)
{
    // Draw can place the text in the third row, ending at yTop + 3 * u, so three rows are the
    // minimum.
    return std::max(m_input ? m_input->MeasureHeight(context) : 0, 3);
}

int ReturnExpr::MeasureWidth(LadderCanvas &canvas, int context)
{
    const int u = GridUnit();
    // Must agree with Draw, where the input ends 2 * u + w + h + 1 left of xRight. With a unit of
    // 16 and a 40-pixel text that is 32 + 40 + 8 + 1 = 81 pixels plus the input.
    return canvas.TextWidth(ReturnText) + (m_input ? m_input->MeasureWidth(canvas, context) : 0) + u / 2 + 2 * u + 1;
}

void ReturnExpr::Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag)
{
    const int u = GridUnit();
    const int h = u / 2;
    const int w = canvas.TextWidth(ReturnText);
    // Laid out from the right: with xRight = 200, u = 16 and w = 40, rectRight is 135, m_rect
    // spans 119 to 135 and the text 151 to 192.
    const int rectRight = xRight - u - w - h - 1;
    m_rect = {rectRight - u, yTop + u, rectRight, yTop + 2 * u};
    LRect text{m_rect.right + u, m_rect.top, xRight - h, m_rect.bottom};
    // With flag 0 the line runs on to xRight, so the text moves one row below it.
    if (flag == 0)
        text = text.Moved(0, u);
    canvas.Text(text.left, text.top, ReturnText, ColourBlack);
    const int t = text.top;
    canvas.FilledTriangle({text.left, t}, {text.left, t + 2 * h}, {text.left - h, t + h});
    canvas.FilledTriangle({text.right, t}, {text.right, t + 2 * h}, {text.right + h, t + h});
    const int mid = m_rect.top + h;
    // Joins the tip of the left triangle to the connection line. When the text stays in the line's
    // row both ends coincide.
    canvas.Line(text.left - h, t + h, text.left - h, mid, LPen::Black);
    int start = m_rect.left;
    // The negation circle fills the left half of the square, and the line starts behind it.
    if (m_input && m_input->IsNegated()) {
        canvas.Ellipse({m_rect.left, mid - h / 2, m_rect.left + h, mid + h / 2}, LPen::Black);
        start += h;
    }
    // With a nonzero flag the line stops 2 pixels past the left triangle's tip: in the example
    // above at 145, with the tip at 143.
    canvas.Line(start, mid, flag ? m_rect.right + h + 2 : xRight, mid, LPen::Black);
    if (m_input)
        m_input->Draw(canvas, m_rect.left, yTop + (m_input->IsOperand() ? u : 0), network, flag);
    // Must come after the drawing, which needs the unshifted square. From here on m_rect is the
    // cell right of that square, and moving it back by one unit, as index 0 does, gives the square
    // itself.
    m_rect = m_rect.Moved(u, 0);
}

int ReturnExpr::GetAnchorPoint(int) const
{
    return PackPoint((m_rect.left + m_rect.right) / 2, m_rect.top + GridUnit() / 2);
}

int ReturnExpr::IsCommandEnabled(int commandId, const EditInfo &info)
{
    return WrapperIsCommandEnabled(commandId, info);
}

int ReturnExpr::ExecuteCommand(int commandId, EditInfo &info)
{
    return WrapperExecuteCommand({this, &m_input, cloneReturnWithoutInput}, commandId, info);
}

bool ReturnExpr::MatchesText(const FindRequest &request) const
{
    return m_input && m_input->MatchesText(request);
}

void ReturnExpr::Normalize()
{
    if (m_input)
        m_input->Normalize();
}

bool ReturnExpr::Contains(const ExprTree *element) const
{
    return element == this || (m_input && m_input->Contains(element));
}

// Uses up no number of its own but takes over the one its input ends with, so the input has to be
// numbered first. Without an input the old number stays.
void ReturnExpr::Number(int &counter)
{
    if (!m_input)
        return;
    m_input->Number(counter);
    m_number = m_input->GetNumber();
}

void ReturnExpr::SetOwner(intptr_t owner)
{
    m_owner = owner;
    if (m_input)
        m_input->SetOwner(owner);
}

} // namespace ladder

namespace ladder {

// The element has no searchable text of its own, so the caller's slot goes unused and the input is
// searched with the slot that holds it.
bool ReturnExpr::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **)
{
    return m_input && m_input->FindNext(request, editor, state, &m_input);
}

} // namespace ladder
