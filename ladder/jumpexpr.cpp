/*
 * Implements a ladder element made of a label and one owned input expression drawn to its left.
 * Most operations treat the element's own part and pass the call on to the input. Draw also stores
 * the rectangles that hit tests, edit information and the anchor point read, so these reflect the
 * last drawing. Commands go to shared wrapper functions, which receive the address of the input
 * pointer.
 */
#include "ladder/jumpexpr.h"

#include "ladder/findreplace.h"
#include "ladder/ladderfile.h"
#include "ladder/paintparams.h"
#include "ladder/serdev.h"
#include "ladder/wrappercommands.h"

#include <algorithm>

namespace ladder {

JumpExpr::JumpExpr(const char *label, ExprTree *input)
    : m_input(input)
    , m_label(label)
{
}

JumpExpr::~JumpExpr()
{
    delete m_input;
}

bool JumpExpr::Load(SERDEV &device)
{
    // Files of version 0 or below hold the label in the long form; Save writes the short one.
    const bool labelRead = LadderFileVersion() > 0 ? m_label.ReadShort(device) : m_label.ReadLong(device);
    uint8_t typeByte = 0;
    if (!labelRead || !ReadByte(device, typeByte))
        return false;
    // The old input is freed first, so loading into an element already in use does not leak it.
    delete m_input;
    m_input = nullptr;
    return ReadAndLoadElement(typeByte, device, m_input);
}

bool JumpExpr::Save(SERDEV &device, bool lastInList)
{
    // The input is checked before anything is written, so an element without one fails with no
    // bytes put out. The order of label and input must match Load.
    return m_input && WriteTypeByte(device, TypeJump, lastInList) && m_label.WriteShort(device)
           && m_input->Save(device, false);
}

ExprTree *JumpExpr::Clone() const
{
    auto *clone = new JumpExpr(m_label.GetText(), m_input ? m_input->Clone() : nullptr);
    copyBaseTo(*clone);
    return clone;
}

bool JumpExpr::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    const int u = GridUnit();
    if (m_labelRect.Contains(x, y))
        return FillEditInfo(info, 0, &m_label, slotRef) != 0;
    if (m_rect.Contains(x, y))
        return FillEditInfo(info, 1, nullptr, slotRef) != 0;
    // Draw leaves m_rect one grid unit right of where the input ends; moving it back gives the
    // cell next to the input.
    if (m_rect.Moved(-u, 0).Contains(x, y))
        return FillEditInfo(info, 0, nullptr, slotRef) != 0;
    return m_input && m_input->HitTest(x, y, info, &m_input);
}

int JumpExpr::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    ExprTree::FillEditInfo(info, index, field, slotRef);
    info.fieldFlags = 0;
    info.rect = m_rect;
    if (index != 0)
        return index == 1 ? 1 : 0;
    // Index 0 stands for two places: the label when a field is given, otherwise the cell next to
    // the input.
    info.rect = field ? m_labelRect : m_rect.Moved(-GridUnit(), 0);
    return 1;
}

void JumpExpr::GetFieldRect(int index, LRect &rect)
{
    rect = index == 0 ? m_labelRect : m_rect;
}

void JumpExpr::CollectRects(RectList &list, bool pinsOnly)
{
    if (!pinsOnly)
        AddRect(list, m_labelRect);
    AddRect(list, m_rect);
    AddRect(list, m_rect.Moved(-GridUnit(), 0));
    if (m_input)
        m_input->CollectRects(list, pinsOnly);
}

void JumpExpr::VisitTexts(TextVisitor &visitor)
{
    visitor.VisitTextField("JumpExpr::str", m_label);
    if (m_input)
        m_input->VisitTexts(visitor);
}

int JumpExpr::MeasureHeight(int context)
{
    return std::max(m_input ? m_input->MeasureHeight(context) : 0, 3);
}

int JumpExpr::MeasureWidth(LadderCanvas &canvas, int context)
{
    // The two extra grid units are the gap that Draw leaves between the input and the label.
    return m_label.TextWidth(canvas) + (m_input ? m_input->MeasureWidth(canvas, context) : 0) + 2 * GridUnit();
}

void JumpExpr::Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag)
{
    const int u = GridUnit();
    const int h = u / 2;
    const int wl = m_label.TextWidth(canvas);
    // With a grid unit of 10, xRight 200 and a label 30 wide, this box spans 150 to 160 and the
    // label 170 to 200.
    m_rect = {xRight - u - wl - u, yTop + u, xRight - u - wl, yTop + 2 * u};
    m_labelRect = {m_rect.left + 2 * u, m_rect.top, xRight, m_rect.bottom};
    if (flag == 0)
        m_labelRect = m_labelRect.Moved(0, u);
    // An empty label has no width; one grid unit keeps it reachable for the mouse.
    if (m_labelRect.Width() < u)
        m_labelRect.right = m_labelRect.left + u;
    canvas.Text(m_labelRect.left, m_labelRect.top, m_label.str(), ColourBlack);
    const int l = m_labelRect.left;
    const int t = m_labelRect.top;
    canvas.FilledTriangle({l - h, t}, {l - h, t + 2 * h}, {l, t + h});
    const int mid = m_rect.top + h;
    canvas.Line(l - h, t + h, l - h, mid, LPen::Black);
    int start = m_rect.left;
    if (m_input && m_input->IsNegated()) {
        canvas.Ellipse({m_rect.left, mid - h / 2, m_rect.left + h, mid + h / 2}, LPen::Black);
        // The line starts behind the negation circle instead of crossing it.
        start += h;
    }
    canvas.Line(start, mid, flag ? m_rect.right + h + 1 : xRight, mid, LPen::Black);
    if (m_input)
        m_input->Draw(canvas, m_rect.left, yTop + (m_input->IsOperand() ? u : 0), network, flag);
    // Moved only now, because the line and the input above need the unmoved left edge.
    m_rect = m_rect.Moved(u, 0);
}

int JumpExpr::GetAnchorPoint(int) const
{
    return PackPoint((m_labelRect.left + m_labelRect.right) / 2, m_labelRect.top + GridUnit() / 2);
}

namespace {

// Copies label and negation but not the input, unlike Clone, which copies the whole subtree.
ExprTree *cloneJumpWithoutInput(const ExprTree *self)
{
    const auto *jump = static_cast<const JumpExpr *>(self);
    auto *copy = new JumpExpr(const_cast<JumpExpr *>(jump)->GetLabel().GetText(), nullptr);
    copy->SetNegated(jump->IsNegated());
    return copy;
}

} // namespace

int JumpExpr::IsCommandEnabled(int commandId, const EditInfo &info)
{
    return WrapperIsCommandEnabled(commandId, info);
}

int JumpExpr::ExecuteCommand(int commandId, EditInfo &info)
{
    return WrapperExecuteCommand({this, &m_input, cloneJumpWithoutInput}, commandId, info);
}

bool JumpExpr::MatchesText(const FindRequest &request) const
{
    return TextContains(m_label.str(), request) || (m_input && m_input->MatchesText(request));
}

void JumpExpr::Normalize()
{
    if (m_input)
        m_input->Normalize();
}

bool JumpExpr::Contains(const ExprTree *element) const
{
    return element == this || (m_input && m_input->Contains(element));
}

void JumpExpr::Number(int &counter)
{
    if (!m_input)
        return;
    m_input->Number(counter);
    // The element takes over its input's number and does not advance the counter itself.
    m_number = m_input->GetNumber();
}

void JumpExpr::SetOwner(intptr_t owner)
{
    m_owner = owner;
    if (m_input)
        m_input->SetOwner(owner);
}

} // namespace ladder

namespace ladder {

bool JumpExpr::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef)
{
    // Backwards the input is searched before the label, forwards after it, so both directions
    // visit the same fields in opposite order.
    const bool forward = SearchesForward(request);
    if (!forward && m_input && m_input->FindNext(request, editor, state, &m_input))
        return true;
    if (FindInField(request, editor, state, this, 0, &m_label, slotRef))
        return true;
    return forward && m_input && m_input->FindNext(request, editor, state, &m_input);
}

} // namespace ladder
