/*
 * Holds the widget-free half of the library pages: their lasting settings, the mapping between
 * controller types and list positions, the texts and order of the columns, and the handling of
 * file paths and dialogs. The list page calls the column functions while it builds and sorts its
 * rows, and ChooseFile before an installation or extraction. Lookups of a type fall back to the
 * first target, or to an empty name when there are no targets.
 */
#include "project/pages/librarypages.h"

#include "platform/codepage.h"
#include "platform/textfold.h"
#include "project/controllertype.h"
#include "project/driverscript.h"
#include "project/iomodule.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

// Empty until SetFileDialogChooser stores a function; ChooseFile then calls that instead of
// opening a dialog.
FileDialogChooser &chooser()
{
    static FileDialogChooser instance;
    return instance;
}

int compareInt(int a, int b)
{
    // Compares rather than subtracts, since a difference such as INT_MIN - 1 would overflow.
    return a < b ? -1 : a > b ? 1 : 0;
}

std::string unsignedText(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(value));
    return buffer;
}

} // namespace

// Separate from the IO modules' state, so the two pages keep their own type, folder and sort
// order. Created at the first call and kept until the program ends.
LibraryPageState &DriversPageState()
{
    static LibraryPageState state;
    return state;
}

LibraryPageState &IoModulesPageState()
{
    static LibraryPageState state;
    return state;
}

// Changes its argument when nothing matches, so the result 0 can mean a real match or the
// fallback. It is also 0 for an empty target list, with the type then emptied.
int ResolveLibraryPageType(std::string &pageType)
{
    const auto &targets = GetRuntimeTargetList();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (plat::equalNoCase(targets[i], pageType))
            return static_cast<int>(i);
    }
    pageType = targets.empty() ? std::string() : targets.front();
    return 0;
}

std::string LibraryTypeOfDisplayName(const std::string &displayName)
{
    const auto &targets = GetRuntimeTargetList();
    for (const std::string &name : targets) {
        if (plat::equalNoCase(GetControllerTypeName(name), displayName))
            return name;
    }
    return targets.empty() ? std::string() : targets.front();
}

std::string DriverColumnText(const DriverInfo &driver, int column)
{
    switch (column) {
    case 0:
        // Number -1 marks an entry shown in brackets with a blank number: "abc" becomes "[ abc ]".
        // The brackets are display only, so sorting by name ignores them.
        return driver.driverNo == -1 ? "[ " + std::string(driver.name) + " ]" : std::string(driver.name);
    case 1:
        return driver.driverNo == -1 ? std::string() : std::to_string(driver.driverNo);
    case 2:
        return driver.usesDriver;
    case 3:
        return driver.displayName;
    default:
        return {};
    }
}

int CompareDrivers(const DriverInfo &a, const DriverInfo &b, int column)
{
    switch (column) {
    case 0: return plat::compareNoCase(a.name, b.name);
    // Compares the raw number, so entries with -1 come before driver 0 when ascending.
    case 1: return compareInt(a.driverNo, b.driverNo);
    case 2: return plat::compareNoCase(a.usesDriver, b.usesDriver);
    case 3: return plat::compareNoCase(a.displayName, b.displayName);
    default: return 0;
    }
}

std::string IoModuleColumnText(const IoModuleInfo &module, int column)
{
    switch (column) {
    case 0: return module.displayName;
    case 1: return module.fileName;
    case 2: return unsignedText(module.header[2]);
    case 3: return unsignedText(module.header[3]);
    // -1 in this field and the next shows as an empty cell; unsignedText would print it as
    // 4294967295.
    case 4: return module.header[0] == -1 ? std::string() : unsignedText(module.header[0]);
    case 5: return module.header[1] == -1 ? std::string() : unsignedText(module.header[1]);
    case IO_SWITCH_COLUMN: return FormatSwitchPositions(module);
    default: return {};
    }
}

int CompareIoModules(const IoModuleInfo &a, const IoModuleInfo &b, int column)
{
    switch (column) {
    case 0: return plat::compareNoCase(a.displayName, b.displayName);
    case 1: return plat::compareNoCase(a.fileName, b.fileName);
    case 2: return compareInt(a.header[2], b.header[2]);
    case 3: return compareInt(a.header[3], b.header[3]);
    case 4: return compareInt(a.header[0], b.header[0]);
    case 5: return compareInt(a.header[1], b.header[1]);
    default: return 0;
    }
}

std::string FileNameOf(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileTitleOf(const std::string &path)
{
    std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    // A dot at position 0 is part of the name: ".abc" stays whole, while "a.b.c" becomes "a.b".
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.find_last_of("/\\");
    // Keeps the slash of a file directly under the root: "/a.x" gives "/", "/lib/a.x" gives
    // "/lib".
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool HasFileExtension(const std::string &path, const char *extension)
{
    const std::string name = FileNameOf(path);
    const auto dot = name.rfind('.');
    // The last dot counts and must not be the first character, so "a.b.X" matches "x" but ".x"
    // does not.
    return dot != std::string::npos && dot > 0 && plat::equalNoCase(name.substr(dot + 1), extension);
}

QString FileDialogFilter(const std::string &mfcFilter)
{
    const QStringList parts = plat::fromAnsi(mfcFilter).split(QLatin1Char('|'));
    QStringList filters;
    // Takes text and pattern in pairs. "Text (*.x)|*.x||" splits into four parts, the third of
    // which is empty and ends the loop after one filter.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The text already names the patterns; Qt wants them in brackets at its end.
        QString text = parts[i];
        const int bracket = text.indexOf(QLatin1Char('('));
        if (bracket >= 0)
            text = text.left(bracket).trimmed();
        // "Text (*.a;*.b)" with the pattern "*.a;*.b" becomes "Text (*.a *.b)".
        filters << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

// Returns the previous function so that a caller can put it back later.
FileDialogChooser SetFileDialogChooser(FileDialogChooser next)
{
    FileDialogChooser previous = std::move(chooser());
    chooser() = std::move(next);
    return previous;
}

std::string ChooseFile(QWidget *parent, const FileDialogRequest &request)
{
    if (chooser())
        return chooser()(request);
    QString start = plat::fromPath(request.folder);
    if (!request.fileName.empty()) {
        const QString name = plat::fromPath(request.fileName);
        // An absolute preset name replaces the start folder; a relative one is joined to it.
        start = start.isEmpty() || QFileInfo(name).isAbsolute() ? name : start + QLatin1Char('/') + name;
    }
    QFileDialog dialog(parent, {}, start, FileDialogFilter(request.filter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.fileName.empty())
        dialog.selectFile(plat::fromPath(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return plat::toPath(dialog.selectedFiles().front());
}
