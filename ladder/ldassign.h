#pragma once
// The right-hand end of a ladder rung and the root of a network edited as ladder diagram: the
// input tree (contacts, connections, boxes between the left rail and the coils), the coil list
// and the right-hand elements (boxes and assignments hung below the coils).

#include "ladder/exprtree.h"
#include "ladder/pinlist.h"
#include "ladder/ptrlist.h"

namespace ladder {

class LDAssign : public ExprTree
{
public:
    LDAssign(const char *coilText, ExprTree *input);
    ~LDAssign() override;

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
    int MeasureWidth(LadderCanvas &canvas, int withRails) override;
    void Draw(LadderCanvas &canvas, int x, int y, Network *network, int withRails) override;
    int GenerateText(SERDEV &device, int networkIndex, int atRoot) override;
    int GetOutputX() const override { return m_inputArea.right - 5 * GridUnitNow(); }
    int FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef) override;
    int GetAnchorPoint(int index) const override;
    int GetTypeCode() const override { return TypeCoilEnd; }
    void Normalize() override;
    bool Contains(const ExprTree *element) const override;
    int SelectRange(ExprTree *from, ExprTree *to, EditInfo &info, ExprTree **slotRef) override;
    void Number(int &counter) override;
    int HasContent() const override;
    void SetOwner(intptr_t owner) override;
    int RefreshCalls() override;
    void CreateWatchLines(WatchList &watchList) override;
    WatchLine *GetWatchLine(const EditInfo &info) const override;
    bool CanAcceptDrop(const DragInfo &info) override;
    void Drop(const DragInfo &info) override;
    int UpdateCalls(const SignatureChange &change) override;
    bool MatchesText(const FindRequest &request) const override;
    bool FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef) override;

    PinList &GetCoils() { return m_coils; }
    PtrList<ExprTree> &GetRightElements() { return m_rightElements; }
    ExprTree *GetInput() const { return m_input; }
    ExprTree **GetInputLink() { return &m_input; }
    void SetInput(ExprTree *input);

    // Keeps boxes with an enable input and assignments, jumps and returns without input or with a
    // box input (which gets an enable input); destroys everything else. Empty slots stay.
    static void RemoveNonBoxes(PtrList<ExprTree> &list);

private:
    static int GridUnitNow();
    // The width of the coil column (widest coil text and right-hand element).
    int coilColumnWidth(LadderCanvas &canvas);
    // The height in rows; the input's wrapped height needs a canvas (none: the plain height).
    int height(LadderCanvas *canvas, int context);
    // Whether the input is laid out wrapped, and the width it may take.
    static bool wraps(const LadderCanvas *canvas);
    int wrapLimit(int withRails) const;
    // Puts a new element into the input tree: the input, or the last member of a series behind it.
    void placeInSeries(ExprTree *element);
    bool lastCoilIs(int flag) const;
    // Moves the stored rectangles so that they match where the network draws the rung.
    void alignToRails();

    LRect m_inputArea;
    int m_exceedsRail = 0;
    int m_withRails = 0;
    int m_coilColumnWidth = 0;
    PinList m_coils;
    PtrList<ExprTree> m_rightElements;
    ExprTree *m_input = nullptr;
};

} // namespace ladder
