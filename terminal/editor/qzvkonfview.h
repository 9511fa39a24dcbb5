#pragma once
// The editor's lower pane: the module list with one row per slot. Modules are selected, deleted,
// cut, copied and pasted as clipboard text, dragged to other slots (moved, or copied with Ctrl),
// dropped from the catalogue bar, given a comment in place and opened in their property sheet.
// The document's slot operations do the work.

#include <QTableView>
#include <string>
#include <vector>

class CQZVKonfDoc;
class CQZVModuleListModel;
class CMainFrame;

// The face name of the list's font, used by the terminal pages.
const std::string &GetDialogFontFace();

class CQZVKonfView : public QTableView
{
    Q_OBJECT

public:
    explicit CQZVKonfView(CQZVKonfDoc *doc, QWidget *parent = nullptr);

    CQZVKonfDoc *GetDocument() const { return m_doc; }
    CQZVModuleListModel *GetModel() const { return m_model; }

    // While online (without an online view) the list only shows the terminal's modules.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }

    // Refills the 48 rows and selects row 0.
    void OnUpdate();
    // The selected row (-1 none) and the slot it stands for (through the slot-owner table).
    int GetSelectedRow() const;
    int GetSelectedSlot() const;
    void SelectRow(int row);

    // Commands of the list (Edit and View menus); false when not handled here.
    bool OnCommand(int id);
    // Enabled state of a command the list handles; false in *handled when it does not.
    bool IsCommandEnabled(int id, bool *handled) const;

    void OnEditDelete();
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnInsertModule();
    void OnProperties();

    // Drops the module of slot source on slot target (copy with Ctrl); true when the document changed.
    bool DropSlot(int source, int target, bool copy);
    // A catalogue entry (module and covered-slot modules) dropped on row; an empty entry takes the
    // catalogue bar's selection. True when inserted.
    bool DropCatalogModule(int row, const std::vector<int> &entry = {});
    // Whether a catalogue module may be dropped on row.
    bool CanDropCatalogModule(int row) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CMainFrame *frame() const;
    void endDrag();
    void updateDragCursor(bool copy);
    void onCommentRefused(int row);

    CQZVKonfDoc *m_doc = nullptr;
    CQZVModuleListModel *m_model = nullptr;
    bool m_readOnly = false;
    bool m_pressed = false;
    QPoint m_pressPos;
    bool m_dragging = false;
    int m_dragSource = -1;
    int m_dragTarget = -1;
};
