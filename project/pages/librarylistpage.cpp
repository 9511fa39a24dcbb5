/*
 * Drives a page that lists records of one controller type and installs, removes or extracts them
 * through the virtual methods of the derived page. OnInitDialog builds the widgets, then Fill
 * loads the records, copies their pointers to m_rows and lets SortRows rebuild the item model in
 * that order, so that row n of the model is m_rows[n]. The pointers belong to the page's record
 * list and die with FreeRecords, after which the rows have to be cleared before they are used
 * again. Type, sort order and last folder live in the shared m_state, while m_filling keeps
 * signals raised by the code's own changes from being handled as user input.
 */
#include "project/pages/librarylistpage.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "project/controllertype.h"
#include "project/pages/librarypages.h"
#include "ui/uimessagebox.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

// Combined for message() as 0x4 | 0x20 = 0x24; an answer other than 6, such as closing the box,
// counts as No.
constexpr UINT kYesNo = 0x4, kIconQuestion = 0x20;
constexpr int kYes = 6;

} // namespace

CLibraryWaitCursor::CLibraryWaitCursor()
{
    // Qt stacks override cursors, so nested instances work as long as each constructor is matched
    // by its destructor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

CLibraryWaitCursor::~CLibraryWaitCursor()
{
    QApplication::restoreOverrideCursor();
}

// Creates no widgets; they stay null until OnInitDialog. The state is held by reference and must
// outlive the page, while the columns and file kind are the page's own copies.
CLibraryListPage::CLibraryListPage(int dialogId, const QString &caption, LibraryPageState &state,
                                   std::vector<Column> columns, const FileKind &files)
    : CPropertyPage(dialogId, caption)
    , m_state(state)
    , m_columns(std::move(columns))
    , m_files(files)
{
}

const std::string &CLibraryListPage::PageType() const
{
    return m_state.pageType;
}

void CLibraryListPage::OnInitDialog()
{
    auto button = [this](int id, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        return b;
    };
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("1052"));
    m_listButton = button(1044, QStringLiteral("List"));
    m_repButton = button(1007, QStringLiteral("Rep"));
    m_listButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    m_repButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    for (QPushButton *b : {m_listButton, m_repButton}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
    }
    m_repButton->setChecked(true);
    m_install = button(1120, QStringLiteral("Install..."));
    m_deinstall = button(1122, QStringLiteral("Deinstall"));
    m_extract = button(1125, QStringLiteral("Extract..."));

    m_model = new QStandardItemModel(0, static_cast<int>(m_columns.size()), this);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        auto *header = new QStandardItem(plat::fromAnsi(plat::LoadString(m_columns[i].heading)));
        header->setTextAlignment(m_columns[i].alignment);
        m_model->setHorizontalHeaderItem(static_cast<int>(i), header);
    }
    m_report = new QTreeView(this);
    m_report->setObjectName(QStringLiteral("1055"));
    m_report->setModel(m_model);
    m_report->setRootIsDecorated(false);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setSelectionMode(QAbstractItemView::SingleSelection);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->setUniformRowHeights(true);
    m_report->header()->setSectionsClickable(true);
    m_report->header()->setStretchLastSection(false);
    int total = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        m_report->setColumnWidth(static_cast<int>(i), m_columns[i].width);
        total += m_columns[i].width;
    }
    // Room for every column at its start width.
    m_report->setMinimumWidth(total + 24);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("1055list"));
    m_list->setModel(m_model);
    // Has to follow both setModel calls: setModel gives a view a new selection model, which would
    // undo the sharing.
    m_list->setSelectionModel(m_report->selectionModel());
    m_list->setViewMode(QListView::ListMode);
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->hide();
    m_report->installEventFilter(this);
    m_list->installEventFilter(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Controller Type:"), this));
    top->addWidget(m_combo, 1);
    top->addWidget(m_listButton);
    top->addWidget(m_repButton);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_install);
    buttons->addWidget(m_deinstall);
    buttons->addWidget(m_extract);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_report, 1);
    layout->addWidget(m_list, 1);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("2033"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    layout->addWidget(m_notice, 1);
    layout->addLayout(buttons);

    connect(m_listButton, &QPushButton::clicked, this, [this] { SetListView(true); });
    connect(m_repButton, &QPushButton::clicked, this, [this] { SetListView(false); });
    connect(m_install, &QPushButton::clicked, this, &CLibraryListPage::OnInstall);
    connect(m_deinstall, &QPushButton::clicked, this, &CLibraryListPage::OnDeinstall);
    connect(m_extract, &QPushButton::clicked, this, &CLibraryListPage::OnExtract);
    connect(m_report->header(), &QHeaderView::sectionClicked, this, &CLibraryListPage::OnColumnClick);
    // SortRows removes and appends rows with m_filling set, so the button states do not flicker
    // through the selection changes this causes.
    connect(m_report->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_filling)
            OnSelectionChanged();
    });

    // Filled before the signal is connected, and with m_filling set as well, so that the first
    // Fill below is the one load at start.
    fillCombo();
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_filling)
            OnTypeChanged(index);
    });
    CLibraryWaitCursor wait;
    Fill();
}

void CLibraryListPage::fillCombo()
{
    m_filling = true;
    m_combo->clear();
    for (const std::string &name : GetRuntimeTargetList())
        m_combo->addItem(plat::fromAnsi(GetControllerTypeName(name)));
    // Entries are added in target-list order, so the resolved index is also the combo index.
    // Resolving can rewrite m_state.pageType to the first target, which keeps the state and the
    // combo in step.
    m_combo->setCurrentIndex(ResolveLibraryPageType(m_state.pageType));
    m_filling = false;
}

// Drops the pointers and the model rows but does not free the records; that is FreeRecords' part.
// The model is null before OnInitDialog.
void CLibraryListPage::ClearRows()
{
    m_rows.clear();
    if (m_model)
        m_model->removeRows(0, m_model->rowCount());
}

// Does not free earlier records, so a caller that reloads calls FreeRecords first. The rows are
// cleared at the start so that SortRows finds no selection and cannot match an old row number to a
// new record.
void CLibraryListPage::Fill()
{
    ClearRows();
    LoadRecords();
    for (int i = 0; i < RecordCount(); ++i)
        m_rows.push_back(RecordAt(i));
    SortRows();
    const bool any = !m_rows.empty();
    m_report->setEnabled(any);
    m_list->setEnabled(any);
    // The width is measured from the model's contents, so this has to come after SortRows has put
    // the rows there.
    m_report->resizeColumnToContents(StretchColumn());
    OnFilled();
}

void CLibraryListPage::Refill()
{
    CLibraryWaitCursor wait;
    FreeRecords();
    ClearRows();
    Fill();
}

// Sorts the pointers and then rebuilds the model from them, because the model itself is never
// sorted. A selected record stays selected at its new row.
void CLibraryListPage::SortRows()
{
    const int column = m_state.sortColumn;
    const bool ascending = m_state.ascending;
    // Remembered by pointer since the row number changes: a record at row 3 that sorts to the top
    // is found again at row 0.
    const void *selected = HasSelection() ? m_rows[static_cast<std::size_t>(GetSelectedRow())] : nullptr;
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const void *a, const void *b) {
        const int order = CompareRecords(a, b, column);
        // Equal records give false in both directions, as the sort requires, and the stable sort
        // leaves them in their previous order. Sorting by one column and then another thus keeps
        // the first order within ties.
        return ascending ? order < 0 : order > 0;
    });
    m_filling = true;
    m_model->removeRows(0, m_model->rowCount());
    const QIcon icon = style()->standardIcon(ImageIndex() == 8 ? QStyle::SP_DriveHDIcon : QStyle::SP_FileIcon);
    for (const void *record : m_rows) {
        QList<QStandardItem *> items;
        for (std::size_t c = 0; c < m_columns.size(); ++c) {
            auto *item = new QStandardItem(plat::fromAnsi(ColumnText(record, static_cast<int>(c))));
            item->setTextAlignment(m_columns[c].alignment | Qt::AlignVCenter);
            if (c == 0)
                item->setIcon(icon);
            items << item;
        }
        m_model->appendRow(items);
    }
    m_filling = false;
    // Runs after m_filling is reset, so that SelectRow reaches OnSelectionChanged and the buttons
    // follow the restored selection.
    if (selected) {
        const auto at = std::find(m_rows.begin(), m_rows.end(), selected);
        SelectRow(static_cast<int>(at - m_rows.begin()));
    }
}

QString CLibraryListPage::GetCellText(int row, int column) const
{
    const QStandardItem *item = m_model->item(row, column);
    return item ? item->text() : QString();
}

// Asks the report's selection model, and gives -1 before OnInitDialog has created the report.
int CLibraryListPage::GetSelectedRow() const
{
    if (!m_report)
        return -1;
    const QModelIndexList rows = m_report->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CLibraryListPage::SelectRow(int row)
{
    // An index outside the model, such as -1, clears the selection instead of being an error.
    if (row < 0 || row >= m_model->rowCount()) {
        m_report->selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row, 0);
    m_report->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the keyboard position along; NoUpdate leaves the selection just made as it is.
    m_report->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void CLibraryListPage::OnColumnClick(int column)
{
    // A second click on the same heading reverses the order, while another heading starts
    // ascending. From column 0 ascending, clicks on 0, 2, 2 give 0 descending, 2 ascending, 2
    // descending.
    if (column == m_state.sortColumn) {
        m_state.ascending = !m_state.ascending;
    } else {
        m_state.sortColumn = column;
        m_state.ascending = true;
    }
    SortRows();
}

void CLibraryListPage::OnTypeChanged(int index)
{
    // The old records are freed while pageType still names the type they were loaded for, and the
    // rows go with them since their pointers are now dead.
    FreeRecords();
    ClearRows();
    m_state.pageType = LibraryTypeOfDisplayName(plat::toAnsi(m_combo->itemText(index)));
    // When the text falls back to the first target but the combo stands on another entry, the
    // combo is moved to entry 0. m_filling keeps that move from calling this method again.
    if (ResolveLibraryPageType(m_state.pageType) == 0 && m_combo->currentIndex() != 0) {
        m_filling = true;
        m_combo->setCurrentIndex(0);
        m_filling = false;
    }
    CLibraryWaitCursor wait;
    Fill();
}

void CLibraryListPage::SetListView(bool list)
{
    m_listButton->setChecked(list);
    m_repButton->setChecked(!list);
    updateViews();
}

void CLibraryListPage::ShowItems(bool show)
{
    m_itemsShown = show;
    m_notice->setVisible(!show);
    updateViews();
}

// Derives both visibilities from the two flags, so at most one view shows, and neither does while
// the notice takes their place.
void CLibraryListPage::updateViews()
{
    const bool list = IsListView();
    m_list->setVisible(m_itemsShown && list);
    m_report->setVisible(m_itemsShown && !list);
}

bool CLibraryListPage::IsListView() const
{
    return m_listButton && m_listButton->isChecked();
}

// Watches both views so that Insert and Delete work in either. Handled keys are swallowed; Delete
// without a selection goes on to the base class.
bool CLibraryListPage::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_report || watched == m_list) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Insert) {
            OnInstall();
            return true;
        }
        if (key == Qt::Key_Delete && HasSelection()) {
            OnDeinstall();
            return true;
        }
    }
    return CPropertyPage::eventFilter(watched, event);
}

void CLibraryListPage::OnFilled()
{
    DeinstallButton()->setEnabled(false);
    ExtractButton()->setEnabled(false);
}

void CLibraryListPage::OnSelectionChanged()
{
    DeinstallButton()->setEnabled(HasSelection());
    ExtractButton()->setEnabled(HasSelection());
}

int CLibraryListPage::message(unsigned id, const std::string &argument, unsigned type)
{
    char text[1400];
    // The loaded string is the format and must hold no conversion other than one %s. A longer
    // result is cut to 1399 characters and the terminating zero.
    std::snprintf(text, sizeof text, plat::LoadString(id).c_str(), argument.c_str());
    return UiMessageBox(text, type);
}

std::string CLibraryListPage::chooseFile(bool save, const std::string &fileName)
{
    FileDialogRequest request;
    request.save = save;
    request.folder = m_state.lastFolder;
    request.fileName = fileName;
    request.filter = plat::LoadString(m_files.filter);
    request.defaultExtension = m_files.extension;
    return ChooseFile(this, request);
}

void CLibraryListPage::OnInstall()
{
    const std::string path = chooseFile(false, {});
    if (!path.empty())
        InstallFile(path);
}

void CLibraryListPage::InstallFile(const std::string &path)
{
    // Remembered before the checks, so the next dialog starts in this folder even when the file is
    // refused.
    m_state.lastFolder = FolderOf(path);
    if (!HasFileExtension(path, m_files.extension)) {
        message(m_files.wrongInstall, FileNameOf(path), MB_ICONSTOP);
        return;
    }
    // Asks about the first record the file would replace and then stops looking, so there is at
    // most one question. Any answer but Yes leaves before the library is touched.
    for (int i = 0; i < GetRowCount(); ++i) {
        if (const auto name = ReplacedName(GetRowRecord(i), path)) {
            if (message(m_files.askReplace, *name, kYesNo | kIconQuestion) != kYes)
                return;
            break;
        }
    }
    int installed = 0;
    {
        // The block ends the wait cursor before Refill, which sets its own.
        CLibraryWaitCursor wait;
        installed = InstallRecord(path);
    }
    if (installed)
        Refill();
}

void CLibraryListPage::OnDeinstall()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    // The pointer is good for the question and the removal; Refill frees the records, so it must
    // not be used after that.
    const void *record = GetRowRecord(row);
    if (message(m_files.askRemove, RecordTitle(record), kYesNo | kIconQuestion) != kYes)
        return;
    int removed = 0;
    {
        CLibraryWaitCursor wait;
        removed = RemoveRecord(record);
    }
    if (removed)
        Refill();
}

void CLibraryListPage::OnExtract()
{
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    const std::string path = chooseFile(true, RecordFileName(GetRowRecord(row)));
    if (!path.empty())
        ExtractTo(path);
}

void CLibraryListPage::ExtractTo(const std::string &path)
{
    // Looked up again because this method is public and can be called without OnExtract. The list
    // is not refilled afterwards, as extracting leaves the records alone.
    const int row = GetSelectedRow();
    if (row < 0)
        return;
    m_state.lastFolder = FolderOf(path);
    if (!HasFileExtension(path, m_files.extension)) {
        message(m_files.wrongExtract, FileNameOf(path), MB_ICONSTOP);
        return;
    }
    CLibraryWaitCursor wait;
    ExtractRecord(GetRowRecord(row), path);
}
