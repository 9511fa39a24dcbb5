/*
 * Reads driver scripts into table entries, checks that the drivers they rely on are present and
 * runs their commands. For each driver, include builds a temporary ScriptReader that collects the
 * macros first and then serves expanded values, which are stored in the entry as text lines ending
 * in "\r\n". checkDependencies and runCommands work on those stored entries, so they belong after
 * the last include. Problems are reported through the build context, and most cost only the line
 * or file concerned, not the whole entry.
 */
#include "projectbuild/drivertable.h"

#include "appservices/shellhelpers.h"
#include "projectbuild/drivercommand.h"
#include "projectbuild/scriptmacros.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"

#include <QFileInfo>

#include <cctype>
#include <cstdio>
#include <strings.h>

namespace {

constexpr std::size_t kKeyNamesSize = 512;
constexpr std::size_t kMacroValueLength = 299;
constexpr std::size_t kValueLength = 511;

std::string format(const char *pattern, const std::string &a, const std::string &b = {})
{
    // Longer results are cut off at the buffer's end by snprintf. A pattern with a single %s
    // simply leaves b unused.
    char text[2200];
    std::snprintf(text, sizeof text, pattern, a.c_str(), b.c_str());
    return text;
}

// The key names that fit, each with its zero byte, into the one piece the script reader takes.
std::vector<std::string> keysInOnePiece(const std::vector<std::string> &keys)
{
    std::vector<std::string> taken;
    // The count starts at 1 for the zero byte that closes the whole list. With names of 7
    // characters, each taking 8 bytes, 63 fit (1 + 504 = 505) and the 64th would reach 513.
    std::size_t used = 1;
    for (const std::string &key : keys) {
        // The first name that does not fit ends the list; shorter names after it are not tried.
        if (used + key.size() + 1 > kKeyNamesSize)
            break;
        used += key.size() + 1;
        taken.push_back(key);
    }
    return taken;
}

std::string cut(std::string text, std::size_t length)
{
    if (text.size() > length)
        text.resize(length);
    return text;
}

// Stores the low 16 bits, low byte first: 0x0120 becomes 0x20, 0x01. Higher bits are dropped, so
// 70000 is stored as 4464.
void setWord(unsigned char *record, int offset, unsigned value)
{
    record[offset] = static_cast<unsigned char>(value);
    record[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// Only the first letter counts, and an empty value is not a "no".
bool isNo(const std::string &value) { return !value.empty() && (value[0] == 'N' || value[0] == 'n'); }

// Gives access to one script together with the macros valid for it. It keeps a reference to the
// build context, which must therefore outlive it.
class ScriptReader
{
public:
    ScriptReader(const ScriptBuildContext &context, const std::string &scriptPath, const std::string &driverSection)
        : m_context(context), m_script(scriptPath)
    {
        // Macros come from four sources in a fixed order: the build context, the script's CONST
        // section, the driver's section in the project file and the script's DEFAULT section. Keep
        // that order, since the same name may occur in more than one of them.
        m_macros.add("JQXDIR", context.programFolder);
        m_macros.add("RUNTIMEDIR", context.runtimeFolder);
        m_macros.add("CURRENTPROJECT", context.projectFolder);
        m_macros.add("PROJECT", context.projectName);
        m_macros.add("TARGET", context.target);
        m_macros.add("LANGUAGE", context.languageCode);
        m_macros.add("ALLPROJECTS", context.projectsFolder);
        m_macros.add("PROJECT_CUR", context.projectName);
        for (const std::string &key : keysInOnePiece(m_script.keys("CONST")))
            m_macros.add(key, UnquoteScriptValue(cut(m_script.get("CONST", key), kMacroValueLength)));
        // Values from the project file may be longer than those from the script (511 against 299
        // characters) and are taken without removing quotes.
        const std::vector<std::string> projectKeys = plat::GetPrivateProfileKeys(driverSection, context.projectFile);
        for (const std::string &key : keysInOnePiece(projectKeys))
            m_macros.add(key, cut(plat::GetPrivateProfileString(driverSection, key, "", context.projectFile), kValueLength));
        for (const std::string &key : keysInOnePiece(m_script.keys("DEFAULT")))
            m_macros.add(key, UnquoteScriptValue(cut(m_script.get("DEFAULT", key), kMacroValueLength)));
    }

    std::string raw(const char *section, const std::string &key) const
    {
        // The cut happens before macros are replaced, so an expanded value can be longer than 511
        // characters.
        return cut(m_script.get(section, key), kValueLength);
    }
    int number(const char *section, const char *key, int def) const { return m_script.getInt(section, key, def); }

    // A LINK_LOAD value with its macros expanded; an unexpanded macro is an error, and the value is
    // used as it is.
    std::string expanded(const std::string &key) const
    {
        std::string value = raw("LINK_LOAD", key);
        if (!ReplaceScriptMacros(value, m_macros))
            m_context.error("ERROR: Invalid replacement in driver script\r\n");
        return value;
    }

    // The file on this system that a path value names, or empty (after an error) when it lies
    // outside the project folder and the run-time library folder.
    std::string allowedPath(const std::string &value) const
    {
        const std::string path = ScriptPathOnDisk(value);
        // An empty return tells the caller to leave the file out, while the error is already
        // reported here.
        if (IsScriptPathAllowed(path, {m_context.projectFolder, m_context.runtimeFolder}))
            return path;
        m_context.error(format("ERROR: Path %s of the driver script lies outside the project and run-time folders\r\n",
                               value));
        return {};
    }

private:
    const ScriptBuildContext &m_context;
    plat::IniFile m_script;
    ScriptMacroTable m_macros;
};

std::string trimBlanks(const std::string &text)
{
    // For "  a b " the first non-blank is at 2 and the last at 4, so 3 characters, "a b", are
    // kept.
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

} // namespace

bool DriverTable::hasNumber(int number) const
{
    for (const DriverEntry &entry : m_entries)
        if (entry.number == number)
            return true;
    return false;
}

void DriverTable::include(const ScriptBuildContext &context, const std::string &name)
{
    context.text("include driver: " + name + "\r\n");
    // The limit is tested before the script is opened, so an eleventh driver is reported and
    // leaves the table as it was.
    if (count() >= kMaxDrivers) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "ERROR: Too many drivers. A maximum number of %d drivers is possible per project.\r\n", kMaxDrivers);
        context.error(text);
        return;
    }
    // The driver's name is a file name of the run-time library folder, nothing else.
    const std::string scriptPath = plat::findFileNoCase(plat::joinPath(context.runtimeFolder, name + ".DMK"));
    // The name becomes part of a path, so separators are refused even where the relative path
    // would stay inside the folder.
    if (name.empty() || !plat::isSafeRelativeName(name) || name.find_first_of("/\\") != std::string::npos
        || !QFileInfo(QString::fromStdString(scriptPath)).isFile()) {
        context.error(format("ERROR: Driver script not found [%s]\r\n", scriptPath));
        return;
    }
    DriverEntry entry;
    entry.name = name;
    // Target YKV and driver FUZZ give the project file section YKV_DRV_FUZZ.
    const std::string driverSection = context.target + "_DRV_" + name;
    const ScriptReader script(context, scriptPath, driverSection);
    // A script without DRIVERNO gets -1, which keeps it apart from number 0, handled specially
    // below.
    entry.number = script.number("DRIVER", "DRIVERNO", -1);
    entry.uses = script.raw("DRIVER", "USESDRIVER");

    if (entry.number == 0 && context.runtimeMode) {
        unsigned char *mode = context.runtimeMode;
        const std::string &file = context.projectFile;
        // The flags are read as one word, changed and written back last, so bits not named here
        // survive. With 0x0C at the start and neither key in the project file, the result is 0x2C;
        // SOFTERR=Y makes it 0xAC. The buffer needs at least 18 bytes, because the word at offset
        // 16 is written too.
        unsigned flags = static_cast<unsigned>(mode[0] | (mode[1] << 8)) | 0x20;
        setWord(mode, 12, plat::GetPrivateProfileInt(driverSection, "KD47SWPOS", 5, file));
        setWord(mode, 14, plat::GetPrivateProfileInt(driverSection, "FBINTNUM", 0, file));
        setWord(mode, 16, plat::GetPrivateProfileInt(driverSection, "FBBAUD", 0, file));
        flags = isNo(plat::GetPrivateProfileString(driverSection, "SOFTERR", "N", file)) ? flags & ~0x80u : flags | 0x80u;
        flags = isNo(plat::GetPrivateProfileString(driverSection, "NOMINALCONFIG", "N", file)) ? flags & ~0x100u
                                                                                               : flags | 0x100u;
        setWord(mode, 0, flags);
    }

    // Numbering must start at 0 without gaps: with _0, _1 and _3 present, only the first two are
    // read. The end is tested on the raw value, so a line whose macros expand to nothing does not
    // stop the loop.
    for (int n = 0; !script.raw("LINK_LOAD", "EXECBEFORELINK_" + std::to_string(n)).empty(); ++n)
        entry.commands += script.expanded("EXECBEFORELINK_" + std::to_string(n)) + "\r\n";
    if (!script.raw("LINK_LOAD", "EXECBEFORELINKERRORFILE").empty())
        entry.errorFile = script.allowedPath(script.expanded("EXECBEFORELINKERRORFILE"));
    // Unlike the other numbered lists, this one tolerates gaps, since every number below the limit
    // is tried: _0 and _2 alone give two files.
    for (int n = 0; n < kMaxLinkFiles; ++n) {
        const std::string key = "FILETOLINK_" + std::to_string(n);
        if (script.raw("LINK_LOAD", key).empty())
            continue;
        const std::string path = script.allowedPath(script.expanded(key));
        if (!path.empty())
            entry.linkList += path + "\r\n";
    }
    // Only the first key past the limit, FILETOLINK_3, is tested. The files already taken stay in
    // the entry.
    if (!script.raw("LINK_LOAD", "FILETOLINK_" + std::to_string(kMaxLinkFiles)).empty())
        context.error("ERROR: Too many files to link\r\n");
    for (int n = 0; !script.raw("LINK_LOAD", "FILETOLOAD_" + std::to_string(n)).empty(); ++n) {
        const LoadLine line = splitLoadLine(script.expanded("FILETOLOAD_" + std::to_string(n)));
        const std::string source = script.allowedPath(line.source);
        // The destination goes first because it cannot contain a blank. splitLoadLine can then
        // separate the stored line again even if the source path has blanks in it.
        if (!source.empty())
            entry.loadList += line.destination + " " + source + "\r\n";
    }
    for (int n = 0; !script.raw("LINK_LOAD", "STARTUPLINE_" + std::to_string(n)).empty(); ++n)
        entry.startupLines += script.expanded("STARTUPLINE_" + std::to_string(n)) + "\r\n";
    // The paths are checked, and errors reported, even when the caller passes no archive list.
    for (int n = 0; !script.raw("LINK_LOAD", "SAVESOURCE_" + std::to_string(n)).empty(); ++n) {
        const std::string path = script.allowedPath(script.expanded("SAVESOURCE_" + std::to_string(n)));
        if (!path.empty() && context.archiveList)
            context.archiveList->push_back(path);
    }
    m_entries.push_back(std::move(entry));
}

// Items are separated by blanks, tabs or commas. The order of the table is not changed, and one
// driver may name another that was included after it.
void DriverTable::checkDependencies(const ScriptBuildContext &context) const
{
    context.text("sorting used Drivers\r\n");
    for (const DriverEntry &entry : m_entries) {
        std::size_t p = 0;
        const std::string &uses = entry.uses;
        while (p < uses.size()) {
            const std::size_t start = uses.find_first_not_of(" \t,", p);
            if (start == std::string::npos)
                break;
            std::size_t end = uses.find_first_of(" \t,", start);
            if (end == std::string::npos)
                end = uses.size();
            const std::string item = uses.substr(start, end - start);
            p = end;
            // "-" is how the run-time library's scripts write an empty list.
            if (item == "-")
                continue;
            bool found = false;
            // An item that begins with a digit is compared with the driver numbers, any other with
            // the names, ignoring case. For "7,-,ABC" that means number 7, nothing, then the name
            // ABC.
            if (std::isdigit(static_cast<unsigned char>(item[0]))) {
                const long number = std::strtol(item.c_str(), nullptr, 10);
                found = hasNumber(static_cast<int>(number));
            } else {
                for (const DriverEntry &other : m_entries)
                    found = found || strcasecmp(other.name.c_str(), item.c_str()) == 0;
            }
            if (!found) {
                context.error(format("ERROR: Driver %s used by driver %s not included into project\r\n", item, entry.name));
                // The rest of this driver's list is skipped, so each driver reports at most one
                // missing item.
                break;
            }
        }
    }
}

// A failed command is reported but does not stop the ones after it; the caller learns of failures
// through the context's error reports.
void DriverTable::runCommands(const ScriptBuildContext &context) const
{
    for (const DriverEntry &entry : m_entries) {
        for (const std::string &line : lines(entry.commands)) {
            const DriverCommandResult result = RunDriverCommand(
                SplitDriverCommandLine(line), {context.projectFolder, context.runtimeFolder}, context.projectFolder);
            if (!result.started) {
                context.error(format("ERROR: %s\r\n", result.errorText));
                continue;
            }
            if (result.exitCode == 0)
                continue;
            // The exit code is printed unsigned, so the -1 of a crashed program appears as
            // 4294967295.
            char text[2200];
            std::snprintf(text, sizeof text, "ERROR: execution of driver command  \"%s\"  failed [%u] \r\n", line.c_str(),
                          static_cast<unsigned>(result.exitCode));
            context.error(text);
            std::string description;
            std::string errorFile = entry.errorFile;
            // The lookup adds the extension of error-text files itself.
            if (errorFile.size() > 4 && strcasecmp(errorFile.c_str() + errorFile.size() - 4, ".txt") == 0)
                errorFile.resize(errorFile.size() - 4);
            // The error file is empty when the script names none or its path was refused; the
            // lookup is then skipped and only the general error appears.
            if (!errorFile.empty() && LookupErrorText(errorFile.c_str(), result.exitCode, &description) && context.post)
                context.post(1, "Driver Error Description:  " + description + "\r\n");
        }
    }
}

// Without a blank in the line, the whole of it becomes the destination and the source stays empty.
DriverTable::LoadLine DriverTable::splitLoadLine(const std::string &line)
{
    LoadLine result;
    const std::size_t blank = line.find_first_of(" \t");
    result.destination = line.substr(0, blank);
    if (blank != std::string::npos)
        result.source = trimBlanks(line.substr(blank));
    return result;
}

// Splits at "\r\n" and keeps empty lines in between. "a\r\nb\r\n" gives a and b with no empty line
// at the end, and a last line without "\r\n" is still returned.
std::vector<std::string> DriverTable::lines(const std::string &text)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        result.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return result;
}
