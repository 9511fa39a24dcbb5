#pragma once
// Drawing of monitored programs and of the screen's page marks: an operand text with its live
// value, the item-number marker of a box, and the grid that shows where printed pages end.

#include "ladder/laddercanvas.h"

#include <cstdint>
#include <string_view>

namespace ladder {

class WatchLine;

constexpr LColour GreyText = 0x7F7F7F;
constexpr LColour UnknownRed = 0x0000FF;
constexpr LColour PageGridColour = 0x878787;

// An operand text in its rectangle, with its live value while the program is monitored (see the
// colours in the source); 0 for an empty text (nothing drawn), otherwise the width drawn.
int DrawLiveOperandText(LadderCanvas &canvas, intptr_t program, const LRect &rect, std::string_view text,
                        const WatchLine *line, int number, bool rightAligned);
// While the host asks for item numbers and the program is monitored: a framed "n/" box two
// number columns wide and one row high, a row below `top`, ending at `right`, which moves left by
// its width. True when drawn.
bool DrawNumberMarker(LadderCanvas &canvas, int &right, int top, int number, intptr_t program);
// Dotted lines where printed pages would end over `rect` of a network that starts at document
// position `top`: the next page boundary below it and the page widths from `xOffset` on. The page
// size comes from the host (zoom 100) and is scaled by `zoom`. True when the grid is on.
bool DrawPageGrid(LadderCanvas &canvas, int top, const LRect &rect, int zoom, int xOffset);

} // namespace ladder
