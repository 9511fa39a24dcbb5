#pragma once
// The list control 1055 that the list dialogs of the project management share: a report view with
// full-row selection that can switch to a plain list of names (buttons 1044 "List" and 1007
// "Rep"), one record per item as item data, and sorting by a column whose choice each dialog class
// keeps for the program's run.

#include <QTreeWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QBoxLayout;

// A header click on the remembered column flips the direction; another column becomes the
// remembered one, ascending.
struct ListSortState
{
    int column = 0;
    bool ascending = true;
    void OnColumnClick(int clicked);
};

class CRecordList : public QTreeWidget
{
    Q_OBJECT

public:
    // <0, 0, >0 for records a and b in the given column, ascending.
    using Compare = std::function<int(const void *a, const void *b, int column)>;

    explicit CRecordList(QWidget *parent = nullptr);

    void SetColumns(const QStringList &titles, const std::vector<int> &widths);
    // state outlives the list (a static of the dialog class).
    void SetSort(ListSortState *state, Compare compare);
    QTreeWidgetItem *AddRecord(const void *record, const QStringList &texts, const QIcon &icon);
    const void *RecordOf(const QTreeWidgetItem *item) const;
    template <class T>
    T *Record(const QTreeWidgetItem *item) const
    {
        return static_cast<T *>(const_cast<void *>(RecordOf(item)));
    }
    // The records of the selected items in list order.
    std::vector<const void *> SelectedRecords() const;
    // The item holding record, or null.
    QTreeWidgetItem *ItemOf(const void *record) const;
    void SortRecords();
    // After a fill: sort, size the last column to its heading, enable only with items.
    void FinishFill();
    void SetReportView(bool report);
    bool IsReportView() const { return m_report; }
    void SelectFirst();

Q_SIGNALS:
    // Double-click or Enter on an item.
    void itemActivatedByUser();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    ListSortState *m_state = nullptr;
    Compare m_compare;
    bool m_report = true;
};

// The push-like radio buttons 1044 "List" and 1007 (reportText) that switch the list's view; the
// report button is checked. Added to layout.
void AddListViewButtons(CRecordList *list, QBoxLayout *layout, const QString &reportText = QStringLiteral("Rep"));

// The item pictures of the project management's lists (bitmaps 181 and 182): 0 plain, 1 statement
// list or inputs, 2 ladder or outputs, 3 compiled module, 6 project.
QIcon ListImage(int index);
// The list picture of a module language (1 compiled -> 3, 2 statement list -> 1, 3 ladder -> 2).
int ModuleLanguageImage(int language);

// Runs the function under the wait cursor.
void WithWaitCursor(const std::function<void()> &work);
