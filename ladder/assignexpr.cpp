/*
 * Joins one owned input element to a list of owned outputs and loads, saves, draws, edits and
 * writes out the pair. An edit index names the part meant: 0 is the input, n >= 1 is output n - 1,
 * and -1 is the assignment itself as a wrapper around its input. HitTest and FillEditInfo set that
 * index, and IsCommandEnabled and ExecuteCommand act on it. Draw computes the cell m_rect and the
 * output rectangles that hit testing, field rectangles and drop rectangles read back, so those
 * depend on an earlier Draw. Structural edits write through the parent's slot reference, which can
 * end this object's life.
 */
#include "ladder/assignexpr.h"
#include "ladder/findreplace.h"

#include "ladder/ladderclipboard.h"
#include "ladder/ladderfile.h"
#include "ladder/livedraw.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/operandtext.h"
#include "ladder/paintparams.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"
#include "platform/textformat.h"

#include <algorithm>

namespace ladder {

// Takes ownership of the input. A null output text gives an empty output list, which
// CloneWithoutInput uses to fill in copied outputs itself.
AssignExpr::AssignExpr(const char *outputText, ExprTree *input)
    : m_input(input)
{
    if (outputText)
        m_outputs.Append(new OutputItem(outputText));
}

AssignExpr::~AssignExpr()
{
    delete m_input;
    m_outputs.RemoveAll(true);
}

// Reads the parts in the order in which Save writes them: input, then outputs. The type byte of
// the assignment itself is not read here.
bool AssignExpr::Load(SERDEV &device)
{
    uint8_t typeByte = 0;
    if (!ReadByte(device, typeByte))
        return false;
    delete m_input;
    // Cleared before the read, so that a failed load leaves no dangling pointer for the destructor
    // to delete again.
    m_input = nullptr;
    if (!ReadAndLoadElement(typeByte, device, m_input))
        return false;
    // Version 0 files hold a block of the base class between the input and the outputs; it has to
    // be consumed or the output list would be read from the wrong position.
    if (LadderFileVersion() == 0 && !ExprTree::Load(device))
        return false;
    return PinListRead(m_outputs, device);
}

bool AssignExpr::Save(SERDEV &device, bool lastInList)
{
    // Refused without an input, because Load expects an element between the type byte and the
    // outputs.
    if (!m_input)
        return false;
    return WriteTypeByte(device, TypeAssign, lastInList) && m_input->Save(device, false)
           && PinListWrite(m_outputs, device);
}

AssignExpr *AssignExpr::CloneWithoutInput() const
{
    auto *clone = new AssignExpr(nullptr, nullptr);
    PinListClone(m_outputs, clone->m_outputs);
    copyBaseTo(*clone);
    return clone;
}

ExprTree *AssignExpr::Clone() const
{
    AssignExpr *clone = CloneWithoutInput();
    clone->m_input = m_input ? m_input->Clone() : nullptr;
    return clone;
}

// Tests the parts in a fixed order: own cell, wrapper cell, outputs, then the input's whole tree.
// The input gets &m_input as its slot, so that a later command can replace it in place.
bool AssignExpr::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    const int u = GridUnit();
    if (m_rect.Contains(x, y))
        return FillEditInfo(info, 0, nullptr, slotRef) != 0;
    if (m_outputs.IsEmpty())
        return false;
    // The cell to the right counts as the wrapper (-1) only when the outputs start below m_rect.
    // When they start level with it, that same cell holds the S or R box of the first row.
    if (m_rect.top < m_outputs.GetAt(0)->GetTextRect().top && m_rect.Moved(u, 0).Contains(x, y))
        return FillEditInfo(info, -1, nullptr, slotRef) != 0;
    if (PinListHitTest(m_outputs, x, y, info, slotRef, this))
        return true;
    return m_input && m_input->HitTest(x, y, info, &m_input);
}

int AssignExpr::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    ExprTree::FillEditInfo(info, index, field, slotRef);
    info.rect = m_rect;
    if (index == -1)
        info.rect = m_rect.Moved(GridUnit(), 0);
    else if (index >= 1)
        return PinListGetEditField(m_outputs, info, index, field, slotRef, this);
    return 1;
}

void AssignExpr::GetFieldRect(int index, LRect &rect)
{
    rect = m_rect;
    if (index == -1)
        rect = m_rect.Moved(GridUnit(), 0);
    else if (index >= 1)
        PinListGetItemRect(m_outputs, index, rect);
}

// Offers the wrapper cell under the same condition as HitTest, so the two have to change together.
void AssignExpr::CollectRects(RectList &list, bool pinsOnly)
{
    AddRect(list, m_rect);
    if (!m_outputs.IsEmpty() && m_rect.top < m_outputs.GetAt(0)->GetTextRect().top)
        AddRect(list, m_rect.Moved(GridUnit(), 0));
    PinListAddDropRects(m_outputs, list, false, pinsOnly);
    if (m_input)
        m_input->CollectRects(list, pinsOnly);
}

void AssignExpr::VisitTexts(TextVisitor &visitor)
{
    PinListVisitTexts(m_outputs, visitor);
    if (m_input)
        m_input->VisitTexts(visitor);
}

int AssignExpr::MeasureHeight(int context)
{
    const int inputHeight = m_input ? m_input->MeasureHeight(context) : 0;
    // Counted in grid rows. Draw puts the first output at most two rows below yTop, so two outputs
    // fill rows 2 and 3 counted from 0, and the result 5 leaves one row free below them.
    return std::max(inputHeight, m_outputs.GetCount() + 3);
}

int AssignExpr::MeasureWidth(LadderCanvas &canvas, int context)
{
    const int u = GridUnit();
    // The two extra units are the cell m_rect and the gap between it and the output column; Draw
    // subtracts the same sum from xRight to find where the input ends.
    return PinListTextWidth(m_outputs, canvas, m_owner) + (m_input ? m_input->MeasureWidth(canvas, context) : 0)
           + 2 * u;
}

// Works from the right edge to the left. The first loop fixes the rectangles of all outputs and
// draws the plain ones, the wires follow, and the second loop adds the set and reset outputs from
// the stored rectangles.
void AssignExpr::Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag)
{
    const int u = GridUnit();
    const int h = u / 2;
    const int w = PinListTextWidth(m_outputs, canvas, m_owner);
    // With u = 16, w = 80 and xRight = 400 the cell spans x 288 to 304 and the output column
    // starts at 320, so each output row is exactly w wide.
    m_rect = {xRight - u - w - u, yTop + u, xRight - u - w, yTop + 2 * u};
    const int columnLeft = m_rect.right + u;
    // With flag 0 the outputs start one row below the cell, which leaves the cell's own row free
    // for the wire that runs on to xRight.
    int rowTop = m_rect.top + (flag == 0 ? u : 0);
    const int rectMid = m_rect.top + h;
    int lastMid = rectMid;
    for (OutputItem *item : m_outputs) {
        const LRect row{columnLeft, rowTop, xRight, rowTop + u};
        item->SetTextRect(row);
        if (!item->TestFlags(OutputItem::SetReset)) {
            DrawLiveOperandText(canvas, m_owner, row, item->GetName().str(), item->GetWatchLine(), m_number, false);
            canvas.Line(row.left - 1, row.top + h, row.left - h, row.top + h, LPen::Black);
        }
        lastMid = row.top + h;
        rowTop += u;
    }
    // Joins the row of the last output to the main wire, half a unit left of the column, where the
    // short stubs of the plain outputs end.
    if (!m_outputs.IsEmpty())
        canvas.Line(columnLeft - h, lastMid, columnLeft - h, rectMid, LPen::Black);
    int lineStart = m_rect.left;
    if (m_input && m_input->IsNegated()) {
        canvas.Ellipse({m_rect.left, rectMid - h / 2, m_rect.left + h, rectMid + h / 2}, LPen::Black);
        // The negation circle takes up the first half unit, so the wire starts behind it.
        lineStart += h;
    }
    // With a nonzero flag the wire stops just past the vertical link, because the first output
    // stands in the same row and would be struck through.
    canvas.Line(lineStart, rectMid, flag ? m_rect.right + h + 2 : xRight, rectMid, LPen::Black);
    for (OutputItem *item : m_outputs) {
        if (!item->TestFlags(OutputItem::SetReset))
            continue;
        const LRect &row = item->GetTextRect();
        DrawLiveOperandText(canvas, m_owner, row, item->GetName().str(), item->GetWatchLine(), -1, false);
        canvas.Rectangle({columnLeft - u, row.top - 1, columnLeft - 1, row.bottom}, LPen::Black, ColourNone);
        canvas.Text(columnLeft - u + 2, row.top, item->TestFlags(OutputItem::Inverted) ? "R" : "S", ColourBlack);
    }
    // An operand is one row high and is moved down a row to line up with the cell; other inputs
    // get the full area from yTop.
    if (m_input)
        m_input->Draw(canvas, m_rect.left, yTop + (m_input->IsOperand() ? u : 0), network, flag);
}

int AssignExpr::GetOutputX() const
{
    return m_outputs.IsEmpty() ? 0 : m_outputs.GetAt(0)->GetTextRect().right;
}

// The index here counts outputs from 0, unlike the edit index, which counts them from 1. A
// rectangle from 320 to 400 gives x 360 and the middle of its row; a missing output gives 0.
int AssignExpr::GetAnchorPoint(int index) const
{
    const OutputItem *item = m_outputs.GetAt(index);
    if (!item)
        return 0;
    const LRect &r = item->GetTextRect();
    return PackPoint((r.left + r.right) / 2, r.top + GridUnit() / 2);
}

// Writes the input first and then the outputs in one of three forms: inside the open relation of a
// compare box, as separate lines for another module box, or appended to the input's text before
// the closing bracket.
int AssignExpr::GenerateText(SERDEV &device, int networkIndex, int atRoot)
{
    if (!m_input)
        return 0;
    auto write = [&](const std::string &text) { device.Write(text.data(), static_cast<int>(text.size())); };
    if (m_input->GetTypeCode() == TypeModuleBox && static_cast<NewBoxExpr *>(m_input)->IsCompareBox()) {
        // The grammar takes a relation with outputs inside one pair of brackets: the relation
        // stays open for the outputs instead of closing its own line.
        static_cast<NewBoxExpr *>(m_input)->GenerateRelation(device, networkIndex, atRoot);
        for (const OutputItem *item : m_outputs) {
            // The first output without a name ends the list, here and in the loops below: with the
            // names a, empty, b only a is written.
            if (item->GetName().IsEmpty())
                break;
            write(" q" + ToFileText(item->GetName().str()));
        }
        device.WriteLine(")");
        return 0;
    }
    m_input->GenerateText(device, networkIndex, atRoot);
    if (m_input->GetTypeCode() == TypeModuleBox) {
        auto *box = static_cast<NewBoxExpr *>(m_input);
        if (!box->IsCompareBox()) {
            // Nothing is added for the outputs of a timer or counter; its text is what the box
            // itself wrote.
            if (box->IsTimerOrCounter())
                return 0;
            for (int i = 0; i < m_outputs.GetCount(); ++i) {
                const OutputItem *item = m_outputs.GetAt(i);
                if (item->GetName().IsEmpty())
                    break;
                // Each output becomes a line of its own, numbered by its position: the first
                // starts with "l(O32 q", the second with "l(O33 q".
                write("l(" + plat::format("O%d q", i + 32) + ToFileText(item->GetName().str()));
                device.WriteLine(")");
            }
            return 0;
        }
    }
    for (const OutputItem *item : m_outputs) {
        if (item->GetName().IsEmpty())
            break;
        write(" q" + ToFileText(item->GetName().str()));
    }
    device.WriteLine(")");
    return 0;
}

bool AssignExpr::MatchesText(const FindRequest &request) const
{
    return PinListMatches(m_outputs, request) || (m_input && m_input->MatchesText(request));
}

void AssignExpr::Normalize()
{
    if (m_input)
        m_input->Normalize();
}

bool AssignExpr::Contains(const ExprTree *element) const
{
    return element == this || (m_input && m_input->Contains(element));
}

// The assignment uses no number of its own but shares the input's, which Draw hands to the live
// text of the plain outputs. Without an input both the number and the counter stay as they are.
void AssignExpr::Number(int &counter)
{
    if (!m_input)
        return;
    m_input->Number(counter);
    m_number = m_input->GetNumber();
}

void AssignExpr::SetOwner(intptr_t owner)
{
    m_owner = owner;
    if (m_input)
        m_input->SetOwner(owner);
}

void AssignExpr::SetEnableInput(int on)
{
    if (m_input)
        m_input->SetEnableInput(on);
}

void AssignExpr::CreateWatchLines(WatchList &watchList)
{
    PinListCreateWatchLines(m_outputs, &watchList);
    if (m_input)
        m_input->CreateWatchLines(watchList);
}

WatchLine *AssignExpr::GetWatchLine(const EditInfo &info) const
{
    const OutputItem *item = info.index >= 1 ? m_outputs.GetAt(info.index - 1) : nullptr;
    return item ? item->GetWatchLine() : nullptr;
}

int AssignExpr::HasEnableInput() const
{
    return m_input ? m_input->HasEnableInput() : 0;
}

int AssignExpr::RefreshCalls()
{
    // Without an input the answer is 1, not 0 as in the neighbouring methods.
    return m_input ? m_input->RefreshCalls() : 1;
}

bool AssignExpr::inputHasEnable() const
{
    return m_input && m_input->IsBox() && m_input->HasEnableInput();
}

// Gives 0 and changes nothing without a slot reference. With destroy set, this object is gone on
// return, so callers may not touch a member afterwards; otherwise the clipboard owns it as a
// wrapper.
int AssignExpr::dissolve(EditInfo &info, bool destroy)
{
    if (!info.slotRef)
        return 0;
    *info.slotRef = m_input;
    Marks().lastInserted = m_input;
    // The input now belongs to the parent's slot; left set, the destructor would delete it there.
    m_input = nullptr;
    if (destroy)
        delete this;
    else
        Clipboard().wrapper = this;
    return 1;
}

int AssignExpr::IsCommandEnabled(int commandId, const EditInfo &info)
{
    if (info.field)
        return 0;
    const int i = info.index;
    const bool en = inputHasEnable();
    switch (commandId) {
    case CmdCut:
    case CmdDelete:
        // Outputs from the second on can always go. With an enabled box as input, the input and
        // the wrapper stay, and the first output can go only if that box is a module box.
        return i > 1 || !en || (i == 1 && m_input->GetTypeCode() == TypeModuleBox);
    case CmdCopy:
        return !en;
    case CmdPaste: {
        const LadderClipboard &c = Clipboard();
        // An element would replace the enabled box and is refused; a wrapper is allowed because it
        // keeps the old input inside it.
        if (i == 0)
            return (c.element && !en) || c.wrapper;
        return i >= 1 && c.output;
    }
    case CmdCycleCoil:
    case CmdNegate:
    case CmdAddInput:
    case CmdOpenDefinition:
        return 0;
    case CmdAddOutput:
        return 1;
    default:
        return i == 0 && !en;
    }
}

int AssignExpr::ExecuteCommand(int commandId, EditInfo &info)
{
    if (info.field)
        return 0;
    const int i = info.index;
    LadderClipboard &c = Clipboard();
    switch (commandId) {
    case CmdCut:
        ClearLadderClipboard();
        if (i == 0) {
            c.element = m_input;
            // The clipboard now owns the old input, so a placeholder operand takes its place and
            // the later methods still find an input.
            m_input = new OperandExpr("???");
            m_input->SetOwner(m_owner);
            return 1;
        }
        if (i >= 1) {
            OutputItem *item = m_outputs.Remove(i - 1);
            if (!item)
                return 0;
            c.output = item;
            // An assignment without outputs is not kept: its input moves up to the parent. The
            // return that follows uses no member, since this object may have been deleted.
            if (m_outputs.IsEmpty())
                dissolve(info, true);
            return 1;
        }
        return dissolve(info, false);
    case CmdCopy:
        ClearLadderClipboard();
        if (i == 0)
            c.element = m_input ? m_input->Clone() : nullptr;
        else if (i >= 1)
            c.output = m_outputs.GetAt(i - 1) ? m_outputs.GetAt(i - 1)->Clone() : nullptr;
        else
            c.wrapper = CloneWithoutInput();
        return 1;
    case CmdPaste:
        if (i == 0 && c.element) {
            delete m_input;
            // Pastes a copy and leaves the original in the clipboard, so the same content can be
            // pasted again.
            m_input = c.element->Clone();
            m_input->SetOwner(m_owner);
            return 1;
        }
        if (i == 0 && c.wrapper) {
            ExprTree *wrapper = c.wrapper->Clone();
            // The old input moves into the wrapper and is not deleted. The owner is set
            // afterwards, so that a wrapper which passes it down, as this class does, reaches the
            // input too.
            wrapper->TakeInput(m_input);
            m_input = wrapper;
            m_input->SetOwner(m_owner);
            return 1;
        }
        if (i >= 1 && c.output) {
            m_outputs.InsertAt(i - 1, c.output->Clone());
            return 1;
        }
        return 0;
    case CmdDelete:
        if (i == 0) {
            delete m_input;
            m_input = new OperandExpr("???");
            m_input->SetOwner(m_owner);
            return 1;
        }
        if (i >= 1) {
            if (!m_outputs.GetAt(i - 1))
                return 0;
            m_outputs.RemoveAndDelete(i - 1);
            if (m_outputs.IsEmpty())
                dissolve(info, true);
            return 1;
        }
        return dissolve(info, true);
    case CmdCycleCoil: {
        OutputItem *item = m_outputs.GetAt(i - 1);
        if (!item)
            return 0;
        // Steps from plain to set, from set to reset, and from reset back to plain.
        if (!item->TestFlags(OutputItem::SetReset)) {
            item->SetFlags(OutputItem::SetReset, true);
            item->SetFlags(OutputItem::Inverted, false);
        } else if (!item->TestFlags(OutputItem::Inverted)) {
            item->SetFlags(OutputItem::Inverted, true);
        } else {
            item->SetFlags(OutputItem::SetReset | OutputItem::Inverted, false);
        }
        Marks().lastInsertedIndex = i - 1;
        return 1;
    }
    case CmdAddOutput: {
        // Inserts before the selected output, or at the end when the input or the wrapper is
        // selected: index 2 of three outputs gives position 1.
        const int position = i >= 1 ? std::min(i - 1, m_outputs.GetCount()) : m_outputs.GetCount();
        m_outputs.InsertAt(position, new OutputItem("???"));
        Marks().lastInserted = this;
        Marks().lastInsertedIndex = position;
        return 1;
    }
    case CmdNegate:
        if (!m_input)
            return 0;
        m_input->SetNegated(!m_input->IsNegated());
        return 1;
    case CmdAddInput:
    case CmdOpenDefinition:
        return 0;
    default: {
        if (i != 0)
            return 0;
        ExprTree *created = CreateElementForCommand(commandId, m_input, ChosenBoxName());
        if (!created)
            return 0;
        // The old input was handed to the creating call, so it is not deleted here; when that call
        // returns null, the input stays untouched.
        m_input = created;
        m_input->SetOwner(m_owner);
        return 1;
    }
    }
}

} // namespace ladder

namespace ladder {

// Stops at the first hit. Searching backward visits the same parts in reverse, so both directions
// walk one common order.
bool AssignExpr::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef)
{
    auto outputs = [&] {
        editor.GetEditInfo().element = this;
        return PinListFindReplace(m_outputs, request, editor, state, this, slotRef) != 0;
    };
    auto input = [&] { return m_input && m_input->FindNext(request, editor, state, &m_input); };
    if (SearchesForward(request))
        return outputs() || input();
    return input() || outputs();
}

} // namespace ladder
