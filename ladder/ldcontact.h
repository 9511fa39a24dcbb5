/*
 * Declares the contact as an ExprTree leaf, so that a connection can measure, draw, search and
 * edit it through the same virtual calls as its other members. State from measuring and painting
 * is kept in the object and reused by later calls, which makes their order matter.
 */
#pragma once
// A contact of a ladder rung: one operand, optionally negated (normally closed) and optionally
// with a comment; the leaf of the input trees in front of the coil rung end.

#include "ladder/exprtree.h"

namespace ladder {

class LDContact : public ExprTree
{
public:
    explicit LDContact(const char *operand);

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
    int GenerateText(SERDEV &device, int networkIndex, int atRoot) override;
    int FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef) override;
    int GetAnchorPoint(int index) const override;
    int GetTypeCode() const override { return TypeContact; }
    void GetBounds(LRect &rect) const override;
    LPen GetFlowPen() override;
    void CreateWatchLines(WatchList &watchList) override;
    // With a single operand there is a single watch line, so the selection plays no part.
    WatchLine *GetWatchLine(const EditInfo &) const override { return m_watchLine; }
    bool CanAcceptDrop(const DragInfo &info) override;
    int HasContent() const override { return 0; }
    void SetOwner(intptr_t owner) override { m_owner = owner; }
    bool IsLeaf() const override { return true; }
    bool MatchesText(const FindRequest &request) const override;
    bool FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef) override;

    String &GetOperand() { return m_operand; }
    String &GetComment() { return m_comment; }
    const String &GetOperand() const { return m_operand; }
    const String &GetComment() const { return m_comment; }

private:
    // Operand area from the last Draw, narrowed to the text when comment fields are off.
    LRect m_rect;
    String m_operand;
    // Reset by Draw and filled just while comment fields are shown.
    LRect m_commentRect;
    String m_comment;
    // Null until CreateWatchLines; this class does not delete it.
    WatchLine *m_watchLine = nullptr;
    // Zero means not measured yet; Draw then falls back to five grid units.
    int m_width = 0;
};

} // namespace ladder
