#pragma once
// The older form of a rung end: one input element (a contact circuit, an operand or a box) whose
// result goes to a list of outputs drawn to its right; an output can be a set or reset output.

#include "ladder/exprtree.h"
#include "ladder/pinlist.h"

namespace ladder {

class AssignExpr : public ExprTree
{
public:
    AssignExpr(const char *outputText, ExprTree *input);
    ~AssignExpr() override;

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
    void TakeInput(ExprTree *element) override { m_input = element; }
    int GenerateText(SERDEV &device, int networkIndex, int atRoot) override;
    int GetOutputX() const override;
    int FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef) override;
    int GetAnchorPoint(int index) const override;
    int GetTypeCode() const override { return TypeAssign; }
    void Normalize() override;
    bool Contains(const ExprTree *element) const override;
    void Number(int &counter) override;
    void SetOwner(intptr_t owner) override;
    int UpdateCalls(const SignatureChange &change) override { return m_input ? m_input->UpdateCalls(change) : 0; }
    bool MatchesText(const FindRequest &request) const override;
    bool FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef) override;
    void SetEnableInput(int on) override;
    int HasEnableInput() const override;
    int RefreshCalls() override;
    void CreateWatchLines(WatchList &watchList) override;
    WatchLine *GetWatchLine(const EditInfo &info) const override;
    bool CanAcceptDrop(const DragInfo &info) override { return m_input ? m_input->CanAcceptDrop(info) : false; }
    void Drop(const DragInfo &info) override
    {
        if (m_input)
            m_input->Drop(info);
    }

    ExprTree *GetInput() const { return m_input; }
    PinList &GetOutputs() { return m_outputs; }
    // A copy with the outputs and no input (what cut and copy keep as a wrapper).
    AssignExpr *CloneWithoutInput() const;

private:
    bool inputHasEnable() const;
    // The input takes the assignment's place in the parent; the assignment destroys itself.
    int dissolve(EditInfo &info, bool destroy);

    LRect m_rect;
    ExprTree *m_input = nullptr;
    PinList m_outputs;
};

} // namespace ladder
