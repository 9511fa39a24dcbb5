#pragma once
// The tree-structured property grid: rows of PropListNode records in a report list with a name
// column and a value column, and one in-place editor over the value cell of the selected row.
// The grid never interprets values; its owner answers the begin and end of every edit through
// the notification handler and exchanges values through the public value members.

#include "platform/wintypes.h"
#include "ui/proplistnode.h"
#include "ui/proplistrows.h"

#include <QAbstractScrollArea>
#include <QPixmap>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

class CInplaceCBListbox;
class CInplaceCheckbox;
class CInplaceCombo;
class CInplaceEdit;
class CInplaceSpinButton;
class CIPAddressCtrl;
class QAbstractButton;
class QHeaderView;
class QStandardItemModel;
struct NMHDR;

// The owner's answer to a notification (the list control's WM_NOTIFY result).
using PropListNotifyHandler = std::function<LRESULT(NMHDR *)>;

class CPropListCtrl : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit CPropListCtrl(QWidget *parent = nullptr);
    ~CPropListCtrl() override;

    // A child control of parent at rect, named by its control id (dialog pages use 2018). The
    // list-control style bits of the original have no meaning here and are ignored.
    BOOL Create(DWORD style, const QRect &rect, QWidget *parent, UINT id);
    UINT GetDlgCtrlID() const { return m_id; }
    void SetNotifyHandler(PropListNotifyHandler handler) { m_notify = std::move(handler); }

    // The report list underneath.
    int InsertColumn(int column, const char *heading, int width);
    int GetColumnCount() const;
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    void SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const { return m_exStyle; }
    // LVSIL_SMALL: the row and cell images; LVSIL_STATE: the state images in front of them
    // (owners draw their own expand marks and check boxes with them).
    void SetImageList(std::vector<QPixmap> images, int which = LVSIL_SMALL);
    // Text of a cell; LPSTR_TEXTCALLBACK makes the owner supply it (LVN_GETDISPINFOA).
    BOOL SetItemText(int row, int column, const char *text);
    std::string GetItemText(int row, int column) const;
    BOOL SetItemImage(int row, int column, int image);
    // The same for a node, whether it has a row now or not (its cells stay with it).
    BOOL SetNodeText(PropListNode *node, int column, const char *text);
    int GetItemImage(int row, int column) const;
    int GetItemCount() const { return m_tree.Count(); }
    int GetIndent(int row) const;
    UINT GetItemState(int row, UINT mask) const;
    // Through the row-change veto; FALSE when the change was forbidden. The state image bits
    // stay with the row's node.
    BOOL SetItemState(int row, UINT state, UINT mask);
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL EnsureRowVisible(int row, BOOL partialOK);
    // Points and rectangles of rows are in the viewport, the client area below the header (as
    // NM_CLICK reports them).
    QRect GetSubItemRect(int row, int column, int code) const;
    // Row under a viewport point (-1 none), with its column and LVHT_* flags.
    int SubItemHitTest(QPoint point, int *column, UINT *flags) const;
    void RedrawItems(int first, int last);
    int GetRowHeight() const { return m_rowHeight; }
    // Shown centred while the grid has no rows (Windows-1252).
    void SetWindowText(const std::string &text);

    // The tree.
    PropListNode *InsertItem(const LVITEMA *item, PropListNode *parent, PropListNode *after);
    BOOL DeleteItem(PropListNode *node);
    BOOL DeleteAllItems();
    BOOL Expand(PropListNode *node, UINT code);
    BOOL EnsureVisible(PropListNode *node);
    BOOL SelectItem(PropListNode *node);
    BOOL ShowNode(PropListNode *node, BOOL show);
    PropListNode *GetItemNode(int row) const;
    PropListNode *HitTestNode(QPoint point, UINT *flags) const;
    PropListNode *GetSelectedNode() const;
    int FindNodeRow(const PropListNode *node) const;
    PropListNode *GetRootNode() { return m_tree.Root(); }
    BOOL UpdateEditor(BOOL open);

    // The in-place editors (null when not open).
    CInplaceCombo *GetComboBox() const;
    QAbstractButton *GetButton() const;
    CInplaceCBListbox *GetListBox() const;
    CInplaceCheckbox *GetCheckBox() const;
    CInplaceSpinButton *GetSpinButton() const;
    CIPAddressCtrl *GetAddressCtrl() const;
    CInplaceEdit *GetEdit() const;

    // Moves the value members into the open editor (save FALSE) or validates and stores the
    // editor's content (save TRUE); FALSE when the content was refused.
    BOOL UpdateData(BOOL save);

    // The value members the owner fills before an editor shows and reads after it ended.
    int m_nValueColumn = 1;
    std::string m_strValue;
    int m_nMaxChars = 0;
    std::int64_t m_nValue = 0;
    std::int64_t m_nMax = 0;
    std::int64_t m_nMin = 0;
    std::uint64_t m_nMaxU = 0;
    std::uint64_t m_nMinU = 0;
    int m_nSelIndex = -1;
    int m_nCheck = 0;
    DWORD m_dwAddress = 0;
    float m_fValue = 0;
    float m_fMax = std::numeric_limits<float>::infinity();
    float m_fMin = -std::numeric_limits<float>::infinity();
    int m_nDecimals = 0;
    int m_nEditRow = -1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:

    static bool HasChildren(const PropListNode *node) { return node->firstChild != nullptr; }
    void RowsChanged();

    // Notifications.
    LRESULT Notify(NMHDR *header);
    LRESULT NotifyDispInfo(UINT code, int row, PropListNode *node, const std::string *text);
    std::string CellText(int row, int column) const;

    // Selection and the row-change veto.
    bool ChangeSelection(int row);
    bool OnItemChanging(int row, UINT oldState, UINT newState);
    void OnItemChanged(int row, UINT oldState, UINT newState);
    int FocusedRow() const;
    int FirstSelectedRow() const;

    // Editors.
    void DestroyEditors();
    bool EditorCell(int row, QRect &cell) const;
    QWidget *CreateEditor(PropListNode *node, const QRect &cell, const std::string &cellText, bool &ask);
    void ConnectEditors();
    bool DoDataExchange(bool save);
    void ExchangeFailed(const std::string &message, UINT type, UINT helpId, QWidget *control);
    bool FocusGrid();
    bool EditorHasFocus(QWidget *editor) const;
    void OnEditKillFocus();
    void OnAddressKillFocus();
    void OnComboSelEndOk();
    void OnComboSelEndCancel();
    void OnComboKillFocus();
    void OnListSelChange();
    void OnListKillFocus();
    void OnCheckClicked();
    void OnButtonClicked();
    bool OpenListBox();
    void OnReturn();
    void UpdateSpinForLoad();
    void RemoveSpinButton();

    // Layout and painting.
    void UpdateScrollBars();
    void UpdateLayout();
    int RowAt(int y) const;
    int ColumnLeft(int column) const;
    QRect NameGlyphRect(int row) const;
    int StateImageOf(int row) const;
    void PaintRow(QPainter &painter, int row, const QRect &rowRect);
    void PaintEmpty(QPainter &painter);
    void OnHeaderResized();
    void OnDividerDoubleClicked(int column);

    UINT m_id = 0;
    PropListNotifyHandler m_notify;
    PropListRows m_tree;
    QHeaderView *m_header = nullptr;
    QStandardItemModel *m_headerModel = nullptr;
    std::vector<QPixmap> m_images;
    std::vector<QPixmap> m_stateImages;
    DWORD m_exStyle = 0;
    std::string m_emptyText;
    int m_rowHeight = 20;
    QRect m_rcList;
    BOOL m_bLayoutValid = 0;

    CInplaceEdit *m_edit = nullptr;
    CInplaceCombo *m_combo = nullptr;
    QAbstractButton *m_button = nullptr;
    CInplaceCBListbox *m_listBox = nullptr;
    CInplaceCheckbox *m_checkBox = nullptr;
    CInplaceSpinButton *m_spin = nullptr;
    CIPAddressCtrl *m_address = nullptr;
    PropListNode *m_editNode = nullptr; // the node whose value the open editor holds
    std::string m_listOpenText;
    bool m_listOpenTextKnown = false;

    // The veto of a row change while the edit holds an invalid value; per grid, so that one
    // grid's refusal never forbids a change in another.
    bool m_bVetoNext = false;
    bool m_bMovingFocus = false;
    bool m_bDestroying = false;
    int m_nEndDepth = 0; // inside the owner's answer to LVN_ENDLABELEDITA
    bool m_bInExchange = false;
    bool m_bMouseMessage = false;
    QPoint m_mousePoint;
    bool m_bReopenAfterTrack = false;
    bool m_bTracking = false; // a column divider is being dragged
};
