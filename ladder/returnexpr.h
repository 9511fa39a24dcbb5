/*
 * Ends a rung in a return: the node holds one input subtree and forwards tree-wide work to it,
 * such as updating calls or creating watch lines, so a walk that reaches this node carries on into
 * the condition. Layout, drawing and editing go through the ExprTree overrides, with m_rect as the
 * rectangle the output position is taken from.
 */
#pragma once
// The older form of a rung that ends in a return from the program: one input (the condition) and
// the word "Return" drawn to its right. It writes nothing to the text form.

#include "ladder/exprtree.h"

namespace ladder {

class ReturnExpr : public ExprTree
{
public:
    explicit ReturnExpr(ExprTree *input);
    ~ReturnExpr() override;

    bool Load(SERDEV &device) override;
    bool Save(SERDEV &device, bool lastInList) override;
    ExprTree *Clone() const override;
    bool HitTest(int x, int y, EditInfo &info, ExprTree **slotRef) override;
    void VisitTexts(TextVisitor &visitor) override;
    void GetFieldRect(int index, LRect &rect) override;
    void CollectRects(RectList &list, bool pinsOnly) override;
    int IsCommandEnabled(int commandId, const EditInfo &info) override;
    int ExecuteCommand(int commandId, EditInfo &info) override;
    int MeasureHeight(int context) override;
    int MeasureWidth(LadderCanvas &canvas, int context) override;
    void Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag) override;
    // Only overwrites the pointer: an element held before is neither deleted nor handed back, so
    // fetch it with GetInput first if it is still needed.
    void TakeInput(ExprTree *element) override { m_input = element; }
    // With a grid unit of 8 and a right edge at 100 the output lies at 132.
    int GetOutputX() const override { return m_rect.right + 4 * GridUnitForReturn(); }
    int FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef) override;
    int GetAnchorPoint(int index) const override;
    int GetTypeCode() const override { return TypeReturn; }
    void Normalize() override;
    bool Contains(const ExprTree *element) const override;
    void Number(int &counter) override;
    void SetOwner(intptr_t owner) override;
    int UpdateCalls(const SignatureChange &change) override { return m_input ? m_input->UpdateCalls(change) : 0; }
    void CreateWatchLines(WatchList &watchList) override
    {
        if (m_input)
            m_input->CreateWatchLines(watchList);
    }
    bool MatchesText(const FindRequest &request) const override;
    bool FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef) override;

    ExprTree *GetInput() const { return m_input; }

private:
    static int GridUnitForReturn();

    LRect m_rect;
    // May be null; UpdateCalls then reports 0 and CreateWatchLines adds nothing.
    ExprTree *m_input = nullptr;
};

} // namespace ladder
