#pragma once
// One entry of an element's list of operand texts: an assignment's output, a coil of a rung end,
// a box's output. Flags: 1 inverted (reset, increment), 2 set/reset, 4 jump (the text is a
// label), 8 return, 16 increment/decrement.

#include "ladder/laddercanvas.h"
#include "ladder/ladderstring.h"
#include "ladder/listelement.h"

namespace ladder {

class SERDEV;
class WatchLine;
class WatchList;

class OutputItem : public ListElement
{
public:
    enum Flags { Inverted = 1, SetReset = 2, Jump = 4, Return = 8, IncDec = 16 };

    explicit OutputItem(const char *text);
    OutputItem *Clone() const;

    String &GetName() { return m_name; }
    const String &GetName() const { return m_name; }
    String &GetComment() { return m_comment; }
    const String &GetComment() const { return m_comment; }
    const LRect &GetTextRect() const { return m_textRect; }
    const LRect &GetSecondRect() const { return m_secondRect; }
    void SetTextRect(const LRect &rect) { m_textRect = rect; }
    void SetSecondRect(const LRect &rect) { m_secondRect = rect; }
    int GetFlags() const { return m_flags; }
    bool TestFlags(int mask) const { return (m_flags & mask) != 0; }
    void SetFlags(int mask, bool on) { m_flags = on ? (m_flags | mask) : (m_flags & ~mask); }
    void SetAllFlags(int flags) { m_flags = flags; }
    int GetNumber() const { return m_number; }
    void SetNumber(int number) { m_number = number; }
    bool TestState(int mask) const { return (m_stateFlags & mask) != 0; }
    void SetState(int mask, bool on) { m_stateFlags = on ? (m_stateFlags | mask) : (m_stateFlags & ~mask); }

    // The item's monitoring entry over a WORD or BOOL type, owned by the watch list (none without
    // one). The item keeps a pointer.
    void CreateWatchLine(WatchList *watchList);
    WatchLine *GetWatchLine() const { return m_watchLine; }

    bool Write(SERDEV &device) const;
    bool Read(SERDEV &device);

private:
    int m_flags = 0;
    String m_name;
    LRect m_textRect;
    String m_comment;
    LRect m_secondRect;
    WatchLine *m_watchLine = nullptr;
    int m_number = -1;
    int m_stateFlags = 0;
};

} // namespace ladder
