#pragma once
// The connections of a rung's input tree: LDAnd puts its members one behind the other (series,
// AND), LDOr side by side (parallel, OR). LDOperator holds the ordered member list; a slot may be
// empty. A range of members first..last travels as one code, first + 128 * last.

#include "ladder/exprtree.h"
#include "ladder/ptrlist.h"

#include <vector>

namespace ladder {

class LDOperator : public ExprTree
{
public:
    ~LDOperator() override;

    bool Load(SERDEV &device) override;
    bool Save(SERDEV &device, bool lastInList) override;
    bool HitTest(int x, int y, EditInfo &info, ExprTree **slotRef) override;
    void VisitTexts(TextVisitor &visitor) override;
    void GetFieldRect(int rangeCode, LRect &rect) override;
    void CollectRects(RectList &list, bool pinsOnly) override;
    int IsCommandEnabled(int commandId, const EditInfo &info) override;
    int ExecuteCommand(int commandId, EditInfo &info) override;
    int GenerateText(SERDEV &device, int networkIndex, int atRoot) override;
    int FillEditInfo(EditInfo &info, int rangeCode, String *field, ExprTree **slotRef) override;
    void Normalize() override;
    bool Contains(const ExprTree *element) const override;
    int SelectRange(ExprTree *from, ExprTree *to, EditInfo &info, ExprTree **slotRef) override;
    void GetBounds(LRect &rect) const override;
    int HasContent() const override { return 0; }
    void SetOwner(intptr_t owner) override;
    int UpdateCalls(const SignatureChange &change) override;
    bool MatchesText(const FindRequest &request) const override;
    bool FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef) override;
    void CreateWatchLines(WatchList &watchList) override;
    WatchLine *GetWatchLine(const EditInfo &info) const override;
    bool CanAcceptDrop(const DragInfo &info) override;
    void Drop(const DragInfo &info) override;

    void InsertAt(int index, ExprTree *element);
    void Append(ExprTree *element);
    ExprTree *GetAt(int index) const { return m_members.GetAt(index); }
    // Takes a member out alive; its owner becomes -1.
    ExprTree *TakeAt(int index);
    int GetCount() const { return m_members.GetCount(); }
    PtrList<ExprTree> &GetMembers() { return m_members; }

    static int RangeFirst(int code) { return ((code % 128) + 128) % 128; }
    static int RangeLast(int code) { return code / 128; }
    static int RangeCode(int first, int last) { return first + 128 * last; }

protected:
    LDOperator() = default;
    // A new, empty connection of the same kind.
    virtual LDOperator *NewOfSameType() const = 0;
    static bool isBoxMember(const ExprTree *element);
    void rangeBounds(int first, int last, LRect &rect) const;

    PtrList<ExprTree> m_members;
};

class LDAnd : public LDOperator
{
public:
    LDAnd() = default;

    ExprTree *Clone() const override;
    int MeasureHeight(int context) override;
    int MeasureWidth(LadderCanvas &canvas, int context) override;
    void Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag) override;
    // Members that would pass limit - u start a new line, each line u in from the left edge.
    int MeasureHeightWrapped(LadderCanvas &canvas, int limit) override;
    int MeasureWidthWrapped(LadderCanvas &canvas, int limit) override;
    void DrawWrapped(LadderCanvas &canvas, int xRight, int yTop, Network *network, int limit, int flag) override;
    LPen GetFlowPen() override;
    int GetTypeCode() const override { return TypeSeries; }

    void SetLastNegated(bool on);
    bool GetLastNegated() const;

protected:
    LDOperator *NewOfSameType() const override { return new LDAnd(); }

private:
    struct Line
    {
        int first = 0; // member indexes first..last
        int last = -1;
        int width = 0;
        int height = 0; // rows
    };
    // The members' widths and heights (a box member u/2 wider and R rows taller) and their lines.
    std::vector<Line> breakLines(LadderCanvas &canvas, int limit, std::vector<int> &widths, bool &wraps);
    // Draws members first..last left to right from `left`, the connection row at `top` + (R + 1)u.
    void drawMembers(LadderCanvas &canvas, int first, int last, int left, int top, Network *network, int flag,
                     const std::vector<int> &widths);

    int m_width = 0;
};

class LDOr : public LDOperator
{
public:
    LDOr() = default;

    ExprTree *Clone() const override;
    int MeasureHeight(int context) override;
    int MeasureWidth(LadderCanvas &canvas, int context) override;
    void Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag) override;
    int MeasureHeightWrapped(LadderCanvas &canvas, int limit) override;
    int MeasureWidthWrapped(LadderCanvas &canvas, int limit) override;
    void DrawWrapped(LadderCanvas &canvas, int xRight, int yTop, Network *network, int limit, int flag) override;
    LPen GetFlowPen() override;
    int GetTypeCode() const override { return TypeParallel; }

protected:
    LDOperator *NewOfSameType() const override { return new LDOr(); }

private:
    // The branches, wrapped with `limit` when wrapped is set.
    void drawBranches(LadderCanvas &canvas, int x, int y, Network *network, int flag, bool wrapped, int limit);

    int m_width = 0;
};

// A new, empty element for the type codes 8 to 11 (low eight bits); none otherwise.
ExprTree *CreateLDElement(int typeCode);

} // namespace ladder
