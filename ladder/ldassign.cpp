/*
 * Implements the right-hand end of a rung: an optional input circuit, a column of coils and
 * further elements below them, which it owns. MeasureWidth has to run before Draw, because it
 * leaves the coil column's width behind; Draw in turn leaves the rectangles and state bits that
 * HitTest, CanAcceptDrop and Drop rely on. In an EditInfo a positive index is a coil's number
 * counted from one, a negative one means that coil's comment, and zero means the input area. Edit
 * commands change the lists directly and note in the edit marks which field to edit next.
 */
#include "ladder/ldassign.h"
#include "ladder/findreplace.h"

#include "ladder/assignexpr.h"
#include "ladder/dragstate.h"
#include "ladder/jumpexpr.h"
#include "ladder/returnexpr.h"
#include "ladder/modulesignature.h"
#include "ladder/ladderclipboard.h"
#include "ladder/ladderfile.h"
#include "ladder/ladderhost.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/operandtext.h"
#include "ladder/paintparams.h"
#include "ladder/rungdraw.h"
#include "ladder/serdev.h"
#include "platform/textformat.h"

#include <algorithm>

namespace ladder {

int LDAssign::GridUnitNow()
{
    return GridUnit();
}

LDAssign::LDAssign(const char *coilText, ExprTree *input)
    : m_input(input)
{
    // A null text leaves the coil column empty, which Clone needs because it fills the column
    // itself.
    if (coilText)
        m_coils.Append(new OutputItem(coilText));
}

LDAssign::~LDAssign()
{
    delete m_input;
    m_rightElements.RemoveAll(true);
    m_coils.RemoveAll(true);
}

void LDAssign::SetInput(ExprTree *input)
{
    // The previous input is not deleted here. A caller must have freed it or handed it to a new
    // parent first, as Drop does when it appends the old input to a series.
    m_input = input;
    if (m_input)
        m_input->SetOwner(m_owner);
}

bool LDAssign::Load(SERDEV &device)
{
    // Older files have no list here, so reading one would swallow the input's type byte. The last
    // argument gives boxes and assignments in the list an enable input as they are loaded.
    if (LadderFileVersion() >= 14 && !ReadElementList(m_rightElements, device, true))
        return false;
    uint8_t typeByte = 0;
    if (!ReadByte(device, typeByte))
        return false;
    const int code = typeByte & 0x3F;
    // Save writes a zero byte for a missing input; that code lies outside this range, so the input
    // is skipped and the coils follow.
    if (code >= TypeOperand && code <= TypeContact) {
        // ReadAndLoadElement overwrites the pointer without freeing what it held, so the old input
        // has to go first.
        delete m_input;
        m_input = nullptr;
        if (!ReadAndLoadElement(typeByte, device, m_input))
            return false;
    }
    return PinListRead(m_coils, device);
}

bool LDAssign::Save(SERDEV &device, bool lastInList)
{
    if (!WriteTypeByte(device, TypeCoilEnd, lastInList) || !WriteElementList(m_rightElements, device))
        return false;
    // The order right elements, input, coils must match Load. The zero byte keeps the input's
    // place in the record; without it Load would take the first byte of the coils for a type byte.
    if (m_input ? !m_input->Save(device, false) : !WriteByte(device, 0))
        return false;
    return PinListWrite(m_coils, device);
}

ExprTree *LDAssign::Clone() const
{
    auto *clone = new LDAssign(nullptr, m_input ? m_input->Clone() : nullptr);
    PinListClone(m_coils, clone->m_coils);
    // Empty slots are copied as empty, so the elements keep their positions in the clone.
    for (const ExprTree *element : m_rightElements)
        clone->m_rightElements.Append(element ? element->Clone() : nullptr);
    copyBaseTo(*clone);
    return clone;
}

int LDAssign::GenerateText(SERDEV &device, int networkIndex, int atRoot)
{
    // Written without a line end, so that the input's text continues the same line: a rung without
    // an input starts with "wa".
    device.Write("w", 1);
    if (m_input)
        m_input->GenerateText(device, networkIndex, atRoot);
    else
        device.WriteLine("a");
    const int count = m_coils.GetCount();
    // With no coils the index is -1, which is why last is tested for null before its flags are
    // read.
    const OutputItem *last = m_coils.GetAt(count - 1);
    const bool endsInJump = last && last->TestFlags(OutputItem::Jump);
    const bool endsInReturn = last && last->TestFlags(OutputItem::Return);
    // A jump or return at the end is left out of the coil loop. The jump's line is written after
    // the right elements, since their text would otherwise come after the branch.
    const int plainCount = endsInJump || endsInReturn ? count - 1 : count;
    for (int i = 0; i < plainCount; ++i) {
        const OutputItem *coil = m_coils.GetAt(i);
        const bool inverted = coil->TestFlags(OutputItem::Inverted);
        std::string line;
        // The letters pair with those that Draw shows: IncDec gives "j" (drawn as D) or, inverted,
        // "i" (I); SetReset gives "s" or, inverted, "r".
        if (coil->TestFlags(OutputItem::IncDec))
            line = inverted ? "i" : "j";
        else if (coil->TestFlags(OutputItem::SetReset))
            line = inverted ? "r" : "s";
        else
            line = inverted ? "qn" : "q";
        line += " " + ToFileText(coil->GetName().str());
        if (!coil->GetComment().IsEmpty())
            line += " \"" + coil->GetComment().str();
        device.WriteLine(line);
    }
    for (ExprTree *element : m_rightElements)
        if (element)
            element->GenerateText(device, networkIndex, atRoot);
    if (endsInJump)
        device.WriteLine(plat::format("b %s;", last->GetName().GetText()));
    return 0;
}

bool LDAssign::wraps(const LadderCanvas *canvas)
{
    // Wrapping needs a canvas to measure with, so a height asked for without one is that of the
    // unwrapped input.
    return canvas && Paint().wrapRungs;
}

int LDAssign::wrapLimit(int withRails) const
{
    // The width left for the input once the fixed parts and the coil column are taken off. With a
    // rung width of 800, a unit of 10 and a column of 100, a rung with rails leaves 800 - 110 -
    // 100 = 590. The column width must be up to date before this is called.
    const int u = GridUnit();
    return Paint().rungWidth - (withRails ? 11 * u : 6 * u) - m_coilColumnWidth;
}

int LDAssign::MeasureHeight(int context)
{
    return height(Paint().measureCanvas, context);
}

// Returns grid units, not pixels: the larger of the input's height and that of the column with
// coils and right elements. With two text rows a coil takes 4 units, so three coils need 12, and
// 16 in context 0, which adds one more coil's height.
int LDAssign::height(LadderCanvas *canvas, int context)
{
    const PaintParams &p = Paint();
    const int r = p.textRows;
    int height = r + 2;
    if (m_input) {
        if (wraps(canvas)) {
            // Has to come before wrapLimit, which subtracts this width.
            m_coilColumnWidth = coilColumnWidth(*canvas);
            height = std::max(height, m_input->MeasureHeightWrapped(*canvas, wrapLimit(1)));
        } else {
            height = std::max(height, m_input->MeasureHeight(context));
        }
    }
    int column = m_coils.GetCount() * (r + 2);
    if (context == 0 && !m_coils.IsEmpty())
        column += r + 2;
    for (ExprTree *element : m_rightElements)
        if (element)
            column += element->MeasureHeight(context);
    // Draw places the right elements one unit below the coils; this extra unit makes room for
    // that.
    if (!m_rightElements.IsEmpty())
        column += 1;
    return std::max(height, column);
}

int LDAssign::coilColumnWidth(LadderCanvas &canvas)
{
    const int u = GridUnit();
    const int cell = 5 * u;
    int w = 0;
    for (const OutputItem *coil : m_coils) {
        const int tw = coil->GetName().TextWidth(canvas);
        // Rounds down to whole cells of five units because Draw's operand field is one cell wider
        // than this and starts five units left of the column. With a unit of 10, a text of 120
        // gives a column of 100 and a field of 150, which ends exactly at x. The test for cell
        // guards the division.
        w = std::max(w, cell > 0 ? tw / cell * cell : tw);
    }
    if (!m_rightElements.IsEmpty()) {
        int widest = 0;
        for (ExprTree *element : m_rightElements)
            if (element)
                widest = std::max(widest, element->MeasureWidth(canvas, 1));
        // The right elements start half a unit to the right of the column line, so the column gets
        // a unit more than the widest of them.
        w = std::max(w, widest) + u;
    }
    return std::max(w, 0);
}

int LDAssign::MeasureWidth(LadderCanvas &canvas, int withRails)
{
    const PaintParams &p = Paint();
    const int u = GridUnit();
    m_withRails = withRails;
    // Stored before the input is measured, as wrapLimit depends on it; Draw uses the same value
    // later.
    m_coilColumnWidth = coilColumnWidth(canvas);
    int width = 0;
    if (m_input) {
        const int iw = wraps(&canvas) ? m_input->MeasureWidthWrapped(canvas, wrapLimit(withRails))
                                      : m_input->MeasureWidth(canvas, 1);
        // An input that fills wrapLimit exactly comes out one unit below the rung width, because
        // the limit reserves 11 or 6 units and this sum adds 10 or 5. Changing one set of numbers
        // without the other would make wrapped rungs count as too wide.
        width = iw + (withRails ? 10 * u : 5 * u) + m_coilColumnWidth;
    } else {
        width = m_coilColumnWidth + (withRails ? 11 * u : 6 * u);
    }
    // Tested before the width is stretched to the rail: a rung of 700 in a width of 800 returns
    // 800 without being flagged, while one that needs 800 by itself is flagged.
    m_exceedsRail = width >= p.rungWidth ? 1 : 0;
    if (withRails && width < p.rungWidth)
        width = p.rungWidth;
    return width;
}

void LDAssign::Draw(LadderCanvas &canvas, int x, int y, Network *network, int withRails)
{
    PaintParams &p = Paint();
    const int u = GridUnit();
    const int r = p.textRows;
    // Comes from the last measurement. The caller must have measured with the current texts, or
    // the coils are drawn at old positions.
    const int wcol = m_coilColumnWidth;
    const int h = height(&canvas, withRails);
    // The state bits describe the drop markers of the latest drawing, so they start again from
    // zero here.
    m_stateBits = 0;
    p.monitoringActive = Host().IsDocumentOnline(m_owner) != 0;
    p.flowPens.Clear();
    // Starts the pen stack with one flow pen, so that Top() has an entry when the input is drawn
    // and afterwards.
    p.flowPens.Push(LPen::Flow);
    p.parallelOutPen = LPen::None;
    if (withRails)
        canvas.Line(x, 0, x, y + h * u, LPen::Rail);
    else
        y -= r * u - u / 2;
    // The height of the line that joins the input to the coils. The first coil's own row, worked
    // out further down, comes to the same value, and the two must stay equal for the line to meet
    // the coil.
    const int row = y + (r + 1) * u;
    const int columnLeft = x - 5 * u - wcol;
    const LPen onTop = p.monitoringActive ? p.flowPens.Top() : LPen::Black;
    if (m_input) {
        const int type = m_input->GetTypeCode();
        const bool rungElement = type == TypeContact || type == TypeSeries || type == TypeParallel;
        // Contacts and connections start at y itself, other inputs r * u - u / 2 lower: 15 pixels
        // with two text rows and a unit of 10.
        const int inputTop = rungElement ? y : y + r * u - u / 2;
        int iw = 0;
        if (wraps(&canvas)) {
            const int limit = wrapLimit(withRails);
            iw = m_input->MeasureWidthWrapped(canvas, limit);
            m_input->DrawWrapped(canvas, p.leftRailX + u + iw, inputTop, network, limit, 1);
        } else {
            iw = m_input->MeasureWidth(canvas, 1);
            m_input->Draw(canvas, p.leftRailX + u + iw, inputTop, network, 1);
        }
        // While monitoring, the pen is read again because drawing the input may have changed the
        // top of the stack; onTop was taken before that.
        canvas.Line(p.leftRailX + u + iw, row, columnLeft, row, p.monitoringActive ? p.flowPens.Top() : onTop);
    } else {
        canvas.Line(p.leftRailX + u, row, columnLeft, row, onTop);
        // Bit 1 records that the marker for an empty input was shown; CanAcceptDrop and Drop rely
        // on it to take a contact circuit.
        if (DrawDropMarker(canvas, network, x - 6 * u - wcol, row))
            m_stateBits |= 1;
    }
    const int coilsBottom = y + (r + 2) * u + m_coils.GetCount() * (r + 2) * u;
    if (withRails) {
        canvas.Line(p.leftRailX + u, 0, p.leftRailX + u, y + h * u, p.monitoringActive ? LPen::Flow : LPen::Rail);
    } else {
        canvas.Line(x, row, x - 5 * u, row, LPen::Black);
        canvas.Line(x, row, x, coilsBottom, LPen::Black);
        canvas.Line(x + 1, row, x + 1, coilsBottom, LPen::Black);
        // Three strokes of falling width close the line below the coils: with a unit of 10 they
        // are 15, 10 and 5 pixels wide and 2 pixels apart.
        const int strokes[3] = {3 * u / 2, u, u / 2};
        for (int i = 0; i < 3; ++i) {
            const int sy = coilsBottom + (i + 1) * (u / 4);
            canvas.Line(x - strokes[i] / 2, sy, x + strokes[i] / 2, sy, LPen::Black);
        }
    }
    // A strip one unit high with the connecting line in its middle, so a click slightly above or
    // below the line still selects the input.
    m_inputArea = {x - 10 * u - wcol, y + r * u + u / 2, columnLeft, y + (r + 1) * u + u / 2};
    const int markerX = columnLeft + u / 4 + 2;
    // Index -1 stands for the place before the first coil, and bit 4 on the rung end itself
    // remembers its marker.
    if (CanDropOn(this, network, -1) && DrawDropMarker(canvas, network, markerX, y + r * u))
        m_stateBits |= 4;
    int previousRow = -1;
    for (int d = 0; d < m_coils.GetCount(); ++d) {
        OutputItem *coil = m_coils.GetAt(d);
        // Clears the markers of the previous drawing; bit 8 is set again below if a drop after
        // this coil is possible.
        coil->SetState(0x0F, false);
        // Coils follow each other at r + 2 units: with two text rows and a unit of 10, each field
        // starts 40 pixels below the one before.
        LRect field{columnLeft, y + (r + 2) * d * u, x - wcol, y + ((r + 2) * d + r) * u};
        field = field.Moved(0, u / 4);
        int coilRow = 0;
        if (coil->TestFlags(OutputItem::Jump | OutputItem::Return)) {
            // The subtracted quarter unit cancels the shift made just above, so that the stub's
            // row falls on the same grid as that of an ordinary coil.
            field = field.Moved(u, r * u + u / 2 - u / 4);
            field.right -= u;
            coilRow = field.top + u / 2;
            if (coil->TestFlags(OutputItem::Jump)) {
                const LRect operand{field.left, field.top, field.right, field.top + u};
                const LRect comment{field.left, field.top - p.boxCommentRows * u, field.right, field.top};
                coil->SetTextRect(operand);
                coil->SetSecondRect(comment);
                DrawOperandText(canvas, coil->GetName().str(), "", nullptr, operand, false, nullptr, false);
                canvas.FilledTriangle({field.left - u / 2, coilRow - u / 4}, {field.left - u / 2, coilRow + u / 4},
                                      {field.left, coilRow});
            } else {
                const int tw = canvas.TextWidth("Return");
                // A return has no label to edit, so its text rectangle has no width; its position
                // still serves to derive the pin's rectangle.
                coil->SetTextRect({field.left, field.top, field.left, field.top + u});
                canvas.Text(field.left, field.top, "Return", ColourBlack);
                canvas.FilledTriangle({field.left, coilRow - u / 4}, {field.left, coilRow + u / 4},
                                      {field.left - u / 2, coilRow});
                canvas.FilledTriangle({field.left + tw, coilRow - u / 4}, {field.left + tw, coilRow + u / 4},
                                      {field.left + tw + u / 2, coilRow});
            }
            int start = field.left - u / 2;
            // The negation circle takes the half unit next to the arrow, and the connecting line
            // then starts at its far side.
            if (coil->TestFlags(OutputItem::Inverted)) {
                canvas.Ellipse({start - u / 2, coilRow - u / 4, start, coilRow + u / 4}, LPen::Black);
                start -= u / 2;
            }
            canvas.Line(start, coilRow, columnLeft, coilRow, LPen::Black);
        } else {
            LRect operand = field;
            LRect comment;
            if (p.commentFields) {
                operand.left += 3;
                operand.right -= 3;
                // The comment takes the upper part of the field and leaves the last operandRows
                // rows to the operand.
                comment = {operand.left, operand.top, operand.right, operand.bottom - p.operandRows * u};
                operand.top = comment.bottom;
            } else {
                const int tw = coil->GetName().TextWidth(canvas);
                const int cell = 5 * u;
                const int s = cell > 0 ? (tw / cell + 1) * cell : tw;
                operand.right = operand.left + s;
                // Shrinks the field to the text and centres it. A text of 120 in a field of 150
                // ends up from 15 to 135, so clicks beside the text do not count as clicks on it.
                if (tw < s - 4) {
                    const int mid = (operand.left + operand.right) / 2;
                    operand.left = mid - tw / 2;
                    operand.right = operand.left + tw;
                }
                // An empty or very narrow text still gets a field one unit wide, so that it can be
                // hit.
                if (operand.Width() < u) {
                    const int mid = (operand.left + operand.right) / 2;
                    operand.left = mid - u / 2;
                    operand.right = operand.left + u;
                }
            }
            // HitTest, FillEditInfo and CollectRects use these rectangles later, so they must be
            // stored even where nothing visible is drawn in them.
            coil->SetTextRect(operand);
            coil->SetSecondRect(comment);
            const std::string displayComment = GetDisplayComment(coil->GetName(), coil->GetComment());
            DrawOperandText(canvas, coil->GetName().str(), displayComment, coil->GetWatchLine(), operand, false,
                            &comment, true);
            coilRow = field.bottom - u / 4 + u;
            canvas.Line(x, coilRow, x - 2 * u - wcol, coilRow, LPen::Black);
            canvas.Line(x - 3 * u - wcol, coilRow, columnLeft, coilRow, LPen::Black);
            const int open = x - 3 * u - wcol;
            const int close = x - 2 * u - wcol;
            // Four short strokes form the two brackets of the coil, each bulging outwards by 3
            // pixels at the row.
            canvas.Line(open, coilRow - u / 2, open - 3, coilRow, LPen::Black);
            canvas.Line(open - 3, coilRow, open, coilRow + u / 2, LPen::Black);
            canvas.Line(close, coilRow - u / 2, close + 3, coilRow, LPen::Black);
            canvas.Line(close + 3, coilRow, close, coilRow + u / 2, LPen::Black);
            const char *letter = nullptr;
            const bool inverted = coil->TestFlags(OutputItem::Inverted);
            if (coil->TestFlags(OutputItem::SetReset))
                letter = inverted ? "R" : "S";
            else if (coil->TestFlags(OutputItem::IncDec))
                letter = inverted ? "I" : "D";
            // The letter already tells S from R and D from I, so the slash for inversion is drawn
            // on plain coils alone.
            if (letter)
                canvas.Text(open + 2, coilRow - u / 2, letter, ColourBlack);
            else if (inverted)
                canvas.Line(open + 1, coilRow + u / 2 - 1, close - 1, coilRow - u / 2 + 1, LPen::Black);
        }
        // Joins this coil to the one above it; the first coil has no predecessor and is skipped by
        // the -1.
        if (previousRow >= 0)
            canvas.Line(columnLeft, coilRow, columnLeft, previousRow, LPen::Black);
        previousRow = coilRow;
        const int fieldTop = y + (r + 2) * d * u + u / 4;
        if (CanDropOn(this, network, d)
            && DrawDropMarker(canvas, network, markerX, fieldTop + (r + 2) * u - u / 2 + 2))
            coil->SetState(8, true);
    }
    int e = m_coils.IsEmpty() ? y + r * u - u / 2 : y + static_cast<int>(m_coils.GetCount()) * (r + 2) * u;
    const int firstE = e;
    for (int i = 0; i < m_rightElements.GetCount(); ++i) {
        ExprTree *element = m_rightElements.GetAt(i);
        if (!element)
            continue;
        // Draw takes the right edge of an element, so its width is measured first and added to the
        // left position.
        const int ew = element->MeasureWidth(canvas, 1);
        element->Draw(canvas, columnLeft + u / 2 + ew, e + u, network, 1);
        e += element->MeasureHeight(1) * u;
    }
    if (!m_rightElements.IsEmpty())
        canvas.Line(columnLeft, firstE, columnLeft, e, LPen::Black);
    // With nothing to draw in the column, a plain line carries the rung through to x.
    if (m_coils.IsEmpty() && m_rightElements.IsEmpty())
        canvas.Line(x, row, x - 5 * u, row, LPen::Black);
}

bool LDAssign::HitTest(int x, int y, EditInfo &info, ExprTree **slotRef)
{
    // The order decides which part wins where areas overlap: the input area, then for each coil
    // its text, pin and comment, then the right elements and last the input circuit.
    if (m_inputArea.Contains(x, y))
        return FillEditInfo(info, 0, nullptr, slotRef) != 0;
    const bool comments = Paint().commentFields;
    for (int n = 1; n <= m_coils.GetCount(); ++n) {
        OutputItem *coil = m_coils.GetAt(n - 1);
        if (coil->GetTextRect().Contains(x, y))
            return FillEditInfo(info, n, &coil->GetName(), slotRef) != 0;
        const bool stub = coil->TestFlags(OutputItem::Jump | OutputItem::Return);
        if (PinRect(coil->GetTextRect(), stub).Contains(x, y))
            return FillEditInfo(info, n, nullptr, slotRef) != 0;
        if (comments && coil->GetSecondRect().Contains(x, y))
            return FillEditInfo(info, -n, &coil->GetComment(), slotRef) != 0;
    }
    for (int i = 0; i < m_rightElements.GetCount(); ++i)
        if (ExprTree *element = m_rightElements.GetAt(i))
            if (element->HitTest(x, y, info, m_rightElements.GetSlot(i)))
                return true;
    return m_input && m_input->HitTest(x, y, info, &m_input);
}

int LDAssign::FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef)
{
    ExprTree::FillEditInfo(info, index, field, slotRef);
    const bool comments = Paint().commentFields;
    // A default for index 0; the branches below replace it for a coil or a comment, and return 0
    // when the number names no coil.
    info.rect = m_inputArea;
    if (index > 0) {
        const OutputItem *coil = m_coils.GetAt(index - 1);
        if (!coil)
            return 0;
        const bool stub = coil->TestFlags(OutputItem::Jump | OutputItem::Return);
        info.rect = field ? coil->GetTextRect() : PinRect(coil->GetTextRect(), stub);
        if (comments) {
            info.styleBits |= 1;
            info.background = ColourButtonFace;
        }
    } else if (index < 0) {
        // Turns a comment's index back into a list position: -1 becomes 0 and -2 becomes 1.
        const OutputItem *coil = m_coils.GetAt(-index - 1);
        if (!coil)
            return 0;
        info.rect = coil->GetSecondRect();
        info.styleBits |= 1;
        info.background = CommentBackground;
        info.textColour = CommentColour;
    }
    return 1;
}

void LDAssign::GetFieldRect(int index, LRect &rect)
{
    // Zero, and a negative index that names no coil, end up at the input area.
    if (index > 0)
        PinListGetItemRect(m_coils, index, rect);
    else if (index < 0 && m_coils.GetAt(-index - 1))
        rect = m_coils.GetAt(-index - 1)->GetSecondRect();
    else
        rect = m_inputArea;
}

void LDAssign::CollectRects(RectList &list, bool pinsOnly)
{
    AddRect(list, m_inputArea);
    for (const OutputItem *coil : m_coils) {
        // Texts and comments are left out for pinsOnly; the input area and the coil pins are added
        // either way.
        if (!pinsOnly) {
            AddRect(list, coil->GetTextRect());
            if (Paint().commentFields)
                AddRect(list, coil->GetSecondRect());
        }
        AddRect(list, PinRect(coil->GetTextRect(), coil->TestFlags(OutputItem::Jump | OutputItem::Return)));
    }
    for (ExprTree *element : m_rightElements)
        if (element)
            element->CollectRects(list, pinsOnly);
    if (m_input)
        m_input->CollectRects(list, pinsOnly);
}

int LDAssign::GetAnchorPoint(int n) const
{
    const int u = GridUnit();
    // The anchor is the middle of the coil's text, half a unit below its top. Without coils it is
    // a fixed point near the output, and 0 means that n names none of the existing coils.
    if (const OutputItem *coil = m_coils.GetAt(n - 1)) {
        const LRect &r = coil->GetTextRect();
        return PackPoint((r.left + r.right) / 2, r.top + u / 2);
    }
    if (m_coils.IsEmpty())
        return PackPoint(GetOutputX() - 5 * u, 3 * u);
    return 0;
}

void LDAssign::VisitTexts(TextVisitor &visitor)
{
    PinListVisitTexts(m_coils, visitor);
    for (ExprTree *element : m_rightElements)
        if (element)
            element->VisitTexts(visitor);
    if (m_input)
        m_input->VisitTexts(visitor);
}

void LDAssign::RemoveNonBoxes(PtrList<ExprTree> &list)
{
    // Runs backwards because a removal moves the later entries down. Empty slots are left in
    // place.
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        ExprTree *element = list.GetAt(i);
        if (!element)
            continue;
        bool keep = false;
        if (element->IsBox()) {
            // A box stays if it has an enable input.
            keep = element->HasEnableInput() != 0;
        } else {
            ExprTree *input = nullptr;
            bool wrapper = true;
            switch (element->GetTypeCode()) {
            case TypeAssign: input = static_cast<AssignExpr *>(element)->GetInput(); break;
            case TypeJump: input = static_cast<JumpExpr *>(element)->GetInput(); break;
            case TypeReturn: input = static_cast<ReturnExpr *>(element)->GetInput(); break;
            default: wrapper = false; break;
            }
            // An assignment, jump or return stays when it is empty or holds a box, which then
            // receives an enable input. One that holds something else is deleted along with it.
            if (wrapper && !input) {
                keep = true;
            } else if (wrapper && input->IsBox()) {
                input->SetEnableInput(1);
                keep = true;
            }
        }
        if (!keep)
            list.RemoveAndDelete(i);
    }
}

void LDAssign::Normalize()
{
    RemoveNonBoxes(m_rightElements);
    if (!m_input)
        return;
    const int type = m_input->GetTypeCode();
    if (type != TypeSeries && type != TypeParallel)
        return;
    // Members are normalised first, since that can leave this connection with one member or none.
    m_input->Normalize();
    // Repeats because the member that moves up may itself be a connection: a series holding just a
    // parallel with one contact takes two passes to become that contact.
    while (m_input && (m_input->GetTypeCode() == TypeSeries || m_input->GetTypeCode() == TypeParallel)) {
        auto *connection = static_cast<LDOperator *>(m_input);
        if (connection->GetCount() == 0) {
            delete connection;
            m_input = nullptr;
        } else if (connection->GetCount() == 1) {
            // The member is taken out before the connection is deleted, so that it does not go
            // with it.
            ExprTree *member = connection->TakeAt(0);
            delete connection;
            m_input = member;
            if (m_input)
                m_input->SetOwner(m_owner);
        } else {
            break;
        }
    }
}

bool LDAssign::Contains(const ExprTree *element) const
{
    return m_input && m_input->Contains(element);
}

int LDAssign::SelectRange(ExprTree *from, ExprTree *to, EditInfo &info, ExprTree **)
{
    return m_input ? m_input->SelectRange(from, to, info, &m_input) : 0;
}

void LDAssign::Number(int &counter)
{
    // The order of the calls fixes the numbers: the rung end itself, its coils, the right elements
    // and then the input.
    ExprTree::Number(counter);
    PinListNumber(m_coils, counter);
    for (ExprTree *element : m_rightElements)
        if (element)
            element->Number(counter);
    if (m_input)
        m_input->Number(counter);
}

int LDAssign::HasContent() const
{
    return (m_input && m_input->HasContent()) || !m_coils.IsEmpty() || !m_rightElements.IsEmpty() ? 1 : 0;
}

void LDAssign::SetOwner(intptr_t owner)
{
    // Draw asks the host for the online state by this value, so elements added later need it as
    // well; the paste and drop code sets it for that reason.
    m_owner = owner;
    if (m_input)
        m_input->SetOwner(owner);
    for (ExprTree *element : m_rightElements)
        if (element)
            element->SetOwner(owner);
}

void LDAssign::CreateWatchLines(WatchList &watchList)
{
    PinListCreateWatchLines(m_coils, &watchList);
    if (m_input)
        m_input->CreateWatchLines(watchList);
    for (ExprTree *element : m_rightElements)
        if (element)
            element->CreateWatchLines(watchList);
}

WatchLine *LDAssign::GetWatchLine(const EditInfo &info) const
{
    // Index 0 and the negative comment indices have no watch line.
    const OutputItem *coil = info.index >= 1 ? m_coils.GetAt(info.index - 1) : nullptr;
    return coil ? coil->GetWatchLine() : nullptr;
}

static bool isRungPartType(int type)
{
    return type == TypeContact || type == TypeSeries || type == TypeParallel;
}

bool LDAssign::CanAcceptDrop(const DragInfo &info)
{
    if (!info.element)
        return false;
    // Contact circuits go to the input, or to its empty place if that showed a marker; other
    // elements need a marker at the coils. The answer therefore depends on the latest drawing.
    if (isRungPartType(info.element->GetTypeCode()))
        return m_input ? m_input->CanAcceptDrop(info) : TestStateBits(1);
    if (TestStateBits(4))
        return true;
    for (const OutputItem *coil : m_coils)
        if (coil->TestState(4 | 8))
            return true;
    return false;
}

void LDAssign::Drop(const DragInfo &info)
{
    ExprTree *dragged = info.element;
    if (dragged && isRungPartType(dragged->GetTypeCode())) {
        if (m_input && !m_input->IsLeaf()) {
            m_input->Drop(info);
        } else if (m_input) {
            // The input is a single element here: bit 1 on it puts the dragged part in front of
            // it, bit 2 behind it, and without either nothing happens. The new series takes over
            // the old input, so the pointer is cleared before the series is installed.
            if (m_input->TestStateBits(3)) {
                auto *series = new LDAnd();
                if (m_input->TestStateBits(1)) {
                    series->Append(CloneDragged(info));
                    series->Append(m_input);
                } else {
                    series->Append(m_input);
                    series->Append(CloneDragged(info));
                }
                m_input->ClearStateBits();
                m_input = nullptr;
                SetInput(series);
            }
        } else if (TestStateBits(1)) {
            SetInput(CloneDragged(info));
            m_stateBits = 0;
        }
    } else if (dragged && dragged->GetTypeCode() == TypeCoilEnd) {
        // A coil: the rung end it was dragged from and its coil number + 1.
        const OutputItem *source = static_cast<LDAssign *>(dragged)->GetCoils().GetAt(info.range - 1);
        int at = -1;
        // Bit 4 means before and bit 8 after: a marker on the rung end gives position 0, and bit 8
        // on the second coil gives position 2. Without a marker the position stays -1 and nothing
        // is inserted.
        if (TestStateBits(4)) {
            at = 0;
        } else {
            for (int i = 0; i < m_coils.GetCount() && at < 0; ++i) {
                if (m_coils.GetAt(i)->TestState(4))
                    at = i;
                else if (m_coils.GetAt(i)->TestState(8))
                    at = i + 1;
            }
        }
        if (source && at >= 0) {
            // Inserts a clone, because the rung end the coil was dragged from still owns the
            // source.
            m_coils.InsertAt(at, source->Clone());
            // The insertion moves the coils, so markers left standing would point a further drop
            // to the wrong place.
            for (OutputItem *coil : m_coils)
                coil->SetState(4 | 8, false);
        }
    } else if (dragged) {
        // Other elements go to the end of the list, wherever in the coil column the marker was.
        ExprTree *element = CloneDragged(info);
        element->SetOwner(m_owner);
        m_rightElements.Append(element);
    }
    ExprTree::Drop(info);
}

int LDAssign::RefreshCalls()
{
    for (ExprTree *element : m_rightElements)
        if (element)
            element->RefreshCalls();
    return 1;
}

int LDAssign::UpdateCalls(const SignatureChange &change)
{
    int changed = m_input ? m_input->UpdateCalls(change) : 0;
    // Visits each element even after a change was found, so that no call misses the new signature.
    for (ExprTree *element : m_rightElements)
        if (element && element->UpdateCalls(change))
            changed = 1;
    return changed;
}

bool LDAssign::MatchesText(const FindRequest &request) const
{
    return PinListMatches(m_coils, request) || (m_input && m_input->MatchesText(request));
}

bool LDAssign::lastCoilIs(int flag) const
{
    const OutputItem *last = m_coils.GetAt(m_coils.GetCount() - 1);
    return last && last->TestFlags(flag);
}

void LDAssign::placeInSeries(ExprTree *element)
{
    if (!m_input) {
        SetInput(element);
        return;
    }
    // The new element is appended, so it ends up between the old input and the coils. The series
    // takes over both.
    auto *series = new LDAnd();
    series->Append(m_input);
    series->Append(element);
    m_input = series;
    m_input->SetOwner(m_owner);
}

int LDAssign::IsCommandEnabled(int commandId, const EditInfo &info)
{
    // While a text field is selected these commands belong to the text, not to the coil;
    // ExecuteCommand makes the same test.
    if (info.field)
        return 0;
    const LadderClipboard &c = Clipboard();
    switch (commandId) {
    case CmdCut:
    case CmdCopy:
    case CmdDelete:
    case CmdCycleCoil:
    case CmdNegate:
        return info.index > 0 && m_coils.GetAt(info.index - 1) ? 1 : 0;
    case CmdPaste:
        return c.output || (c.tree && info.index == 0) || ClipboardModuleBox() || c.rungElement ? 1 : 0;
    case CmdInsertContact:
    case CmdInsertParallelContact:
    case CmdInsertCoil:
    case CmdInsertBox:
    case CmdJump:
    case CmdReturn:
    case CmdMultiBitBox:
        return 1;
    default:
        return 0;
    }
}

int LDAssign::ExecuteCommand(int commandId, EditInfo &info)
{
    if (info.field)
        return 0;
    const int n = info.index;
    LadderClipboard &c = Clipboard();
    EditMarks &marks = Marks();
    auto editCoil = [&](int number) {
        marks.editTarget = this;
        marks.editTargetField = number;
    };
    switch (commandId) {
    case CmdCut:
    case CmdCopy:
    case CmdDelete: {
        if (n <= 0 || !m_coils.GetAt(n - 1))
            return 0;
        if (commandId == CmdDelete) {
            m_coils.RemoveAndDelete(n - 1);
            return 1;
        }
        // The clipboard is emptied first, or its old contents would leak when the slot is
        // overwritten. The reference c stays valid, because clearing assigns to the same object.
        ClearLadderClipboard();
        // Cut hands the coil itself to the clipboard, while copy leaves it here and hands over a
        // clone.
        c.output = commandId == CmdCut ? m_coils.Remove(n - 1) : m_coils.GetAt(n - 1)->Clone();
        return 1;
    }
    case CmdPaste:
        if (c.output) {
            // A pasted coil goes in front of the selected one: number 2 gives position 1. Without
            // a selected coil it goes to the end.
            const int position = n > 0 ? std::min(n - 1, m_coils.GetCount()) : m_coils.GetCount();
            m_coils.InsertAt(position, c.output->Clone());
            editCoil(position + 1);
            return 1;
        }
        // The slots are tried in a fixed order: a coil first, then a contact circuit or
        // module-call box, then a right element.
        if (ExprTree *pasted = ClonePasteTree()) {
            placeInSeries(pasted);
            return 1;
        }
        if (c.rungElement) {
            ExprTree *element = c.rungElement->Clone();
            element->SetOwner(m_owner);
            m_rightElements.Append(element);
            return 1;
        }
        return 0;
    case CmdInsertContact: {
        auto *contact = new LDContact("???");
        placeInSeries(contact);
        marks.editTarget = contact;
        marks.editTargetField = 0;
        return 1;
    }
    case CmdInsertParallelContact: {
        auto *contact = new LDContact("???");
        if (!m_input) {
            SetInput(contact);
        } else {
            // The new contact is laid parallel to the entire input, not just to its last part.
            auto *parallel = new LDOr();
            parallel->Append(m_input);
            parallel->Append(contact);
            m_input = parallel;
            m_input->SetOwner(m_owner);
        }
        marks.editTarget = contact;
        marks.editTargetField = 0;
        return 1;
    }
    case CmdInsertCoil: {
        int position = m_coils.GetCount();
        // With no coil selected, the new one goes in front of a closing jump or return.
        // GenerateText looks for those at the end of the list, so they have to stay last.
        if (n > 0)
            position = std::min(n - 1, m_coils.GetCount());
        else if (lastCoilIs(OutputItem::Jump | OutputItem::Return))
            position = m_coils.GetCount() - 1;
        m_coils.InsertAt(position, new OutputItem("???"));
        editCoil(position + 1);
        return 1;
    }
    case CmdInsertBox: {
        auto *box = new NewBoxExpr(ChosenBoxName() ? ChosenBoxName() : "???", "???", nullptr, false);
        // Adds an empty first input slot before the box joins the circuit, as ClonePasteTree does
        // for a pasted box.
        box->InsertInput(0, nullptr);
        placeInSeries(box);
        marks.editTarget = box;
        marks.editTargetField = 0;
        return 1;
    }
    case CmdCycleCoil: {
        OutputItem *coil = m_coils.GetAt(n - 1);
        if (n <= 0 || !coil)
            return 0;
        const int kind = coil->GetFlags() & (OutputItem::SetReset | OutputItem::IncDec | OutputItem::Inverted);
        int next = 0;
        if (kind & OutputItem::IncDec)
            next = (kind & OutputItem::Inverted) ? 0 : OutputItem::IncDec | OutputItem::Inverted;
        else if (kind & OutputItem::SetReset)
            next = (kind & OutputItem::Inverted) ? OutputItem::IncDec : OutputItem::SetReset | OutputItem::Inverted;
        else
            next = OutputItem::SetReset;
        // Setting flags only adds bits, so the old kind has to be cleared before the new one is
        // set.
        coil->SetFlags(OutputItem::SetReset | OutputItem::IncDec | OutputItem::Inverted, false);
        coil->SetFlags(next, true);
        return 1;
    }
    case CmdJump:
    case CmdReturn: {
        const int flag = commandId == CmdJump ? OutputItem::Jump : OutputItem::Return;
        const int other = commandId == CmdJump ? OutputItem::Return : OutputItem::Jump;
        // The rung end closes with a single jump or return: asking for the same one again does
        // nothing, and asking for the other replaces it.
        if (lastCoilIs(flag))
            return 0;
        if (lastCoilIs(other))
            m_coils.RemoveAndDelete(m_coils.GetCount() - 1);
        auto *coil = new OutputItem(commandId == CmdJump ? Host().GetLabelText().c_str() : "");
        coil->SetAllFlags(flag);
        m_coils.Append(coil);
        editCoil(m_coils.GetCount());
        return 1;
    }
    case CmdMultiBitBox: {
        ExprTree *created = CreateElementForCommand(CmdNewBox, new OperandExpr("???"), ChosenBoxName());
        // Cleared once the name has been used, so that the next box does not inherit it.
        Marks().chosenBoxName.clear();
        if (!created)
            return 0;
        created->SetEnableInput(1);
        ExprTree *element = created;
        auto *box = static_cast<NewBoxExpr *>(created);
        const ModuleSignature *sig = box->GetPOU();
        // A box known to have no outputs stands alone. One with outputs, or whose signature is not
        // known, is wrapped in an assignment that supplies an output operand.
        if (!sig || !sig->outputs.empty()) {
            element = new AssignExpr("???", created);
            marks.editTarget = this;
        }
        element->SetOwner(m_owner);
        m_rightElements.Append(element);
        marks.editTargetField = 1;
        return 1;
    }
    case CmdNegate: {
        OutputItem *coil = m_coils.GetAt(n - 1);
        if (n <= 0 || !coil)
            return 0;
        // Flipping this one flag also turns S into R and D into I, since those pairs differ in
        // nothing else.
        coil->SetFlags(OutputItem::Inverted, !coil->TestFlags(OutputItem::Inverted));
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace ladder

namespace ladder {

bool LDAssign::FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef)
{
    // Set before the coils are searched, so that a match in their texts is reported for this
    // element.
    editor.GetEditInfo().element = this;
    if (PinListFindReplace(m_coils, request, editor, state, this, slotRef))
        return true;
    const bool forward = SearchesForward(request);
    const int count = m_rightElements.GetCount();
    for (int k = 0; k < count; ++k) {
        // Backward searches take the right elements from the end: with three of them, k = 0 gives
        // index 2. The coils come before them and the input after them in both directions.
        const int i = forward ? k : count - 1 - k;
        if (ExprTree *element = m_rightElements.GetAt(i))
            if (element->FindNext(request, editor, state, m_rightElements.GetSlot(i)))
                return true;
    }
    return m_input && m_input->FindNext(request, editor, state, &m_input);
}

} // namespace ladder
