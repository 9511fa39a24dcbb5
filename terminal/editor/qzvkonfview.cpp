/*
 * Shows the document's slots as table rows and turns keys, menu commands, mouse drags and
 * catalogue drops into slot operations on the document. Each operation that succeeds calls
 * UpdateAllViews and then, where a certain row should stay selected, SelectRow, because a refill
 * puts the selection back on row 0. Commands pass through IsCommandEnabled before OnCommand runs
 * them. Moving a module within the list is done with the plain mouse events and the drag members,
 * while Qt's drag and drop serves catalogue entries only. Delegates, header and grid painting are
 * replaced to keep drawing cheap.
 */
#include "terminal/editor/qzvkonfview.h"

#include "platform/codepage.h"
#include "shell/mainframe.h"
#include "terminal/editor/qzvcatalogbar.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvkonfhelpers.h"
#include "terminal/editor/qzvmodulelistmodel.h"
#include "ui/uistrings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QHash>
#include <QHeaderView>
#include <QItemDelegate>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Empty until the first view is constructed; each new view overwrites it.
std::string g_fontFace;

// Most rows are empty slots. A blank cell that is neither selected, current nor under the mouse
// draws nothing (the view draws the row's panel and the grid), so the style is not asked to lay
// out nothing for each of them; a style sheet may draw any cell, so with one every cell is drawn.
class ModuleListDelegate : public QStyledItemDelegate
{
public:
    ModuleListDelegate(CQZVModuleListModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        constexpr QStyle::State kDrawn = QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver;
        // The cheap state test comes first, so the model and the style sheets are asked only about
        // cells in their plain state.
        if (!(option.state & kDrawn) && m_model->IsBlankCell(index.row(), index.column()) && !styledBySheet(option))
            return;
        QStyledItemDelegate::paint(painter, option, index);
    }

protected:
    CQZVModuleListModel *m_model;

private:
    static bool styledBySheet(const QStyleOptionViewItem &option)
    {
        return !qApp->styleSheet().isEmpty() || (option.widget && !option.widget->styleSheet().isEmpty());
    }
};

// The in-place comment edit (control 1018): it takes no more than a comment can hold, and after a
// refused text it opens again with that text rather than the old one.
class CommentDelegate : public ModuleListDelegate
{
public:
    using ModuleListDelegate::ModuleListDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(editor)) {
            line->setObjectName(QStringLiteral("1018"));
            line->setMaxLength(kCommentSize - 1);
        }
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        // Asked by row, so a text refused in one row does not turn up in the edit of another.
        const QString refused = m_model->TakeRefusedComment(index.row());
        if (line && !refused.isEmpty()) {
            // QLineEdit cuts a text to its maximum length, so the limit grows with a longer
            // refused text; otherwise the user would lose the end of what was typed.
            line->setMaxLength(qMax(kCommentSize - 1, int(refused.size())));
            line->setText(refused);
            line->selectAll();
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
};

// The column titles are never drawn bold (sections are not highlighted), so they are measured in
// the header's own font: the stock measure takes a bold font, whose first load costs the start
// more than the rest of the list does.
class ModuleListHeader : public QHeaderView
{
public:
    explicit ModuleListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        // Without a model there is no title to measure or to use as the cache key.
        if (!model())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        // Every model reset asks again; the titles are few and change only with the language.
        const auto known = m_sizes.constFind(text);
        // The key is the title alone, so sections with equal titles share one size. That holds
        // only while nothing specific to a section, such as an icon or a font of its own, enters
        // the measure.
        if (known != m_sizes.cend())
            return *known;
        QStyleOptionHeaderV2 option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.text = text;
        // The empty size leaves the style to work out the contents from the option's text and font
        // metrics.
        const QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
        m_sizes.insert(text, size);
        return size;
    }
    void changeEvent(QEvent *event) override
    {
        // Cached sizes belong to the old font or style. They go before the base class reacts, so
        // that measuring started there gets fresh values.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_sizes.clear();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QHash<QString, QSize> m_sizes;
};

QString catalogMime()
{
    return QString::fromLatin1(CQZVCatalogBar::kMimeType);
}

} // namespace

const std::string &GetDialogFontFace()
{
    return g_fontFace;
}

CQZVKonfView::CQZVKonfView(CQZVKonfDoc *doc, QWidget *parent)
    : QTableView(parent)
    , m_doc(doc)
    , m_model(new CQZVModuleListModel(doc, this))
{
    setObjectName(QStringLiteral("CQZVKonfView"));
    // Installed before setModel, so that the columns are measured by this header from the start.
    setHorizontalHeader(new ModuleListHeader(this));
    // Hidden before the model comes: a shown row header measures every row's label on setModel.
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    setModel(m_model);
    setItemDelegate(new ModuleListDelegate(m_model, this));
    // A column delegate takes precedence over the general one, so only comment cells get the
    // length limit and the refused text.
    setItemDelegateForColumn(CQZVModuleListModel::ColComment, new CommentDelegate(m_model, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setShowGrid(true);
    // The grid is on, so the cells keep their one-pixel gaps, but drawn here (paintEvent).
    setGridStyle(Qt::NoPen);
    setWordWrap(false);
    setSortingEnabled(false);
    setAcceptDrops(true);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // Widths are counted in average characters, with one pixel added to each: 8, 32 and 16
    // characters, and the last column takes the rest.
    const int w = fontMetrics().averageCharWidth() + 1;
    setColumnWidth(0, 8 * w);
    setColumnWidth(1, 32 * w);
    setColumnWidth(2, 16 * w);
    horizontalHeader()->setStretchLastSection(true);
    setIconSize(QSize(16, 16));
    g_fontFace = plat::toAnsi(font().family());

    connect(m_model, &CQZVModuleListModel::commentRefused, this, &CQZVKonfView::onCommentRefused);
    if (m_doc)
        connect(m_doc, &CQZVKonfDoc::viewsUpdated, this, &CQZVKonfView::OnUpdate);
    // The signal reports later changes only, so the first fill is made by hand.
    OnUpdate();
}

CMainFrame *CQZVKonfView::frame() const
{
    // Null while the view's top-level window is not the main frame, so callers must test it.
    return qobject_cast<CMainFrame *>(window());
}

void CQZVKonfView::OnUpdate()
{
    // Holds back painting so that the half-filled list does not show.
    setUpdatesEnabled(false);
    m_model->Refill();
    setUpdatesEnabled(true);
    // Callers that want another row must select it after the update, not before.
    SelectRow(0);
}

int CQZVKonfView::GetSelectedRow() const
{
    // Rows are selected whole and one at a time: the row is the first range that spans every
    // column. Asked for every command state, so the selection is not listed cell by cell.
    const QItemSelectionModel *selection = selectionModel();
    if (!selection || !selection->hasSelection())
        return -1;
    const int lastColumn = model()->columnCount() - 1;
    for (const QItemSelectionRange &range : selection->selection()) {
        // A range that does not reach from the first to the last column is no row selection and is
        // passed over.
        if (range.left() == 0 && range.right() == lastColumn)
            return range.top();
    }
    return -1;
}

int CQZVKonfView::GetSelectedSlot() const
{
    const int row = GetSelectedRow();
    // A row covered by a neighbouring module leads to the slot of that module, so commands given
    // there act on the module itself.
    return row < 0 || !m_doc ? -1 : m_doc->GetOwnerSlot(row);
}

void CQZVKonfView::SelectRow(int row)
{
    // Out-of-range rows, -1 included, leave the selection as it is.
    if (row < 0 || row >= kSlotCount)
        return;
    const QModelIndex index = m_model->index(row, 0);
    // The Rows flag widens the index to the whole row, which GetSelectedRow relies on to recognise
    // it.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void CQZVKonfView::SetReadOnly(bool readOnly)
{
    // The flag stops commands, keys and list drags; the triggers and the drop setting below stop
    // in-place editing and catalogue drops, which Qt starts by itself.
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setAcceptDrops(!readOnly);
}

bool CQZVKonfView::IsCommandEnabled(int id, bool *handled) const
{
    *handled = true;
    // The list still claims its own commands here but reports them disabled, so OnCommand swallows
    // them instead of passing them on. This set must match the cases of the switch below.
    if (m_readOnly) {
        *handled = id == FrameCmd::EditClear || id == FrameCmd::EditCut || id == FrameCmd::EditCopy
            || id == FrameCmd::EditPaste || id == FrameCmd::InsertModule || id == FrameCmd::Properties
            || id == FrameCmd::EditSelectAll;
        return false;
    }
    const int slot = GetSelectedSlot();
    const bool hasModule = m_doc && slot >= 0 && m_doc->GetModule(slot);
    switch (id) {
    case FrameCmd::EditClear:
    case FrameCmd::EditCut:
    case FrameCmd::EditCopy:
        return hasModule;
    case FrameCmd::Properties:
        return hasModule && CQZVKonfDoc::PropertySheetsAvailable();
    case FrameCmd::EditPaste: {
        const QMimeData *mime = QApplication::clipboard()->mimeData();
        // Only the presence of text is tested; whether it describes modules comes out in
        // PasteModules.
        return GetSelectedRow() >= 0 && mime && mime->hasText();
    }
    case FrameCmd::InsertModule:
        // Enabled even without a selected row; OnInsertModule then does nothing.
        return true;
    case FrameCmd::EditSelectAll:
        return false; // single selection
    default:
        *handled = false;
        return false;
    }
}

bool CQZVKonfView::OnCommand(int id)
{
    bool handled = false;
    const bool enabled = IsCommandEnabled(id, &handled);
    if (!handled)
        return false;
    // True means that the command belongs to the list, not that it was carried out.
    if (!enabled)
        return true;
    switch (id) {
    case FrameCmd::EditClear: OnEditDelete(); break;
    case FrameCmd::EditCut: OnEditCut(); break;
    case FrameCmd::EditCopy: OnEditCopy(); break;
    case FrameCmd::EditPaste: OnEditPaste(); break;
    case FrameCmd::InsertModule: OnInsertModule(); break;
    case FrameCmd::Properties: OnProperties(); break;
    default: break;
    }
    return true;
}

void CQZVKonfView::OnEditDelete()
{
    const int slot = GetSelectedSlot();
    // Tested again because OnEditCut and outside callers come here without passing
    // IsCommandEnabled.
    if (!m_doc || slot < 0 || !m_doc->GetModule(slot))
        return;
    m_doc->DeleteModule(slot);
    m_doc->UpdateAllViews();
}

void CQZVKonfView::OnEditCut()
{
    // The copy must come first: its text is made from the module that the delete removes.
    OnEditCopy();
    OnEditDelete();
}

void CQZVKonfView::OnEditCopy()
{
    const int slot = GetSelectedSlot();
    if (!m_doc || slot < 0)
        return;
    const std::string text = m_doc->CopyModulesText(slot);
    if (text.empty())
        return;
    QApplication::clipboard()->setText(plat::fromAnsi(text));
}

void CQZVKonfView::OnEditPaste()
{
    // Despite its name this is the owner slot, so pasting on a covered row aims at the module that
    // covers it.
    const int row = GetSelectedSlot();
    const QMimeData *mime = QApplication::clipboard()->mimeData();
    if (!m_doc || row < 0 || !mime || !mime->hasText())
        return;
    const int slot = m_doc->PasteModules(row, plat::toAnsi(mime->text()));
    // A negative slot means nothing was pasted, so neither the views nor the selection change.
    if (slot < 0)
        return;
    m_doc->UpdateAllViews();
    SelectRow(slot);
}

void CQZVKonfView::OnInsertModule()
{
    const int row = GetSelectedRow();
    // The selected row itself is passed on here, not its owner slot.
    if (!m_doc || row < 0)
        return;
    const int slot = m_doc->InsertCatalogModules(row);
    if (slot < 0)
        return;
    m_doc->UpdateAllViews();
    // The first row after the module that its right covered slots do not occupy.
    const int *owner = GetSlotOwnerTable();
    // Repeated inserts thus fill the list downwards. If a module in slot 5 also covers 6 and 7 and
    // slot 8 is free, row 8 is selected; with no free slot further down, the selection stays where
    // the update put it.
    for (int next = slot + 1; next < kSlotCount; ++next) {
        if (owner[next] == -1) {
            SelectRow(next);
            break;
        }
    }
}

void CQZVKonfView::OnProperties()
{
    const int row = GetSelectedRow();
    if (m_doc && row >= 0)
        m_doc->ShowModuleProperties(row, 1);
}

bool CQZVKonfView::DropSlot(int source, int target, bool copy)
{
    const int placed = MoveModuleToSlot(m_doc, source, target, copy);
    // Negative means the module was not placed; views and selection stay as they are.
    if (placed < 0)
        return false;
    m_doc->UpdateAllViews();
    SelectRow(placed);
    // The module is shown and selected wherever it went, but the result is true only if it landed
    // on target itself.
    return placed == target;
}

bool CQZVKonfView::CanDropCatalogModule(int row) const
{
    // An owner of -1 marks a free slot; a row holding or covered by a module takes no catalogue
    // drop.
    return m_doc && row >= 0 && row < kSlotCount && GetSlotOwnerTable()[row] == -1;
}

bool CQZVKonfView::DropCatalogModule(int row, const std::vector<int> &entry)
{
    // Cleared before the checks, so the mark goes away on every return.
    m_model->SetDropTarget(-1);
    if (!CanDropCatalogModule(row))
        return false;
    const int slot = entry.empty() ? m_doc->InsertCatalogModules(row) : m_doc->InsertCatalogModules(row, entry);
    if (slot < 0)
        return false;
    m_doc->UpdateAllViews();
    SelectRow(slot);
    // Brings the keyboard to the list, so that the keys act on the new module at once.
    setFocus();
    return true;
}

void CQZVKonfView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl pressed in mid-drag changes the cursor at once, without waiting for the next mouse
    // move.
    if (m_dragging && event->key() == Qt::Key_Control) {
        updateDragCursor(true);
        return;
    }
    // While a cell is being edited, or in a read-only list, these keys have no meaning of their
    // own here and go to the base class.
    if (state() != QAbstractItemView::EditingState && !m_readOnly) {
        switch (event->key()) {
        case Qt::Key_Insert:
            if (CMainFrame *f = frame()) {
                if (QDockWidget *dock = f->GetCatalogDock()) {
                    dock->show();
                    dock->raise();
                    if (dock->widget())
                        dock->widget()->setFocus();
                }
            }
            // Consumed even when there is no frame or catalogue to show.
            return;
        case Qt::Key_Delete:
            OnCommand(FrameCmd::EditClear);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnCommand(FrameCmd::Properties);
            return;
        case Qt::Key_F2:
            // The comment is the row's only text to edit: F2 opens it from any cell of the row.
            if (event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
                const QModelIndex comment = m_model->index(currentIndex().row(), CQZVModuleListModel::ColComment);
                // edit() is called directly and not through the edit triggers, so the cell's flags
                // are tested first; on a row without an editable comment F2 does nothing.
                if (m_model->flags(comment) & Qt::ItemIsEditable) {
                    setCurrentIndex(comment);
                    edit(comment);
                }
                return;
            }
            break;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void CQZVKonfView::keyReleaseEvent(QKeyEvent *event)
{
    // Releasing Ctrl turns the copy back into a move, and the target may be allowed for one and
    // not for the other.
    if (m_dragging && event->key() == Qt::Key_Control) {
        updateDragCursor(false);
        return;
    }
    QTableView::keyReleaseEvent(event);
}

void CQZVKonfView::mousePressEvent(QMouseEvent *event)
{
    // The base class runs first, so the pressed row is already selected when a drag starts.
    QTableView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPos = event->position().toPoint();
    }
}

void CQZVKonfView::updateDragCursor(bool copy)
{
    // The cursor shows beforehand whether the drop would be taken; source, target and the copy
    // flag together decide that.
    if (!SlotTakesDraggedModule(m_dragSource, m_dragTarget, copy))
        viewport()->setCursor(Qt::ForbiddenCursor);
    else
        viewport()->setCursor(copy ? Qt::DragCopyCursor : Qt::DragMoveCursor);
}

void CQZVKonfView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // A drag starts only past the system's distance, so a shaky click does not move a module. The
    // distance is the sum of both axes: with a limit of 10, 6 pixels right and 4 down are enough.
    if (m_pressed && !m_dragging && !m_readOnly && state() != QAbstractItemView::EditingState
        && (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        // The row under the press counts, not the one the mouse has reached since; pressing a
        // covered row drags the module that owns it.
        const int row = indexAt(m_pressPos).row();
        const int slot = row < 0 || !m_doc ? -1 : m_doc->GetOwnerSlot(row);
        if (slot >= 0 && m_doc->GetModule(slot)) {
            m_dragging = true;
            m_dragSource = slot;
            m_dragTarget = slot;
            grabMouse();
        } else {
            // Nothing to drag here, so the remaining moves of this press do not search again.
            m_pressed = false;
        }
    }
    if (m_dragging) {
        // This is the row itself and not its owner slot, and -1 when the mouse is below the last
        // row.
        m_dragTarget = indexAt(pos).row();
        m_model->SetDropTarget(m_dragTarget);
        updateDragCursor(event->modifiers() & Qt::ControlModifier);
        // The base class must not see these moves, or the selection would follow the mouse.
        return;
    }
    QTableView::mouseMoveEvent(event);
}

void CQZVKonfView::endDrag()
{
    releaseMouse();
    viewport()->unsetCursor();
    m_model->SetDropTarget(-1);
    // Source and target are kept, because mouseReleaseEvent still needs them after this call.
    m_dragging = false;
}

void CQZVKonfView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    if (m_dragging) {
        // The drag ends before the drop, so the refill and new selection happen with cursor and
        // drop mark already reset.
        endDrag();
        // Ctrl counts as it stands at the release, whatever it was when the drag began.
        DropSlot(m_dragSource, m_dragTarget, event->modifiers() & Qt::ControlModifier);
        return;
    }
    QTableView::mouseReleaseEvent(event);
}

void CQZVKonfView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first press of the double click has selected the row, so the command finds it. The base
    // class is not called, which keeps a double click from starting an edit.
    if (indexAt(event->position().toPoint()).isValid())
        OnCommand(FrameCmd::Properties);
}

void CQZVKonfView::contextMenuEvent(QContextMenuEvent *event)
{
    CMainFrame *f = frame();
    if (!f)
        return;
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // Without a selection the menu opens at row 0.
        const int row = std::max(0, GetSelectedRow());
        scrollTo(m_model->index(row, 0));
        QRect rect = visualRect(m_model->index(row, 1));
        // If the cell's middle is still out of sight, the topmost visible row stands in, so the
        // menu opens inside the list.
        if (!viewport()->rect().contains(rect.center()))
            rect = visualRect(indexAt(QPoint(1, 1)).siblingAtColumn(1));
        at = viewport()->mapToGlobal(rect.center());
    }
    // The menu shows the frame's own actions, so their states must be current before it opens.
    f->UpdateCommandStates();
    QMenu menu(this);
    for (int id : {FrameCmd::EditCut, FrameCmd::EditCopy, FrameCmd::EditPaste, FrameCmd::EditClear, 0,
                   FrameCmd::InsertModule, 0, FrameCmd::Properties, 0, FrameCmd::Online})
        id == 0 ? (void)menu.addSeparator() : menu.addAction(f->Action(id));
    menu.exec(at);
}

void CQZVKonfView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(catalogMime()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CQZVKonfView::dragMoveEvent(QDragMoveEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    // The mark goes to the owner slot, so hovering over a covered row marks its module, even
    // though the drop is refused there.
    m_model->SetDropTarget(row < 0 || !m_doc ? -1 : m_doc->GetOwnerSlot(row));
    // Decided anew for each position, since only free rows accept an entry.
    if (event->mimeData()->hasFormat(catalogMime()) && CanDropCatalogModule(row))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CQZVKonfView::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_model->SetDropTarget(-1);
    QTableView::dragLeaveEvent(event);
}

void CQZVKonfView::dropEvent(QDropEvent *event)
{
    const int row = indexAt(event->position().toPoint()).row();
    const std::vector<int> entry = CQZVCatalogBar::EntryFromMimeData(event->mimeData());
    // The empty test matters: DropCatalogModule would take an empty entry as a request for the
    // catalogue bar's selection.
    if (!entry.empty() && DropCatalogModule(row, entry))
        event->acceptProposedAction();
    else
        event->ignore();
    // DropCatalogModule clears the mark too, but it is not reached when the data holds no entry.
    m_model->SetDropTarget(-1);
}

void CQZVKonfView::paintEvent(QPaintEvent *event)
{
    // The cells are painted first and the lines then go on top, in the gaps left for the grid.
    QTableView::paintEvent(event);
    // The table's own grid goes through the line stroker pixel by pixel; the same lines drawn
    // as one-pixel fills cost a fraction of that. A grid style other than none is the table's.
    if (!showGrid() || gridStyle() != Qt::NoPen)
        return;
    QHeaderView *rows = verticalHeader();
    QHeaderView *columns = horizontalHeader();
    if (rows->count() == 0 || columns->count() == 0)
        return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QColor color = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    const bool rightToLeft = isRightToLeft();
    // The last pixel row and column the table covers.
    const int tableBottom = rows->length() - rows->offset() - 1;
    // Left to right this is the last covered pixel, right to left the covered width: 300 pixels of
    // columns in a 400 pixel viewport, not scrolled, cover x 0 to 299 or x 100 to 399.
    const int tableEdge = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    QPainter painter(viewport());
    // Only the exposed rectangles are visited; each is a copy, as it is clipped to the table
    // below.
    for (QRect area : event->region()) {
        area.setBottom(qMin(area.bottom(), tableBottom));
        if (rightToLeft)
            area.setLeft(qMax(area.left(), viewport()->width() - tableEdge));
        else
            area.setRight(qMin(area.right(), tableEdge));
        if (area.isEmpty())
            continue;
        const int firstRow = qMax(rows->visualIndexAt(area.top()), 0);
        int lastRow = rows->visualIndexAt(area.bottom());
        // No row at the lower edge means the area reaches past the rows, so drawing goes on to the
        // last one.
        if (lastRow < 0)
            lastRow = rows->count() - 1;
        for (int visual = firstRow; visual <= lastRow; ++visual) {
            const int row = rows->logicalIndex(visual);
            if (rows->isSectionHidden(row))
                continue;
            // The line takes the row's bottom pixel: a row at 40 with a height of 20 gets it at y
            // 59.
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            // A row may reach into the area while its line lies outside it.
            if (y >= area.top() && y <= area.bottom())
                painter.fillRect(QRect(area.left(), y, area.width(), 1), color);
        }
        // Right to left, the first column stands at the right edge, so the ends of the area change
        // places.
        int firstColumn = columns->visualIndexAt(rightToLeft ? area.right() : area.left());
        int lastColumn = columns->visualIndexAt(rightToLeft ? area.left() : area.right());
        if (firstColumn < 0)
            firstColumn = 0;
        if (lastColumn < 0)
            lastColumn = columns->count() - 1;
        for (int visual = firstColumn; visual <= lastColumn; ++visual) {
            const int column = columns->logicalIndex(visual);
            if (columns->isSectionHidden(column))
                continue;
            // The line follows the column's trailing edge: for a column at 80 and 50 wide, x 129
            // left to right and x 80 right to left.
            const int x = columnViewportPosition(column) + (rightToLeft ? 0 : columnWidth(column) - 1);
            if (x >= area.left() && x <= area.right())
                painter.fillRect(QRect(x, area.top(), 1, area.height()), color);
        }
    }
}

void CQZVKonfView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
}

void CQZVKonfView::onCommentRefused(int row)
{
    CQZVDocServices::instance().showMessage(FormatMessage2(UiString(IDS_PROP_MAX_CHARS), "31"),
                                            QZVMsg::IconExclamation);
    // The edit stays open.
    QTimer::singleShot(0, this, [this, row] { edit(m_model->index(row, CQZVModuleListModel::ColComment)); });
}
