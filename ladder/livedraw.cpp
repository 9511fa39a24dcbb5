/*
 * Draws what monitoring and printing add to the ladder view: live operand values, item-number
 * markers and lines where printed pages end. Each function reads its settings from Paint() and
 * asks Host() about the program or the printer, so no state is kept between calls. The online
 * state steers the first two: offline, an operand text is drawn black or in the unknown-name red,
 * and no marker appears. The page lines don't look at it.
 */
#include "ladder/livedraw.h"

#include "ladder/ladderhost.h"
#include "ladder/paintparams.h"
#include "ladder/watchline.h"
#include "platform/textformat.h"

#include <string>

namespace ladder {

namespace {

constexpr int ReleaseForceString = 18905;
constexpr size_t LongestValueText = 159;

std::string releaseForceText()
{
    // An empty result from the string table gives the English text, so a release request still
    // shows a note.
    const std::string text = Host().LoadTempString(ReleaseForceString);
    return text.empty() ? std::string("Release force") : text;
}

} // namespace

int DrawLiveOperandText(LadderCanvas &canvas, intptr_t program, const LRect &rect, std::string_view text,
                        const WatchLine *line, int, bool rightAligned)
{
    if (text.empty())
        return 0;
    const PaintParams &p = Paint();
    std::string shown(text);
    LColour colour = ColourBlack;
    LColour background = ColourNone;
    std::string note;
    if (!Host().IsDocumentOnline(program)) {
        colour = Host().IsKnownOperand(text) ? ColourBlack : UnknownRed;
    } else if (!line) {
        colour = GreyText;
    } else {
        bool valid = false;
        const std::vector<unsigned char> &value = line->GetValue(valid);
        const bool forced = line->HasFlag(WatchLine::Forced);
        // A value that is not valid leaves the operand grey and without "=value", whatever its
        // type.
        if (!valid) {
            colour = GreyText;
        } else if (line->GetType() && line->GetType()->GetKind() != 0) {
            const std::string &valueText = line->GetValueText().str();
            shown += "=" + (valueText.size() > LongestValueText ? std::string("???") : valueText);
            colour = forced ? UnknownRed : ColourBlack;
        } else {
            // Type kind 0, or no type at all, shows its state by colour: a nonzero first byte
            // gives the true colour. The text colour is then in use, so forcing shows as a red
            // background instead.
            colour = !value.empty() && value[0] ? p.trueColour : ColourBlack;
            if (forced)
                background = UnknownRed;
        }
        // Tested apart from validity, so a pending request is noted even while no valid value has
        // arrived.
        if (line->HasFlag(WatchLine::ForceRequest))
            note = " " + (line->GetForceText().IsEmpty() ? releaseForceText() : line->GetForceText().str());
    }
    const int textWidth = canvas.TextWidth(shown);
    const int noteWidth = note.empty() ? 0 : canvas.TextWidth(note);
    int x = rect.left;
    int noteX = rect.left + textWidth;
    // The note ends at the right edge and the text ends where the note begins: with right 200,
    // text 60 and note 40 wide, the note starts at 160 and the text at 100.
    if (rightAligned) {
        noteX = rect.right - noteWidth;
        x = noteX - textWidth;
    }
    canvas.Text(x, rect.top, shown, colour, background, &rect);
    if (!note.empty())
        canvas.Text(noteX, rect.top, note, p.noteColour, ColourNone, &rect);
    return textWidth + noteWidth;
}

bool DrawNumberMarker(LadderCanvas &canvas, int &right, int top, int number, intptr_t program)
{
    if (!(Host().GetDisplayOptions() & LadderHost::ItemNumbers) || !Host().IsDocumentOnline(program))
        return false;
    const PaintParams &p = Paint();
    const int u = GridUnit();
    // With a number column of 30 and right at 200, the box spans 140 to 200 and the caller gets
    // 140 back.
    const int width = 2 * p.numberColumnWidth;
    const LRect box{right - width, top + u, right, top + 2 * u};
    canvas.Rectangle(box, LPen::Black, ColourWhite);
    const LRect inside{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    canvas.Text(box.left + 2, box.top + 1, plat::format("%d/", number), ColourBlack, ColourNone, &inside);
    const int mid = (box.top + box.bottom) / 2;
    canvas.Line(box.left - 4, mid, box.left, mid, LPen::Black);
    right -= width;
    return true;
}

bool DrawPageGrid(LadderCanvas &canvas, int top, const LRect &rect, int zoom, int xOffset)
{
    if (Paint().pageGridOff)
        return false;
    int pageWidth = 0;
    int pageHeight = 0;
    if (!Host().GetPrintablePageSize(pageWidth, pageHeight) || pageWidth < 6 || pageHeight < 6)
        return false;
    pageWidth = pageWidth * zoom / 100;
    pageHeight = pageHeight * zoom / 100;
    // Checked again after scaling: a height of 0 would divide by zero below, and a width of 0
    // would keep the loop from advancing.
    if (pageWidth < 6 || pageHeight < 6)
        return false;
    // Page height 100 and top 250 give boundary 300, drawn 50 below rect.top. A boundary exactly
    // at top is passed over for the next one.
    const int boundary = (top / pageHeight + 1) * pageHeight;
    const int y = rect.top + boundary - top;
    if (y < rect.bottom)
        canvas.Line(rect.left, y, rect.right, y, LPen::Grid);
    for (long long x = static_cast<long long>(xOffset) + pageWidth; x <= 32766; x += pageWidth) {
        if (x < rect.left)
            continue;
        if (x >= rect.right)
            break;
        canvas.Line(static_cast<int>(x), rect.top, static_cast<int>(x), rect.bottom, LPen::Grid);
    }
    return true;
}

} // namespace ladder
