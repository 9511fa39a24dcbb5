#pragma once
// The common base of every ladder element (operands, boxes, assignments, jumps, returns, the coil
// rung end, contacts, series and parallel connections). Networks, the editor, the ladder file and
// the text form reach an element only through these virtual operations.

#include "ladder/laddercanvas.h"
#include "ladder/ladderstring.h"
#include "ladder/listelement.h"

#include <cstdint>
#include <vector>

namespace ladder {

class ExprTree;
class Network;
class SERDEV;
struct FindRequest;
struct FindState;
class FindEditor;
struct SignatureChange;
class WatchLine;
class WatchList;
struct DragInfo;

// Type codes of the element records.
enum ElementType : int {
    TypeOperand = 1,
    TypeOperatorBox = 2,
    TypeAssign = 3,
    TypeNamedBox = 4,
    TypeModuleBox = 5,
    TypeJump = 6,
    TypeReturn = 7,
    TypeCoilEnd = 8,
    TypeSeries = 9,
    TypeParallel = 10,
    TypeContact = 11,
};

// Editing commands, by the numbers the editor dispatches on.
enum LadderCommand : int {
    CmdCut = 45053,
    CmdCopy = 45054,
    CmdPaste = 45055,
    CmdDelete = 45056,
    CmdInsertContact = 46560,
    CmdInsertParallelContact = 46561,
    CmdInsertCoil = 46562,
    CmdInsertBox = 46563,
    CmdPasteAfter = 46565,
    CmdPasteBelow = 46566,
    CmdPasteAbove = 46567,
    CmdCycleCoil = 46568,
    CmdJump = 46569,
    CmdReturn = 46570,
    CmdMultiBitBox = 46571,
    CmdAddInput = 46635,
    CmdAddOutput = 46636,
    CmdNewBox = 46637,
    CmdNewAssign = 46638,
    CmdNewJump = 46639,
    CmdNewReturn = 46640,
    CmdNegate = 46645,
    CmdOpenDefinition = 46647,
};

constexpr uint32_t FieldFlagsOrdinary = 0x50C00;
constexpr uint32_t FieldFlagsBoxName = 0x40D3C0;
constexpr LColour CommentBackground = 0xC4FFFF;
constexpr LColour CommentColour = 0x008000;

// What a hit test names: the element, the link through which its parent holds it, and the field
// or part hit, from which the editor opens an in-place edit.
struct EditInfo
{
    int editorWords[3] = {0, 0, 0};
    // The network the edit belongs to (filled by the editor).
    Network *network = nullptr;
    ExprTree *element = nullptr;
    ExprTree **slotRef = nullptr;
    String *field = nullptr;
    uint32_t fieldFlags = 0;
    int relayout = 0;
    int index = 0;
    LRect rect;
    LColour background = ColourWhite;
    LColour textColour = 0;
    uint32_t styleBits = 0; // bit 0: multi-line edit
};

struct RectSetInfo
{
    LRect rect;
    int value = 0;
};
using RectList = std::vector<RectSetInfo>;
void AddRect(RectList &list, const LRect &rect, int value = 0);

// Receives every text field of a tree under the field's name (find and replace, operand rewrite).
class TextVisitor
{
public:
    virtual ~TextVisitor() = default;
    // Only operand and label names, no comments.
    virtual bool NamesOnly() const { return false; }
    virtual void VisitTextField(const char *fieldName, String &text) = 0;
};

class ExprTree : public ListElement
{
public:
    ExprTree() = default;
    ~ExprTree() override = default;

    // Reads the record after the type byte. The base reads the int16 negation of version-0 records.
    virtual bool Load(SERDEV &device);
    // Writes the type byte and the record.
    virtual bool Save(SERDEV &device, bool lastInList);
    virtual ExprTree *Clone() const = 0;
    virtual bool HitTest(int x, int y, EditInfo &info, ExprTree **slotRef) = 0;
    virtual void VisitTexts(TextVisitor &) {}
    virtual void GetFieldRect(int /*index*/, LRect & /*rect*/) {}
    virtual void CollectRects(RectList &list, bool pinsOnly) = 0;
    virtual int IsCommandEnabled(int /*commandId*/, const EditInfo & /*info*/) { return 0; }
    // 1 when carried out. The element may replace or destroy itself through the info's slotRef.
    virtual int ExecuteCommand(int /*commandId*/, EditInfo & /*info*/) { return 0; }
    virtual int IsOperand() const { return 0; }
    virtual int MeasureHeight(int context) = 0;
    virtual int MeasureWidth(LadderCanvas &canvas, int context) = 0;
    virtual void Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag) = 0;
    // The layout of a rung that continues on further rows at the right rail: limit is the width
    // left for the element. Only series (and the parallels around them) break; the rest measure
    // and draw as usual.
    virtual int MeasureHeightWrapped(LadderCanvas &, int /*limit*/) { return MeasureHeight(0); }
    virtual int MeasureWidthWrapped(LadderCanvas &canvas, int /*limit*/) { return MeasureWidth(canvas, 0); }
    virtual void DrawWrapped(LadderCanvas &canvas, int xRight, int yTop, Network *network, int /*limit*/, int flag)
    {
        Draw(canvas, xRight, yTop, network, flag);
    }
    // Gives the element a new input; the base cannot take one and destroys it.
    virtual void TakeInput(ExprTree *element);
    // Writes the element's statements of the text form; atRoot is 1 for a network's root.
    virtual int GenerateText(SERDEV & /*device*/, int /*networkIndex*/, int /*atRoot*/) { return 0; }
    virtual int GetOutputX() const { return 0; }
    virtual int FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef);
    // y in the upper and x in the lower 16 bits.
    virtual int GetAnchorPoint(int /*index*/) const { return 0; }
    // 0 refuses the text, 1 accepts it, 2 accepts it and the structure changed.
    virtual int ApplyFieldText(std::string_view /*text*/, EditInfo * /*info*/, String * /*editText*/) { return 1; }
    virtual int GetTypeCode() const = 0;
    // Creates the monitoring entries of the element's operands and adds them to the watch list,
    // which owns them; the element keeps pointers.
    virtual void CreateWatchLines(WatchList &watchList) = 0;
    // The monitoring entry of the part the edit information names, or none.
    virtual WatchLine *GetWatchLine(const EditInfo &) const { return nullptr; }
    virtual void Normalize() {}
    virtual bool Contains(const ExprTree *element) const { return element == this; }
    virtual int SelectRange(ExprTree * /*from*/, ExprTree * /*to*/, EditInfo & /*info*/, ExprTree ** /*slotRef*/)
    {
        return 0;
    }
    virtual void GetBounds(LRect & /*rect*/) const {}
    virtual void Number(int &counter);
    virtual LPen GetFlowPen() { return LPen::NoFlow; }
    virtual const String *GetName() const { return nullptr; }
    virtual int HasContent() const { return 1; }
    virtual int IsBox() const { return 0; }
    virtual void SetOwner(intptr_t owner) = 0;
    virtual void SetEnableInput(int /*on*/) {}
    virtual int HasEnableInput() const { return 0; }
    // Whether the dragged element may be dropped on this element or inside it.
    virtual bool CanAcceptDrop(const DragInfo &) { return false; }
    // Performs a drop on the marker the mouse was over when the element was last drawn.
    virtual void Drop(const DragInfo &info);
    virtual bool IsLeaf() const { return false; }
    virtual int RefreshCalls() { return 1; }
    // A module's signature changed; true when something below changed.
    virtual int UpdateCalls(const SignatureChange &) { return 0; }
    // True when a text field of the element or of its children holds the find text.
    virtual bool MatchesText(const FindRequest &) const { return false; }
    // Continues an interactive search from the editor's current field into this element's fields
    // and children; true when a match stops the search.
    virtual bool FindNext(FindRequest &, FindEditor &, FindState &, ExprTree ** /*slotRef*/) { return false; }

    bool IsNegated() const { return m_negated != 0; }
    void SetNegated(bool on) { m_negated = on ? 1 : 0; }
    int GetNumber() const { return m_number; }
    intptr_t GetOwner() const { return m_owner; }
    bool TestStateBits(uint32_t mask) const { return (m_stateBits & mask) != 0; }
    void ClearStateBits() { m_stateBits = 0; }
    uint32_t GetReserved() const { return m_reserved; }
    bool WriteTypeByte(SERDEV &device, int typeCode, bool lastInList) const;

protected:
    // Copies negation and the reserved word into a clone.
    void copyBaseTo(ExprTree &clone) const
    {
        clone.m_negated = m_negated;
        clone.m_reserved = m_reserved;
    }

    intptr_t m_owner = -1;
    uint32_t m_stateBits = 0;
    uint32_t m_reserved = 0;
    int32_t m_negated = 0;
    int32_t m_number = -1;
};

// The packed anchor point: y in the upper, x in the lower 16 bits.
inline int PackPoint(int x, int y)
{
    return static_cast<int>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

// A new, empty element for the type codes 1 to 7 (low eight bits of the argument); none otherwise.
ExprTree *CreateExprElement(int typeCode);
// The version of the records the elements write.
constexpr int CurrentLadderFileVersion = 143;

} // namespace ladder
