/*
 * Draws a scrolling, multi-column list whose rows come from a tree of nodes, and opens a small
 * editor over the value cell of the selected row. The owner takes part through one callback: it is
 * asked when an edit begins, told when it ends, and supplies texts marked as callbacks. Changes of
 * selection, rows, scroll position, size or font go through UpdateEditor, which closes the old
 * editor and may open a new one. DoDataExchange moves values between editor and members. The owner
 * may rebuild the grid while answering, so handlers look up rows and editors again afterwards.
 */
#include "ui/proplistctrl.h"

#include "platform/codepage.h"
#include "ui/inplacecblistbox.h"
#include "ui/inplacecbbutton.h"
#include "ui/inplacecheckbox.h"
#include "ui/inplacecombo.h"
#include "ui/inplaceedit.h"
#include "ui/inplacespinbutton.h"
#include "ui/inplacetriggerbutton.h"
#include "ui/ipaddressctrl.h"
#include "ui/propexchange.h"
#include "ui/proplistnotify.h"
#include "ui/uimessagebox.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cstring>
#include <limits>

namespace {

constexpr int kIndentStep = 14; // one tree level in the name column
constexpr int kImageSize = 16;
constexpr int kSpinWidth = 16;
constexpr int kNumberEditHeight = 21;

std::int64_t pow10(int n)
{
    // Stops at 10^18, the largest power of ten that fits a signed 64-bit number. n = 2 gives 100,
    // and zero or less gives 1, so the result can serve as a divisor.
    std::int64_t p = 1;
    for (int i = 0; i < n && i < 18; ++i)
        p *= 10;
    return p;
}

// Closes an editor window safely even from inside one of its own signals.
template <typename T>
void discard(T *&widget, QObject *receiver)
{
    if (!widget)
        return;
    // The member is cleared and the signals to the grid are cut before hide(), because hiding can
    // move the focus and whatever runs then must find no editor left.
    QWidget *w = widget;
    widget = nullptr;
    w->disconnect(receiver);
    w->hide();
    w->setObjectName(QString()); // no longer found by its control id
    w->deleteLater();
}

} // namespace

CPropListCtrl::CPropListCtrl(QWidget *parent) : QAbstractScrollArea(parent)
{

    // A click takes the focus only once the row change it asks for is allowed (mousePressEvent),
    // so an edit holding a refused value is validated once, not twice.
    setFocusPolicy(Qt::TabFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(false);
    m_headerModel = new QStandardItemModel(0, 0, this);
    m_header = new QHeaderView(Qt::Horizontal, this);
    m_header->setModel(m_headerModel);
    m_header->setSectionsClickable(false);
    m_header->setStretchLastSection(true);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(m_header, &QHeaderView::sectionResized, this, &CPropListCtrl::OnHeaderResized);
    // Mouse events on the header arrive at its viewport, so the filter that watches the start and
    // end of a divider drag sits there.
    m_header->viewport()->installEventFilter(this);
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &CPropListCtrl::OnDividerDoubleClicked);
    // Six pixels on top of the font, but at least 20: a font height of 13 gives 20, one of 17
    // gives 23. changeEvent uses the same rule.
    m_rowHeight = qMax(fontMetrics().height() + 6, 20);
    // The horizontal bar counts pixels and the vertical one rows, which is why GetTopIndex can
    // return the vertical value as a row number.
    horizontalScrollBar()->setSingleStep(8);
    verticalScrollBar()->setSingleStep(1);
    UpdateLayout();
}

CPropListCtrl::~CPropListCtrl()
{
    // As the window goes: close the editor, delete all nodes.
    m_notify = nullptr;
    // With this set UpdateEditor only closes, so DeleteItem, which asks for an editor after each
    // node, opens none. The callback is dropped first, so the owner hears nothing of the teardown.
    m_bDestroying = true;
    DestroyEditors();
    DeleteItem(nullptr);
}

BOOL CPropListCtrl::Create(DWORD /*style*/, const QRect &rect, QWidget *parent, UINT id)
{
    if (!parent)
        return FALSE;
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    setObjectName(QString::number(id));
    show();
    return TRUE;
}

// ---- the report list -------------------------------------------------------------------------

int CPropListCtrl::InsertColumn(int column, const char *heading, int width)
{
    const int count = GetColumnCount();
    if (column < 0 || column > count)
        column = count;
    m_headerModel->insertColumn(column);
    m_headerModel->setHeaderData(column, Qt::Horizontal, plat::fromAnsi(heading ? heading : ""));
    m_header->resizeSection(column, width);
    // Cells are indexed by column - 1, as the name text lives in the node itself. The very first
    // column therefore needs no cell, and a column put in at 0 asks for cell 0, since the former
    // name column is now column 1.
    if (count > 0)
        m_tree.InsertSubItem(column >= 1 ? column - 1 : 0);
    UpdateLayout();
    return column;
}

int CPropListCtrl::GetColumnCount() const
{
    return m_headerModel->columnCount();
}

void CPropListCtrl::SetColumnWidth(int column, int width)
{
    if (column >= 0 && column < GetColumnCount())
        m_header->resizeSection(column, width);
}

int CPropListCtrl::GetColumnWidth(int column) const
{
    return column >= 0 && column < GetColumnCount() ? m_header->sectionSize(column) : 0;
}

void CPropListCtrl::SetExtendedStyle(DWORD style)
{
    m_exStyle = style;
    viewport()->update();
}

void CPropListCtrl::SetImageList(std::vector<QPixmap> images, int which)
{
    (which == LVSIL_STATE ? m_stateImages : m_images) = std::move(images);
    viewport()->update();
}

BOOL CPropListCtrl::SetItemText(int row, int column, const char *text)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return FALSE;
    PropListNode *node = m_tree.At(row).node;
    if (column == 0) {
        // A plain text is a heap array that belongs to the node and is freed before it is
        // replaced. The callback marker is only a special pointer value and must not reach
        // delete[].
        if (!PropListRows::IsTextCallback(node->item.pszText))
            delete[] node->item.pszText;
        node->item.pszText = PropListRows::CopyText(text ? text : "");
    } else {
        PropListRows::Cells &cells = m_tree.CellsOf(node);
        // A callback text is kept as a flag beside an empty string; CellText then asks the owner
        // whenever the cell is read.
        cells.textCallback[column - 1] = PropListRows::IsTextCallback(text);
        cells.texts[column - 1] = text && !PropListRows::IsTextCallback(text) ? text : "";
    }
    RedrawItems(row, row);
    return TRUE;
}

BOOL CPropListCtrl::SetNodeText(PropListNode *node, int column, const char *text)
{
    if (!node || node == m_tree.Root() || column < 1 || column >= GetColumnCount())
        return FALSE;
    PropListRows::Cells &cells = m_tree.CellsOf(node);
    cells.textCallback[column - 1] = PropListRows::IsTextCallback(text);
    cells.texts[column - 1] = text && !PropListRows::IsTextCallback(text) ? text : "";
    // The node may have no row, for instance under a collapsed parent. The text is stored all the
    // same, and RedrawItems ignores the negative row.
    const int row = FindNodeRow(node);
    RedrawItems(row, row);
    return TRUE;
}

std::string CPropListCtrl::GetItemText(int row, int column) const
{
    return CellText(row, column);
}

BOOL CPropListCtrl::SetItemImage(int row, int column, int image)
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return FALSE;
    if (column == 0)
        m_tree.At(row).node->item.iImage = image;
    else
        m_tree.CellsOf(m_tree.At(row).node).images[column - 1] = image;
    RedrawItems(row, row);
    return TRUE;
}

int CPropListCtrl::GetItemImage(int row, int column) const
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return -1;
    if (column == 0)
        return m_tree.At(row).node->item.iImage;
    const PropListRows::Cells *cells = m_tree.FindCells(m_tree.At(row).node);
    return cells ? cells->images[column - 1] : -1;
}

int CPropListCtrl::GetIndent(int row) const
{
    return row >= 0 && row < GetItemCount() ? m_tree.At(row).indent : 0;
}

UINT CPropListCtrl::GetItemState(int row, UINT mask) const
{
    if (row < 0 || row >= GetItemCount())
        return 0;
    const PropListRows::Cells *cells = m_tree.FindCells(m_tree.At(row).node);
    // The state image is stored with the node's cells and the other bits with its row, so the two
    // are joined before the mask is applied.
    return ((m_tree.At(row).state & ~LVIS_STATEIMAGEMASK) | (cells ? cells->stateImage : 0)) & mask;
}

BOOL CPropListCtrl::SetItemState(int row, UINT state, UINT mask)
{
    // Row -1 addresses all rows, as in the Windows list view. The call stands before the && so
    // that one row's refusal does not keep the others from being set.
    if (row == -1) {
        BOOL all = TRUE;
        for (int r = 0; r < GetItemCount(); ++r)
            all = SetItemState(r, state, mask) && all;
        return all;
    }
    if (row < 0 || row >= GetItemCount())
        return FALSE;
    // The state image takes no part in the veto or the change notice: it is stored at once and its
    // bits leave the mask before the states are compared.
    if (mask & LVIS_STATEIMAGEMASK) {
        m_tree.CellsOf(m_tree.At(row).node).stateImage = state & LVIS_STATEIMAGEMASK;
        RedrawItems(row, row);
        mask &= ~LVIS_STATEIMAGEMASK;
    }
    const UINT oldState = m_tree.At(row).state;
    // Only the bits in the mask change: a selected and focused row (3) set to state 0 with mask 2
    // keeps the focus and becomes 1.
    const UINT newState = (oldState & ~mask) | (state & mask);
    if (newState == oldState)
        return TRUE;
    // True from OnItemChanging is a veto, and the row then keeps its old state.
    if (OnItemChanging(row, oldState, newState))
        return FALSE;
    // The owner's answer to the veto may have moved rows.
    if (row >= GetItemCount())
        return FALSE;
    m_tree.At(row).state = newState;
    RedrawItems(row, row);
    OnItemChanged(row, oldState, newState);
    return TRUE;
}

int CPropListCtrl::GetTopIndex() const
{
    return verticalScrollBar()->value();
}

int CPropListCtrl::GetCountPerPage() const
{
    // Counts only rows in full view: 110 pixels at 20 each give 5. The minimum of 1 keeps the
    // paging keys moving in a very small window.
    return qMax(viewport()->height() / m_rowHeight, 1);
}

BOOL CPropListCtrl::EnsureRowVisible(int row, BOOL partialOK)
{
    if (row < 0 || row >= GetItemCount())
        return FALSE;
    const int top = GetTopIndex();
    const int perPage = GetCountPerPage();
    // Scrolls as little as needed: a row above becomes the top one, a row below becomes the last
    // full one. With five rows per page and top 0, row 7 sets the bar to 7 - 5 + 1 = 3, which
    // shows rows 3 to 7. With partialOK the row cut off at the bottom edge may stay as it is.
    if (row < top)
        verticalScrollBar()->setValue(row);
    else if (row >= top + perPage && !(partialOK && row == top + perPage))
        verticalScrollBar()->setValue(row - perPage + 1);
    // The bar clamps to its range, so the outcome is checked instead of assumed.
    return row >= GetTopIndex() && row < GetTopIndex() + GetCountPerPage() ? TRUE : FALSE;
}

int CPropListCtrl::ColumnLeft(int column) const
{
    return m_header->sectionViewportPosition(column);
}

QRect CPropListCtrl::NameGlyphRect(int row) const
{
    // The place of the expand mark, or of the state image when the owner gives them.
    const int width = m_stateImages.empty() ? kIndentStep : kImageSize + 2;
    const int y = (row - GetTopIndex()) * m_rowHeight;
    // The mark moves right by its own width per level: indent 2 starts 28 pixels further in with
    // expand marks, and 36 with state images.
    const int x = ColumnLeft(0) + 2 + m_tree.At(row).indent * width;
    return QRect(x, y, width, m_rowHeight);
}

int CPropListCtrl::StateImageOf(int row) const
{
    // The list view keeps the state image number in bits 12 to 15, so 0x2000 is image 2, found at
    // m_stateImages[1]. A number beyond the list counts as none.
    const int index = int(GetItemState(row, LVIS_STATEIMAGEMASK) >> 12);
    // One-based, as the list view counts them: state image n is the list's image n - 1.
    return index > 0 && index <= int(m_stateImages.size()) ? index : 0;
}

QRect CPropListCtrl::GetSubItemRect(int row, int column, int code) const
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return QRect();
    const int y = (row - GetTopIndex()) * m_rowHeight;
    const QRect cell(ColumnLeft(column), y, m_header->sectionSize(column), m_rowHeight);
    if (code == LVIR_BOUNDS)
        return column == 0 ? QRect(ColumnLeft(0), y, m_header->length(), m_rowHeight) : cell;
    const int image = GetItemImage(row, column);
    // Columns other than the first show images only with LVS_EX_SUBITEMIMAGES. Without an image
    // the icon rectangle keeps its place but gets width 0, which the hit test and the painting
    // check.
    const bool hasImage = image >= 0 && !m_images.empty() && (column == 0 || (m_exStyle & LVS_EX_SUBITEMIMAGES));
    int left = cell.left();
    if (column == 0)
        left = NameGlyphRect(row).right() + 1;
    const QRect icon(left + 1, y, hasImage ? kImageSize + 2 : 0, m_rowHeight);
    if (code == LVIR_ICON)
        return icon;
    // QRect::right() is the last pixel inside, so the subtraction gives the exact rest of the
    // cell: an icon ending at 40 in a cell ending at 99 leaves a label from 41 that is 59 wide.
    if (column == 0)
        return QRect(icon.right() + 1, y, cell.right() - icon.right(), m_rowHeight);
    // In other columns the label is the full cell even beside an image; EditorCell and PaintRow
    // step past the icon themselves.
    return cell;
}

int CPropListCtrl::RowAt(int y) const
{
    if (y < 0)
        return -1;
    const int row = GetTopIndex() + y / m_rowHeight;
    return row < GetItemCount() ? row : -1;
}

int CPropListCtrl::SubItemHitTest(QPoint point, int *column, UINT *flags) const
{
    const int row = RowAt(point.y());
    const int col = m_header->logicalIndexAt(point.x());
    // The column is reported even when the point lies below the last row and the result is -1.
    if (column)
        *column = col;
    if (row < 0 || col < 0) {
        if (flags)
            *flags = LVHT_NOWHERE;
        return -1;
    }
    UINT f = LVHT_ONITEMLABEL;
    const QRect icon = GetSubItemRect(row, col, LVIR_ICON);
    if (icon.width() > 0 && icon.contains(point))
        f = LVHT_ONITEMICON;
    else if (col == 0 && StateImageOf(row) > 0 && NameGlyphRect(row).contains(point))
        f = LVHT_ONITEMSTATEICON;
    if (flags)
        *flags = f;
    return row;
}

void CPropListCtrl::RedrawItems(int first, int last)
{
    // A negative row is ignored, so callers can pass on what FindNodeRow returned without testing
    // it.
    if (first < 0)
        return;
    const int top = GetTopIndex();
    viewport()->update(QRect(0, (first - top) * m_rowHeight, viewport()->width(),
                             (last - first + 1) * m_rowHeight));
}

void CPropListCtrl::SetWindowText(const std::string &text)
{
    m_emptyText = text;
    viewport()->update();
}

// ---- the tree --------------------------------------------------------------------------------

BOOL CPropListCtrl::ShowNode(PropListNode *node, BOOL show)
{
    const bool ok = m_tree.Show(node, show != FALSE);
    RowsChanged();
    return ok ? TRUE : FALSE;
}

void CPropListCtrl::RowsChanged()
{
    UpdateScrollBars();
    viewport()->update();
}

PropListNode *CPropListCtrl::InsertItem(const LVITEMA *item, PropListNode *parent, PropListNode *after)
{
    PropListNode *node = m_tree.Link(item, parent, after);
    // A node that cannot be shown is removed again, so the caller gets either a node in the tree
    // or null.
    if (!ShowNode(node, TRUE)) {
        DeleteItem(node);
        return nullptr;
    }
    // The new row may have pushed the selected one down, so the editor is closed and opened again
    // at the row's present place.
    UpdateEditor(TRUE);
    // The parent may just have gained its first child and then needs an expand mark.
    if (!m_tree.IsRoot(node->parent)) {
        const int row = FindNodeRow(node->parent);
        RedrawItems(row, row);
    }
    return node;
}

BOOL CPropListCtrl::DeleteItem(PropListNode *node)
{
    // Null and TVI_ROOT both mean the whole tree; the root itself stays, and only its children are
    // deleted.
    if (!node || node == TVI_ROOT)
        node = m_tree.Root();
    // Children go first. The loop relies on each call taking the first child out of the list.
    while (node->firstChild)
        DeleteItem(node->firstChild);
    if (m_tree.IsRoot(node))
        return TRUE;

    // The order matters. Once hidden, the node has no row, so an editor open on it closes without
    // sending a value; only then may the node be freed. The parent is read before that, as it is
    // needed for the redraw.
    ShowNode(node, FALSE);
    UpdateEditor(TRUE);
    PropListNode *parent = node->parent;
    m_tree.Free(node);
    if (parent && !m_tree.IsRoot(parent)) {
        const int row = FindNodeRow(parent);
        RedrawItems(row, row);
    }
    return TRUE;
}

BOOL CPropListCtrl::DeleteAllItems()
{
    return DeleteItem(nullptr);
}

BOOL CPropListCtrl::Expand(PropListNode *node, UINT code)
{
    // TRUE means that no rows were shown or hidden, FALSE that they were, so the result is not a
    // success flag.
    if (!node || !node->firstChild)
        return TRUE;
    const int row = FindNodeRow(node);
    // TVE_TOGGLE matches neither code tested below and therefore flips the state, while TVE_EXPAND
    // and TVE_COLLAPSE return early when the node is already as asked.
    if (node->collapsed) {
        if (code == TVE_COLLAPSE)
            return TRUE;
        node->collapsed = 0;
        // A node without a row of its own changes only its flag; there is no place yet to show
        // children.
        if (row < 0)
            return TRUE;
        // Passing on child->visible keeps children that are marked as not visible out of the list.
        for (PropListNode *child = node->firstChild; child; child = child->nextSibling)
            ShowNode(child, child->visible);
    } else {
        if (code == TVE_EXPAND)
            return TRUE;
        node->collapsed = 1;
        if (row < 0)
            return TRUE;
        for (PropListNode *child = node->firstChild; child; child = child->nextSibling)
            ShowNode(child, FALSE);
    }
    const int newRow = FindNodeRow(node);
    RedrawItems(newRow, newRow);
    UpdateEditor(TRUE);
    return FALSE;
}

BOOL CPropListCtrl::EnsureVisible(PropListNode *node)
{
    if (!node)
        return FALSE;
    if (FindNodeRow(node) < 0) {
        std::vector<PropListNode *> ancestors;
        for (PropListNode *p = node->parent; p && p != m_tree.Root(); p = p->parent)
            ancestors.push_back(p);
        // The ancestors were collected from the inside out and are expanded from the outermost in,
        // so each has its row by the time its children are to be shown.
        for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
            Expand(*it, TVE_EXPAND);
    }
    const int row = FindNodeRow(node);
    if (row < 0)
        return FALSE;
    EnsureRowVisible(row, FALSE);
    return TRUE;
}

BOOL CPropListCtrl::SelectItem(PropListNode *node)
{
    // With the editor closed up front OnItemChanging finds no focused edit, so the old row cannot
    // refuse to give up its focus. A value that is refused while closing is dropped with the
    // editor.
    UpdateEditor(FALSE);
    for (int row = 0; row < GetItemCount(); ++row)
        if (m_tree.At(row).state & (LVIS_SELECTED | LVIS_FOCUSED))
            SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
    // A veto left over from clearing the old rows must not stop the new one.
    m_bVetoNext = false;
    if (!node)
        return TRUE;
    const int row = FindNodeRow(node);
    if (row < 0)
        return FALSE;
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_bVetoNext = false;
    return TRUE;
}

PropListNode *CPropListCtrl::GetItemNode(int row) const
{
    return row >= 0 && row < GetItemCount() ? m_tree.At(row).node : nullptr;
}

PropListNode *CPropListCtrl::HitTestNode(QPoint point, UINT *flags) const
{
    const int row = SubItemHitTest(point, nullptr, flags);
    return GetItemNode(row);
}

int CPropListCtrl::FindNodeRow(const PropListNode *node) const
{
    return m_tree.Find(node);
}

PropListNode *CPropListCtrl::GetSelectedNode() const
{
    return GetItemNode(FirstSelectedRow());
}

int CPropListCtrl::FirstSelectedRow() const
{
    return m_tree.FirstWith(LVIS_SELECTED);
}

int CPropListCtrl::FocusedRow() const
{
    return m_tree.FirstWith(LVIS_FOCUSED);
}

// ---- notifications ---------------------------------------------------------------------------

LRESULT CPropListCtrl::Notify(NMHDR *header)
{
    header->hwndFrom = this;
    header->idFrom = m_id;
    // Without a callback the answer is 0, which lets an editor open and counts as an accepted end
    // of an edit.
    return m_notify ? m_notify(header) : 0;
}

LRESULT CPropListCtrl::NotifyDispInfo(UINT code, int row, PropListNode *node, const std::string *text)
{
    // While the owner answers the end of an edit it may rebuild the grid; the editors it closes
    // then must not end the same edit again.
    NMLVDISPINFOA info;
    info.hdr.code = code;
    info.item.iItem = row;
    info.item.iSubItem = m_nValueColumn;
    info.item.lParam = reinterpret_cast<LPARAM>(node);
    std::string copy;
    if (code == LVN_BEGINLABELEDITA) {
        info.item.mask = LVIF_PARAM;
        info.item.pszText = LPSTR_TEXTCALLBACK;
    } else {
        info.item.mask = LVIF_TEXT | LVIF_PARAM;
        // A null text tells the owner that the edit ended without a change. Otherwise it gets a
        // writable copy that lives only until this call returns.
        if (text) {
            copy = *text;
            info.item.pszText = copy.data();
            info.item.cchTextMax = int(copy.size());
        }
    }
    const bool ending = code == LVN_ENDLABELEDITA;
    // While this is above zero the handlers that would send another end notice return at once, and
    // DestroyEditors closes without storing.
    m_nEndDepth += ending ? 1 : 0;
    const LRESULT answer = Notify(&info.hdr);
    m_nEndDepth -= ending ? 1 : 0;
    return answer;
}

std::string CPropListCtrl::CellText(int row, int column) const
{
    if (row < 0 || row >= GetItemCount() || column < 0 || column >= GetColumnCount())
        return {};
    const PropListRows::Row &r = m_tree.At(row);
    const PropListRows::Cells *cells = column > 0 ? m_tree.FindCells(r.node) : nullptr;
    // A node without cells has had no text set in its value columns.
    if (column > 0 && !cells)
        return {};
    const bool callback = column == 0 ? PropListRows::IsTextCallback(r.node->item.pszText) : bool(cells->textCallback[column - 1]);
    if (!callback) {
        if (column > 0)
            return cells->texts[column - 1];
        return r.node->item.pszText ? r.node->item.pszText : "";
    }
    // The owner either fills this buffer or points pszText at a text of its own, and both are
    // copied into the result. strnlen stops at the buffer's end if no terminator was written, and
    // an untouched callback marker counts as empty.
    char buffer[260] = {};
    NMLVDISPINFOA info;
    info.hdr.code = LVN_GETDISPINFOA;
    info.item.mask = LVIF_TEXT;
    info.item.iItem = row;
    info.item.iSubItem = column;
    info.item.lParam = reinterpret_cast<LPARAM>(r.node);
    info.item.pszText = buffer;
    info.item.cchTextMax = int(sizeof buffer);
    const_cast<CPropListCtrl *>(this)->Notify(&info.hdr);
    if (!info.item.pszText || PropListRows::IsTextCallback(info.item.pszText))
        return {};
    if (info.item.pszText == buffer)
        return std::string(buffer, strnlen(buffer, sizeof buffer));
    return info.item.pszText;
}

// ---- selection and the row-change veto -------------------------------------------------------

bool CPropListCtrl::OnItemChanging(int row, UINT oldState, UINT newState)
{
    Q_UNUSED(row);
    // Only a row losing the focus bit can start a refusal: FocusGrid tries to store the edit, and
    // an edit that still has the focus afterwards holds a refused value. Any other change is
    // refused only while m_bVetoNext is set, and that uses the flag up.
    if (!m_bVetoNext && (oldState & LVIS_FOCUSED) && !(newState & LVIS_FOCUSED)) {
        // The focused row is about to lose its focus: the edit validates first, and a value it
        // refuses keeps the row where it is.
        if (m_edit && EditorHasFocus(m_edit)) {
            FocusGrid();
            if (m_edit && EditorHasFocus(m_edit)) {
                // The notification that follows in the same change is refused too; the flag
                // never outlives the event that raised it.
                m_bVetoNext = true;
                QTimer::singleShot(0, this, [this] { m_bVetoNext = false; });
                return true;
            }
        }
        return false;
    }
    const bool result = m_bVetoNext;
    m_bVetoNext = false;
    return result;
}

void CPropListCtrl::OnItemChanged(int row, UINT oldState, UINT newState)
{
    NMLISTVIEW info;
    info.hdr.code = LVN_ITEMCHANGED;
    info.iItem = row;
    info.uNewState = newState;
    info.uOldState = oldState;
    info.uChanged = LVIF_STATE;
    info.lParam = reinterpret_cast<LPARAM>(GetItemNode(row));
    Notify(&info.hdr);
    // The owner may have removed rows while answering, so the row is checked again. A row left
    // with some state is scrolled into view and the editor is reopened; one that lost all its bits
    // does neither.
    if (newState != 0 && row < GetItemCount() && EnsureRowVisible(row, FALSE))
        UpdateEditor(TRUE);
}

bool CPropListCtrl::ChangeSelection(int row)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    // Held as a node, not a row number: clearing the old row runs owner code that may insert or
    // delete rows, and the number is looked up again before the target is selected.
    PropListNode *target = m_tree.At(row).node;
    bool ok = true;
    const int focused = FocusedRow();
    // The focused row goes first because that is the step in which an open edit can refuse; ok
    // then stops everything after it, and the selection stays as it was.
    if (focused >= 0 && focused != row)
        ok = SetItemState(focused, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int r = 0; ok && r < GetItemCount(); ++r)
        if (m_tree.At(r).node != target && (m_tree.At(r).state & LVIS_SELECTED))
            ok = SetItemState(r, 0, LVIS_SELECTED);
    if (ok) {
        const int targetRow = FindNodeRow(target);
        ok = targetRow >= 0 && SetItemState(targetRow, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    // A refusal belongs to this change only.
    m_bVetoNext = false;
    return ok;
}

// ---- editors ---------------------------------------------------------------------------------

CInplaceCombo *CPropListCtrl::GetComboBox() const { return m_combo; }
QAbstractButton *CPropListCtrl::GetButton() const { return m_button; }
CInplaceCBListbox *CPropListCtrl::GetListBox() const { return m_listBox; }
CInplaceCheckbox *CPropListCtrl::GetCheckBox() const { return m_checkBox; }
CInplaceSpinButton *CPropListCtrl::GetSpinButton() const { return m_spin; }
CIPAddressCtrl *CPropListCtrl::GetAddressCtrl() const { return m_address; }
CInplaceEdit *CPropListCtrl::GetEdit() const { return m_edit; }

bool CPropListCtrl::EditorHasFocus(QWidget *editor) const
{
    if (!editor)
        return false;
    // focusWidget() remembers the window's focus even while another window is active, so an edit
    // still counts as focused behind a message box. The ancestor test covers controls made of
    // several fields.
    QWidget *focus = editor->window()->focusWidget();
    return focus && (focus == editor || editor->isAncestorOf(focus));
}

bool CPropListCtrl::FocusGrid()
{
    bool ok = true;
    // The matching handler is called by hand below. The flag silences the focusLost connections
    // meanwhile, or moving the focus would end the same edit a second time.
    m_bMovingFocus = true;
    if (m_edit && EditorHasFocus(m_edit)) {
        OnEditKillFocus();
        // Only an edit can hold the focus back: if it still has it and is still marked as
        // modified, the value was refused by the check or by the owner's answer.
        ok = !(m_edit && EditorHasFocus(m_edit) && m_edit->isModified());
    } else if (m_address && m_address->isVisible() && EditorHasFocus(m_address)) {
        OnAddressKillFocus();
    } else if (m_listBox && EditorHasFocus(m_listBox)) {
        OnListKillFocus();
    } else if (m_combo && EditorHasFocus(m_combo)) {
        OnComboKillFocus();
    }
    if (ok)
        setFocus(Qt::OtherFocusReason);
    m_bMovingFocus = false;
    return ok;
}

void CPropListCtrl::DestroyEditors()
{
    // An editor that holds the focus ends its editing as it would on losing it; the focus then
    // stays with the grid rather than wandering off to the next control of the dialog.
    auto editorFocused = [this] {
        return EditorHasFocus(m_edit) || (m_address && m_address->isVisible() && EditorHasFocus(m_address))
               || EditorHasFocus(m_listBox) || EditorHasFocus(m_combo) || EditorHasFocus(m_checkBox);
    };
    if (editorFocused()) {
        // The value is stored only when this call does not come from inside an exchange or from
        // the owner's answer to an ending edit.
        if (!m_bInExchange && m_nEndDepth == 0)
            FocusGrid();
        // An editor still focused here was refused or not asked. It goes all the same, so the
        // focus is forced to the grid and its text is lost.
        if (editorFocused()) {
            m_bMovingFocus = true;
            setFocus(Qt::OtherFocusReason);
            m_bMovingFocus = false;
        }
    }
    m_listOpenTextKnown = false;
    discard(m_spin, this);
    discard(m_edit, this);
    discard(m_button, this);
    discard(m_listBox, this);
    discard(m_combo, this);
    discard(m_checkBox, this);
    // The address control is kept for reuse, so its visibility, not the pointer, tells whether it
    // is open.
    if (m_address && m_address->isVisible())
        m_address->hide();
}

BOOL CPropListCtrl::UpdateEditor(BOOL open)
{
    DestroyEditors();
    // Cleared only after DestroyEditors, because the closing handlers need m_editNode to find the
    // row and send its value.
    m_nEditRow = -1;
    m_editNode = nullptr;
    if (!open || m_bDestroying)
        return TRUE;

    const int row = FirstSelectedRow();
    if (row < 0)
        return FALSE;
    PropListNode *node = m_tree.At(row).node;
    const std::string cellText = CellText(row, m_nValueColumn);
    if (node->editorKind == PLE_NONE)
        return TRUE;

    // A click on a value cell's image is the owner's to handle.
    if (m_bMouseMessage) {
        int column = -1;
        UINT flags = 0;
        // m_bMouseMessage and the point are set only for the length of mousePressEvent, so an
        // editor asked for by keyboard, scrolling or code is not held back by this test.
        const int hitRow = SubItemHitTest(m_mousePoint, &column, &flags);
        if (hitRow >= 0 && column == m_nValueColumn && GetItemImage(hitRow, column) >= 0
            && (flags & LVHT_ONITEMICON)
            && ((m_exStyle & LVS_EX_SUBITEMIMAGES) || m_nValueColumn == 0))
            return TRUE;
    }

    QRect cell;
    if (!EditorCell(row, cell))
        return FALSE;
    bool ask = true;
    QWidget *editor = CreateEditor(node, cell, cellText, ask);
    if (!editor)
        return FALSE;
    ConnectEditors();

    // Buttons appear without a question, as they send their begin notice only when pressed. For
    // the other kinds a non-zero answer keeps the editor hidden.
    if (!ask) {
        editor->show();
    } else if (NotifyDispInfo(LVN_BEGINLABELEDITA, row, node, nullptr) == 0) {
        // The answer may have closed or replaced the editor.
        if (editor == m_edit || editor == m_combo || editor == m_checkBox || editor == m_address) {
            editor->show();
            if (m_spin && editor == m_edit)
                m_spin->show();
        }
    }
    // Inserting, deleting or expanding rows runs an UpdateEditor of its own. If the node's row
    // moved during the question, this call must leave the state that the inner one set up.
    if (FindNodeRow(node) != row)
        return TRUE;
    m_nEditRow = row;
    m_editNode = node;
    // Loads what the members hold after the owner was asked. m_nEditRow has to be set by now,
    // because DoDataExchange takes the editor kind from that row.
    UpdateData(FALSE);
    return TRUE;
}

bool CPropListCtrl::EditorCell(int row, QRect &cell) const
{
    cell = GetSubItemRect(row, m_nValueColumn, LVIR_LABEL);
    if (GetItemImage(row, m_nValueColumn) > 0)
        cell.setLeft(GetSubItemRect(row, m_nValueColumn, LVIR_ICON).right() + 1);
    const QRect client = viewport()->rect();
    const QRect clipped = cell.intersected(client);
    const int top = GetTopIndex();
    // Only a value cell in full view gets an editor.
    if (clipped.isEmpty() || row < top || row >= top + GetCountPerPage() || cell.left() < client.left()
        || cell.right() > client.right())
        return false;
    cell = clipped;
    return true;
}

QWidget *CPropListCtrl::CreateEditor(PropListNode *node, const QRect &cell, const std::string &cellText, bool &ask)
{
    // Centres the 21-pixel number editors on the cell. A 20-pixel row gives 0 and keeps its
    // height; a 25-pixel row gives -2, which trims two pixels at the top and at the bottom.
    const int extra = (kNumberEditHeight - cell.height()) / 2;
    const QRect numberCell = cell.adjusted(0, -extra, 0, extra);
    // Buttons take a square at the right end: a 20-pixel row whose cell ends at 199 gets one from
    // 180 to 199.
    const QRect square(cell.right() - cell.height() + 1, cell.top(), cell.height(), cell.height());
    ask = true;
    switch (node->editorKind) {
    case PLE_TEXT:
    case PLE_FLOAT: {
        m_edit = new CInplaceEdit(viewport());
        m_edit->setGeometry(cell);
        if (node->editorKind == PLE_TEXT) {
            m_strValue = cellText;
            m_nMaxChars = 0;
        } else {
            m_fValue = 0;
        }
        return m_edit;
    }
    case PLE_COMBO:
        m_combo = new CInplaceCombo(viewport());
        m_combo->setGeometry(cell);
        m_nSelIndex = -1;
        return m_combo;
    case PLE_LISTBUTTON: {
        auto *button = new CInplaceCBButton(viewport());
        button->setGeometry(square);
        m_button = button;
        ask = false;
        return button;
    }
    case PLE_CHECK:
        m_checkBox = new CInplaceCheckbox(viewport());
        m_checkBox->setGeometry(cell);
        m_checkBox->setBackgroundRole(QPalette::Base);
        m_checkBox->setAutoFillBackground(true);
        m_nCheck = 0;
        return m_checkBox;
    case PLE_SIGNED:
    case PLE_UNSIGNED:
    case PLE_OCTAL:
    case PLE_HEX:
    case PLE_PERCENT: {
        // Indexed by the distance from PLE_SIGNED, so the order here must match the consecutive
        // kinds from PLE_SIGNED to PLE_PERCENT.
        static const char *const formats[] = {"%d", "%u", "0%o", "$%x", "%u%%"};
        m_edit = new CInplaceEdit(viewport());
        m_spin = new CInplaceSpinButton(formats[node->editorKind - PLE_SIGNED], viewport());
        m_spin->SetBuddy(m_edit);
        // The edit gives up its last 16 pixels to the spin button: in a cell ending at 199 it ends
        // at 183 and the button covers 184 to 199.
        m_edit->setGeometry(numberCell.adjusted(0, 0, -kSpinWidth, 0));
        m_spin->setGeometry(numberCell.right() - kSpinWidth + 1, numberCell.top(), kSpinWidth, numberCell.height());
        // Equal bounds mean no active range, so the limits of the previous editor do not carry
        // over when the owner sets none.
        if (node->editorKind == PLE_SIGNED) {
            m_nMax = m_nMin = 0;
        } else {
            m_nMaxU = m_nMinU = 0;
        }
        m_nValue = 0;
        return m_edit;
    }
    case PLE_TRIGGER: {
        auto *button = new CInplaceTriggerButton(viewport());
        button->setGeometry(square);
        m_button = button;
        ask = false;
        return button;
    }
    case PLE_IPADDRESS:
        // Made on first use and then kept. Its signals are connected here because ConnectEditors
        // runs for each new editor and would connect them again.
        if (!m_address) {
            m_address = new CIPAddressCtrl(viewport());
            m_address->setObjectName(QStringLiteral("2027"));
            m_address->hide();
            connect(m_address, &CIPAddressCtrl::focusLost, this, [this] {
                if (!m_bMovingFocus)
                    OnAddressKillFocus();
            });
            connect(m_address, &CIPAddressCtrl::returnPressed, this, [this] { FocusGrid(); });
            connect(m_address, &CIPAddressCtrl::escapePressed, this, [this] {
                // Escape loads the stored address back before the focus leaves, so the end notice
                // that follows carries the old value.
                UpdateData(FALSE);
                FocusGrid();
            });
        }
        m_address->setGeometry(numberCell);
        m_dwAddress = 0;
        return m_address;
    default:
        return nullptr;
    }
}

void CPropListCtrl::ConnectEditors()
{
    if (m_edit) {
        connect(m_edit, &CInplaceEdit::focusToParent, this, [this] { FocusGrid(); });
        connect(m_edit, &CInplaceEdit::focusLost, this, [this] {
            if (!m_bMovingFocus)
                OnEditKillFocus();
        });
        // The connection ends at the spin button, so it goes with it when RemoveSpinButton deletes
        // the button.
        if (m_spin)
            connect(m_edit, &CInplaceEdit::arrowStep, m_spin, &CInplaceSpinButton::Step);
    }
    if (m_combo) {
        connect(m_combo, &CInplaceCombo::selEndOk, this, &CPropListCtrl::OnComboSelEndOk);
        connect(m_combo, &CInplaceCombo::selEndCancel, this, &CPropListCtrl::OnComboSelEndCancel);
        connect(m_combo, &CInplaceCombo::focusLost, this, [this] {
            if (!m_bMovingFocus)
                OnComboKillFocus();
        });
    }
    if (m_checkBox) {
        connect(m_checkBox, &QAbstractButton::clicked, this, &CPropListCtrl::OnCheckClicked);
        connect(m_checkBox, &CInplaceCheckbox::focusToParent, this, [this] { FocusGrid(); });
    }
    if (m_button)
        connect(m_button, &QAbstractButton::clicked, this, &CPropListCtrl::OnButtonClicked);
}

BOOL CPropListCtrl::UpdateData(BOOL save)
{
    // Filling an editor can emit signals that lead back here, and such a nested exchange does
    // nothing. The message box of a refused value also opens inside the exchange, so
    // OnEditKillFocus ignores the focus change it causes.
    if (m_bInExchange)
        return FALSE;
    m_bInExchange = true;
    const bool ok = DoDataExchange(save);
    m_bInExchange = false;
    return ok ? TRUE : FALSE;
}

void CPropListCtrl::ExchangeFailed(const std::string &message, UINT type, UINT helpId, QWidget *control)
{
    UiMessageBox(message, type, helpId);
    if (control) {
        // The editor keeps the focus with its text selected, so typing replaces the refused value.
        // FocusGrid and OnItemChanging recognise a refusal by this focus.
        control->setFocus(Qt::OtherFocusReason);
        if (auto *edit = qobject_cast<QLineEdit *>(control))
            edit->selectAll();
    }
}

void CPropListCtrl::RemoveSpinButton()
{
    if (!m_spin || !m_edit)
        return;
    // The joint area is read before discard() clears m_spin; the edit then fills the strip the
    // button leaves.
    const QRect both = m_edit->geometry().united(m_spin->geometry());
    discard(m_spin, this);
    m_edit->setGeometry(both);
    m_edit->update();
}

bool CPropListCtrl::DoDataExchange(bool save)
{
    if (m_edit && m_nEditRow >= 0 && m_nEditRow < GetItemCount()) {
        const int kind = m_tree.At(m_nEditRow).node->editorKind;
        // Text for the number kinds is cut to 255 characters. Free text goes through whole and is
        // measured by SaveText.
        const std::string text = plat::toAnsi(m_edit->text()).substr(0, kind == PLE_TEXT ? std::string::npos : 255);
        PropExchange::Result result;
        switch (kind) {
        case PLE_TEXT:
            if (!save)
                m_edit->setText(plat::fromAnsi(m_strValue));
            else
                result = PropExchange::SaveText(text, m_nMaxChars, m_strValue);
            break;
        case PLE_SIGNED:
            if (save) {
                result = PropExchange::SaveSigned(text, m_nDecimals, m_nMin, m_nMax, m_nValue);
            } else {
                m_edit->setText(plat::fromAnsi(PropExchange::FormatSigned(m_nValue, m_nDecimals)));
                // The spin button works with int, so it stays only for an active range within 32
                // bits. Otherwise it is removed and the value can still be typed.
                const bool keep = m_nMin < m_nMax && m_nMin >= std::numeric_limits<std::int32_t>::min()
                                  && m_nMax <= std::numeric_limits<std::int32_t>::max();
                if (!keep) {
                    RemoveSpinButton();
                } else if (m_spin) {
                    // The button counts whole units: with two decimals, a range of 0 to 1050 and a
                    // value of 275 become 0 to 10 and position 2.
                    const std::int64_t scale = pow10(m_nDecimals);
                    m_spin->SetRange32(int(m_nMin / scale), int(m_nMax / scale));
                    m_spin->SetPos(int(qBound(m_nMin, m_nValue, m_nMax) / scale));
                }
            }
            break;
        case PLE_UNSIGNED:
            if (save) {
                result = PropExchange::SaveUnsigned(text, m_nDecimals, m_nMinU, m_nMaxU, m_nValue);
            } else {
                m_edit->setText(plat::fromAnsi(PropExchange::FormatUnsigned(std::uint64_t(m_nValue), m_nDecimals)));
                // The upper limit is the largest int, so the casts below cannot overflow; with min
                // below max the lower bound fits too.
                if (!(m_nMaxU <= 2147483647u && m_nMinU < m_nMaxU)) {
                    RemoveSpinButton();
                } else if (m_spin) {
                    const std::int64_t scale = pow10(m_nDecimals);
                    m_spin->SetRange32(int(std::int64_t(m_nMinU) / scale), int(std::int64_t(m_nMaxU) / scale));
                    m_spin->SetPos(int(std::int64_t(qBound<std::uint64_t>(m_nMinU, std::uint64_t(m_nValue), m_nMaxU)) / scale));
                }
            }
            break;
        case PLE_OCTAL:
        case PLE_HEX:
            if (save) {
                result = kind == PLE_OCTAL ? PropExchange::SaveOctal(text, m_nDecimals, m_nMinU, m_nMaxU, m_nValue)
                                           : PropExchange::SaveHex(text, m_nDecimals, m_nMinU, m_nMaxU, m_nValue);
            } else {
                const std::uint64_t v = std::uint64_t(m_nValue);
                m_edit->setText(plat::fromAnsi(kind == PLE_OCTAL ? PropExchange::FormatOctal(v) : PropExchange::FormatHex(v)));
                // The same limit as for plain unsigned numbers, but without scaling, since octal
                // and hex show no decimal point.
                if (!(m_nMaxU < 2147483648u && m_nMinU < m_nMaxU)) {
                    RemoveSpinButton();
                } else if (m_spin) {
                    m_spin->SetRange32(int(m_nMinU), int(m_nMaxU));
                    m_spin->SetPos(int(qBound<std::uint64_t>(m_nMinU, v, m_nMaxU)));
                }
            }
            break;
        case PLE_PERCENT:
            if (save) {
                result = PropExchange::SavePercent(text, m_nMinU, m_nMaxU, m_nValue);
            } else {
                // Widening writes to the members themselves, so a later SavePercent works with the
                // same range as the text shown here.
                PropExchange::WidenPercentRange(m_nMinU, m_nMaxU);
                m_edit->setText(plat::fromAnsi(PropExchange::FormatPercent(m_nValue, m_nMinU, m_nMaxU)));
                if (m_spin) {
                    m_spin->SetRange32(0, 100);
                    // A value above the maximum shows more than 100 percent in the text, while the
                    // button's position stops at its upper end.
                    m_spin->SetPos(qMin(PropExchange::PercentOf(m_nValue, m_nMinU, m_nMaxU), 100));
                }
            }
            break;
        case PLE_FLOAT:
            if (save)
                result = PropExchange::SaveFloat(text, m_fMin, m_fMax, m_fValue);
            else
                m_edit->setText(plat::fromAnsi(PropExchange::FormatFloat(m_fValue)));
            break;
        default:
            break;
        }
        if (!result.ok) {
            ExchangeFailed(result.message, result.type, result.helpId, m_edit);
            return false;
        }
        return true;
    }
    // These editors cannot refuse: only a text in m_edit is checked. When loading, an index
    // outside the entries clears the selection.
    if (m_combo) {
        if (save)
            m_nSelIndex = m_combo->currentIndex();
        else
            m_combo->setCurrentIndex(m_nSelIndex >= 0 && m_nSelIndex < m_combo->count() ? m_nSelIndex : -1);
    } else if (m_listBox) {
        if (save) {
            const QList<QListWidgetItem *> selected = m_listBox->selectedItems();
            m_nSelIndex = selected.isEmpty() ? -1 : m_listBox->row(selected.first());
        } else {
            m_listBox->setCurrentRow(m_nSelIndex >= 0 && m_nSelIndex < m_listBox->count() ? m_nSelIndex : -1);
        }
    } else if (m_checkBox) {
        if (save)
            m_nCheck = m_checkBox->GetCheck();
        else
            m_checkBox->SetCheck(m_nCheck >= 0 && m_nCheck <= 2 ? m_nCheck : 0);
    } else if (m_address) {
        if (save)
            m_address->GetAddress(m_dwAddress);
        else
            m_address->SetAddress(m_dwAddress);
    }
    return true;
}

void CPropListCtrl::OnEditKillFocus()
{
    if (m_nEndDepth > 0)
        return;
    if (!m_edit || m_bInExchange)
        return;
    // The edited node, wherever its row is now; a node that lost its row takes no value.
    const int row = FindNodeRow(m_editNode);
    if (row < 0)
        return;
    m_nEditRow = row;
    // An untouched edit skips the check and ends with a null text, so merely passing through a
    // cell raises no message.
    const bool modified = m_edit->isModified();
    if (modified && !UpdateData(TRUE))
        return;
    const std::string text = plat::toAnsi(m_edit->text());
    PropListNode *node = m_editNode;
    // An answer of 0 accepts the value; the other tests make sure the owner has not closed or
    // replaced the editor. Loading it back shows its standard form, so 1.5 with two decimals
    // becomes 1.50, and clearing the modified mark lets FocusGrid report success.
    if (NotifyDispInfo(LVN_ENDLABELEDITA, row, node, modified ? &text : nullptr) == 0 && m_edit
        && m_editNode == node) {
        RedrawItems(row, row);
        UpdateData(FALSE);
        if (m_edit)
            m_edit->setModified(false);
    }
}

void CPropListCtrl::OnAddressKillFocus()
{
    if (m_nEndDepth > 0)
        return;
    if (!m_address || !m_address->isVisible() || m_bInExchange)
        return;
    const int row = FindNodeRow(m_editNode);
    if (row < 0)
        return;
    m_nEditRow = row;
    if (!UpdateData(TRUE))
        return;
    // The address is sent whether or not it was changed, unlike the edit, which reports an
    // untouched text as null.
    const std::string text = plat::toAnsi(m_address->text());
    if (NotifyDispInfo(LVN_ENDLABELEDITA, row, m_editNode, &text) == 0) {
        RedrawItems(row, row);
        UpdateData(FALSE);
    }
}

void CPropListCtrl::OnComboSelEndOk()
{
    if (m_nEndDepth > 0)
        return;
    const int row = FindNodeRow(m_editNode);
    // The index is stored before the owner is told, so it can read m_nSelIndex while answering.
    if (!m_combo || row < 0 || !UpdateData(TRUE))
        return;
    const std::string text = plat::toAnsi(m_combo->currentText());
    // The owner may have closed the combo or moved the focus while answering, so the grid takes
    // the focus only if the combo still has it.
    if (NotifyDispInfo(LVN_ENDLABELEDITA, row, m_editNode, &text) == 0 && m_combo && EditorHasFocus(m_combo))
        setFocus(Qt::OtherFocusReason);
}

void CPropListCtrl::OnComboSelEndCancel()
{
    if (m_nEndDepth > 0)
        return;
    const int row = FindNodeRow(m_editNode);
    if (!m_combo || row < 0)
        return;
    // The null text marks the choice as cancelled; m_nSelIndex keeps the old index, as nothing is
    // exchanged here.
    if (NotifyDispInfo(LVN_ENDLABELEDITA, row, m_editNode, nullptr) == 0 && m_combo && EditorHasFocus(m_combo))
        setFocus(Qt::OtherFocusReason);
}

void CPropListCtrl::OnComboKillFocus()
{
    if (!m_combo)
        return;
    // No notice is sent here, because selEndOk and selEndCancel have their own handlers. Loading
    // m_nSelIndex again undoes a selection that was not confirmed.
    RedrawItems(m_nEditRow, m_nEditRow);
    UpdateData(FALSE);
}

void CPropListCtrl::OnListSelChange()
{
    if (!m_listBox || m_nEditRow < 0)
        return;
    // The cell follows the selection while the list is open. This is only a preview:
    // OnListKillFocus sends the final choice or puts the old text back.
    QListWidgetItem *item = m_listBox->currentItem();
    if (item && item->isSelected())
        SetItemText(m_nEditRow, m_nValueColumn, plat::toAnsi(item->text()).c_str());
}

void CPropListCtrl::OnListKillFocus()
{
    if (m_nEndDepth > 0)
        return;
    if (!m_listBox || !m_listBox->isVisible() || m_bInExchange)
        return;
    const int row = FindNodeRow(m_editNode);
    if (row < 0)
        return;
    m_nEditRow = row;
    LRESULT answer = 0;
    const QList<QListWidgetItem *> selected = m_listBox->selectedItems();
    if (selected.isEmpty()) {
        // A cancelled choice puts the cell's text back as it was when the list opened.
        if (m_listOpenTextKnown)
            SetItemText(row, m_nValueColumn, m_listOpenText.c_str());
        answer = NotifyDispInfo(LVN_ENDLABELEDITA, row, m_editNode, nullptr);
    } else {
        if (!UpdateData(TRUE))
            return;
        const std::string text = plat::toAnsi(selected.first()->text());
        answer = NotifyDispInfo(LVN_ENDLABELEDITA, row, m_editNode, &text);
    }
    // The list is hidden and not deleted, so the next press of the button shows it again with the
    // same entries. A non-zero answer leaves it open.
    if (answer == 0 && m_listBox) {
        RedrawItems(row, row);
        UpdateData(FALSE);
        m_listBox->hide();
    }
}

void CPropListCtrl::OnCheckClicked()
{
    if (m_nEndDepth > 0)
        return;
    const int row = FindNodeRow(m_editNode);
    if (!m_checkBox || row < 0 || !UpdateData(TRUE))
        return;
    const std::string empty;
    // The new state is in m_nCheck, which UpdateData has just filled; the text pointer is given so
    // that the notice does not read as a cancelled edit.
    if (NotifyDispInfo(LVN_ENDLABELEDITA, row, m_editNode, &empty) == 0 && m_checkBox)
        UpdateData(FALSE);
}

void CPropListCtrl::OnButtonClicked()
{
    const int row = FindNodeRow(m_editNode);
    if (!m_button || row < 0)
        return;
    // A trigger has nothing to open: the begin notice is the whole event, and the owner does its
    // work while answering it. The focus then returns to the grid.
    if (m_editNode->editorKind == PLE_TRIGGER) {
        NotifyDispInfo(LVN_BEGINLABELEDITA, row, m_editNode, nullptr);
        RedrawItems(row, row);
        setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!m_listBox && !OpenListBox())
        return;
    if (!m_listBox)
        return;
    // Taken before UpdateData selects an entry, since that already makes OnListSelChange overwrite
    // the cell.
    m_listOpenText = CellText(row, m_nValueColumn);
    m_listOpenTextKnown = true;
    UpdateData(FALSE);
    m_listBox->show();
    m_listBox->raise();
    m_listBox->setFocus(Qt::OtherFocusReason);
}

bool CPropListCtrl::OpenListBox()
{
    const int row = FindNodeRow(m_editNode);
    if (row < 0)
        return false;
    const QRect cell = GetSubItemRect(row, m_nValueColumn, LVIR_LABEL);
    // Five rows high for a start; the final height is worked out once the entries are known.
    QRect rect(cell.left(), cell.top() + cell.height(), cell.width(), 5 * cell.height());
    m_listBox = new CInplaceCBListbox(viewport());
    m_listBox->hide();
    m_listBox->setGeometry(rect);
    connect(m_listBox, &QListWidget::itemSelectionChanged, this, &CPropListCtrl::OnListSelChange);
    connect(m_listBox, &QListWidget::itemDoubleClicked, this, [this] { FocusGrid(); });
    connect(m_listBox, &CInplaceCBListbox::focusToParent, this, [this] { FocusGrid(); });
    connect(m_listBox, &CInplaceCBListbox::focusLost, this, [this] {
        if (!m_bMovingFocus)
            OnListKillFocus();
    });
    // The list is offered to the owner while still hidden, because the entries it adds decide the
    // height and place. The owner may also have closed it while answering.
    if (NotifyDispInfo(LVN_BEGINLABELEDITA, row, m_editNode, nullptr) != 0 || !m_listBox)
        return false;
    const QRect client = viewport()->rect();
    if (m_listBox->count() > 0) {
        m_listBox->ensurePolished();
        const int entry = qMax(m_listBox->sizeHintForRow(0), 1) + 2 * m_listBox->spacing();
        const int frame = 2 * m_listBox->frameWidth();
        // Room for all entries, the frame and 2 spare pixels, but no more than the viewport: four
        // entries of 18 with a frame of 1 on each side give 72 + 2 + 2 = 76.
        rect.setHeight(qMin(entry * m_listBox->count() + frame + 2, client.height()));
    }
    // A list that would run past the bottom goes above the cell. For a cell at y = 150 and a
    // height of 76 it covers 74 to 149; with less room above, its top stops at 0.
    if (rect.bottom() > client.bottom()) {
        const int height = rect.height();
        rect.moveBottom(cell.top() - 1);
        rect.setTop(qMax(cell.top() - height, 0));
    }
    m_listBox->setGeometry(rect);
    return true;
}

void CPropListCtrl::OnReturn()
{
    // The open editor comes first, so Return toggles a branch only on a row that has no editor.
    if (m_edit) {
        m_edit->selectAll();
        m_edit->setFocus(Qt::OtherFocusReason);
    } else if (m_combo) {
        m_combo->setFocus(Qt::OtherFocusReason);
        m_combo->showPopup();
    } else if (m_button) {
        m_button->click();
    } else if (m_checkBox) {
        m_checkBox->setFocus(Qt::OtherFocusReason);
    } else if (m_address && m_address->isVisible()) {
        m_address->SetFieldFocus(0);
    } else if (PropListNode *node = GetSelectedNode()) {
        Expand(node, TVE_TOGGLE);
    }
}

// ---- events ----------------------------------------------------------------------------------

void CPropListCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    m_bMouseMessage = true;
    m_mousePoint = point;
    int column = -1;
    UINT flags = 0;
    const int row = SubItemHitTest(point, &column, &flags);
    if (row >= 0 && event->button() == Qt::LeftButton) {
        PropListNode *node = m_tree.At(row).node;
        // A state image takes the place of the expand mark. A click on it therefore selects the
        // row like any other and is left to the owner through NM_CLICK.
        if (column == 0 && HasChildren(node) && StateImageOf(row) == 0 && NameGlyphRect(row).contains(point)) {
            Expand(node, TVE_TOGGLE);
        } else if (ChangeSelection(row)) {
            setFocus(Qt::MouseFocusReason);
            // A click on the selected row whose editor is closed (an image click closed it)
            // opens it again.
            if (m_nEditRow < 0 && FirstSelectedRow() == row)
                UpdateEditor(TRUE);
        }
        // Reported after the selection or expansion, so the owner sees the new state, and also
        // when the row change was refused. Rows may have gone by then, hence the second range
        // check before sending.
        NMLISTVIEW info;
        info.hdr.code = NM_CLICK;
        info.iItem = row;
        info.iSubItem = column;
        info.ptAction = point;
        info.lParam = reinterpret_cast<LPARAM>(GetItemNode(row));
        if (row < GetItemCount())
            Notify(&info.hdr);
    } else if (row < 0) {
        setFocus(Qt::MouseFocusReason);
    }
    m_bMouseMessage = false;
    event->accept();
}

void CPropListCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // The first click of the pair has normally opened the row's editor, so the second acts like
    // Return and goes into it.
    if (m_edit || m_combo || m_button || m_checkBox || (m_address && m_address->isVisible())) {
        OnReturn();
        event->accept();
        return;
    }
    int column = -1;
    UINT flags = 0;
    const int row = SubItemHitTest(point, &column, &flags);
    PropListNode *node = GetItemNode(row);
    bool consumed = false;
    // Double clicks on a state image or on the value cell's image do not toggle the branch; they
    // go to the owner as NM_DBLCLK.
    if (node && node->toggleOnDoubleClick && !(flags & LVHT_ONITEMSTATEICON)
        && !(column == m_nValueColumn && GetItemImage(row, column) >= 0 && (flags & LVHT_ONITEMICON))) {
        Expand(node, TVE_TOGGLE);
        consumed = true;
    }
    if (!consumed) {
        // Also sent for a point outside the rows, then with row -1 and a null node.
        NMLISTVIEW info;
        info.hdr.code = NM_DBLCLK;
        info.iItem = row;
        info.iSubItem = column;
        info.ptAction = point;
        info.lParam = reinterpret_cast<LPARAM>(node);
        Notify(&info.hdr);
    }
    event->accept();
}

void CPropListCtrl::keyPressEvent(QKeyEvent *event)
{
    const int count = GetItemCount();
    // Takes whichever of the two exists, or the lower one on screen if they differ; -1 means
    // neither.
    const int current = qMax(FocusedRow(), FirstSelectedRow());
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnReturn();
        event->accept();
        return;
    case Qt::Key_Up: target = current < 0 ? 0 : qMax(current - 1, 0); break;
    case Qt::Key_Down: target = current < 0 ? 0 : qMin(current + 1, count - 1); break;
    case Qt::Key_PageUp: target = qMax(current - GetCountPerPage(), 0); break;
    // Targets stop at the ends of the list: with 10 rows, a page of 5 and row 8 current, the
    // result is min(13, 9) = 9.
    case Qt::Key_PageDown: target = qMin(qMax(current, 0) + GetCountPerPage(), count - 1); break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    case Qt::Key_Left:
    case Qt::Key_Minus:
        if (PropListNode *node = GetItemNode(current)) {
            // Left first collapses an open branch, and on a closed one or a leaf it moves to the
            // parent. Minus only collapses.
            if (HasChildren(node) && !node->collapsed)
                Expand(node, TVE_COLLAPSE);
            else if (event->key() == Qt::Key_Left && node->parent != m_tree.Root())
                target = FindNodeRow(node->parent);
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Plus:
        if (PropListNode *node = GetItemNode(current))
            Expand(node, TVE_EXPAND);
        break;
    default:
        // Typing on a row with an open edit starts editing its value.
        if (m_edit && !event->text().isEmpty() && event->text().at(0).isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_edit->setFocus(Qt::OtherFocusReason);
            // The typed character replaces the whole old value. The modified mark makes
            // OnEditKillFocus check and send the result.
            m_edit->selectAll();
            m_edit->insert(event->text());
            m_edit->setModified(true);
            event->accept();
            return;
        }
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Also drops the targets computed for an empty list: End gives -1, and Down gives 0, which is
    // not below a count of 0.
    if (target >= 0 && target < count && target != current) {
        if (ChangeSelection(target))
            EnsureRowVisible(target, FALSE);
    }
    event->accept();
}

void CPropListCtrl::wheelEvent(QWheelEvent *event)
{
    // Without the focus the event is swallowed and reaches neither the scroll bars nor the parent.
    // This includes an editor holding the focus, so the wheel does not scroll its row away.
    if (!hasFocus()) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void CPropListCtrl::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Owners give the grid their own font; rows and editors follow it.
        UpdateEditor(FALSE);
        m_rowHeight = qMax(fontMetrics().height() + 6, 20);
        UpdateLayout();
        viewport()->update();
        UpdateEditor(TRUE);
    }
}

bool CPropListCtrl::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QAbstractScrollArea::viewportEvent(event);
    // A cell's text is drawn cut short when it does not fit: hovering shows it whole.
    auto *help = static_cast<QHelpEvent *>(event);
    int column = -1;
    const int row = SubItemHitTest(help->pos(), &column, nullptr);
    if (row >= 0 && column >= 0) {
        const QString text = plat::fromAnsi(CellText(row, column));
        const QRect label = GetSubItemRect(row, column, LVIR_LABEL);
        // The 6 pixels are the margins PaintRow leaves around a text, 4 on the left and 2 on the
        // right, so the tip matches what was cut short there.
        if (!text.isEmpty() && viewport()->fontMetrics().horizontalAdvance(text) > label.width() - 6) {
            QToolTip::showText(help->globalPos(), text, viewport(), label);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

bool CPropListCtrl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // Dragging a column divider: the edit validates first; a value it refuses keeps the
            // columns as they are.
            if (!FocusGrid())
                return true;
            // The editor stays closed during the drag. The release reopens it through a zero
            // timer, which runs after the header has handled the release and settled its widths.
            UpdateEditor(FALSE);
            m_bTracking = true;
        } else if (event->type() == QEvent::MouseButtonRelease && m_bTracking) {
            m_bTracking = false;
            QTimer::singleShot(0, this, [this] { UpdateEditor(TRUE); });
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void CPropListCtrl::scrollContentsBy(int dx, int dy)
{
    // The header is a separate widget and has to be shifted by hand. ColumnLeft takes its
    // positions from the header, so the painted cells follow this offset.
    if (dx)
        m_header->setOffset(horizontalScrollBar()->value());
    // Read now, because closing the editor resets m_nEditRow.
    const bool hadEditor = m_nEditRow >= 0;
    if (hadEditor || dy)
        UpdateEditor(FALSE);
    viewport()->update();
    // An editor returns only if EditorCell finds the value cell in full view at its new place; a
    // row scrolled out keeps its selection without one.
    if (hadEditor || FirstSelectedRow() >= 0)
        UpdateEditor(TRUE);
}

void CPropListCtrl::resizeEvent(QResizeEvent *event)
{
    // Closed at the old size and reopened after UpdateLayout, since EditorCell depends on the new
    // viewport and row count per page.
    UpdateEditor(FALSE);
    QAbstractScrollArea::resizeEvent(event);
    UpdateLayout();
    UpdateEditor(TRUE);
}

void CPropListCtrl::OnHeaderResized()
{
    UpdateScrollBars();
    viewport()->update();
    // One change can bring several signals, as the last section stretches along. The flag and the
    // zero timer turn them into a single reopening; during a divider drag the mouse release takes
    // care of it.
    if (m_nEditRow < 0 || m_bReopenAfterTrack || m_bTracking)
        return;
    UpdateEditor(FALSE);
    m_bReopenAfterTrack = true;
    QTimer::singleShot(0, this, [this] {
        m_bReopenAfterTrack = false;
        UpdateEditor(TRUE);
    });
}

void CPropListCtrl::OnDividerDoubleClicked(int column)
{
    // FocusGrid is asked last, so an edit is stored only for a valid column, and a refused value
    // leaves the width alone.
    if (column < 0 || column >= GetColumnCount() || !FocusGrid())
        return;
    UpdateEditor(FALSE);
    // The column takes the width of its widest text.
    const QFontMetrics metrics = fontMetrics();
    int width = metrics.horizontalAdvance(m_headerModel->headerData(column, Qt::Horizontal).toString()) + 12;
    for (int row = 0; row < GetItemCount(); ++row) {
        // The space in front of the text: indent, mark and icon in the name column, otherwise only
        // a shown image. A deeply nested name thus asks for more width than its text alone.
        int left = 0;
        if (column == 0)
            left = GetSubItemRect(row, 0, LVIR_LABEL).left() - ColumnLeft(0);
        else if (GetItemImage(row, column) >= 0 && (m_exStyle & LVS_EX_SUBITEMIMAGES))
            left = kImageSize + 2;
        width = qMax(width, left + metrics.horizontalAdvance(plat::fromAnsi(CellText(row, column))) + 12);
    }
    m_header->resizeSection(column, width);
    UpdateEditor(TRUE);
}

void CPropListCtrl::UpdateLayout()
{
    const int headerHeight = m_header->sizeHint().height();
    // The margin comes first: it moves the viewport down, and the header is then fitted into the
    // strip above the new position.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect vp = viewport()->geometry();
    m_header->setGeometry(vp.left(), vp.top() - headerHeight, vp.width(), headerHeight);
    m_rcList = viewport()->rect();
    m_bLayoutValid = 1;
    UpdateScrollBars();
}

void CPropListCtrl::UpdateScrollBars()
{
    const int perPage = GetCountPerPage();
    // The range ends where the last page is full: 12 rows at 5 per page give 0 to 7, so the bottom
    // page shows rows 7 to 11. Shrinking it can move the bar's value, which leads to
    // scrollContentsBy.
    verticalScrollBar()->setRange(0, qMax(GetItemCount() - perPage, 0));
    verticalScrollBar()->setPageStep(perPage);
    const int contentWidth = m_header->length();
    horizontalScrollBar()->setRange(0, qMax(contentWidth - viewport()->width(), 0));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

// ---- painting --------------------------------------------------------------------------------

void CPropListCtrl::paintEvent(QPaintEvent *event)
{
    if (!m_bLayoutValid)
        UpdateLayout();
    // Qt paints widgets into a back buffer and shows it in one step: no flicker, no erase.
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().base());
    if (m_tree.Count() == 0) {
        PaintEmpty(painter);
        return;
    }
    const int top = GetTopIndex();
    // Goes one row beyond the full page to cover a row cut off at the bottom edge.
    const int last = qMin(GetItemCount() - 1, top + GetCountPerPage());
    for (int row = top; row <= last; ++row) {
        const QRect rowRect(0, (row - top) * m_rowHeight, viewport()->width(), m_rowHeight);
        if (rowRect.intersects(event->rect()))
            PaintRow(painter, row, rowRect);
    }
}

void CPropListCtrl::PaintEmpty(QPainter &painter)
{
    if (m_emptyText.empty())
        return;
    const QFontMetrics metrics = fontMetrics();
    const int dx = 2 * (metrics.averageCharWidth() + 1);
    const int dy = 2 * (metrics.height() + 1);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(m_rcList.adjusted(dx, dy, -dx, -dy), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                     plat::fromAnsi(m_emptyText));
}

void CPropListCtrl::PaintRow(QPainter &painter, int row, const QRect &rowRect)
{
    const PropListRows::Row &r = m_tree.At(row);
    PropListNode *node = r.node;
    const bool selected = r.state & LVIS_SELECTED;
    // An editor is a child of the grid, so the selected row keeps its active colours while a value
    // is being edited.
    const bool focusHere = hasFocus() || (window()->focusWidget() && isAncestorOf(window()->focusWidget()));
    // A top-level node with children is drawn as a category, with a shaded row and a bold name.
    const bool category = HasChildren(node) && r.indent == 0;
    const QPalette &pal = palette();
    const QColor gridColour = pal.color(QPalette::Mid).lighter(130);

    const int columns = GetColumnCount();
    for (int column = 0; column < columns; ++column) {
        const QRect cell(ColumnLeft(column), rowRect.top(), m_header->sectionSize(column), m_rowHeight);
        // Columns scrolled out to either side are skipped, which also avoids asking the owner for
        // their texts.
        if (cell.right() < 0 || cell.left() > rowRect.right())
            continue;
        QColor background = category ? pal.color(QPalette::AlternateBase).darker(103) : pal.color(QPalette::Base);
        QColor foreground = pal.color(QPalette::Text);
        if (selected && (column == 0 || (m_exStyle & LVS_EX_FULLROWSELECT))) {
            background = focusHere ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid).lighter(150);
            foreground = focusHere ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text);
        }
        // A value that has no editor is greyed to show that it cannot be edited in place.
        if (column == m_nValueColumn && node->editorKind == PLE_NONE && !category)
            foreground = pal.color(QPalette::Disabled, QPalette::Text);
        painter.fillRect(cell, background);

        // The label can start beyond the edge of a narrow name column; the intersection keeps the
        // text inside its cell.
        QRect textRect = GetSubItemRect(row, column, LVIR_LABEL).intersected(cell);
        if (column == 0) {
            // The tree: indent, then the owner's state image or the expand mark of a node with
            // children.
            if (const int state = StateImageOf(row)) {
                const QRect glyph = NameGlyphRect(row);
                const QPixmap &pixmap = m_stateImages[state - 1];
                painter.drawPixmap(glyph.left() + (glyph.width() - pixmap.width()) / 2,
                                   glyph.top() + (glyph.height() - pixmap.height()) / 2, pixmap);
            } else if (HasChildren(node)) {
                const QRect glyph = NameGlyphRect(row);
                const QRect box(glyph.center().x() - 4, glyph.center().y() - 4, 9, 9);
                // On the highlight the mark takes the text colour, as the usual dark one may not
                // stand out there.
                painter.setPen(foreground == pal.color(QPalette::HighlightedText) ? foreground : pal.color(QPalette::Dark));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(box);
                // The horizontal stroke is a minus for an open branch; the vertical one added
                // below turns it into a plus when collapsed.
                painter.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
                if (node->collapsed)
                    painter.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
            }
        }
        const int image = GetItemImage(row, column);
        const QRect icon = GetSubItemRect(row, column, LVIR_ICON);
        if (image >= 0 && image < int(m_images.size()) && icon.width() > 0) {
            const QPixmap &pixmap = m_images[image];
            painter.drawPixmap(icon.left() + 1, icon.top() + (m_rowHeight - kImageSize) / 2, kImageSize, kImageSize, pixmap);
            if (column != 0)
                textRect.setLeft(icon.right() + 1);
        }
        QFont font = painter.font();
        font.setBold(category && column == 0);
        painter.setFont(font);
        painter.setPen(foreground);
        const QString text = plat::fromAnsi(CellText(row, column));
        painter.drawText(textRect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(text, Qt::ElideRight, qMax(textRect.width() - 6, 0)));
        // The painter is shared by all cells and rows, so the bold setting is undone before the
        // next one measures and draws.
        font.setBold(false);
        painter.setFont(font);
        // Grid lines between the cells.
        painter.setPen(gridColour);
        // Drawn after the cell's background and text, which would otherwise cover the line.
        painter.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
    }
    painter.setPen(gridColour);
    painter.drawLine(rowRect.left(), rowRect.bottom(), rowRect.right(), rowRect.bottom());
}
