/*
 * Walks a list of output items in order, one job per function, and leaves the work on a single
 * item to OutputItem. Reading appends items behind a count whose width depends on the file
 * version; writing uses the 16-bit count. Drop rectangles, hit tests and edit fields rest on the
 * items' text rectangles, so they are only as current as those. Item numbers in edit info count
 * from 1, while the list itself counts from 0.
 */
#include "ladder/pinlist.h"

#include "ladder/findreplace.h"
#include "ladder/ladderfile.h"
#include "ladder/ladderhost.h"
#include "ladder/paintparams.h"
#include "ladder/serdev.h"
#include "ladder/watchline.h"

#include <algorithm>

namespace ladder {

bool PinListRead(PinList &list, SERDEV &device)
{
    // File versions 1 to 61 keep the count in one byte; any other version, 0 included, has a
    // signed 16-bit count.
    const int version = LadderFileVersion();
    int count = 0;
    if (version >= 1 && version <= 61) {
        uint8_t n = 0;
        if (!ReadByte(device, n))
            return false;
        count = n;
    } else {
        int16_t n = 0;
        if (!ReadInt16(device, n))
            return false;
        count = n;
    }
    // Every item takes at least two bytes: a count beyond what is left is damage, not data.
    if (count > device.Remaining() / 2 + 1)
        return false;
    // With 10 bytes left, the check above lets through a count of at most 10 / 2 + 1 = 6.
    for (int i = 0; i < count; ++i) {
        auto *item = new OutputItem("");
        // An item joins the list only once it was read completely, so a failed one is deleted
        // here. Items read before it stay in the list when false is returned.
        if (!item->Read(device)) {
            delete item;
            return false;
        }
        list.Append(item);
    }
    return true;
}

bool PinListWrite(const PinList &list, SERDEV &device)
{
    // The count has to fit a signed 16-bit field, so a list of more than 32767 items fails before
    // anything is written.
    if (list.GetCount() > 0x7FFF || !WriteInt16(device, static_cast<int16_t>(list.GetCount())))
        return false;
    for (const OutputItem *item : list)
        if (!item->Write(device))
            return false;
    return true;
}

// Each item counts for at least one grid unit, and an empty list gives 0. With a unit of 16, a
// 50-pixel name on a word watch line of an online owner needs 50 + 4 * 16 = 114 pixels.
int PinListTextWidth(const PinList &list, LadderCanvas &canvas, intptr_t owner)
{
    const int u = GridUnit();
    const bool online = Host().IsDocumentOnline(owner) != 0;
    int widest = 0;
    for (const OutputItem *item : list) {
        int w = std::max(u, item->GetName().TextWidth(canvas));
        // Room for "=" and the value of a word.
        if (online && IsWordWatchLine(item->GetWatchLine()))
            w += 4 * u;
        widest = std::max(widest, w);
    }
    return widest;
}

void PinListCreateWatchLines(PinList &list, WatchList *watchList)
{
    for (OutputItem *item : list)
        if (!item->TestFlags(OutputItem::Jump | OutputItem::Return))
            item->CreateWatchLine(watchList);
}

void PinListAddDropRects(const PinList &list, RectList &rects, bool half, bool skipText)
{
    const int u = GridUnit();
    for (const OutputItem *item : list) {
        const LRect &r = item->GetTextRect();
        if (!skipText)
            AddRect(rects, r, 0);
        // The strip in front of the text: for a text starting at x = 100 and a unit of 16 it spans
        // 84 to 100, or 92 to 100 with half set.
        AddRect(rects, {r.left - (half ? u / 2 : u), r.top, r.left, r.bottom}, 0);
    }
}

// An item number outside 1..count makes GetAt return null, and info stays untouched. A null field
// stands for the pin in front of the text and selects the rectangle to the left of it.
int PinListGetEditField(PinList &list, EditInfo &info, int itemNumber, String *field, ExprTree **slotRef,
                        ExprTree *element)
{
    OutputItem *item = list.GetAt(itemNumber - 1);
    if (!item)
        return 0;
    info.index = itemNumber;
    info.slotRef = slotRef;
    info.element = element;
    info.field = field;
    info.fieldFlags = FieldFlagsOrdinary;
    info.relayout = 0;
    info.rect = item->GetTextRect();
    info.background = ColourWhite;
    info.textColour = 0;
    if (!field) {
        const int u = GridUnit();
        const LRect &r = item->GetTextRect();
        info.rect = {r.left - u, r.top - 1, r.left - 1, r.bottom};
    }
    return 1;
}

// Two passes, so that a text wins over the strip of another item where the two overlap.
int PinListHitTest(PinList &list, int x, int y, EditInfo &info, ExprTree **slotRef, ExprTree *element)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        OutputItem *item = list.GetAt(i);
        if (item->GetTextRect().Contains(x, y))
            return PinListGetEditField(list, info, i + 1, &item->GetName(), slotRef, element);
    }
    const int u = GridUnit();
    for (int i = 0; i < list.GetCount(); ++i) {
        const LRect &r = list.GetAt(i)->GetTextRect();
        if (LRect{r.left - u, r.top, r.left, r.bottom}.Contains(x, y))
            return PinListGetEditField(list, info, i + 1, nullptr, slotRef, element);
    }
    return 0;
}

// Leaves rect as it was when the item number is out of range.
void PinListGetItemRect(const PinList &list, int itemNumber, LRect &rect)
{
    if (const OutputItem *item = list.GetAt(itemNumber - 1))
        rect = item->GetTextRect();
}

// Items without a name use up no number and keep the one they had. The counter ends at the next
// free number, so the caller can carry on with another list.
void PinListNumber(PinList &list, int &counter)
{
    for (OutputItem *item : list)
        if (!item->GetName().IsEmpty())
            item->SetNumber(counter++);
}

void PinListVisitTexts(PinList &list, TextVisitor &visitor)
{
    for (OutputItem *item : list) {
        // A names-only visitor gets neither the comments nor the names of jump and return items.
        if (visitor.NamesOnly()) {
            if (!item->TestFlags(OutputItem::Jump | OutputItem::Return))
                visitor.VisitTextField("OutputItem::stName", item->GetName());
            continue;
        }
        visitor.VisitTextField("OutputItem::stName", item->GetName());
        visitor.VisitTextField("OutputItem::stComment", item->GetComment());
    }
}

bool PinListMatches(const PinList &list, const FindRequest &request)
{
    for (const OutputItem *item : list)
        if (TextContains(item->GetName().str(), request))
            return true;
    return false;
}

// Copies go behind whatever the target already holds. The target does not free them by itself;
// that takes RemoveAll(true) or a delete.
void PinListClone(const PinList &from, PinList &to)
{
    for (const OutputItem *item : from)
        to.Append(item->Clone());
}

} // namespace ladder
