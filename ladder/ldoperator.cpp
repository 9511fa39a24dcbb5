/*
 * Implements the series and parallel connections that hold contacts, boxes and further connections
 * as an owned list, and forwards loading, searching, editing and drawing to them. A selection is a
 * range of member indexes packed into one code, and commands cut that range out and put a new
 * connection in its place. Series drawing lets the members chain their states on the shared flow
 * pen stack, while parallel drawing resets the stack for each branch and pushes one combined
 * result. Widths must be measured before the plain Draw; the wrapped variants measure for
 * themselves. Normalize removes the needless nesting that edits and drops leave behind.
 */
#include "ladder/ldoperator.h"
#include "ladder/findreplace.h"

#include "ladder/dragstate.h"
#include "ladder/ladderclipboard.h"
#include "ladder/ladderfile.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/newboxexpr.h"
#include "ladder/paintparams.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"

#include <algorithm>

namespace ladder {

// The list owns its members and deletes them here, so a member that is to survive must be taken
// out first.
LDOperator::~LDOperator()
{
    m_members.RemoveAll(true);
}

// Decides by exclusion: whatever is not a contact, series or parallel counts as a box. Measuring
// and drawing must agree on this test, since boxes get extra space. Null gives false.
bool LDOperator::isBoxMember(const ExprTree *element)
{
    if (!element)
        return false;
    const int type = element->GetTypeCode();
    return type != TypeContact && type != TypeSeries && type != TypeParallel;
}

// A null element is accepted and stays as an empty place. The member takes over the owner this
// connection has now; a later SetOwner passes a new value down the tree.
void LDOperator::InsertAt(int index, ExprTree *element)
{
    m_members.InsertAt(index, element);
    if (element)
        element->SetOwner(m_owner);
}

void LDOperator::Append(ExprTree *element)
{
    InsertAt(m_members.GetCount(), element);
}

// Hands the element over to the caller, with -1 as its owner until it is inserted somewhere else.
ExprTree *LDOperator::TakeAt(int index)
{
    ExprTree *element = m_members.Remove(index);
    if (element)
        element->SetOwner(-1);
    return element;
}

bool LDOperator::Load(SERDEV &device)
{
    if (!ReadElementList(m_members, device))
        return false;
    // The list was filled directly and not through InsertAt, so the owner is set afterwards.
    for (ExprTree *member : m_members)
        if (member)
            member->SetOwner(m_owner);
    return true;
}

bool LDOperator::Save(SERDEV &device, bool lastInList)
{
    return WriteTypeByte(device, GetTypeCode(), lastInList) && WriteElementList(m_members, device);
}

// Passes on the address of the member's own place in this list, so that a command on the hit
// element can replace it there. The caller's slot is not needed, because a connection itself is
// never the hit. The address holds only as long as the list is not changed.
bool LDOperator::HitTest(int x, int y, EditInfo &info, ExprTree **)
{
    for (int i = 0; i < m_members.GetCount(); ++i)
        if (ExprTree *member = m_members.GetAt(i))
            if (member->HitTest(x, y, info, m_members.GetSlot(i)))
                return true;
    return false;
}

void LDOperator::rangeBounds(int first, int last, LRect &rect) const
{
    LRect united;
    // Limits the range to existing members and skips empty places; a range without members yields
    // a default rectangle.
    for (int i = std::max(first, 0); i <= last && i < m_members.GetCount(); ++i) {
        if (const ExprTree *member = m_members.GetAt(i)) {
            LRect r;
            member->GetBounds(r);
            united = united.United(r);
        }
    }
    rect = united;
}

// The index is a range code here, not a field number as in a contact.
int LDOperator::FillEditInfo(EditInfo &info, int rangeCode, String *field, ExprTree **slotRef)
{
    ExprTree::FillEditInfo(info, rangeCode, field, slotRef);
    rangeBounds(RangeFirst(rangeCode), RangeLast(rangeCode), info.rect);
    return 1;
}

void LDOperator::GetFieldRect(int rangeCode, LRect &rect)
{
    rangeBounds(RangeFirst(rangeCode), RangeLast(rangeCode), rect);
}

void LDOperator::GetBounds(LRect &rect) const
{
    rangeBounds(0, m_members.GetCount() - 1, rect);
}

// Finds the innermost connection that contains both ends, by asking the members first. If no
// member can take both, the range runs between the members that contain them, in list order: from
// in member 3 and to in member 1 gives 1 to 3. Returns 0 when one end lies outside, so that the
// parent can try.
int LDOperator::SelectRange(ExprTree *from, ExprTree *to, EditInfo &info, ExprTree **slotRef)
{
    for (int i = 0; i < m_members.GetCount(); ++i)
        if (ExprTree *member = m_members.GetAt(i))
            if (member->SelectRange(from, to, info, m_members.GetSlot(i)))
                return 1;
    int a = -1;
    int b = -1;
    for (int i = 0; i < m_members.GetCount(); ++i) {
        const ExprTree *member = m_members.GetAt(i);
        if (!member)
            continue;
        if (member->Contains(from))
            a = i;
        if (member->Contains(to))
            b = i;
    }
    if (a < 0 || b < 0)
        return 0;
    FillEditInfo(info, RangeCode(std::min(a, b), std::max(a, b)), nullptr, slotRef);
    return 1;
}

void LDOperator::CollectRects(RectList &list, bool pinsOnly)
{
    for (ExprTree *member : m_members)
        if (member)
            member->CollectRects(list, pinsOnly);
}

void LDOperator::VisitTexts(TextVisitor &visitor)
{
    for (ExprTree *member : m_members)
        if (member)
            member->VisitTexts(visitor);
}

void LDOperator::SetOwner(intptr_t owner)
{
    m_owner = owner;
    for (ExprTree *member : m_members)
        if (member)
            member->SetOwner(owner);
}

int LDOperator::UpdateCalls(const SignatureChange &change)
{
    int changed = 0;
    // No early exit, since the members after the first changed one need the update as well.
    for (ExprTree *member : m_members)
        if (member && member->UpdateCalls(change))
            changed = 1;
    return changed;
}

bool LDOperator::MatchesText(const FindRequest &request) const
{
    for (const ExprTree *member : m_members)
        if (member && member->MatchesText(request))
            return true;
    return false;
}

bool LDOperator::Contains(const ExprTree *element) const
{
    if (element == this)
        return true;
    for (const ExprTree *member : m_members)
        if (member && member->Contains(element))
            return true;
    return false;
}

void LDOperator::CreateWatchLines(WatchList &watchList)
{
    for (ExprTree *member : m_members)
        if (member)
            member->CreateWatchLines(watchList);
}

// A watch line belongs to one member, so a selection of several gives none.
WatchLine *LDOperator::GetWatchLine(const EditInfo &info) const
{
    const int first = RangeFirst(info.index);
    if (first != RangeLast(info.index))
        return nullptr;
    const ExprTree *member = GetAt(first);
    return member ? member->GetWatchLine(info) : nullptr;
}

static bool isRungPart(const ExprTree *element)
{
    const int type = element ? element->GetTypeCode() : 0;
    return type == TypeContact || type == TypeSeries || type == TypeParallel;
}

// Accepts when a member accepts by itself, or when a marker was drawn at the member and the
// dragged element is a contact or connection. The dragged element is no target for itself.
bool LDOperator::CanAcceptDrop(const DragInfo &info)
{
    for (ExprTree *member : m_members) {
        if (!member || member == info.element)
            continue;
        if (member->CanAcceptDrop(info) || (member->TestStateBits(3) && isRungPart(info.element)))
            return true;
    }
    return false;
}

void LDOperator::Drop(const DragInfo &info)
{
    for (int i = 0; i < m_members.GetCount(); ++i) {
        ExprTree *member = m_members.GetAt(i);
        if (!member)
            continue;
        // Nested connections handle the drop first; the bits tested next belong to the member
        // itself.
        member->Drop(info);
        if (!info.element || !member->TestStateBits(3))
            continue;
        // The marker in front of the member (bit 0) or behind it (bit 1).
        const bool before = member->TestStateBits(1);
        // Cleared so that the same marker cannot insert a second copy on another drop.
        member->ClearStateBits();
        m_members.SetAt(i, nullptr);
        auto *series = new LDAnd();
        if (before) {
            // A clone goes in, so the dragged element is not moved by this method.
            series->Append(CloneDragged(info));
            series->Append(member);
        } else {
            series->Append(member);
            series->Append(CloneDragged(info));
        }
        m_members.SetAt(i, series);
        // Appending gave the members the owner of the fresh series; this call sets the right one
        // for all of them.
        series->SetOwner(m_owner);
    }
    ExprTree::Drop(info);
}

// Writes the members in brackets, with "u" between those of a series and "o" between those of a
// parallel. Each contact ends its own line, so a series of A and negated B becomes "( A", "un B"
// and ")" on three lines.
int LDOperator::GenerateText(SERDEV &device, int networkIndex, int atRoot)
{
    // A negated connection is drawn negated; the compiler must see its NOT as well.
    if (IsNegated())
        device.Write("n", 1);
    device.Write("(", 1);
    // A flag and not the index decides about the join letter, since the first places in the list
    // may be empty.
    bool first = true;
    const char *join = GetTypeCode() == TypeSeries ? "u" : "o";
    for (ExprTree *member : m_members) {
        if (!member)
            continue;
        if (!first)
            device.Write(join, 1);
        first = false;
        member->GenerateText(device, networkIndex, atRoot);
    }
    device.WriteLine(")");
    return 0;
}

// Simplifies from the inside out. A series of A, a series of B and C, and a parallel with just D
// becomes A, B, C, D: the inner series has the same type, and the parallel has a single member.
// Empty places at this level stay where they are.
void LDOperator::Normalize()
{
    for (int i = 0; i < m_members.GetCount();) {
        ExprTree *member = m_members.GetAt(i);
        if (!member) {
            ++i;
            continue;
        }
        const int type = member->GetTypeCode();
        if (type == TypeSeries || type == TypeParallel) {
            auto *connection = static_cast<LDOperator *>(member);
            // Has to run before the count is tested, because it can leave the connection empty or
            // with one member.
            connection->Normalize();
            if (connection->GetCount() == 0) {
                m_members.RemoveAndDelete(i);
                continue;
            }
            if (type == GetTypeCode() || connection->GetCount() == 1) {
                m_members.Remove(i);
                // The count is fixed beforehand, because TakeAt(0) shortens the connection on each
                // pass. Inserting at i + k keeps the order.
                const int moved = connection->GetCount();
                for (int k = 0; k < moved; ++k)
                    m_members.InsertAt(i + k, connection->TakeAt(0));
                // By now the connection is empty, so its destructor deletes none of the moved
                // members.
                delete connection;
                // The moved members have been through the connection's own pass, so the loop goes
                // on behind them.
                i += moved;
                continue;
            }
        } else if (member->IsBox()) {
            if (static_cast<NewBoxExpr *>(member)->GetInput(0))
                member->Normalize();
        } else {
            member->Normalize();
        }
        ++i;
    }
}

// Commands apply to a selected range, not to a text field. Negating needs exactly one existing
// member, and opening a definition is left to the first member.
int LDOperator::IsCommandEnabled(int commandId, const EditInfo &info)
{
    if (info.field)
        return 0;
    const int first = RangeFirst(info.index);
    const int last = RangeLast(info.index);
    switch (commandId) {
    case CmdCut:
    case CmdCopy:
    case CmdDelete:
    case CmdInsertContact:
    case CmdInsertParallelContact:
    case CmdInsertBox:
        return 1;
    case CmdPaste:
    case CmdPasteAfter:
    case CmdPasteBelow:
    case CmdPasteAbove:
        return Clipboard().tree || ClipboardModuleBox() ? 1 : 0;
    case CmdNegate:
        return first == last && GetAt(first) ? 1 : 0;
    case CmdOpenDefinition: {
        ExprTree *member = GetAt(first);
        return member ? member->IsCommandEnabled(commandId, info) : 0;
    }
    default:
        return 0;
    }
}

int LDOperator::ExecuteCommand(int commandId, EditInfo &info)
{
    if (info.field)
        return 0;
    const int first = RangeFirst(info.index);
    // A range code may reach past the end of the list, so the last index is limited here for all
    // commands.
    const int last = std::min(RangeLast(info.index), m_members.GetCount() - 1);
    // Takes members first..last out into a new connection of this kind.
    auto takeRange = [&] {
        LDOperator *range = NewOfSameType();
        // Taking out a member moves the following ones up, so the index stays at first while i
        // just counts. For the range 1 to 2 this takes index 1 twice.
        for (int i = first; i <= last && first < m_members.GetCount(); ++i)
            range->Append(TakeAt(first));
        return range;
    };
    EditMarks &marks = Marks();
    switch (commandId) {
    case CmdCut:
        ClearLadderClipboard();
        // The clipboard gets the members themselves, without cloning, and owns them from here on.
        Clipboard().tree = takeRange();
        return 1;
    case CmdCopy: {
        ClearLadderClipboard();
        LDOperator *range = NewOfSameType();
        for (int i = first; i <= last; ++i) {
            ExprTree *member = GetAt(i);
            // Empty places are copied as null, which keeps the copied range as long as the
            // original.
            range->Append(member ? member->Clone() : nullptr);
        }
        Clipboard().tree = range;
        return 1;
    }
    case CmdDelete:
        for (int i = first; i <= last && first < m_members.GetCount(); ++i)
            m_members.RemoveAndDelete(first);
        return 1;
    case CmdPaste:
    case CmdPasteAfter:
    case CmdPasteBelow:
    case CmdPasteAbove: {
        // Cloned before the range is taken out, so that an empty clipboard leaves the connection
        // unchanged.
        ExprTree *pasted = ClonePasteTree();
        if (!pasted)
            return 0;
        // In a series of A, B, C with B and C selected, pasting P below takes out a series of B
        // and C, joins it with P in a parallel and inserts that at 1. The result is A followed by
        // the parallel.
        LDOperator *range = takeRange();
        LDOperator *joined = commandId == CmdPaste || commandId == CmdPasteAfter ? static_cast<LDOperator *>(new LDAnd())
                                                                                 : new LDOr();
        if (commandId == CmdPaste || commandId == CmdPasteAbove) {
            joined->Append(pasted);
            joined->Append(range);
        } else {
            joined->Append(range);
            joined->Append(pasted);
        }
        // Insertion also passes this connection's owner down to the pasted and the moved members.
        InsertAt(first, joined);
        return 1;
    }
    case CmdInsertContact:
    case CmdInsertParallelContact: {
        auto *contact = new LDContact("???");
        LDOperator *range = takeRange();
        LDOperator *joined = nullptr;
        if (commandId == CmdInsertContact) {
            joined = new LDAnd();
            joined->Append(contact);
            joined->Append(range);
        } else {
            joined = new LDOr();
            joined->Append(range);
            joined->Append(contact);
        }
        InsertAt(first, joined);
        // Marks the placeholder operand of the new contact as the next thing to edit.
        marks.editTarget = contact;
        marks.editTargetField = 0;
        return 1;
    }
    case CmdInsertBox: {
        auto *box = new NewBoxExpr(ChosenBoxName() ? ChosenBoxName() : "???", "???", nullptr, false);
        box->InsertInput(0, nullptr);
        // The whole range becomes one member behind the box, so the box leads into all of it.
        LDOperator *range = takeRange();
        auto *joined = new LDAnd();
        joined->Append(box);
        joined->Append(range);
        InsertAt(first, joined);
        marks.editTarget = box;
        marks.editTargetField = 0;
        return 1;
    }
    case CmdNegate: {
        ExprTree *member = GetAt(first);
        if (!member)
            return 0;
        member->SetNegated(!member->IsNegated());
        return 1;
    }
    case CmdOpenDefinition: {
        ExprTree *member = GetAt(first);
        return member ? member->ExecuteCommand(commandId, info) : 0;
    }
    default:
        return 0;
    }
}

// Series connection

ExprTree *LDAnd::Clone() const
{
    auto *clone = new LDAnd();
    // Empty places are kept, so member indexes mean the same in the clone. LDOr::Clone drops them.
    for (const ExprTree *member : m_members)
        clone->m_members.Append(member ? member->Clone() : nullptr);
    copyBaseTo(*clone);
    clone->SetLastNegated(clone->GetLastNegated());
    return clone;
}

// For an empty series the index is -1, and the code relies on GetAt giving null for it.
void LDAnd::SetLastNegated(bool on)
{
    if (ExprTree *last = m_members.GetAt(m_members.GetCount() - 1))
        last->SetNegated(on);
}

bool LDAnd::GetLastNegated() const
{
    const ExprTree *last = m_members.GetAt(m_members.GetCount() - 1);
    return last && last->IsNegated();
}

// Counted in grid rows. The tallest member decides, with a minimum of 3; a box needs textRows
// more, because drawMembers places it lower.
int LDAnd::MeasureHeight(int context)
{
    const int r = Paint().textRows;
    int height = 3;
    for (ExprTree *member : m_members)
        if (member)
            height = std::max(height, member->MeasureHeight(context) + (isBoxMember(member) ? r : 0));
    return height;
}

// The half grid unit added to a box is the stub drawn behind it. The sum is stored, since Draw
// derives the left edge from it.
int LDAnd::MeasureWidth(LadderCanvas &canvas, int context)
{
    const int u = GridUnit();
    int width = 0;
    for (ExprTree *member : m_members)
        if (member)
            width += member->MeasureWidth(canvas, context) + (isBoxMember(member) ? u / 2 : 0);
    m_width = width;
    return width;
}

// Draws the members first to last from left to right on a common row. Their pens stay on the flow
// stack, so a following line can go on from there and the caller has to restore the depth if it
// needs to.
void LDAnd::drawMembers(LadderCanvas &canvas, int first, int last, int left, int top, Network *network, int flag,
                        const std::vector<int> &widths)
{
    PaintParams &p = Paint();
    const int u = GridUnit();
    const int r = p.textRows;
    const int row = top + (r + 1) * u;
    const LPen savedOut = p.parallelOutPen;
    int lastIndex = -1;
    // Looks through the whole list, not just this line, because the end of a wrapped line is not
    // the end of the series.
    for (int i = 0; i < m_members.GetCount(); ++i)
        if (m_members.GetAt(i))
            lastIndex = i;
    for (int i = first; i <= last; ++i) {
        ExprTree *member = m_members.GetAt(i);
        if (!member)
            continue;
        // The pen of an enclosing parallel is meant for the last member alone; the ones before it
        // show their own state.
        p.parallelOutPen = i == lastIndex ? savedOut : LPen::None;
        const bool box = isBoxMember(member);
        const int w = widths[static_cast<size_t>(i)] - (box ? u / 2 : 0);
        // Lowers the box towards the connecting row. With u = 10, textRows = 2 and top = 0 the row
        // is 30 and the box starts at 15.
        const int memberTop = box ? top + r * u - u / 2 : top;
        member->Draw(canvas, left + w, memberTop, network, flag);
        if (box) {
            const int half = u / 2;
            // A negated box gets a circle in place of the straight stub, with the same width, so
            // the next member starts at the same point.
            if (member->IsNegated())
                canvas.Ellipse({left + w, row - half / 2, left + w + half, row + half / 2}, LPen::Black);
            else
                canvas.Line(left + w, row, left + w + half, row, LPen::Black);
        }
        left += widths[static_cast<size_t>(i)];
    }
    p.parallelOutPen = savedOut;
}

// Relies on m_width from an earlier MeasureWidth of the series; the measuring here just collects
// the width of each member.
void LDAnd::Draw(LadderCanvas &canvas, int x, int y, Network *network, int flag)
{
    const int u = GridUnit();
    std::vector<int> widths(static_cast<size_t>(m_members.GetCount()), 0);
    for (int i = 0; i < m_members.GetCount(); ++i)
        if (ExprTree *member = m_members.GetAt(i))
            widths[static_cast<size_t>(i)] = member->MeasureWidth(canvas, 1) + (isBoxMember(member) ? u / 2 : 0);
    drawMembers(canvas, 0, m_members.GetCount() - 1, x - m_width, y, network, flag, widths);
}

// Fills lines greedily. With u = 10, limit = 200 and four members of 50, the sum of 200 exceeds
// 190, so the series wraps. Three members end at 10 + 150 = 160; the fourth would end at 210 and
// opens a second line. A single member does not wrap, however wide it is.
std::vector<LDAnd::Line> LDAnd::breakLines(LadderCanvas &canvas, int limit, std::vector<int> &widths, bool &wraps)
{
    const int u = GridUnit();
    const int r = Paint().textRows;
    const int count = m_members.GetCount();
    widths.assign(static_cast<size_t>(count), 0);
    std::vector<int> heights(static_cast<size_t>(count), 0);
    int plain = 0;
    int members = 0;
    for (int i = 0; i < count; ++i) {
        ExprTree *member = m_members.GetAt(i);
        if (!member)
            continue;
        const bool box = isBoxMember(member);
        widths[static_cast<size_t>(i)] = member->MeasureWidth(canvas, 1) + (box ? u / 2 : 0);
        heights[static_cast<size_t>(i)] = member->MeasureHeight(1) + (box ? r : 0);
        plain += widths[static_cast<size_t>(i)];
        ++members;
    }
    wraps = members > 1 && plain > limit - u;
    std::vector<Line> lines(1);
    lines[0].height = 3;
    for (int i = 0; i < count; ++i) {
        if (!m_members.GetAt(i))
            continue;
        const int w = widths[static_cast<size_t>(i)];
        Line *line = &lines.back();
        // Lines start u in from the series' left edge; a member that would end beyond limit - u
        // opens the next line, unless it is the first of its line.
        if (wraps && line->width > 0 && u + line->width + w > limit - u) {
            // A last index in front of the first marks the line as empty; the code below puts
            // member i into it.
            lines.push_back(Line{i, i - 1, 0, 3});
            line = &lines.back();
        }
        if (line->width == 0 && line->last < line->first)
            line->first = i;
        line->last = i;
        line->width += w;
        line->height = std::max(line->height, heights[static_cast<size_t>(i)]);
    }
    return lines;
}

// Adds up the line heights; a series that does not wrap is a single line.
int LDAnd::MeasureHeightWrapped(LadderCanvas &canvas, int limit)
{
    if (!Paint().wrapRungs)
        return MeasureHeight(0);
    std::vector<int> widths;
    bool wraps = false;
    int height = 0;
    for (const Line &line : breakLines(canvas, limit, widths, wraps))
        height += line.height;
    return height;
}

int LDAnd::MeasureWidthWrapped(LadderCanvas &canvas, int limit)
{
    if (!Paint().wrapRungs)
        return MeasureWidth(canvas, 0);
    std::vector<int> widths;
    bool wraps = false;
    const std::vector<Line> lines = breakLines(canvas, limit, widths, wraps);
    if (!wraps)
        return MeasureWidth(canvas, 1);
    int widest = 0;
    for (const Line &line : lines)
        widest = std::max(widest, line.width);
    // u lead-in on the left, u on the right for the connections between the lines.
    m_width = widest + 2 * GridUnit();
    return m_width;
}

// Unlike Draw, this measures first in all three cases, so m_width always fits the limit in use.
void LDAnd::DrawWrapped(LadderCanvas &canvas, int x, int y, Network *network, int limit, int flag)
{
    PaintParams &p = Paint();
    if (!p.wrapRungs) {
        MeasureWidth(canvas, 1);
        Draw(canvas, x, y, network, flag);
        return;
    }
    std::vector<int> widths;
    bool wraps = false;
    const std::vector<Line> lines = breakLines(canvas, limit, widths, wraps);
    if (!wraps) {
        MeasureWidth(canvas, 1);
        drawMembers(canvas, 0, m_members.GetCount() - 1, x - m_width, y, network, flag, widths);
        return;
    }
    const int u = GridUnit();
    const int r = p.textRows;
    const int width = MeasureWidthWrapped(canvas, limit);
    const int left = x - width;
    const int lineLeft = left + u;
    const int firstRow = y + (r + 1) * u;
    // Evaluated anew at each call, because drawing the members changes the top of the stack.
    auto pen = [&] { return p.monitoringActive ? p.flowPens.Top() : LPen::Black; };
    canvas.Line(left, firstRow, lineLeft, firstRow, pen());
    int top = y;
    for (size_t k = 0; k < lines.size(); ++k) {
        const Line &line = lines[k];
        const int row = top + (r + 1) * u;
        drawMembers(canvas, line.first, line.last, lineLeft, top, network, flag, widths);
        const int end = lineLeft + line.width;
        // Read after the line's members were drawn, so the return path shows the power that leaves
        // them.
        const LPen out = pen();
        if (k + 1 < lines.size()) {
            // Down the right side, back to the left under this line and into the next one.
            const int turn = x - u / 2;
            // With u = 10, top = 0, a line height of 4 and textRows = 1, the path runs back at 40
            // and enters the next line at 60.
            const int nextTop = top + line.height * u;
            const int nextRow = nextTop + (r + 1) * u;
            const int back = left + u / 2;
            canvas.Line(end, row, turn, row, out);
            canvas.Line(turn, row, turn, nextTop, out);
            canvas.Line(turn, nextTop, back, nextTop, out);
            canvas.Line(back, nextTop, back, nextRow, out);
            canvas.Line(back, nextRow, lineLeft, nextRow, out);
            DrawArrowHead(canvas, {turn, row}, {turn, nextTop}, 6, 50);
            DrawArrowHead(canvas, {turn, nextTop}, {back, nextTop}, 6, 50);
            DrawArrowHead(canvas, {back, nextTop}, {back, nextRow}, 6, 50);
            top = nextTop;
        } else {
            canvas.Line(end, row, x, row, out);
            // Leads the end back up to the first row, where the element behind this series expects
            // the connection.
            canvas.Line(x, row, x, firstRow, out);
        }
    }
}

// Pushes each result so that the next member finds it as its incoming pen. An empty series returns
// the incoming pen, and the depth is restored at the end.
LPen LDAnd::GetFlowPen()
{
    FlowPens &pens = Paint().flowPens;
    const int depth = pens.GetDepth();
    for (ExprTree *member : m_members)
        if (member)
            pens.Push(member->GetFlowPen());
    const LPen result = pens.Top();
    pens.SetDepth(depth);
    return result;
}

// Parallel connection

ExprTree *LDOr::Clone() const
{
    auto *clone = new LDOr();
    for (const ExprTree *member : m_members)
        if (member)
            clone->m_members.Append(member->Clone());
    copyBaseTo(*clone);
    return clone;
}

// Branches lie below each other, so their heights add up.
int LDOr::MeasureHeight(int context)
{
    int height = 0;
    for (ExprTree *member : m_members)
        if (member)
            height += member->MeasureHeight(context);
    return height;
}

int LDOr::MeasureWidth(LadderCanvas &canvas, int context)
{
    // Even an empty parallel is as wide as the smallest contact.
    int width = 5 * GridUnit();
    for (ExprTree *member : m_members)
        if (member)
            width = std::max(width, member->MeasureWidth(canvas, context));
    m_width = width;
    return width;
}

void LDOr::Draw(LadderCanvas &canvas, int x, int y, Network *network, int flag)
{
    drawBranches(canvas, x, y, network, flag, false, 0);
}

int LDOr::MeasureHeightWrapped(LadderCanvas &canvas, int limit)
{
    int height = 0;
    for (ExprTree *member : m_members)
        if (member)
            height += member->MeasureHeightWrapped(canvas, limit);
    return height;
}

int LDOr::MeasureWidthWrapped(LadderCanvas &canvas, int limit)
{
    int width = 5 * GridUnit();
    for (ExprTree *member : m_members)
        if (member)
            width = std::max(width, member->MeasureWidthWrapped(canvas, limit));
    m_width = width;
    return width;
}

void LDOr::DrawWrapped(LadderCanvas &canvas, int x, int y, Network *network, int limit, int flag)
{
    // Needed here, because drawBranches takes the left edge from m_width.
    MeasureWidthWrapped(canvas, limit);
    drawBranches(canvas, x, y, network, flag, true, limit);
}

// Draws the branches below each other and joins them with a vertical line on both sides. The
// incoming and outgoing pens are fixed before the first branch is drawn, while the top of the
// stack is still the power coming in.
void LDOr::drawBranches(LadderCanvas &canvas, int x, int y, Network *network, int flag, bool wrapped, int limit)
{
    PaintParams &p = Paint();
    const int u = GridUnit();
    const int r = p.textRows;
    const LPen incoming = p.monitoringActive ? p.flowPens.Top() : LPen::Black;
    const LPen savedOut = p.parallelOutPen;
    // A parallel at the end of an outer branch takes over the outer result, so the lines at that
    // end share one pen.
    const LPen outgoing = savedOut != LPen::None ? savedOut : (p.monitoringActive ? GetFlowPen() : LPen::Black);
    p.parallelOutPen = outgoing;
    const int left = x - m_width;
    int top = y;
    int firstRow = -1;
    int lastRow = -1;
    struct Branch
    {
        int right;
        int row;
    };
    std::vector<Branch> branches;
    for (ExprTree *member : m_members) {
        if (!member)
            continue;
        const int depth = p.flowPens.GetDepth();
        // Measured again just before drawing, as the member's own Draw uses the width it stores.
        const int w = wrapped ? member->MeasureWidthWrapped(canvas, limit) : member->MeasureWidth(canvas, 1);
        const int h = wrapped ? member->MeasureHeightWrapped(canvas, limit) : member->MeasureHeight(1);
        const bool moduleBox = member->GetTypeCode() == TypeModuleBox;
        const int memberTop = moduleBox ? top + r * u - u / 2 : top;
        if (wrapped)
            member->DrawWrapped(canvas, left + w, memberTop, network, limit, flag);
        else
            member->Draw(canvas, left + w, memberTop, network, flag);
        // Drops what the branch pushed, so the next branch starts with the same incoming pen.
        p.flowPens.SetDepth(depth);
        const int row = top + (r + 1) * u;
        branches.push_back({left + w, row});
        if (firstRow < 0)
            firstRow = row;
        lastRow = row;
        top += h * u;
    }
    if (firstRow >= 0) {
        canvas.Line(left, firstRow, left, lastRow, incoming);
        for (const Branch &b : branches)
            if (b.right < x)
                canvas.Line(b.right, b.row, x, b.row, outgoing);
        canvas.Line(x, firstRow, x, lastRow, outgoing);
    }
    // One push for the whole connection makes it act like a single contact in a series.
    if (p.monitoringActive)
        p.flowPens.Push(outgoing);
    p.parallelOutPen = savedOut;
}

// One branch with flow is enough. Otherwise an unknown branch makes the result unknown, and no
// flow needs all of them without flow, which is also the answer for an empty parallel. The depth
// is restored before the early return.
LPen LDOr::GetFlowPen()
{
    FlowPens &pens = Paint().flowPens;
    bool undetermined = false;
    for (ExprTree *member : m_members) {
        if (!member)
            continue;
        const int depth = pens.GetDepth();
        const LPen pen = member->GetFlowPen();
        pens.SetDepth(depth);
        if (pen == LPen::Flow)
            return LPen::Flow;
        if (pen == LPen::Undetermined)
            undetermined = true;
    }
    return undetermined ? LPen::Undetermined : LPen::NoFlow;
}

// Creates an empty element for Load to fill. Bits above the low eight are ignored; other types
// give null, which the caller must handle.
ExprTree *CreateLDElement(int typeCode)
{
    switch (typeCode & 0xFF) {
    case TypeCoilEnd:
        return new LDAssign(nullptr, nullptr);
    case TypeSeries:
        return new LDAnd();
    case TypeParallel:
        return new LDOr();
    case TypeContact:
        return new LDContact("");
    default:
        return nullptr;
    }
}

} // namespace ladder

namespace ladder {

// Visits the members in search direction and stops at the first that reports a hit. Each gets its
// own slot in this list. With three members a backward search goes 2, 1, 0.
bool LDOperator::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **)
{
    const bool forward = SearchesForward(request);
    const int count = m_members.GetCount();
    for (int k = 0; k < count; ++k) {
        const int i = forward ? k : count - 1 - k;
        if (ExprTree *member = m_members.GetAt(i))
            if (member->FindNext(request, editor, state, m_members.GetSlot(i)))
                return true;
    }
    return false;
}

} // namespace ladder
