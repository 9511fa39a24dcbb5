#pragma once
// The common part of the module library dialogs: the folder of a list (the browse folder of the
// dialog class, the module library LIB of the projects folder for sources, the run-time library
// folder of the project's controller type for compiled modules), created on request, and the list
// of its module files with name, date and size.

#include "project/dialogs/initdialog.h"
#include "project/dialogs/recordlist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

struct LibraryFileRecord
{
    int language = 1;          // 1 compiled module, 2 statement-list source, 3 ladder source
    std::string fileName;      // in the folder (file-system text)
    std::int64_t time = 0;     // last write, seconds since 1970
    std::uint32_t size = 0;    // low part of the size
    std::string description;   // compiled modules: what DescribeModuleFile says (255 characters)
    std::string info;          // INFO_<language> of the module information file (240 characters)
};

class CModuleLibraryDlg : public CInitDialog
{
    Q_OBJECT

public:
    CRecordList *List() const { return m_list; }
    QLineEdit *FolderEdit() const { return m_folderEdit; }
    QComboBox *KindCombo() const { return m_combo; }
    // The folder shown in edit 1064, with a trailing separator.
    std::string Folder() const;

protected:
    // browseFolder and sort: the dialog class's own, kept for the run.
    CModuleLibraryDlg(std::string *browseFolder, ListSortState *sort, int dateWidth, bool withInfo, QWidget *parent);

    // The library combo 1053 (compiled modules, statement-list or ladder sources) and the browse
    // button 1089 of the folder; the caller lays them out. The button.
    QPushButton *BuildLibraryChoice();
    // The language of the files listed (1 compiled, 2 or 3 sources).
    virtual int ListLanguage() const = 0;
    // The folder for a language.
    std::string ListFolder(int language) const;
    // Fills the list with the folder's module files of the language listed; an empty list when the
    // folder does not exist and is not created (8660, 8661).
    void FillLibrary();
    std::vector<LibraryFileRecord *> SelectedFiles() const;

    CRecordList *m_list = nullptr;
    QLineEdit *m_folderEdit = nullptr;
    QComboBox *m_combo = nullptr;
    std::vector<std::unique_ptr<LibraryFileRecord>> m_records;

private:
    // Button 1089: a folder chosen becomes the class's browse folder, then the list is filled again.
    void OnBrowse();

    std::string *m_browseFolder;
    bool m_withInfo;
};

// The module library folder: <projects folder>/LIB/.
std::string ModuleLibraryFolder();
// The records of the module files of a folder (no sort): sources by their extension, compiled
// modules when DescribeModuleFile recognises them; with withInfo, description and info filled.
std::vector<std::unique_ptr<LibraryFileRecord>> ReadLibraryFolder(const std::string &folder, int language,
                                                                  bool withInfo, const std::string &languageCode);
