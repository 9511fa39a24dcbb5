/*
 * Reads driver scripts (.dmk files in ini form) and installs, removes and extracts the drivers
 * they describe. [DRIVER] fills a DriverInfo, [EDIT] gives option lines that are parsed into a
 * kind, a default and a range, and [INSTALL] lists the needed files. The three file operations
 * walk that list through needFile, which checks every name and destination before it is used. The
 * driver list is one static shared by the whole program: LoadDriverList has to fill it before
 * FindDriver or the project queries by driver number can find anything.
 */
#include "project/driverscript.h"

#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "project/controllertype.h"
#include "project/externaltool.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr UINT kYesNo = 0x4;
constexpr UINT kIconQuestion = 0x20;
constexpr int kYes = 6;

// The list holds pointers, not values, so a DriverInfo stays at its address while the vector
// grows.
std::vector<std::unique_ptr<DriverInfo>> &driverList()
{
    static std::vector<std::unique_ptr<DriverInfo>> list;
    return list;
}

// The table string is the printf format: it may hold at most two %s, filled with a and then b.
// Longer messages are cut to the buffer. The result is the button pressed, which matters for
// yes/no questions.
int report(UINT id, const std::string &a, const std::string &b = {}, UINT type = MB_ICONSTOP)
{
    char buffer[1200];
    std::snprintf(buffer, sizeof buffer, plat::LoadString(id).c_str(), a.c_str(), b.c_str());
    return UiMessageBox(buffer, type);
}

// N comes from the array itself, so a value too long is cut to N - 1 characters and the field
// always ends in a zero.
template <std::size_t N>
void copyToField(char (&field)[N], const std::string &value)
{
    std::snprintf(field, N, "%s", value.c_str());
}

std::string toUpper(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The sizes are compared first because std::equal would otherwise read past the end of a shorter
// b. The casts are needed since tolower is undefined for negative char values.
bool sameNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string trimmed(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    return std::string(text.substr(b, e - b));
}

// Values read here are cut to 255 characters; the longer NEEDFILE and CTRL entries are read
// directly with limits of their own.
std::string read(const char *section, const std::string &key, const std::string &def, const std::string &file)
{
    return plat::GetPrivateProfileString(section, key, def, file).substr(0, 255);
}

bool copyUnlessSame(const std::string &from, const std::string &to)
{
    std::error_code ec;
    // Copying a file onto itself would fail, so the same file under two paths counts as done. If
    // the target does not exist yet, this is false and the copy goes ahead.
    if (fs::equivalent(from, to, ec))
        return true;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
        return false;
    // The copy may take over a read-only mark from its source, which would block a later overwrite
    // or removal. A failure here is ignored, as the file itself is in place.
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    return true;
}

// "C:\drv\a.dmk" gives "C:/drv"; a bare "a.dmk" gives ".", the current folder.
std::string folderOf(const std::string &path)
{
    const std::string slashed = plat::toSlashes(path);
    const std::size_t slash = slashed.rfind('/');
    return slash == std::string::npos ? std::string(".") : slashed.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const std::string slashed = plat::toSlashes(path);
    const std::size_t slash = slashed.rfind('/');
    return slash == std::string::npos ? slashed : slashed.substr(slash + 1);
}

// 1 with both texts, 0 at the end of the list or an unexpandable value, -1 for a refused entry.
int needFile(const std::string &scriptPath, int n, const char *typeName, std::string *fileName, std::string *folder)
{
    // Cleared first, so that every result but 1 leaves both texts empty.
    fileName->clear();
    folder->clear();
    std::string value = plat::GetPrivateProfileString("INSTALL", "NEEDFILE_" + std::to_string(n), "", scriptPath);
    value = value.substr(0, 259);
    if (value.empty())
        return 0;
    // Macros are expanded in a copy, so that messages can show the entry as it stands in the
    // script.
    std::string expanded = value;
    if (!ExpandToolMacros(expanded, true, typeName)) {
        report(8205, value);
        return 0;
    }
    // The first word is the file name and all the rest is the folder, which may contain blanks:
    // "drv.dll  C:\My Files" gives "drv.dll" and "C:/My Files". The split comes after the
    // expansion, so a blank brought in by a macro also separates.
    std::size_t pos = 0;
    while (pos < expanded.size() && std::isspace(static_cast<unsigned char>(expanded[pos])))
        ++pos;
    std::size_t end = pos;
    while (end < expanded.size() && !std::isspace(static_cast<unsigned char>(expanded[end])))
        ++end;
    const std::string name = expanded.substr(pos, end - pos);
    const std::string destination = plat::toSlashes(trimmed(std::string_view(expanded).substr(end)));
    // A needed file is one plain name copied into the project or a run-time folder, nowhere else.
    if (name.empty() || !plat::isSafeRelativeName(name) || plat::toSlashes(name).find('/') != std::string::npos ||
        !IsDriverDestinationAllowed(destination)) {
        report(8212, value);
        return -1;
    }
    *fileName = name;
    *folder = destination;
    return 1;
}

bool isScriptItself(const std::string &path, const std::string &scriptPath)
{
    // The text comparison also works for files that do not exist; equivalent then catches one file
    // reached through different paths, and with the error code it returns false instead of
    // throwing.
    if (sameNoCase(plat::toSlashes(path), plat::toSlashes(scriptPath)))
        return true;
    std::error_code ec;
    return fs::equivalent(path, scriptPath, ec);
}

} // namespace

// Takes the text apart from left to right, cutting off each part once it is read. BAUD "9600"
// $DEC[300..9600] gives the key BAUD, the default 9600, the kind DOK_DEC and the range 300..9600.
// Without a blank the key stays empty, and without a quote the default and all that follows are
// empty, so the kind keeps its initial value.
DriverOption ParseDriverOptionText(const std::string &input)
{
    DriverOption option;
    std::string text = input.substr(0, 1023);
    const std::size_t blank = text.find(' ');
    const std::string key = blank == std::string::npos ? std::string() : text.substr(0, blank);
    copyToField(option.key, key);
    text = blank == std::string::npos ? text : text.substr(blank);
    auto skipSpace = [&text]() {
        std::size_t p = 0;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p])))
            ++p;
        text.erase(0, p);
    };
    skipSpace();
    const std::size_t open = text.find('"');
    text = open == std::string::npos ? std::string() : text.substr(open + 1);
    const std::size_t close = text.find('"');
    option.defaultValue = text.substr(0, close);
    text = close == std::string::npos ? std::string() : text.substr(close + 1);
    skipSpace();

    // The default has been cut off by now, so a bracket inside its quotes is not taken for the
    // range. The type word must touch the bracket: "$DEC [" would match none of the kinds.
    const std::size_t bracket = text.find('[');
    if (bracket != std::string::npos) {
        const std::size_t end = text.find(']', bracket + 1);
        option.range = end == std::string::npos ? std::string() : text.substr(bracket + 1, end - bracket - 1);
        const std::string word = text.substr(0, bracket);
        if (sameNoCase(word, "$TEXT")) {
            // $TEXT has two meanings, told apart by the first character after any blanks: [1..8]
            // starts with a digit and limits the length, while ["A";"B"] lists the allowed
            // choices.
            const char *p = option.range.c_str();
            while (*p == ' ')
                ++p;
            option.kind = std::isdigit(static_cast<unsigned char>(*p)) ? DOK_TEXT : DOK_CHOICE;
        } else if (sameNoCase(word, "$DEC")) {
            option.kind = DOK_DEC;
        } else if (sameNoCase(word, "$HEX")) {
            option.kind = DOK_HEX;
        } else if (sameNoCase(word, "$STATIC")) {
            option.kind = DOK_STATIC;
        }
    } else if (sameNoCase(text, "$IDV")) {
        option.kind = DOK_DRIVE;
    } else if (sameNoCase(text, "$YESNO")) {
        option.kind = DOK_YESNO;
    } else if (sameNoCase(text, "$STATIC")) {
        option.kind = DOK_STATIC;
        option.range = "1";
    }
    return option;
}

// Only the text between paired quotes counts, so "A";"B" gives A and B whatever separates them. A
// last quote without a partner ends the search.
std::vector<std::string> DriverOptionChoices(const std::string &range)
{
    std::vector<std::string> choices;
    std::size_t pos = 0;
    while ((pos = range.find('"', pos)) != std::string::npos) {
        const std::size_t end = range.find('"', pos + 1);
        if (end == std::string::npos)
            break;
        choices.push_back(range.substr(pos + 1, end - pos - 1));
        pos = end + 1;
    }
    return choices;
}

namespace {

// A decimal text of 18 characters always fits into a long long. The whole text must be a number:
// "12x" is refused because parsing stops before its end. Use *out only after true, as it may be
// changed on failure too.
bool parseNumber(const std::string &text, int base, long long *out)
{
    const std::string t = trimmed(text);
    if (t.empty() || t.size() > 18)
        return false;
    char *end = nullptr;
    *out = std::strtoll(t.c_str(), &end, base);
    return end && *end == 0;
}

// Items are separated by semicolons and are single numbers or ranges with both ends included. For
// "1..5;9" the value 9 fails the first item and matches the second. Bounds are read in the same
// base as the value, so with base 16 "10..1F" means 16 to 31. An item that is not a number is
// passed over, and an empty range matches nothing.
bool inNumberList(const std::string &range, int base, long long value)
{
    std::size_t pos = 0;
    while (pos <= range.size()) {
        std::size_t end = range.find(';', pos);
        if (end == std::string::npos)
            end = range.size();
        const std::string item = range.substr(pos, end - pos);
        const std::size_t dots = item.find("..");
        long long a = 0, b = 0;
        if (dots == std::string::npos) {
            if (parseNumber(item, base, &a) && value == a)
                return true;
        } else if (parseNumber(item.substr(0, dots), base, &a) && parseNumber(item.substr(dots + 2), base, &b) &&
                   value >= a && value <= b) {
            return true;
        }
        pos = end + 1;
    }
    return false;
}

} // namespace

// Only the first character decides: "No", "n" and "0" mean no, as does an empty value; anything
// else means yes.
bool IsDriverYesValue(const std::string &value)
{
    return !value.empty() && value[0] != 'n' && value[0] != 'N' && value[0] != '0';
}

// A range of "1..8" gives 1 and 8. On false the outputs may be untouched or only partly set, so
// callers must check the result first.
bool DriverTextLimits(const DriverOption &option, int *minimum, int *maximum)
{
    return option.kind == DOK_TEXT && std::sscanf(option.range.c_str(), "%d..%d", minimum, maximum) == 2;
}

// Gives the message id for a bad value, or 0 for no message. Zero does not mean valid: with limits
// 1..8 a text of nine characters gives 0 here, yet IsDriverOptionValueValid refuses it. Choices
// and drives have no message either.
unsigned DriverOptionValueError(const DriverOption &option, const std::string &value)
{
    int low = 0, high = 0;
    switch (option.kind) {
    case DOK_TEXT:
        return DriverTextLimits(option, &low, &high) && static_cast<int>(value.size()) < low ? 8410 : 0;
    case DOK_DEC:
        return IsDriverOptionValueValid(option, value) ? 0 : 8411;
    case DOK_HEX:
        return IsDriverOptionValueValid(option, value) ? 0 : 8412;
    default:
        return 0;
    }
}

bool IsDriverOptionValueValid(const DriverOption &option, const std::string &value)
{
    switch (option.kind) {
    case DOK_YESNO:
        return true;
    case DOK_TEXT: {
        int low = 0, high = 0;
        if (DriverTextLimits(option, &low, &high))
            return static_cast<int>(value.size()) >= low && static_cast<int>(value.size()) <= high;
        return true;
    }
    case DOK_DEC:
    case DOK_HEX: {
        long long number = 0;
        const int base = option.kind == DOK_DEC ? 10 : 16;
        return parseNumber(value, base, &number) && inNumberList(option.range, base, number);
    }
    // The value must equal a choice exactly, upper and lower case included.
    case DOK_CHOICE: {
        const auto choices = DriverOptionChoices(option.range);
        return std::find(choices.begin(), choices.end(), value) != choices.end();
    }
    case DOK_DRIVE:
        return value.size() == 1 && std::toupper(static_cast<unsigned char>(value[0])) >= 'A' &&
               std::toupper(static_cast<unsigned char>(value[0])) <= 'D';
    default:
        return true;
    }
}

// The name is the file name in capitals without its extension, so "drv/tcp.dmk" becomes TCP. The
// display name is looked up in the tool language, then in NAME_GB, and last falls back to the text
// "NAME_GB" itself.
std::unique_ptr<DriverInfo> ReadDriverInfoFromPath(const std::string &path)
{
    auto info = std::make_unique<DriverInfo>();
    std::string name = fileNameOf(path);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    copyToField(info->name, toUpper(name));
    const std::string fallback = read("DRIVER", "NAME_GB", "NAME_GB", path);
    copyToField(info->displayName, read("DRIVER", "NAME_" + GetToolLanguageCode(), fallback, path));
    const std::string number = read("DRIVER", "DRIVERNO", "", path);
    // A missing number becomes -1 because 0 is a real driver number, the one
    // ProjectHasFieldbusDriver looks for.
    info->driverNo = number.empty() ? -1 : std::atoi(number.c_str());
    copyToField(info->usesDriver, read("DRIVER", "USESDRIVER", "-", path));
    return info;
}

std::unique_ptr<DriverInfo> ReadDriverInfo(const std::string &scriptFileName, const std::string &typeName)
{
    return ReadDriverInfoFromPath(plat::findFileNoCase(GetRuntimePath(scriptFileName, typeName)));
}

// Adds to the list without emptying it, so loading a type again without FreeDriverList would enter
// its drivers twice. Files are taken in name order, which sets the indexes for GetDriverAt.
void LoadDriverList(const std::string &typeName)
{
    const QString folder = QString::fromStdString(GetRuntimePath("", typeName));
    const QFileInfoList files = QDir(folder).entryInfoList({"*.dmk", "*.DMK", "*.Dmk"}, QDir::Files, QDir::Name);
    for (const QFileInfo &file : files)
        driverList().push_back(ReadDriverInfoFromPath(file.absoluteFilePath().toStdString()));
}

// Deletes the DriverInfo objects too: pointers from GetDriverAt and FindDriver must not be used
// afterwards.
void FreeDriverList()
{
    driverList().clear();
}

int GetDriverCount()
{
    return static_cast<int>(driverList().size());
}

DriverInfo *GetDriverAt(int index)
{
    auto &list = driverList();
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)].get() : nullptr;
}

// The name is given without ".dmk". The first match wins, and the list keeps ownership of the
// result.
DriverInfo *FindDriver(const std::string &name)
{
    for (auto &info : driverList())
        if (sameNoCase(info->name, name))
            return info.get();
    return nullptr;
}

// Null means that the script has no CTRL_n entry. For n = 3 the label is the tool language's text,
// else GB_3, else the literal "GB_3", so it is not left empty for want of a translation.
std::unique_ptr<DriverOption> LoadDriverOption(const std::string &driverName, const std::string &typeName, int n)
{
    const std::string path = plat::findFileNoCase(GetRuntimePath(driverName + ".dmk", typeName));
    const std::string number = std::to_string(n);
    const std::string value =
        plat::GetPrivateProfileString("EDIT", "CTRL_" + number, "", path).substr(0, 1023);
    if (value.empty())
        return nullptr;
    auto option = std::make_unique<DriverOption>(ParseDriverOptionText(value));
    std::string label = read("EDIT", GetToolLanguageCode() + "_" + number, "", path);
    if (label.empty())
        label = read("EDIT", "GB_" + number, "GB_" + number, path);
    copyToField(option->label, label);
    return option;
}

bool IsDriverDestinationAllowed(const std::string &folder)
{
    if (folder.empty())
        return false;
    std::error_code ec;
    // Links and ".." are resolved before any comparison, so a path cannot look as if it lay inside
    // an allowed folder while leading out of it. The weak form also accepts folders that do not
    // exist yet.
    const fs::path target = fs::weakly_canonical(fs::absolute(fs::path(plat::toSlashes(folder)), ec), ec);
    if (ec)
        return false;
    const fs::path program = fs::weakly_canonical(fs::path(plat::programFolder()), ec);
    if (!ec && plat::isInsideFolder(target.string(), program.string())) {
        // Steps over as many parts as the program folder has, leaving the part directly below it.
        // With the program in /opt/jqx, the target /opt/jqx/Runtime.YKV2/sub stops at
        // "Runtime.YKV2", which passes. The program folder itself leaves nothing and is refused.
        // Empty parts, as a closing slash gives, are not counted.
        auto it = target.begin();
        for (auto p = program.begin(); p != program.end(); ++p)
            if (!p->empty())
                ++it;
        if (it != target.end() && toUpper(it->string()).rfind("RUNTIME.", 0) == 0)
            return true;
    }
    // With a project open, its folder is allowed at any depth, whatever the subfolders are called.
    CJQXProject *project = GetProject();
    if (project->IsOpen()) {
        const fs::path projectFolder = fs::weakly_canonical(fs::path(project->GetFolder()), ec);
        if (!ec && plat::isInsideFolder(target.string(), projectFolder.string()))
            return true;
    }
    return false;
}

// The result code is dropped: an empty file name stands for the end of the list and for a refused
// entry alike.
void ReadNeedFile(const std::string &scriptPath, int n, const char *typeName, std::string *fileName,
                  std::string *folder)
{
    needFile(scriptPath, n, typeName, fileName, folder);
}

int InstallDriverScript(const std::string &scriptPath, const char *typeName)
{
    // With a null typeName the target check is left out and the script itself is not copied; its
    // needed files still are.
    if (typeName) {
        const std::string targets = read("DRIVER", "TARGET", "", scriptPath);
        if (targets.find(typeName) == std::string::npos) {
            report(8211, scriptPath, typeName);
            return 0;
        }
    }
    const std::string scriptFolder = folderOf(scriptPath);
    std::string name, folder;
    for (int n = 0;; ++n) {
        const int found = needFile(scriptPath, n, typeName, &name, &folder);
        // A refused entry ends the installation. Files copied for earlier entries stay where they
        // are.
        if (found < 0)
            return 0;
        if (found == 0)
            break;
        const std::string source = plat::findFileNoCase(plat::joinPath(scriptFolder, name));
        if (isScriptItself(source, scriptPath))
            continue;
        if (!copyUnlessSame(source, plat::joinPath(folder, name))) {
            report(8209, source);
            return 0;
        }
    }
    // The script goes last, so a failure among its files returns before the script is copied to
    // the run-time folder, where LoadDriverList would pick it up.
    if (typeName) {
        const std::string target = GetRuntimePath(fileNameOf(scriptPath), typeName);
        if (!copyUnlessSame(scriptPath, target)) {
            report(8209, scriptPath);
            return 0;
        }
    }
    // Tool sections start programs: they join the Tools menu only when the user agrees.
    if (HasToolSection(0, scriptPath) && report(8213, scriptPath, {}, kYesNo | kIconQuestion) == kYes) {
        ImportToolSections(scriptPath);
    }
    return 1;
}

int RemoveDriverScript(const std::string &driverName, const std::string &typeName)
{
    const std::string script = plat::findFileNoCase(GetRuntimePath(driverName + ".dmk", typeName));
    std::string name, folder;
    for (int n = 0;; ++n) {
        const int found = needFile(script, n, typeName.c_str(), &name, &folder);
        if (found < 0)
            continue; // refused entry: nothing of it is deleted
        if (found == 0)
            break;
        const std::string copy = plat::findFileNoCase(plat::joinPath(folder, name));
        // The script may list itself, but it has to stay until the loop ends because every further
        // entry is read from it.
        if (isScriptItself(copy, script))
            continue;
        std::error_code ec;
        // remove also gives false for a file that is already gone, so that is reported too. The
        // loop goes on, and only deleting the script decides the result.
        if (!fs::remove(copy, ec) || ec)
            report(8206, copy);
    }
    std::error_code ec;
    if (!fs::remove(script, ec) || ec) {
        report(8206, script);
        return 0;
    }
    return 1;
}

// The reverse of InstallDriverScript: files from their various folders are gathered beside
// destinationPath, which is where an installation from there looks for them.
int ExtractDriverScript(const std::string &driverName, const std::string &destinationPath, const std::string &typeName)
{
    const std::string script = plat::findFileNoCase(GetRuntimePath(driverName + ".dmk", typeName));
    const std::string destinationFolder = folderOf(destinationPath);
    std::string name, folder;
    for (int n = 0;; ++n) {
        const int found = needFile(script, n, typeName.c_str(), &name, &folder);
        if (found < 0)
            return 0;
        if (found == 0)
            break;
        const std::string source = plat::findFileNoCase(plat::joinPath(folder, name));
        if (isScriptItself(source, script))
            continue;
        if (!copyUnlessSame(source, plat::joinPath(destinationFolder, name))) {
            report(8209, source);
            return 0;
        }
    }
    if (!copyUnlessSame(script, destinationPath)) {
        report(8209, script);
        return 0;
    }
    return 1;
}

namespace {

// Calls match with DRV_0, DRV_1 and so on from the section named after the target, such as
// YKV2_DRV, until one matches. The first empty entry ends the list, so names after a gap are not
// seen. Without an open project the answer is 0.
template <class Match>
int projectListsDriver(Match match)
{
    CJQXProject *project = GetProject();
    if (!project->IsOpen())
        return 0;
    const std::string section = project->GetTarget() + "_DRV";
    for (int n = 0;; ++n) {
        const std::string name = project->ReadSetting(section.c_str(), ("DRV_" + std::to_string(n)).c_str(), "");
        if (name.empty())
            return 0;
        if (match(name))
            return 1;
    }
}

// The project stores only names; the number comes from the loaded driver list. A driver missing
// from that list counts as no match.
int projectHasDriverNumber(int number)
{
    return projectListsDriver([number](const std::string &name) {
        const DriverInfo *info = FindDriver(name);
        return info && info->driverNo == number;
    });
}

} // namespace

int ProjectHasTcpIpDriver()
{
    return projectHasDriverNumber(26);
}

int ProjectHasWebServerDriver()
{
    return projectHasDriverNumber(33);
}

int ProjectHasFieldbusDriver()
{
    return projectHasDriverNumber(0);
}

// Compares the names in the project directly, so unlike the queries by number it does not need the
// driver list.
int ProjectHasStringsDriver()
{
    return projectListsDriver([](const std::string &name) { return sameNoCase(name, "STRINGS"); });
}
