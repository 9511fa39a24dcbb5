/*
 * Implements a single rung contact: its storage, measuring, painting, hit testing, live state,
 * text output and editing commands. Draw needs the width MeasureWidth stored and leaves behind the
 * rectangles and marker bits that HitTest, FillEditInfo and CanAcceptDrop read, so those answer
 * for the last paint. While monitoring, the contact takes the incoming power from the top of the
 * shared flow pen stack and pushes what leaves it. Editing commands replace the contact in its
 * parent through the slot reference and wrap it in a new series or parallel connection.
 */
#include "ladder/ldcontact.h"

#include "ladder/dragstate.h"
#include "ladder/findreplace.h"
#include "ladder/ladderclipboard.h"
#include "ladder/ldoperator.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandtext.h"
#include "ladder/paintparams.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"
#include "ladder/watchline.h"

namespace ladder {

LDContact::LDContact(const char *operand)
    : m_operand(operand)
{
}

// Comment and operand are stored as one string and split here. A failed read returns before either
// field is touched. The type byte that Save writes first is not read here, so it must already be
// consumed.
bool LDContact::Load(SERDEV &device)
{
    String stored;
    if (!stored.ReadShort(device))
        return false;
    std::string comment;
    std::string operand;
    SplitCommentedText(stored.str(), comment, operand);
    m_comment.Assign(comment);
    m_operand.Assign(ToDisplayText(operand));
    return true;
}

bool LDContact::Save(SERDEV &device, bool lastInList)
{
    return WriteTypeByte(device, TypeContact, lastInList)
           && String(JoinCommentedText(m_comment.str(), m_operand.str())).WriteShort(device);
}

ExprTree *LDContact::Clone() const
{
    auto *clone = new LDContact(m_operand.GetText());
    // The rectangles, the measured width and the watch line are not copied, so a clone has no live
    // value until CreateWatchLines runs on it.
    clone->m_comment = m_comment;
    copyBaseTo(*clone);
    return clone;
}

// Checks the text fields before the surrounding pin rectangle. A hit on the pin area passes a null
// field, which means the contact as a whole, and the commands below work just in that case.
bool LDContact::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    if (m_rect.Contains(x, y))
        return FillEditInfo(info, 0, &m_operand, slotRef) != 0;
    if (Paint().commentFields && m_commentRect.Contains(x, y))
        return FillEditInfo(info, 1, &m_comment, slotRef) != 0;
    if (PinRect(m_rect, false).Contains(x, y))
        return FillEditInfo(info, 0, nullptr, slotRef) != 0;
    return false;
}

int LDContact::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    // The base fills in the general values first; the lines below then overwrite or extend them,
    // so this call has to stay in front.
    ExprTree::FillEditInfo(info, index, field, slotRef);
    const bool comments = Paint().commentFields;
    if (index == 1 && field) {
        info.rect = m_commentRect;
        info.fieldFlags = 0;
        if (comments) {
            info.styleBits |= 1;
            info.background = CommentBackground;
            info.textColour = CommentColour;
        }
        return 1;
    }
    info.rect = field ? m_rect : PinRect(m_rect, false);
    if (field && comments) {
        info.styleBits |= 1;
        info.background = ColourButtonFace;
    }
    return 1;
}

void LDContact::GetFieldRect(int index, LRect &rect)
{
    rect = index == 1 ? m_commentRect : m_rect;
}

void LDContact::GetBounds(LRect &rect) const
{
    rect = PinRect(m_rect, false);
}

int LDContact::GetAnchorPoint(int) const
{
    return PackPoint((m_rect.left + m_rect.right) / 2, m_rect.top + GridUnit() / 2);
}

void LDContact::CollectRects(RectList &list, bool pinsOnly)
{
    if (!pinsOnly) {
        AddRect(list, m_rect);
        if (Paint().commentFields)
            AddRect(list, m_commentRect);
    }
    AddRect(list, PinRect(m_rect, false));
}

void LDContact::VisitTexts(TextVisitor &visitor)
{
    visitor.VisitTextField("LDContact::operand", m_operand);
    if (!visitor.NamesOnly())
        visitor.VisitTextField("LDContact::comment", m_comment);
}

int LDContact::MeasureHeight(int)
{
    return Paint().textRows + 2;
}

// Rounds up to whole cells of five grid units. With u = 10 a cell is 50: a text of 49 gives 49 /
// 50 + 1 = 1 cell, a text of 50 gives 2 cells, so the text stays narrower than the contact. With
// comment fields on, the width is fixed at one cell; the cell <= 0 test also keeps the division
// from zero.
int LDContact::MeasureWidth(LadderCanvas &canvas, int)
{
    const int u = GridUnit();
    const int cell = 5 * u;
    if (Paint().commentFields || cell <= 0) {
        m_width = cell;
    } else {
        const int w = m_operand.TextWidth(canvas);
        m_width = (w / cell + 1) * cell;
    }
    return m_width;
}

// x is the right edge and y the top. The connecting line runs textRows + 1 grid units below y, the
// row that the series and parallel connections also compute for their own lines.
void LDContact::Draw(LadderCanvas &canvas, int x, int y, Network *network, int)
{
    PaintParams &p = Paint();
    const int u = GridUnit();
    const int c = m_width > 0 ? m_width : 5 * u;
    LRect field{x - c, y, x, y + p.textRows * u};
    field = field.Moved(0, u / 4);
    m_commentRect = {};
    if (p.commentFields) {
        field.left += 3;
        field.right -= 3;
        // The operand keeps operandRows at the bottom and the comment gets the rest. With u = 10,
        // y = 0, textRows = 3 and operandRows = 1 the field spans 2 to 32, the comment 2 to 22 and
        // the operand 22 to 32.
        m_commentRect = {field.left, field.top, field.right, field.bottom - p.operandRows * u};
        field.top = m_commentRect.bottom;
    } else {
        const int tw = m_operand.TextWidth(canvas);
        // Shrinks the rectangle to the centred text, so that clicks beside it count as the whole
        // contact. A field from 0 to 50 with a text of 20 becomes 15 to 35.
        if (tw < field.Width() - 4) {
            const int mid = (field.left + field.right) / 2;
            field.left = mid - tw / 2;
            field.right = field.left + tw;
        }
        // Keeps a very short or empty operand at least one grid unit wide, so it can still be
        // clicked.
        if (field.Width() < u) {
            const int mid = (field.left + field.right) / 2;
            field.left = mid - u / 2;
            field.right = field.left + u;
        }
    }
    m_rect = field;
    const std::string comment = GetDisplayComment(m_operand, m_comment);
    const LPen own = DrawOperandText(canvas, m_operand.str(), comment, m_watchLine, m_rect, IsNegated(),
                                     &m_commentRect, true);
    const int row = y + p.textRows * u + u;
    const int symbolLeft = x - c + 2 * u;
    // The bits are rebuilt on each paint: 1 for a drop marker in front of the symbol, 2 for one
    // behind it. LDOperator::Drop reads them to choose the side.
    m_stateBits = 0;
    const LPen incoming = p.monitoringActive ? p.flowPens.Top() : LPen::Black;
    canvas.Line(x - c, row, symbolLeft, row, incoming);
    if (CanDropOn(this, network, 0) && DrawDropMarker(canvas, network, x - c + u, row))
        m_stateBits |= 1;
    LPen out = LPen::Black;
    if (p.monitoringActive) {
        // What leaves the contact: its own state where power comes in; no flow where none does;
        // with an unknown state in, an open contact still gives no flow.
        LPen state = own == LPen::None ? LPen::Undetermined : own;
        if (incoming == LPen::NoFlow)
            state = LPen::NoFlow;
        else if (incoming == LPen::Undetermined)
            state = own == LPen::NoFlow ? LPen::NoFlow : LPen::Undetermined;
        // The next member of a series takes this pen as its incoming one, so a contact must push
        // exactly once.
        p.flowPens.Push(state);
        out = state;
    }
    // At the end of a parallel branch the line shows the result of the whole connection, while the
    // pushed state stays the contact's own.
    if (p.parallelOutPen != LPen::None)
        out = p.parallelOutPen;
    canvas.Line(x - c + 3 * u - 1, row, x, row, out);
    if (CanDropOn(this, network, 0) && DrawDropMarker(canvas, network, (x - c + 3 * u - 1 + x) / 2, row))
        m_stateBits |= 2;
    canvas.Rectangle({symbolLeft, row - u / 2, symbolLeft + 2, row + u / 2 + 1}, LPen::None, ColourBlack);
    canvas.Rectangle({x - c + 3 * u - 1, row - u / 2, x - c + 3 * u + 1, row + u / 2 + 1}, LPen::None, ColourBlack);
    if (IsNegated())
        canvas.Line(symbolLeft + 5, row + u / 2 - 2, x - c + 3 * u - 4, row - u / 2 + 1, LPen::Black);
}

// Works out the outgoing pen without drawing or changing the stack. A negated contact with value 0
// has on = false, which differs from IsNegated(), so the incoming pen passes through; with value 1
// it blocks. A valid but empty value counts as off.
LPen LDContact::GetFlowPen()
{
    const LPen top = Paint().flowPens.Top();
    bool valid = false;
    if (m_watchLine) {
        const std::vector<unsigned char> &value = m_watchLine->GetValue(valid);
        if (valid) {
            const bool on = !value.empty() && value[0] != 0;
            return on != IsNegated() ? top : LPen::NoFlow;
        }
    }
    // Without a value the contact's state is not known.
    return top == LPen::NoFlow ? LPen::NoFlow : LPen::Undetermined;
}

void LDContact::CreateWatchLines(WatchList &watchList)
{
    m_watchLine = MakeOperandWatchLine(m_operand.GetText());
    watchList.Add(m_watchLine);
}

bool LDContact::CanAcceptDrop(const DragInfo &info)
{
    if (!info.element || info.element == this || !TestStateBits(3))
        return false;
    const int type = info.element->GetTypeCode();
    return type == TypeContact || type == TypeSeries || type == TypeParallel;
}

bool LDContact::MatchesText(const FindRequest &request) const
{
    return TextContains(m_operand.str(), request) || (Paint().commentFields && TextContains(m_comment.str(), request));
}

// "NOP" becomes a fixed line, without negation or comment. Otherwise the line starts with a space
// or "n ", so a join letter written just before it by the parent ends up on the same line.
int LDContact::GenerateText(SERDEV &device, int, int)
{
    if (m_operand.Equals("NOP")) {
        device.WriteLine("a");
        return 0;
    }
    std::string line = IsNegated() ? "n " : " ";
    line += ToFileText(m_operand.str());
    if (!m_comment.IsEmpty())
        line += " \"" + m_comment.str();
    device.WriteLine(line);
    return 0;
}

int LDContact::IsCommandEnabled(int commandId, const EditInfo &info)
{
    if (info.field)
        return 0;
    switch (commandId) {
    case CmdCut:
    case CmdCopy:
    case CmdDelete:
    case CmdInsertContact:
    case CmdInsertParallelContact:
    case CmdInsertBox:
    case CmdNegate:
        return 1;
    case CmdPaste:
    case CmdPasteAfter:
    case CmdPasteBelow:
    case CmdPasteAbove:
        return Clipboard().tree || ClipboardModuleBox() ? 1 : 0;
    default:
        return 0;
    }
}

// The slot reference must be the pointer through which the parent holds this contact, because the
// commands write the replacement there.
int LDContact::ExecuteCommand(int commandId, EditInfo &info)
{
    if (info.field || !info.slotRef)
        return 0;
    ExprTree *&slot = *info.slotRef;
    EditMarks &marks = Marks();
    switch (commandId) {
    case CmdCut:
    case CmdCopy: {
        ClearLadderClipboard();
        // The clipboard tree is a series even for a single contact, holding a clone, so the
        // original can be deleted afterwards.
        auto *series = new LDAnd();
        series->Append(Clone());
        Clipboard().tree = series;
        if (commandId == CmdCut) {
            // The parent's slot is cleared before the object goes, and no member may be touched
            // after the delete. The parent's loops skip null members.
            slot = nullptr;
            delete this;
        }
        return 1;
    }
    case CmdDelete:
        slot = nullptr;
        delete this;
        return 1;
    case CmdPaste:
    case CmdPasteAfter:
    case CmdPasteBelow:
    case CmdPasteAbove: {
        ExprTree *pasted = ClonePasteTree();
        if (!pasted)
            return 0;
        // Saved first, because Append gives this contact the owner of the new connection. SetOwner
        // below then puts the saved value on the connection and its members.
        const intptr_t owner = m_owner;
        LDOperator *joined = nullptr;
        if (commandId == CmdPaste || commandId == CmdPasteAbove) {
            joined = commandId == CmdPaste ? static_cast<LDOperator *>(new LDAnd()) : new LDOr();
            joined->Append(pasted);
            joined->Append(this);
        } else {
            joined = commandId == CmdPasteAfter ? static_cast<LDOperator *>(new LDAnd()) : new LDOr();
            joined->Append(this);
            joined->Append(pasted);
        }
        joined->SetOwner(owner);
        slot = joined;
        return 1;
    }
    case CmdInsertContact:
    case CmdInsertParallelContact: {
        auto *contact = new LDContact("???");
        const intptr_t owner = m_owner;
        LDOperator *joined = nullptr;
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
        slot = joined;
        // Points the edit marks at the operand of the new contact, which holds just the
        // placeholder text.
        marks.editTarget = contact;
        marks.editTargetField = 0;
        return 1;
    }
    case CmdInsertBox: {
        auto *box = new NewBoxExpr(ChosenBoxName() ? ChosenBoxName() : "???", "???", nullptr, false);
        // Gives the box an empty first input; LDOperator::Normalize tests that input before it
        // descends into a box.
        box->InsertInput(0, nullptr);
        const intptr_t owner = m_owner;
        auto *series = new LDAnd();
        series->Append(box);
        series->Append(this);
        series->SetOwner(owner);
        slot = series;
        marks.editTarget = box;
        marks.editTargetField = 0;
        return 1;
    }
    case CmdNegate:
        SetNegated(!IsNegated());
        return 1;
    default:
        return 0;
    }
}

} // namespace ladder

namespace ladder {

bool LDContact::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef)
{
    return FindInField(request, editor, state, this, 0, &m_operand, slotRef);
}

} // namespace ladder
