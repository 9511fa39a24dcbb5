/*
 * Implements the leaf that holds one operand text. Except in version 0 files, loading converts the
 * stored text to display form, and saving converts it back to file form. Layout depends on order:
 * MeasureWidth leaves the width in m_rect, Draw reads it from there and then places the rectangle,
 * and hit testing, edit info and anchor points use that result. The watch line made by
 * CreateWatchLines is handed to Draw and can widen the element.
 */
#include "ladder/operandexpr.h"

#include "ladder/findreplace.h"
#include "ladder/ladderfile.h"
#include "ladder/ladderhost.h"
#include "ladder/livedraw.h"
#include "ladder/operandtext.h"
#include "ladder/paintparams.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"
#include "ladder/watchline.h"

#include <cctype>

namespace ladder {

OperandExpr::OperandExpr(const char *text)
    : m_text(text)
{
}

bool OperandExpr::Load(SERDEV &device)
{
    // Version 0 files hold the base element's data first and then the text in the long string
    // form, which is taken as it stands without conversion.
    if (LadderFileVersion() > 0) {
        if (!m_text.ReadShort(device))
            return false;
        m_text.Assign(ToDisplayText(m_text.str()));
        return true;
    }
    return ExprTree::Load(device) && m_text.ReadLong(device);
}

bool OperandExpr::Save(SERDEV &device, bool lastInList)
{
    return WriteTypeByte(device, TypeOperand, lastInList) && String(ToFileText(m_text.str())).WriteShort(device);
}

ExprTree *OperandExpr::Clone() const
{
    // The rectangle and the watch line are not carried over, so the clone needs its own measuring,
    // drawing and CreateWatchLines call.
    auto *clone = new OperandExpr(m_text.GetText());
    copyBaseTo(*clone);
    return clone;
}

bool OperandExpr::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    if (!m_rect.Contains(x, y))
        return false;
    return FillEditInfo(info, 0, &m_text, slotRef) != 0;
}

void OperandExpr::VisitTexts(TextVisitor &visitor)
{
    visitor.VisitTextField("OperandExpr::str", m_text);
}

void OperandExpr::GetFieldRect(int, LRect &rect)
{
    rect = m_rect;
}

void OperandExpr::CollectRects(RectList &list, bool pinsOnly)
{
    if (!pinsOnly)
        AddRect(list, m_rect, 0);
}

int OperandExpr::MeasureWidth(LadderCanvas &canvas, int)
{
    const int u = GridUnit();
    int w = m_text.TextWidth(canvas);
    // An empty operand still gets one grid unit, which leaves a rectangle that can be hit.
    if (w < 2)
        w = u;
    // Room for "=" and the live value of a word.
    if (Host().IsDocumentOnline(m_owner) && IsWordWatchLine(m_watchLine))
        w += 4 * u;
    // Moving just the left edge makes right - left the width that Draw picks up. With u = 10, a
    // text 35 wide and a live word value, w is 75 and 76 is returned.
    m_rect.left = m_rect.right - w;
    return w + 1;
}

void OperandExpr::Draw(LadderCanvas &canvas, int xRight, int yTop, Network *, int)
{
    const int u = GridUnit();
    const int w = m_rect.right - m_rect.left;
    m_rect = {xRight - w, yTop, xRight, yTop + u};
    DrawLiveOperandText(canvas, m_owner, m_rect, m_text.str(), m_watchLine, m_number, true);
}

void OperandExpr::CreateWatchLines(WatchList &watchList)
{
    m_watchLine = MakeOperandWatchLine(m_text.GetText());
    watchList.Add(m_watchLine);
}

std::string OperandCompilerText(std::string_view text)
{
    // The first character is replaced, not kept: "K100" becomes "@100".
    if (!text.empty() && (text.front() == 'K' || text.front() == 'V'))
        return "@" + std::string(text.substr(1));
    // The cast is needed because isdigit is undefined for negative char values. "10s" becomes
    // "10", while "10" goes on to the file form.
    if (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))
        && (text.back() == 's' || text.back() == 'S'))
        return std::string(text.substr(0, text.size() - 1));
    return ToFileText(text);
}

int OperandExpr::GenerateText(SERDEV &device, int, int)
{
    const std::string text = OperandCompilerText(m_text.str());
    device.Write(text.data(), static_cast<int>(text.size()));
    return 0;
}

int OperandExpr::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    // An operand has the single field 0; returning 0 tells the caller that nothing was filled in.
    if (index != 0)
        return 0;
    ExprTree::FillEditInfo(info, index, field, slotRef);
    info.rect = m_rect;
    return 1;
}

int OperandExpr::GetAnchorPoint(int) const
{
    return PackPoint((m_rect.left + m_rect.right) / 2, m_rect.top + GridUnit() / 2);
}

bool OperandExpr::MatchesText(const FindRequest &request) const
{
    return TextContains(m_text.str(), request);
}

void OperandExpr::Number(int &counter)
{
    // An empty operand takes no number, so the counter passes on unchanged to the next element.
    if (!m_text.IsEmpty())
        ExprTree::Number(counter);
}

} // namespace ladder

namespace ladder {

bool OperandExpr::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef)
{
    return FindInField(request, editor, state, this, 0, &m_text, slotRef);
}

} // namespace ladder
