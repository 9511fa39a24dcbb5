/*
 * Keeps external tools as TOOL<n> sections of the user profile and starts them. A number counts as
 * used while its section has a non-empty CALL; loading, the search for a free number and the
 * import all rest on that rule. An import copies sections of an INI file to free numbers and
 * appends these to the menu order, a comma-separated text stored apart from the tools, so saving
 * or deleting a tool leaves it alone. A run first has the online windows closed through the
 * installed hook if the tool asks for it, then expands the macros in path and parameters.
 */
#include "project/externaltool.h"

#include "appservices/cisettings.h"
#include "appservices/shellhelpers.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

ToolHostHooks &hostHooks()
{
    // Built on first use, so the hooks can be set at any point of start-up. Until then
    // leaveOnlineMode is empty, and RunTool tests for that.
    static ToolHostHooks hooks;
    return hooks;
}

std::string sectionOf(int n)
{
    return "TOOL" + std::to_string(n);
}

template <std::size_t N>
void copyField(char (&field)[N], const std::string &value)
{
    std::snprintf(field, N, "%s", value.c_str());
}

int firstFreeNumber()
{
    // A gap is filled first: with tools 0 and 2 stored, the result is 1.
    for (int n = 0; n < TOOL_NUMBER_LIMIT; ++n)
        if (!LoadTool(n))
            return n;
    return TOOL_NUMBER_LIMIT;
}

// Numbers whose profile section holds a tool, from one look at the profile.
std::vector<bool> takenNumbers()
{
    std::vector<bool> taken(TOOL_NUMBER_LIMIT, false);
    const auto &profile = plat::UserProfile::instance();
    // Same test as in LoadTool: a section that has other keys but no CALL counts as free.
    for (int n = 0; n < TOOL_NUMBER_LIMIT; ++n)
        taken[static_cast<std::size_t>(n)] = !profile.getString(sectionOf(n), "CALL").empty();
    return taken;
}

// The section's lines come as "key=value" with both parts trimmed.
bool hasCall(const std::vector<std::string> &lines)
{
    // The length test demands a value after the five characters of "CALL=", so an empty CALL does
    // not count, just as in LoadTool. Key case is ignored.
    for (const std::string &line : lines)
        if (line.size() > 5 && ::strncasecmp(line.c_str(), "CALL=", 5) == 0)
            return true;
    return false;
}

// Copies one section into the profile under the first free number; 0 when the section is empty
// or no number is free. A section without CALL holds no tool: it is passed over (1), since
// giving it a number would leave that number free for the next tool to merge into.
int importSection(int n, const std::string &iniPath, std::vector<bool> &taken, std::string &order)
{
    const auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end())
        return 0;
    const std::vector<std::string> lines = plat::GetPrivateProfileSection(sectionOf(n), iniPath);
    if (lines.empty())
        return 0;
    if (!hasCall(lines))
        return 1;
    // The position of the first false entry is the tool number: true, true, false gives 2. It need
    // not equal n, the number in the INI file.
    const int number = static_cast<int>(free - taken.begin());
    std::vector<std::string> copied;
    for (const std::string &line : lines) {
        // Lines without "=" or with nothing before it have no key and are dropped.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq != 0)
            copied.push_back(line);
    }
    // The whole section is replaced: keys left from a former section of that number stay out.
    plat::UserProfile::instance().writeSection(sectionOf(number).c_str(), copied);
    *free = true;
    // The comma goes only between entries: "" becomes "3", then "3,4". The text changes in memory
    // here; the caller stores it.
    if (!order.empty())
        order += ',';
    order += std::to_string(number);
    return 1;
}

} // namespace

void SetToolHostHooks(ToolHostHooks hooks)
{
    hostHooks() = std::move(hooks);
}

std::string GetToolLanguageCode()
{
    return plat::UserProfile::instance().getString("PREFERENCES", "LANGUAGE", plat::LoadString(6002));
}

std::unique_ptr<ExternalTool> LoadTool(int n)
{
    const auto &profile = plat::UserProfile::instance();
    const std::string section = sectionOf(n);
    // CALL decides whether the tool exists; a section without it gives nullptr whatever else it
    // holds.
    const std::string call = profile.getString(section, "CALL");
    if (call.empty())
        return nullptr;
    auto tool = std::make_unique<ExternalTool>();
    tool->number = n;
    // The caption is taken from the first non-empty source: the user's language, then GB, then the
    // plain key, and last a resource text formatted with the tool number.
    std::string caption = profile.getString(section, "CAPTION_" + GetToolLanguageCode());
    if (caption.empty())
        caption = profile.getString(section, "CAPTION_GB");
    if (caption.empty())
        caption = profile.getString(section, "CAPTION");
    if (caption.empty()) {
        char buffer[300];
        std::snprintf(buffer, sizeof buffer, plat::LoadString(5708).c_str(), n);
        caption = buffer;
    }
    // Longer values are cut to the field size less the terminator, so call keeps at most 259
    // characters.
    copyField(tool->caption, caption);
    copyField(tool->call, call);
    copyField(tool->params, profile.getString(section, "PARAM"));
    copyField(tool->language, profile.getString(section, "LANGUAGE"));
    tool->flags = static_cast<unsigned>(profile.getInt(section, "FLAGS", 0));
    return tool;
}

void SaveTool(ExternalTool &tool)
{
    // The number is written back into the caller's object, so that a second save goes to the same
    // section instead of creating another tool.
    if (tool.number == -1)
        tool.number = firstFreeNumber();
    auto &profile = plat::UserProfile::instance();
    const std::string section = sectionOf(tool.number);
    const std::string localCaption = "CAPTION_" + GetToolLanguageCode();
    // The caption is stored twice because LoadTool prefers the one in the user's language; with
    // the plain key alone, an older localized caption would still win.
    profile.writeString(section.c_str(), "CAPTION", tool.caption);
    profile.writeString(section.c_str(), localCaption.c_str(), tool.caption);
    profile.writeString(section.c_str(), "CALL", tool.call);
    profile.writeString(section.c_str(), "PARAM", tool.params);
    profile.writeInt(section.c_str(), "FLAGS", static_cast<int>(tool.flags));
    profile.writeString(section.c_str(), "LANGUAGE", tool.language);
}

void DeleteTool(int n)
{
    // The number stays in the TOOLS/TOOLS order; a caller that wants it gone from there has to
    // store a new order with SetToolOrder.
    plat::UserProfile::instance().writeString(sectionOf(n).c_str(), nullptr, nullptr);
}

bool HasToolSection(int n, const std::string &iniPath)
{
    return !plat::GetPrivateProfileSection(sectionOf(n), iniPath).empty();
}

std::string GetToolOrder()
{
    return plat::UserProfile::instance().getString("TOOLS", "TOOLS");
}

std::vector<std::string> GetToolOrderEntries()
{
    const std::string order = GetToolOrder();
    std::vector<std::string> entries;
    if (order.empty())
        return entries;
    std::size_t pos = 0;
    for (;;) {
        // Empty entries are kept: "1,,2" gives "1", "" and "2", and a comma at the end gives a
        // last empty entry.
        const std::size_t comma = order.find(',', pos);
        entries.push_back(order.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos)
            return entries;
        pos = comma + 1;
    }
}

void SetToolOrder(const std::string &order)
{
    plat::UserProfile::instance().writeString("TOOLS", "TOOLS", order.c_str());
}

int ImportToolSection(int n, const std::string &iniPath)
{
    std::vector<bool> taken = takenNumbers();
    std::string order = GetToolOrder();
    const int result = importSection(n, iniPath, taken, order);
    // A section that was passed over also returns 1 but leaves the order as it was, hence the
    // comparison before writing.
    if (result && order != GetToolOrder())
        SetToolOrder(order);
    return result;
}

int ImportToolSections(const std::string &iniPath)
{
    // One write of the profile for the whole import, however many sections the file holds.
    plat::PrivateProfileBatch batch(plat::UserProfile::instance().path());
    // Read once for the whole import; importSection marks each number it hands out, so the next
    // section gets another one.
    std::vector<bool> taken = takenNumbers();
    const std::string before = GetToolOrder();
    std::string order = before;
    int n = 0;
    // The first missing section ends the import: with TOOL0, TOOL1 and TOOL3 in the file, n ends
    // at 2 and TOOL3 is not reached. Sections passed over for lack of CALL are counted too.
    while (importSection(n, iniPath, taken, order))
        ++n;
    if (order != before)
        SetToolOrder(order);
    // The order must be set before this flush so that it is part of the same write as the
    // sections.
    return batch.flush() ? n : 0;
}

int ExpandToolMacros(std::string &text, bool scriptMode, const char *targetType)
{
    CJQXProject *project = GetProject();
    const bool open = project->IsOpen();
    std::string target;
    // A given type wins over the open project's, even when it is an empty text. With neither,
    // target stays empty.
    if (targetType)
        target = targetType;
    else if (open)
        target = project->GetTarget();
    const std::string programDir = plat::programFolder();
    std::string runtimeDir = GetRuntimePath("", target);
    if (!runtimeDir.empty() && runtimeDir.back() == '/')
        runtimeDir.pop_back();
    // Without an open project the macros for the current project are still known, but are replaced
    // by nothing.
    const std::string currentProject = open ? plat::joinPath(GetProjectsDir(), project->GetName()) : std::string();

    std::vector<std::pair<std::string, std::string>> macros = {
        {"<<<JQXDIR>>>", programDir},
        {"<<<RUNTIMEDIR>>>", runtimeDir},
        {"<<<TARGET>>>", target},
        {"<<<LANGUAGE>>>", GetToolLanguageCode()},
        {"<<<CURRENTPROJECT>>>", currentProject},
        {"<<<ALLPROJECTS>>>", GetProjectsDir()},
        {"<<<PROJECT_CUR>>>", open ? project->GetName() : std::string()},
    };
    // In script mode these names are not in the table, so a text that uses one keeps its "<<<" and
    // fails the final check.
    if (!scriptMode) {
        int method = 0;
        GetCiMethod(&method);
        std::string port, ip;
        long baud = 0;
        GetCiComPort(&port);
        GetCiBaudRate(&baud);
        GetCiIpAddress(&ip);
        const bool tcp = method == 1;
        // Method 1 is TCP/IP and puts the IP address where a serial connection has its baud rate:
        // port COM1 at 9600 gives "COM1/9600/9000".
        const std::string connection =
            tcp ? "TCPIP/" + ip + "/9000" : port + "/" + std::to_string(static_cast<unsigned long>(baud)) + "/9000";
        macros.insert(macros.end(), {
                                        {"<<<COM_PORT>>>", tcp ? std::string("TCPIP") : port},
                                        {"<<<COM_BAUDRATE>>>", tcp ? ip : std::to_string(static_cast<unsigned long>(baud))},
                                        {"<<<#1>>>", "VFNM"},
                                        {"<<<#2>>>", "x"},
                                        {"<<<#3>>>", currentProject},
                                        {"<<<#4>>>", "VJQ"},
                                        {"<<<#5>>>", connection},
                                    });
    }

    // One pass from left to right: inserted values are never read again, so a value that holds a
    // macro (even its own) stays as it is and fails the check below instead of growing.
    std::string result;
    result.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        bool replaced = false;
        if (text.compare(pos, 3, "<<<") == 0) {
            for (const auto &[name, value] : macros) {
                // The order of the table does not matter: each name ends in ">>>", so none is the
                // beginning of another. With target YKV2, "<<<TARGET>>>.ini" becomes "YKV2.ini".
                if (text.compare(pos, name.size(), name) == 0) {
                    result += value;
                    pos += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            result += text[pos++];
    }
    // The limit of 259 leaves room for the terminator in the 260-byte buffers of the char
    // overload. It also applies to texts without macros.
    if (result.find("<<<") != std::string::npos || result.find(">>>") != std::string::npos || result.size() > 259)
        return 0;
    text = result;
    return 1;
}

int ExpandToolMacros(char *text, bool scriptMode, const char *targetType)
{
    // Reads no further than 259 characters, so a buffer without a terminator is not overrun. The
    // result has at most 259 as well, so copying it back cuts nothing.
    std::string value(text, strnlen(text, 259));
    if (!ExpandToolMacros(value, scriptMode, targetType))
        return 0;
    std::snprintf(text, 260, "%s", value.c_str());
    return 1;
}

int RunTool(const ExternalTool &tool)
{
    if (tool.flags & TOOL_CLOSE_ONLINE) {
        const auto &hooks = hostHooks();
        // Without an installed hook the run simply goes on; only a hook that returns false stops
        // it, before anything is started.
        if (hooks.leaveOnlineMode && !hooks.leaveOnlineMode()) {
            UiMessageBox(plat::LoadString(8003), MB_ICONSTOP);
            return 170;
        }
    }
    std::string params(tool.params, strnlen(tool.params, sizeof tool.params));
    std::string call(tool.call, strnlen(tool.call, sizeof tool.call));
    // The connection macros are meant for parameters; the program path is expanded in script mode,
    // which does not know them.
    ExpandToolMacros(params, false, nullptr);
    ExpandToolMacros(call, true, nullptr);
    // The program path goes quoted so that blanks in it stay one argument; the parameters are split
    // into an argument list, never handed to a shell.
    std::string quotedCall = "\"" + call + "\"";
    DWORD result = 0;
    std::string errorText;
    // Reloading the project takes both flags: 0x5 waits and reloads, while 0x4 alone does neither.
    if (!RunProcess(&result, &errorText, quotedCall.c_str(), params.c_str(), (tool.flags & TOOL_WAIT) != 0,
                    (tool.flags & TOOL_WAIT) && (tool.flags & TOOL_RELOAD_PROJECT), 1, true))
        UiMessageBox(errorText, MB_ICONSTOP);
    // Stays 0 if RunProcess fails without setting it; the failure itself is reported by the
    // message.
    return static_cast<int>(result);
}
