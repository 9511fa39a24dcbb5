#pragma once
// The view that takes the module list's place while the terminal tool is online: one row per slot
// the terminal reported (type, input values, output values, diagnosis), interface modules with
// their lines and positions below, counter modules with their two channels. Newly faulted
// interface positions are opened once; Properties opens the module's sheet.

#include "terminal/editor/qzvchildframe.h"

#include "platform/wintypes.h"

#include <QWidget>

#include <cstdint>
#include <string>

class CPropListCtrl;
class CQZVKonfDoc;
struct NMHDR;
struct PropListNode;

class CQZVOnlineView : public QWidget, public CQZVViewCommandTarget
{
    Q_OBJECT
public:
    // Row groups (owner word 0).
    static constexpr int kGroupModule = 0;
    static constexpr int kGroupLine = 10;
    static constexpr int kGroupPosition = 11;

    CQZVOnlineView(CQZVKonfDoc *doc, QWidget *parent = nullptr);
    ~CQZVOnlineView() override;

    CPropListCtrl *Grid() const { return m_grid; }
    void RebuildRows();
    // hint 0: everything; 1..48: the row of slot hint - 1 only.
    void OnUpdate(int hint = 0);
    int GetSelectedSlot() const;
    // The slot a row belongs to (its top-level row's slot), -1 for none.
    static int SlotOfNode(const PropListNode *node);

    // CQZVViewCommandTarget
    bool IsViewCommandEnabled(int id, bool *handled) const override;
    bool OnViewCommand(int id) override;

    // The texts of a cell and the state image of a row, as the grid asks for them.
    std::string CellText(const PropListNode *node, int column);
    int StateImage(const PropListNode *node) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    LRESULT onNotify(NMHDR *header);
    void updateStateImages();
    void toggleRow(PropListNode *node);
    void expandAll(PropListNode *node);
    std::string positionDiagnosis(const struct ModuleRecord *rec, int index);

    CPropListCtrl *m_grid = nullptr;
    CQZVKonfDoc *m_doc = nullptr;
    bool m_rowsBuilt = false;
    std::uint16_t m_lineDiag[48][16] = {};
    std::string m_cell;
};
