/*
 * Paints the shared parts of a rung and decides where a dragged element may land. Operand drawing
 * takes its geometry from PinRect and its rows from DrawWrappedText, and hands back the pen with
 * which the flow continues. The drop helpers read the one global drag state: DrawDropMarker shows
 * a position, CanDropOn judges a target and CloneDragged builds the piece to insert. Syntax
 * colouring runs a Scanner over a private copy of the text and paints the pieces between
 * successive scanner positions.
 */
#include "ladder/rungdraw.h"

#include "ladder/dragstate.h"
#include "ladder/exprtree.h"
#include "ladder/ladderhost.h"
#include "ladder/ldoperator.h"
#include "ladder/livedraw.h"
#include "ladder/paintparams.h"
#include "ladder/watchline.h"

#include <cctype>
#include <cmath>
#include <string>

namespace ladder {

namespace {

// Colour values are laid out as 0xBBGGRR, so 0x0000FF is red and this fill is a light yellow.
constexpr LColour CommentFill = 0xC4FFFF;
constexpr LColour CommentText = 0x008000;
constexpr LColour UnknownOperandColour = 0x0000FF;
constexpr LColour DropMarkerHot = 0x00FF00;

} // namespace

LRect PinRect(const LRect &field, bool stub)
{
    const int u = GridUnit();
    if (stub) {
        LRect r = field.Moved(-u, 0);
        r.right = r.left + u / 2;
        return r;
    }
    // The field is widened evenly to whole cells of five units, and the square sits in the middle
    // of the first cell. With u = 8 and a field 50 wide, n is 2, grow is 15 and x is field.left +
    // 6, so the square runs from field.left - 2 to field.left + 14.
    const int cell = 5 * u;
    const int w = field.right - field.left;
    const int n = cell > 0 ? (cell + w - 1) / cell : 1;
    const int grow = (cell * n - w) >> 1;
    const int left = field.left - grow;
    const int x = left + cell / 2 + 1;
    const int y = field.bottom + u - u / 4 + 1;
    const int half = u / 2 + 4;
    return {x - half, y - half - 1, x + half, y + half};
}

void DrawArrowHead(LadderCanvas &canvas, LPoint from, LPoint to, int size, int percent)
{
    const int dx = to.x - from.x;
    const int dy = to.y - from.y;
    const int l = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    // Coinciding points have no direction, and the divisions by l below would fail.
    if (l == 0)
        return;
    // (a, b) is the line's direction scaled to size. From (0,0) to (10,0) with size 6 and percent
    // 50, the centre is (5,0), the tip (8,0) and the base corners (2,3) and (2,-3).
    const int a = size * dx / l;
    const int b = size * dy / l;
    const LPoint m{from.x + percent * dx / 100, from.y + percent * dy / 100};
    const LPoint c{m.x - a / 2, m.y - b / 2};
    canvas.FilledTriangle({c.x - b / 2, c.y + a / 2}, {c.x + a, c.y + b}, {c.x + b / 2, c.y - a / 2});
}

void DrawWrappedText(LadderCanvas &canvas, const LRect &area, std::string_view text, LColour colour,
                     LColour background)
{
    const int u = GridUnit();
    int top = area.top;
    size_t pos = 0;
    // A grid unit of 0 would never move top down, so it draws nothing. A row is started whenever
    // its top lies inside the area, so the last one can reach below area.bottom.
    while (pos < text.size() && top < area.bottom && u > 0) {
        size_t end = pos;
        size_t next = pos;
        for (;;) {
            if (end >= text.size()) {
                next = end;
                break;
            }
            if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
                next = end + 2;
                break;
            }
            // The test end > pos puts at least one character in a row even if it is wider than the
            // area; without it pos would stand still and the loop would only draw empty rows.
            if (end > pos && canvas.TextWidth(text.substr(pos, end + 1 - pos)) > area.Width()) {
                next = end;
                break;
            }
            ++end;
        }
        const LRect row{area.left, top, area.right, top + u};
        canvas.Text(row.left, row.top, text.substr(pos, end - pos), colour, background, &row);
        pos = next;
        top += u;
    }
}

void DrawOperandPlain(LadderCanvas &canvas, const LRect &rect, std::string_view text, bool rightAligned)
{
    int x = rect.left;
    if (rightAligned)
        x = rect.right - canvas.TextWidth(text);
    canvas.Text(x, rect.top, text, ColourBlack, ColourNone, &rect);
}

LPen DrawOperandText(LadderCanvas &canvas, std::string_view operand, std::string_view comment,
                     const WatchLine *line, const LRect &field, bool negated, const LRect *commentField,
                     bool checkOperand)
{
    const PaintParams &p = Paint();
    LColour background = ColourNone;
    // The backgrounds are filled before any text is drawn, since they would cover it.
    if (p.commentFields && commentField && !comment.empty()) {
        canvas.Rectangle(field, LPen::None, ColourButtonFace);
        canvas.Rectangle(*commentField, LPen::None, CommentFill);
        DrawWrappedText(canvas, *commentField, comment, CommentText, ColourNone);
        background = ColourButtonFace;
    }
    if (p.monitoringActive && line) {
        LPen result = LPen::NoFlow;
        bool valid = false;
        const std::vector<unsigned char> &value = line->GetValue(valid);
        LColour fill = GreyText;
        std::string shown(operand);
        if (valid) {
            const bool on = !value.empty() && value[0] != 0;
            fill = ColourWhite;
            // A negated contact conducts while its bit is off: value 0 with negated set gives
            // Flow. Word values are shown but do not conduct, so they keep NoFlow and the white
            // fill.
            if (!IsWordWatchLine(line) && on != negated) {
                fill = p.flowColour;
                result = LPen::Flow;
            }
            shown += "=" + line->GetValueText().str();
        } else {
            result = LPen::Undetermined;
        }
        const LRect symbol = PinRect(field, false);
        canvas.Rectangle({symbol.left + 7, symbol.top + 3, symbol.right - 7, symbol.bottom - 3}, LPen::None, fill);
        LRect wide = field;
        // The appended value makes the text longer than the operand, so the clip rectangle grows
        // to the right to keep it visible.
        wide.right = std::max(wide.right, wide.left + canvas.TextWidth(shown));
        if (p.commentFields)
            DrawWrappedText(canvas, wide, shown, ColourBlack, ColourButtonFace);
        else
            canvas.Text(wide.left, wide.top, shown, ColourBlack, background, &wide);
        return result;
    }
    const LColour colour = checkOperand && !Host().IsKnownOperand(operand) ? UnknownOperandColour : ColourBlack;
    if (p.commentFields)
        DrawWrappedText(canvas, field, operand, colour, background);
    else
        canvas.Text(field.left, field.top, operand, colour, background, &field);
    return LPen::None;
}

bool DrawDropMarker(LadderCanvas &canvas, const Network *network, int x, int y)
{
    const DragInfo &drag = Drag();
    if (drag.state != DragInfo::Dragging || !network || network != drag.network)
        return false;
    const LRect marker{x - 4, y - 7, x + 4, y + 7};
    // The sensitive zone is 3 pixels larger on each side than the marker: x - 7 up to but not
    // including x + 7, and y - 10 up to y + 10.
    const bool hot = drag.point.x >= marker.left - 3 && drag.point.x < marker.right + 3
                     && drag.point.y >= marker.top - 3 && drag.point.y < marker.bottom + 3;
    canvas.Rectangle(marker, LPen::Black, hot ? DropMarkerHot : ColourButtonFace);
    return hot;
}

// Builds a new tree that the caller owns, or null without a dragged element. Of a series or
// parallel connection only the members in the dragged range are copied, into a fresh connection of
// the same kind.
ExprTree *CloneDragged(const DragInfo &info)
{
    const ExprTree *dragged = info.element;
    if (!dragged)
        return nullptr;
    const int type = dragged->GetTypeCode();
    if (type != TypeSeries && type != TypeParallel)
        return dragged->Clone();
    const auto *connection = static_cast<const LDOperator *>(dragged);
    LDOperator *part = type == TypeSeries ? static_cast<LDOperator *>(new LDAnd()) : new LDOr();
    for (int i = LDOperator::RangeFirst(info.range); i <= LDOperator::RangeLast(info.range); ++i)
        if (const ExprTree *member = connection->GetAt(i))
            part->Append(member->Clone());
    return part;
}

bool CanDropOn(const ExprTree *target, const Network *network, int coilNumber)
{
    const DragInfo &drag = Drag();
    const ExprTree *dragged = drag.element;
    if (!dragged || !target)
        return false;
    const int type = dragged->GetTypeCode();
    // Only a move within one network can put an element into itself; a copy, or a drag from
    // another network, skips these tests.
    if (drag.state == DragInfo::Dragging && network == drag.network && !drag.copy) {
        switch (type) {
        case TypeContact:
            if (target == dragged)
                return false;
            break;
        case TypeSeries:
        case TypeParallel: {
            const auto *connection = static_cast<const LDOperator *>(dragged);
            // Dropping onto anything inside a moved member would cut the target away together with
            // the member.
            for (int i = LDOperator::RangeFirst(drag.range); i <= LDOperator::RangeLast(drag.range); ++i)
                if (const ExprTree *member = connection->GetAt(i); member && member->Contains(target))
                    return false;
            break;
        }
        default:
            // For these types range holds the coil number plus one, so coil 0 of the same element
            // is recognised by range 1.
            if (target == dragged && coilNumber + 1 == drag.range)
                return false;
            break;
        }
    }
    const bool rungPart = type == TypeContact || type == TypeSeries || type == TypeParallel;
    // Both sides must agree: a contact (true) fits a target that is not a coil end (true), while a
    // coil fits only where the right side is false.
    return rungPart == (target->GetTypeCode() != TypeCoilEnd);
}

} // namespace ladder

#include "ladder/scanner.h"

namespace ladder {

namespace {

LColour syntaxColour(int cls, int code)
{
    switch (cls) {
    case Scanner::Boolean:
    case Scanner::Duration:
    case Scanner::Date:
    case Scanner::TimeOfDay:
    case Scanner::DateTime:
    case Scanner::DirectAddress:
        return 0xFF00FF;
    case Scanner::Keyword:
        // Punctuation has codes from 0 to 14 and stays black; the word keywords above 23 turn
        // blue.
        return code > 23 ? LColour(0xFF0000) : ColourBlack;
    case Scanner::Declared:
        return 0xFF0000;
    case Scanner::Error:
    case Scanner::Pragma:
        return 0x0000FF;
    case Scanner::Comment:
        return 0x008000;
    default:
        return ColourBlack;
    }
}

} // namespace

int DrawSyntaxColoured(LadderCanvas &canvas, int x, int y, std::string_view text, const LRect *clip)
{
    // The scanner needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    Scanner scanner(copy.c_str(), false, true, true);
    scanner.SetSuppressMessages(true);
    const char *drawn = copy.c_str();
    const int start = x;
    for (int guard = 0; guard < 100000; ++guard) {
        const int cls = scanner.NextToken();
        if (cls == Scanner::End)
            break;
        const char *end = scanner.GetPosition();
        // A token that does not advance the position ends the loop; the rest is drawn below.
        if (end <= drawn)
            break;
        std::string piece(drawn, end);
        if (cls == Scanner::Keyword && scanner.GetCode() > 23) {
            // The keyword's own characters in upper case.
            const size_t from = static_cast<size_t>(scanner.GetTokenStart() - drawn);
            for (size_t i = from; i < piece.size(); ++i)
                piece[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[i])));
        }
        canvas.Text(x, y, piece, syntaxColour(cls, scanner.GetCode()), ColourNone, clip);
        x += canvas.TextWidth(piece);
        drawn = end;
    }
    // Trailing white space, or whatever was left when the loop stopped early, is drawn in black
    // and counted in the width.
    if (*drawn) {
        canvas.Text(x, y, drawn, ColourBlack, ColourNone, clip);
        x += canvas.TextWidth(drawn);
    }
    return x - start;
}

int DibImageSize(int bitCount, int width, int height)
{
    // Each bitmap row is padded to whole 32-bit words: 24 bits by 5 pixels is 120 bits, so 4 words
    // or 16 bytes a row, and 32 bytes for height 2.
    return ((bitCount * width + 31) / 32) * height * 4;
}

} // namespace ladder
