#pragma once
// The common part of the dialogs that list the projects of the projects folder: the list with its
// columns Name, Comment and Type, one record per project folder that holds a project file, and
// the type filter combo 1054 ("(all)" and the six controller types with a run-time library).

#include "project/dialogs/initdialog.h"
#include "project/dialogs/recordlist.h"

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

struct ProjectListRecord
{
    std::string name;    // folder name (file-system text)
    std::string target;  // PROJECT/TARGET
    std::string comment; // PROJECT/COMMENT
};

class CProjectListDlg : public CInitDialog
{
    Q_OBJECT

public:
    CRecordList *List() const { return m_list; }
    QComboBox *TypeCombo() const { return m_typeCombo; }
    // The filter items: "(all)" and the display names of the run-time types.
    static QStringList TypeFilterItems();

protected:
    // sort and filter: the dialog class's own, kept for the run.
    CProjectListDlg(ListSortState *sort, int *filter, bool explorerWidths, QWidget *parent);

    // Creates list and type combo (with its label); the caller lays them out.
    void BuildList();
    // The list with the name edit 1000 above it and the type filter and view buttons below, then OK
    // and Cancel: the dialogs that pick a project by name. A project selected puts its name into
    // the edit, a double-click accepts. The name edit.
    QLineEdit *BuildNamePicker();
    // The combo set to the class's filter (reset to 0 beyond its items), connected to refill.
    void InitTypeCombo();
    void FillList();
    ProjectListRecord *SelectedRecord() const;
    ProjectListRecord *AddProjectRecord(const std::string &name, const std::string &comment, const std::string &target);
    void UpdateItem(ProjectListRecord *record);
    void RemoveRecord(ProjectListRecord *record);
    void SelectRecord(ProjectListRecord *record);
    // The texts of a record's item.
    static QStringList ItemTexts(const ProjectListRecord &record);

    CRecordList *m_list = nullptr;
    QComboBox *m_typeCombo = nullptr;
    QLabel *m_typeLabel = nullptr;
    std::vector<std::unique_ptr<ProjectListRecord>> m_records;

private:
    ListSortState *m_sort;
    int *m_filter;
    bool m_explorerWidths;
};

// A project name edit: at most 8 characters, upper case, no path separators.
void SetupProjectNameEdit(QLineEdit *edit);
