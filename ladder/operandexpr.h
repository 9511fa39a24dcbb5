#pragma once
// The leaf of the element tree: one operand written as text (absolute operand, symbol, constant,
// time value). "???" stands for a pin the user has not filled yet.

#include "ladder/exprtree.h"

namespace ladder {

class OperandExpr : public ExprTree
{
public:
    explicit OperandExpr(const char *text);

    bool Load(SERDEV &device) override;
    bool Save(SERDEV &device, bool lastInList) override;
    ExprTree *Clone() const override;
    bool HitTest(int x, int y, EditInfo &info, ExprTree **slotRef) override;
    void VisitTexts(TextVisitor &visitor) override;
    void GetFieldRect(int index, LRect &rect) override;
    void CollectRects(RectList &list, bool pinsOnly) override;
    int IsOperand() const override { return 1; }
    int MeasureHeight(int) override { return 1; }
    int MeasureWidth(LadderCanvas &canvas, int context) override;
    void Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag) override;
    int GenerateText(SERDEV &device, int networkIndex, int atRoot) override;
    int GetOutputX() const override { return m_rect.right; }
    int FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef) override;
    int GetAnchorPoint(int index) const override;
    int GetTypeCode() const override { return TypeOperand; }
    void Number(int &counter) override;
    void SetOwner(intptr_t owner) override { m_owner = owner; }
    void CreateWatchLines(WatchList &watchList) override;
    WatchLine *GetWatchLine(const EditInfo &) const override { return m_watchLine; }
    bool MatchesText(const FindRequest &request) const override;
    bool FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef) override;

    String &GetText() { return m_text; }
    const String &GetText() const { return m_text; }
    const LRect &GetRect() const { return m_rect; }

private:
    LRect m_rect;
    String m_text;
    WatchLine *m_watchLine = nullptr;
};

// The text form of an operand: constants K/V become "@", a time in seconds loses its "s",
// anything else its file form.
std::string OperandCompilerText(std::string_view text);

} // namespace ladder
