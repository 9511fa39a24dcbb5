#pragma once
// The box of a ladder rung: a rectangle with a name, input pins on its left and, for module calls,
// output pins on its right. What a box is follows from its name each time it is asked: an operator
// box (the name is an operator), a module-call box (the name calls a program or function block
// with a signature: module calls, timers, counters, compare boxes) or a named box.

#include "ladder/exprtree.h"
#include "ladder/pinlist.h"
#include "ladder/ptrlist.h"

namespace ladder {

struct ModuleSignature;
struct SignatureChange;

class NewBoxExpr : public ExprTree
{
public:
    NewBoxExpr(const char *name, const char *instance, ExprTree *firstInput, bool fillInputs);
    ~NewBoxExpr() override;

    bool Load(SERDEV &device) override;
    bool Save(SERDEV &device, bool lastInList) override;
    ExprTree *Clone() const override;
    bool HitTest(int x, int y, EditInfo &info, ExprTree **slotRef) override;
    void VisitTexts(TextVisitor &visitor) override;
    void GetFieldRect(int index, LRect &rect) override;
    void CollectRects(RectList &list, bool pinsOnly) override;
    int MeasureHeight(int context) override;
    int MeasureWidth(LadderCanvas &canvas, int context) override;
    void Draw(LadderCanvas &canvas, int xRight, int yTop, Network *network, int flag) override;
    void TakeInput(ExprTree *element) override { InsertInput(0, element); }
    int GenerateText(SERDEV &device, int networkIndex, int atRoot) override;
    int GetOutputX() const override;
    int FillEditInfo(EditInfo &info, int index, String *field, ExprTree **slotRef) override;
    int GetAnchorPoint(int index) const override;
    int ApplyFieldText(std::string_view text, EditInfo *info, String *editText) override;
    int GetTypeCode() const override;
    void Normalize() override;
    bool Contains(const ExprTree *element) const override;
    void GetBounds(LRect &rect) const override;
    void Number(int &counter) override;
    const String *GetName() const override { return &m_name; }
    int HasContent() const override { return GetTypeCode() == TypeOperatorBox ? 0 : 1; }
    int IsBox() const override { return 1; }
    void SetOwner(intptr_t owner) override;
    void SetEnableInput(int on) override { m_enableInput = on ? 1 : 0; }
    int HasEnableInput() const override { return m_enableInput; }
    int RefreshCalls() override;
    void CreateWatchLines(WatchList &watchList) override;
    WatchLine *GetWatchLine(const EditInfo &info) const override;
    LPen GetFlowPen() override;
    bool CanAcceptDrop(const DragInfo &info) override;
    void Drop(const DragInfo &info) override;
    int IsCommandEnabled(int commandId, const EditInfo &info) override;
    int ExecuteCommand(int commandId, EditInfo &info) override;
    int UpdateCalls(const SignatureChange &change) override;
    bool MatchesText(const FindRequest &request) const override;
    bool FindNext(FindRequest &request, FindEditor &editor, FindState &state, ExprTree **slotRef) override;

    // Slots of the ExprTree operations that only boxes have.
    int GetPinAreaHeight() const;
    int MeasureHeadWidth(LadderCanvas &canvas);
    const ModuleSignature *GetPOU() const;

    void SetModuleRecord(bool on) { m_moduleRecord = on ? 1 : 0; }
    bool IsModuleCall() const { return GetTypeCode() == TypeModuleBox; }
    bool IsTimerOrCounter() const;
    bool IsCompareBox() const;
    bool IsModuleCallKeyword() const;
    // A compare box's relation without its closing bracket: "(" first input, operator, second.
    void GenerateRelation(SERDEV &device, int networkIndex, int atRoot);

    String &GetNameText() { return m_name; }
    String &GetInstance() { return m_instance; }
    String &GetComment() { return m_comment; }
    PinList &GetOutputs() { return m_outputs; }
    PtrList<ExprTree> &GetInputs() { return m_inputs; }
    int GetInputCount() const { return m_inputs.GetCount(); }
    ExprTree *GetInput(int index) const { return m_inputs.GetAt(index); }
    void AppendInput(ExprTree *element);
    void InsertInput(int index, ExprTree *element);
    ExprTree *DetachInput(int index);

private:
    NewBoxExpr() = default;
    static bool isEmptyOperand(const ExprTree *element);
    int fitInputs(int count);
    int fitOutputs(int count);
    void generateOperatorText(SERDEV &device, int networkIndex);
    void generateModuleText(SERDEV &device, int networkIndex, int atRoot);
    int inputsWidth(LadderCanvas &canvas);
    // The picture of the called module, or null.
    const LBitmap *moduleBitmap() const;
    // Bitmap pixels in the grid of the current zoom.
    static int scaledToGrid(int pixels);
    LRect headRect() const;
    void drawInputs(LadderCanvas &canvas, int left, int head, Network *network);
    // The commands all kinds of box share.
    int generalCommand(int commandId, EditInfo &info);
    // The text shown in the comment field of a module-call box.
    std::string displayComment() const;

    PtrList<ExprTree> m_inputs;
    int m_moduleRecord = 0;
    LRect m_rect;
    LRect m_instanceRect;
    LRect m_bodyRect;
    String m_name;
    String m_instance;
    int m_enableInput = 0;
    PinList m_outputs;
    // The box's result, and the two compared inputs of a compare box; the watch list owns them.
    WatchLine *m_watchLines[3] = {nullptr, nullptr, nullptr};
    int m_reservedWord = 0;
    String m_comment;
    LRect m_commentRect;
};

bool IsCompareOperator(std::string_view name);
// The element that the commands 46637 to 46640 put in the place of an old element (which becomes
// its input): a box, an assignment, a jump or a return; null for any other command.
ExprTree *CreateElementForCommand(int commandId, ExprTree *oldElement, const char *name);

} // namespace ladder
