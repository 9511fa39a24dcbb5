#pragma once
// Drawing helpers the rung elements and boxes share: the symbol square under an operand field,
// arrowheads, wrapped text and the operand field with its comment field.

#include "ladder/laddercanvas.h"

#include <string_view>

namespace ladder {

class ExprTree;
class Network;
class WatchLine;

// With stub: the rectangle moved one grid unit left and made half a unit wide (the stub in front of
// a jump or return coil). Without: the square of the element symbol below an operand field.
LRect PinRect(const LRect &field, bool stub);
void DrawArrowHead(LadderCanvas &canvas, LPoint from, LPoint to, int size, int percent);
// Rows of one grid unit inside the area, broken at the area's width and at CR LF.
void DrawWrappedText(LadderCanvas &canvas, const LRect &area, std::string_view text, LColour colour,
                     LColour background);
// The operand field, its comment field (when comment fields are on and a comment is given) and the
// operand. While monitoring with a watch line: the operand with its value and the symbol's inside
// filled in the flow colour (bit on), white (off) or grey (no valid value); otherwise an unknown
// operand is red when checked. The element's outgoing pen while monitoring, else LPen::None.
LPen DrawOperandText(LadderCanvas &canvas, std::string_view operand, std::string_view comment,
                     const WatchLine *line, const LRect &field, bool negated, const LRect *commentField,
                     bool checkOperand);
// A drop position while an element is dragged over `network`: light green and true when the mouse
// is on it, in the button face otherwise; nothing outside a drag.
bool DrawDropMarker(LadderCanvas &canvas, const Network *network, int x, int y);
// Whether the dragged element may be dropped on the target (a coil rung end's coil number, else 0
// or -1): never on itself unless copied; contacts and connections anywhere but on a rung end,
// everything else only on a rung end.
bool CanDropOn(const ExprTree *target, const Network *network, int coilNumber);
// One operand text in its rectangle, right-aligned or at its left, clipped to it.
void DrawOperandPlain(LadderCanvas &canvas, const LRect &rect, std::string_view text, bool rightAligned);

} // namespace ladder

namespace ladder {

// Draws IEC text token by token (with the white space before each) from (x, y): literals of
// boolean, time, date and address kind magenta, keywords and declared names blue, errors and
// pragmas red, comments green, the rest black. Keywords written in lower case are drawn in upper
// case. The width drawn.
int DrawSyntaxColoured(LadderCanvas &canvas, int x, int y, std::string_view text, const LRect *clip = nullptr);
// The image size of a device-independent bitmap: ((bits × width + 31) / 32) × height × 4.
int DibImageSize(int bitCount, int width, int height);

} // namespace ladder
