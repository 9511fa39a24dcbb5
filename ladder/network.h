#pragma once
// One rung of a ladder program: an optional jump label, an optional multi-line comment and one
// element tree. The network list owns its networks in program order.

#include "ladder/laddercanvas.h"
#include "ladder/ladderstring.h"
#include "ladder/undoaction.h"

#include <cstdint>

namespace ladder {

class ExprTree;
class NetworkListWindow;
class SERDEV;
class TextVisitor;
struct EditInfo;

class Network : public UndoListElement
{
public:
    explicit Network(ExprTree *root = nullptr, const char *label = nullptr);
    ~Network() override;

    Network *Clone() const override;

    // The network record of the ladder file; false when it cannot be read completely.
    bool Read(SERDEV &device);
    bool Write(SERDEV &device);

    ExprTree *GetRoot() const { return m_root; }
    ExprTree **GetRootLink() { return &m_root; }
    // Replaces the root (the old one is not destroyed) and hands it the owner.
    void SetRoot(ExprTree *root);
    String &GetLabel() { return m_label; }
    String &GetComment() { return m_comment; }
    const String &GetLabel() const { return m_label; }
    const String &GetComment() const { return m_comment; }
    void SetOwnerList(NetworkListWindow *list) { m_ownerList = list; }
    NetworkListWindow *GetOwnerList() const { return m_ownerList; }
    void SetOwner(intptr_t program);
    intptr_t GetOwner() const { return m_owner; }

    void RecalcRows();
    void InvalidateRows() { m_rows = -1; }
    int GetRows();
    int CommentRows() const;
    // Height in pixels: (comment rows + rows) grid units + 1.
    int GetHeight();
    void VisitTexts(TextVisitor &visitor);
    // True when the find text occurs in the label, the comment or an element's text.
    bool FindText(const struct FindRequest &request) const;
    // Passes a module's signature change to the elements; true when something changed.
    int UpdateCalls(const struct SignatureChange &change);
    void AfterLoad();
    void GetRanges(int &firstA, int &lastA, int &firstB, int &lastB) const;
    void SetRanges(int firstA, int lastA, int firstB, int lastB)
    {
        m_ranges[0] = firstA;
        m_ranges[1] = lastA;
        m_ranges[2] = firstB;
        m_ranges[3] = lastB;
    }
    // The edit information of the network's connection point (rung end, or the root's output).
    void Layout(EditInfo &info);
    // Paints the network with its top at `top`; the height (high 16 bits) and width (low 16 bits).
    int Paint(LadderCanvas &canvas, int index, int top, bool screen, const LRect &clip);

    static constexpr int MinCommentRows = 0;
    static constexpr int MaxCommentRows = 4;
    static constexpr int LabelLength = 9;

private:
    int m_rows = 1;
    String m_label;
    String m_comment;
    ExprTree *m_root = nullptr;
    int m_ranges[4] = {0, 0, 0, 0};
    NetworkListWindow *m_ownerList = nullptr;
    intptr_t m_owner = -1;
};

} // namespace ladder
