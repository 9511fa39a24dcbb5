#pragma once
// What the two pages of the library sheet (IO modules, drivers) share without a widget: the
// process-wide page settings, the controller type shown, the list columns and their order, and
// the file-name checks of the Install and Extract dialogs.

#include <functional>
#include <string>

struct DriverInfo;
struct IoModuleInfo;
class QString;
class QWidget;

// Values that outlive a page for the rest of the run.
struct LibraryPageState
{
    std::string pageType;   // controller type shown; the library command sets the project's type
    std::string lastFolder; // folder of the last Install or Extract file
    int sortColumn = 0;
    bool ascending = true;
};
LibraryPageState &DriversPageState();
LibraryPageState &IoModulesPageState();

// The index in the run-time target list of the type (without regard to case); a type that is not
// listed becomes the list's first name, index 0.
int ResolveLibraryPageType(std::string &pageType);
// The first target whose display name equals the text without regard to case, else the first.
std::string LibraryTypeOfDisplayName(const std::string &displayName);

std::string DriverColumnText(const DriverInfo &driver, int column);
// <0, 0, >0 for the column's order (1 by number, else text without regard to case).
int CompareDrivers(const DriverInfo &a, const DriverInfo &b, int column);

constexpr int IO_SWITCH_COLUMN = 6;
std::string IoModuleColumnText(const IoModuleInfo &module, int column);
// The Switch column cannot be sorted; 0 for it.
int CompareIoModules(const IoModuleInfo &a, const IoModuleInfo &b, int column);

// True when the file's extension is the expected one (without the dot, without regard to case).
bool HasFileExtension(const std::string &path, const char *extension);
// File name with and without its extension, and its folder.
std::string FileNameOf(const std::string &path);
std::string FileTitleOf(const std::string &path);
std::string FolderOf(const std::string &path);

// "Text (*.x)|*.x||" of the string table as a Qt file-dialog filter.
QString FileDialogFilter(const std::string &mfcFilter);

// The file dialogs of the pages and tools dialogs; tests answer them through the chooser.
struct FileDialogRequest
{
    bool save = false;
    std::string folder;       // start folder
    std::string fileName;     // preset file name (may be a path)
    std::string filter;       // the string-table form "Text|pattern||"
    std::string defaultExtension;
};
// The chosen path, empty on Cancel.
using FileDialogChooser = std::function<std::string(const FileDialogRequest &)>;
FileDialogChooser SetFileDialogChooser(FileDialogChooser chooser);
std::string ChooseFile(QWidget *parent, const FileDialogRequest &request);
