/*
 * Shows records that live outside the list as rows of a tree widget and sorts them with a compare
 * function from the dialog. An item carries just the address of its record, so the records must
 * outlive their items. A fill needs SetColumns and SetSort first, then AddRecord for the records,
 * and ends with FinishFill. A header click changes the shared sort state and sorts at once,
 * bringing back the current item and the selection by record. The free functions add the view
 * buttons, the item pictures and a wait cursor.
 */
#include "project/dialogs/recordlist.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>

// From column 0 ascending, a click on 0 gives descending; a click on 2 then gives column 2
// ascending.
void ListSortState::OnColumnClick(int clicked)
{
    if (clicked == column) {
        ascending = !ascending;
    } else {
        column = clicked;
        ascending = true;
    }
}

CRecordList::CRecordList(QWidget *parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("1055"));
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    // The widget's own sorting would compare item texts; with it off the order comes from
    // m_compare alone.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setStretchLastSection(true);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!m_state)
            return;
        m_state->OnColumnClick(section);
        SortRecords();
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this] { Q_EMIT itemActivatedByUser(); });
}

void CRecordList::SetColumns(const QStringList &titles, const std::vector<int> &widths)
{
    setColumnCount(static_cast<int>(titles.size()));
    setHeaderLabels(titles);
    // Widths beyond the last column are ignored, and columns without a width keep the one they
    // have.
    for (int i = 0; i < static_cast<int>(widths.size()) && i < columnCount(); ++i)
        setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

void CRecordList::SetSort(ListSortState *state, Compare compare)
{
    m_state = state;
    m_compare = std::move(compare);
}

// Making the item with the list as its parent appends it and gives it to the list. It stays at the
// end until the next SortRecords.
QTreeWidgetItem *CRecordList::AddRecord(const void *record, const QStringList &texts, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(this, texts);
    // The address is kept as an integer in the item data of column 0, where RecordOf reads it
    // back.
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(record)));
    item->setIcon(0, icon);
    return item;
}

const void *CRecordList::RecordOf(const QTreeWidgetItem *item) const
{
    return item ? reinterpret_cast<const void *>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

std::vector<const void *> CRecordList::SelectedRecords() const
{
    std::vector<const void *> records;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            records.push_back(RecordOf(topLevelItem(i)));
    return records;
}

QTreeWidgetItem *CRecordList::ItemOf(const void *record) const
{
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (RecordOf(topLevelItem(i)) == record)
            return topLevelItem(i);
    return nullptr;
}

// Takes the items out, sorts them and adds the same items again, so pointers to items stay valid
// across a sort.
void CRecordList::SortRecords()
{
    if (!m_state || !m_compare)
        return;
    // Taking items out loses the current item and the selection, so both are noted as records
    // first.
    const void *current = RecordOf(currentItem());
    const std::vector<const void *> selected = SelectedRecords();
    // The same items come back selected: nobody is told of a change.
    const QSignalBlocker blockList(this);
    // The selection model is an object with signals of its own, which blocking the list does not
    // cover.
    const QSignalBlocker blockSelection(selectionModel());
    std::vector<QTreeWidgetItem *> items;
    // From here until they are added again the items belong to this function, not to the widget.
    while (topLevelItemCount() > 0)
        items.push_back(takeTopLevelItem(0));
    const int column = m_state->column;
    const bool ascending = m_state->ascending;
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem *a, const QTreeWidgetItem *b) {
        const int order = m_compare(RecordOf(a), RecordOf(b), column);
        // Descending turns the test around instead of reversing the result, so with the stable
        // sort equal records keep their order in both directions.
        return ascending ? order < 0 : order > 0;
    });
    for (QTreeWidgetItem *item : items)
        addTopLevelItem(item);
    // NoUpdate moves the current item without selecting it; the selection is restored separately
    // below.
    if (QTreeWidgetItem *item = ItemOf(current))
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    for (const void *record : selected)
        if (QTreeWidgetItem *item = ItemOf(record))
            item->setSelected(true);
    // With the selection model's signals blocked the view is not told to repaint, so it is asked
    // to here.
    viewport()->update();
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void CRecordList::FinishFill()
{
    SortRecords();
    const int last = columnCount() - 1;
    if (last >= 0) {
        const QFontMetrics metrics(header()->font());
        // A heading 80 pixels wide gives a column of 104.
        setColumnWidth(last, metrics.horizontalAdvance(headerItem()->text(last)) + 24);
    }
    setEnabled(topLevelItemCount() > 0);
}

void CRecordList::SetReportView(bool report)
{
    m_report = report;
    setHeaderHidden(!report);
    // Starts at 1, since column 0 holds the names and stays visible in both views.
    for (int i = 1; i < columnCount(); ++i)
        setColumnHidden(i, !report);
}

void CRecordList::SelectFirst()
{
    if (topLevelItemCount() == 0)
        return;
    clearSelection();
    setCurrentItem(topLevelItem(0));
    topLevelItem(0)->setSelected(true);
}

void CRecordList::keyPressEvent(QKeyEvent *event)
{
    // The key ends here: the event stays accepted and does not travel on to the dialog's default
    // button. Without a current item it takes the usual way.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        Q_EMIT itemActivatedByUser();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void AddListViewButtons(CRecordList *list, QBoxLayout *layout, const QString &reportText)
{
    // The buttons become children of the list's parent and take their icons from its style, so the
    // list must have a parent by now.
    QWidget *parent = list->parentWidget();
    // A button group is exclusive by default, so pressing one button releases the other.
    auto *group = new QButtonGroup(parent);
    auto *listButton = new QPushButton(QStringLiteral("List"), parent);
    listButton->setObjectName(QStringLiteral("1044"));
    listButton->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogListView));
    auto *reportButton = new QPushButton(reportText, parent);
    reportButton->setObjectName(QStringLiteral("1007"));
    reportButton->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    for (QPushButton *button : {listButton, reportButton}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        group->addButton(button);
        layout->addWidget(button);
    }
    // setChecked emits no clicked signal, so this only shows the list's present view and does not
    // set it.
    reportButton->setChecked(list->IsReportView());
    listButton->setChecked(!list->IsReportView());
    QObject::connect(listButton, &QPushButton::clicked, list, [list] { list->SetReportView(false); });
    QObject::connect(reportButton, &QPushButton::clicked, list, [list] { list->SetReportView(true); });
}

// The pictures are standard icons of the application's style. An index without a case, such as 0
// or 4, gets the file icon.
QIcon ListImage(int index)
{
    const QStyle *style = QApplication::style();
    switch (index) {
    case 1:
        return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case 2:
        return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 3:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case 6:
        return style->standardIcon(QStyle::SP_DirIcon);
    default:
        return style->standardIcon(QStyle::SP_FileIcon);
    }
}

int ModuleLanguageImage(int language)
{
    switch (language) {
    case 1:
        return 3;
    case 2:
        return 1;
    case 3:
        return 2;
    default:
        return 0;
    }
}

void WithWaitCursor(const std::function<void()> &work)
{
    // Override cursors form a stack, so nested calls each take back their own.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    work();
    QApplication::restoreOverrideCursor();
}
