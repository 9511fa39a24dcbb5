// The states of the commands in the application's command layer: the menus and toolbars ask for
// them all the time, and they need nothing of that layer until one of its commands has run.
#include "app/application.h"
#include "app/buildcommands.h"
#include "app/programcommands.h"
#include "app/projectcommands.h"
#include "app/windowcommands.h"
#include "platform/codepage.h"
#include "platform/textfold.h"
#include "project/externaltool.h"
#include "project/jqxproject.h"
#include "terminal/export/reportmailstate.h"

#include <QString>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The last value tells whether the window needs an open project. For ID_ONLINE_BROWSER it is not
// consulted, since IsWindowCommandEnabled decides that id by the connection.
constexpr WindowDocument kWindowDocuments[] = {
    {ID_ONLINE_CONTROL_PANEL, "OnlineControlPanel", false},
    {ID_ONLINE_TERMINAL, "OnlineTerminal", false},
    {ID_ONLINE_FILE_TRANSFER, "OnlineFileTransfer", false},
    {ID_ONLINE_BROWSER, "OnlineBrowser", false},
    {ID_VIEW_PROJECT_WINDOW, "ProjectTree", true},
    {ID_VIEW_ALLOCATION_LIST, "AllocList", true},
    {ID_VIEW_IO_CONFIGURATION, "IOConfig", true},
    {ID_VIEW_DRIVER_CONFIGURATION, "Drivers", true},
};

} // namespace

// The result points into the constant table, so it stays valid for the whole run; null means that
// the id opens none of these windows.
const WindowDocument *FindWindowDocument(int id)
{
    for (const WindowDocument &document : kWindowDocuments) {
        if (document.id == id)
            return &document;
    }
    return nullptr;
}

bool IsNetworkConnection(const CJQXApp &app)
{
    const char *connect = app.GetConnectString();
    return connect && std::strlen(connect) >= 6 && plat::equalNoCase(std::string(connect, 6), "TCPIP ");
}

std::string ToolEntry(int id)
{
    const std::vector<std::string> entries = GetToolOrderEntries();
    const std::size_t n = static_cast<std::size_t>(id - ID_TOOL_FIRST);
    // For an id below ID_TOOL_FIRST the subtraction above wraps to a huge index, so the id itself
    // is tested as well. With three entries, ID_TOOL_FIRST + 2 gives the last one and
    // ID_TOOL_FIRST + 3 an empty text.
    return id >= ID_TOOL_FIRST && n < entries.size() ? entries[n] : std::string();
}

// The return value only says whether the id belongs to this group; the state itself goes to
// *enabled, which is left untouched when the result is false. The other three state functions keep
// the same rule, so a caller can ask them in turn.
bool IsProjectCommandEnabled(const CJQXApp &app, int id, bool *enabled)
{
    const bool open = app.GetProject() && app.GetProject()->IsOpen();
    switch (id) {
    case kTipOfTheDay:
    case kProjectRestore:
    case kProjectExplore:
        *enabled = true;
        return true;
    case kProjectNew:
    case kProjectOpen:
        *enabled = app.GetProjectCommandsEnabled() != 0;
        return true;
    case kProjectSettings:
        *enabled = open;
        return true;
    case kProjectPrint:
    case kProjectBackup:
        // Not while a make, a build or a compile writes the project's files.
        *enabled = open && !IsBuildBusy();
        return true;
    // The mail handler is looked up last, and only when a project is open and no build is running.
    case kProjectSendMail:
        *enabled = open && !IsBuildBusy() && MailHandlerAvailable();
        return true;
    case kProjectClose:
        *enabled = open && app.GetProjectCommandsEnabled();
        return true;
    default:
        return false;
    }
}

bool IsProgramCommandEnabled(const CJQXApp &, int id, bool *enabled)
{
    switch (id) {
    case ID_PROGRAM_SAVE_ALL:
    case ID_ONLINE_IO_CONFIGURATION:
    case ID_LIBRARY:
    case ID_CONFIGURE_TOOLS:
        *enabled = true;
        return true;
    case ID_CONTROLLER_SETTINGS:
        *enabled = IsProjectOpen() != 0;
        return true;
    default:
        // Tool ids form a range, so they are tested here instead of as cases. An id in the range
        // without an entry is still answered, as disabled.
        if (id >= ID_TOOL_FIRST && id <= ID_TOOL_LAST) {
            *enabled = !ToolEntry(id).empty();
            return true;
        }
        return false;
    }
}

bool IsBuildCommandEnabled(const CJQXApp &, int id, bool *enabled)
{
    switch (id) {
    case ID_PROJECT_MAKE:
    case ID_PROJECT_BUILD:
    case ID_PROJECT_CLEAN_UP:
    case ID_PROJECT_LIST_FILE:
    case ID_PROJECT_DOWNLOAD:
    case ID_PROJECT_UPDATE:
        *enabled = IsProjectOpen() != 0 && !IsBuildBusy();
        return true;
    case ID_GLOBAL_FIND:
    case ID_GLOBAL_REPLACE:
    case ID_PROGRAM_IMPORT:
    case ID_PROGRAM_EXPORT:
    case ID_PROGRAM_DELETE:
    case ID_SELECT_FOR_DOWNLOAD:
        *enabled = IsProjectOpen() != 0;
        return true;
    case ID_SHOW_MESSAGE_WINDOW:
    case ID_TERMINAL_CTRL_F1:
    case ID_PROJECT_UPLOAD:
    case ID_OPERAND_BACKUP:
    case ID_OPERAND_RESTORE:
    case ID_BREAKPOINTS:
    case ID_ONLINE_LOGIN:
    case ID_ONLINE_LOGOUT:
        *enabled = true;
        return true;
    default:
        return false;
    }
}

bool IsWindowCommandEnabled(const CJQXApp &app, int id, bool *enabled)
{
    // Ids from the table are settled first; the switch below sees only those without a window
    // document.
    if (const WindowDocument *document = FindWindowDocument(id)) {
        if (id == ID_ONLINE_BROWSER)
            *enabled = IsNetworkConnection(app);
        else
            *enabled = !document->needsProject || IsProjectOpen();
        return true;
    }
    switch (id) {
    case ID_ONLINE_DISPLAY:
        *enabled = false;
        return true;
    case ID_VIEW_PROJECT_DOCUMENTATION:
    case ID_VIEW_STRINGS:
        *enabled = IsProjectOpen() != 0;
        return true;
    default:
        return false;
    }
}
