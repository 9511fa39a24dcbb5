#pragma once
// Operations on a whole list of output items (a pin list): its record, measuring, hit testing,
// edit fields, numbering and text visits.

#include "ladder/exprtree.h"
#include "ladder/outputitem.h"
#include "ladder/ptrlist.h"

namespace ladder {

using PinList = PtrList<OutputItem>;

bool PinListRead(PinList &list, SERDEV &device);
bool PinListWrite(const PinList &list, SERDEV &device);
int PinListTextWidth(const PinList &list, LadderCanvas &canvas, intptr_t owner);
void PinListAddDropRects(const PinList &list, RectList &rects, bool half, bool skipText);
int PinListHitTest(PinList &list, int x, int y, EditInfo &info, ExprTree **slotRef, ExprTree *element);
int PinListGetEditField(PinList &list, EditInfo &info, int itemNumber, String *field, ExprTree **slotRef,
                        ExprTree *element);
void PinListGetItemRect(const PinList &list, int itemNumber, LRect &rect);
void PinListNumber(PinList &list, int &counter);
// A monitoring entry for every item that is neither a jump nor a return output.
void PinListCreateWatchLines(PinList &list, WatchList *watchList);
void PinListVisitTexts(PinList &list, TextVisitor &visitor);
void PinListClone(const PinList &from, PinList &to);
// True when the find text occurs in any item's operand text.
bool PinListMatches(const PinList &list, const FindRequest &request);

} // namespace ladder
