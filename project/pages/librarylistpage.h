#pragma once
// The shared frame of the library sheet's two pages: the controller-type combo, the list of
// installed items in list or report view with sortable columns, and the Install, Deinstall and
// Extract buttons with their file dialogs and questions. The pages supply the records and what
// installing, removing and extracting one means.

#include "ui/propertypage.h"

#include <optional>
#include <string>
#include <vector>

struct LibraryPageState;
class QComboBox;
class QLabel;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTreeView;

class CLibraryListPage : public CPropertyPage
{
    Q_OBJECT
public:
    struct Column
    {
        unsigned heading; // string id
        int width;
        Qt::Alignment alignment;
    };
    // The files a page installs and extracts, and the string ids of its file dialogs' filter and of
    // its messages (each with "%s").
    struct FileKind
    {
        const char *extension;   // without the dot
        unsigned filter;
        unsigned wrongInstall;   // the file to install has another extension
        unsigned wrongExtract;   // the file to extract to has another extension
        unsigned askReplace;     // the item is installed already
        unsigned askRemove;      // before a deinstallation
    };

    CLibraryListPage(int dialogId, const QString &caption, LibraryPageState &state, std::vector<Column> columns,
                     const FileKind &files);

    // The type shown (the process-wide page type).
    const std::string &PageType() const;
    // The records in the order shown.
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const void *GetRowRecord(int row) const { return m_rows[static_cast<std::size_t>(row)]; }
    QString GetCellText(int row, int column) const;
    // The first selected row, -1 when none is.
    int GetSelectedRow() const;
    void SelectRow(int row);

    // What a click on the column heading does.
    virtual void OnColumnClick(int column);
    // The combo's selection by its entry index.
    void OnTypeChanged(int index);
    // List view (true) or report view.
    void SetListView(bool list);
    bool IsListView() const;

    QComboBox *TypeCombo() const { return m_combo; }
    QTreeView *ReportView() const { return m_report; }
    QListView *ListView() const { return m_list; }
    QPushButton *InstallButton() const { return m_install; }
    QPushButton *DeinstallButton() const { return m_deinstall; }
    QPushButton *ExtractButton() const { return m_extract; }

    // The steps after the file dialogs, with the chosen path.
    void InstallFile(const std::string &path);
    void ExtractTo(const std::string &path);

public Q_SLOTS:
    virtual void OnInstall();
    void OnDeinstall();
    void OnExtract();

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The page's records of the page type, loaded into the process-wide list.
    virtual void LoadRecords() = 0;
    virtual void FreeRecords() = 0;
    virtual int RecordCount() const = 0;
    virtual const void *RecordAt(int index) const = 0;
    virtual std::string ColumnText(const void *record, int column) const = 0;
    virtual int CompareRecords(const void *a, const void *b, int column) const = 0;
    virtual int ImageIndex() const = 0;
    // Called after the list was filled (button states): nothing selected.
    virtual void OnFilled();
    virtual void OnSelectionChanged();
    // The column sized to header and content.
    virtual int StretchColumn() const = 0;

    // The name the question before replacing shows when installing the file replaces the record's
    // item; nullopt when it does not.
    virtual std::optional<std::string> ReplacedName(const void *record, const std::string &path) const = 0;
    // The name the Deinstall question shows, and the file name Extract proposes.
    virtual std::string RecordTitle(const void *record) const = 0;
    virtual std::string RecordFileName(const void *record) const = 0;
    // The work in the run-time library of the page type; InstallRecord and RemoveRecord are 0 when
    // nothing changed.
    virtual int InstallRecord(const std::string &path) = 0;
    virtual int RemoveRecord(const void *record) = 0;
    virtual void ExtractRecord(const void *record, const std::string &path) = 0;

    // Empties and fills the list with the wait cursor.
    void Refill();
    void Fill();
    void ClearRows();
    void SortRows();
    bool HasSelection() const { return GetSelectedRow() >= 0; }
    // The list (true) or the notice instead of it.
    void ShowItems(bool show);
    bool AreItemsShown() const { return m_itemsShown; }
    QLabel *m_notice = nullptr;
    LibraryPageState &m_state;

private:
    void fillCombo();
    void updateViews();
    // The file dialog of Install (open) or Extract (save) for the page's files; empty on Cancel.
    std::string chooseFile(bool save, const std::string &fileName);
    // The string's "%s" filled with argument; the button pressed.
    static int message(unsigned id, const std::string &argument, unsigned type);

    std::vector<Column> m_columns;
    FileKind m_files;
    std::vector<const void *> m_rows;
    QStandardItemModel *m_model = nullptr;
    QComboBox *m_combo = nullptr;
    QTreeView *m_report = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_listButton = nullptr;
    QPushButton *m_repButton = nullptr;
    QPushButton *m_install = nullptr;
    QPushButton *m_deinstall = nullptr;
    QPushButton *m_extract = nullptr;
    bool m_filling = false;
    bool m_itemsShown = true;
};

// Sets the wait cursor while it lives.
class CLibraryWaitCursor
{
public:
    CLibraryWaitCursor();
    ~CLibraryWaitCursor();
    CLibraryWaitCursor(const CLibraryWaitCursor &) = delete;
    CLibraryWaitCursor &operator=(const CLibraryWaitCursor &) = delete;
};
