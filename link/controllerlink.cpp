#include "link/controllerlink.h"

#include "corvane/corvane.h"
#include "link/linkmessagebox.h"
#include "platform/paths.h"
#include "platform/textfold.h"
#include "platform/userprofile.h"
#include "project/controllertype.h"

#include <QLibrary>

#include <cstring>
#include <mutex>

namespace {

// The library's exports in the order they are resolved; resolution stops at the first missing one.
enum Entry {
    E_JQX4CIWindowMsg,
    E_Connect,
    E_Disconnect,
    E_StartLogin,
    E_Logout,
    E_CICommand,
    E_CICommandThread,
    E_CIBinaryCommand,
    E_CIBinaryCommandThread,
    E_LoginResult,
    E_RemoteKernelVersion,
    E_RemoteKernelProject,
    E_RemoteKernelRunFile,
    E_RemoteKernelPlatform,
    E_PasswordUsed,
    E_IsLockedByPassword,
    E_MayUseBinaryFileCommands,
    E_GetActivityLEDState,
    E_RemoteCIState,
    E_GetBinaryReceiveBuffer,
    E_CanTransferFiles,
    E_CanForceOperands,
    E_CanDoBreakPoints,
    E_IsInIOMode,
    E_FileTransferStart,
    E_FileTransferCancel,
    E_UsedCommPlatform,
    E_IsActive,
    E_RemoteProjectBuildDate,
    E_RemotePlatform,
    ENTRY_COUNT
};

constexpr const char *kExportNames[ENTRY_COUNT] = {
    "JQX4CIWindowMsg",       "Connect",
    "Disconnect",            "StartLogin",
    "Logout",                "CICommand",
    "CICommandThread",       "CIBinaryCommand",
    "CIBinaryCommandThread", "LoginResult",
    "RemoteKernelVersion",   "RemoteKernelProject",
    "RemoteKernelRunFile",   "RemoteKernelPlatform",
    "PasswordUsed",          "IsLockedByPassword",
    "MayUseBinaryFileCommands", "GetActivityLEDState",
    "RemoteCIState",         "GetBinaryReceiveBuffer",
    "CanTransferFiles",      "CanForceOperands",
    "CanDoBreakPoints",      "IsInIOMode",
    "FileTransferStart",     "FileTransferCancel",
    "UsedCommPlatform",      "IsActive",
    "RemoteProjectBuildDate", "RemotePlatform",
};

// Shared by every binding: the module, the count of bindings and the entry points.
struct BindingState
{
    std::mutex mutex;
    QLibrary *module = nullptr;
    int refCount = 0;
    QFunctionPointer entries[ENTRY_COUNT] = {};
    UINT replyMessageId = 0;
    std::string folder;
};

BindingState &state()
{
    static BindingState s;
    return s;
}

template <typename Fn> Fn entry(Entry e)
{
    return reinterpret_cast<Fn>(state().entries[e]);
}

QLibrary *loadByName(const std::string &dllName)
{
    const std::string &folder = state().folder.empty() ? plat::programFolder() : state().folder;
    const std::string path = plat::findFileNoCase(plat::joinPath(folder, plat::sharedLibraryFileName(dllName)));
    auto *library = new QLibrary(QString::fromStdString(path));
    if (library->load())
        return library;
    delete library;
    return nullptr;
}

// "Corvane" with the language suffix first, then the plain name.
QLibrary *loadLibrary()
{
    const std::string suffix = plat::UserProfile::instance().getString("PREFERENCES", "RESOURCE_DLL");
    // The suffix only picks a language variant beside the program; it never names another folder.
    if (!suffix.empty() && suffix.find_first_of("/\\:") == std::string::npos && suffix.find("..") == std::string::npos) {
        if (QLibrary *library = loadByName("Corvane" + suffix + ".DLL"))
            return library;
    }
    return loadByName("Corvane.DLL");
}

// Resolves the table; the index of the first missing export, or ENTRY_COUNT.
int resolveEntries(QLibrary *library)
{
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        state().entries[i] = library->resolve(kExportNames[i]);
        if (!state().entries[i])
            return i;
    }
    return ENTRY_COUNT;
}

// The port or the address a connection text names: "COM40" of "COM40 57600", "10.0.0.5" of
// "TCPIP 10.0.0.5".
std::string connectionTarget(const char *connection)
{
    std::string text = connection ? connection : "";
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    text.erase(0, first);
    std::string word = text.substr(0, text.find(' '));
    if (plat::equalNoCase(word, "TCPIP") && word.size() < text.size()) {
        const auto rest = text.find_first_not_of(' ', word.size());
        return rest == std::string::npos ? word : text.substr(rest, text.find(' ', rest) - rest);
    }
    return word;
}

std::string formatUnsigned(std::string text, unsigned value)
{
    const auto at = text.find("%u");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(value));
    return text;
}

// The string queries copy without a length; the run-file name alone can be 300 characters, so every
// query gets room for the longest field.
constexpr int kQueryBufferSize = CORVANE_RUN_FILE_SIZE + 64;

template <typename Fn> std::string queryText(Entry e)
{
    const auto fn = entry<Fn>(e);
    if (!fn)
        return {};
    char buffer[kQueryBufferSize] = {};
    fn(buffer);
    return std::string(buffer, ::strnlen(buffer, sizeof(buffer) - 1));
}

} // namespace

CControllerLink::CControllerLink(int owner, const char *connection) : m_owner(owner)
{
    BindingState &s = state();
    UINT failure = 0;
    {
        std::lock_guard lock(s.mutex);
        // While a binding whose load failed still exists, later bindings do not try again.
        if (s.refCount++ == 0)
            s.module = loadLibrary();
        if (!s.module)
            failure = IDS_LINK_CANNOT_LOAD_LIBRARY;
        else if (resolveEntries(s.module) != ENTRY_COUNT)
            failure = IDS_LINK_INCOMPLETE_LIBRARY;
    }
    if (failure) {
        LinkMessageBox(LinkString(failure), LINK_MB_ICONERROR);
        return;
    }

    m_connectResult = entry<PFN_Connect>(E_Connect)(owner, connection);
    s.replyMessageId = entry<PFN_JQX4CIWindowMsg>(E_JQX4CIWindowMsg)();

    switch (m_connectResult) {
    case CORVANE_CONNECTED:
        break;
    case CORVANE_BUSY:
        LinkMessageBox(LinkString(IDS_LINK_LIBRARY_BUSY), LINK_MB_ICONERROR);
        break;
    case CORVANE_BAD_ARGUMENT:
        LinkMessageBox(LinkString(IDS_LINK_INVALID_PARAMETER), LINK_MB_ICONERROR);
        break;
    case CORVANE_OPEN_FAILED: {
        // Which port or address could not be opened is what the user can act on.
        std::string text = LinkString(IDS_LINK_CANNOT_OPEN_PORT);
        const auto at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, connectionTarget(connection));
        LinkMessageBox(text, LINK_MB_ICONERROR);
        break;
    }
    default:
        LinkMessageBox(formatUnsigned(LinkString(IDS_LINK_UNEXPECTED_ERROR), static_cast<unsigned>(m_connectResult)),
                       LINK_MB_ICONERROR, IDS_LINK_UNEXPECTED_ERROR);
        break;
    }
}

CControllerLink::~CControllerLink()
{
    BindingState &s = state();
    if (m_connectResult == CORVANE_CONNECTED) {
        if (const auto disconnect = entry<PFN_Disconnect>(E_Disconnect))
            disconnect(m_owner);
    }
    std::lock_guard lock(s.mutex);
    if (s.refCount > 0 && --s.refCount > 0)
        return;
    if (s.module) {
        s.module->unload();
        delete s.module;
        s.module = nullptr;
    }
    for (QFunctionPointer &fn : s.entries)
        fn = nullptr;
}

UINT CControllerLink::JQX4CIWindowMsg()
{
    const auto fn = entry<PFN_JQX4CIWindowMsg>(E_JQX4CIWindowMsg);
    return fn ? fn() : static_cast<UINT>(-1);
}

int CControllerLink::StartLogin(HWND window, DWORD threadId, int flags)
{
    const auto fn = entry<PFN_StartLogin>(E_StartLogin);
    return fn ? fn(window, threadId, flags) : -1;
}

void CControllerLink::Logout()
{
    if (const auto fn = entry<PFN_Logout>(E_Logout))
        fn();
}

int CControllerLink::RemoteCIState()
{
    const auto fn = entry<PFN_RemoteCIState>(E_RemoteCIState);
    return fn ? fn() : CI_STATE_NOT_CONNECTED;
}

int CControllerLink::IsActive()
{
    const auto fn = entry<PFN_IsActive>(E_IsActive);
    return fn ? fn() : 0;
}

int CControllerLink::UsedCommPlatform()
{
    const auto fn = entry<PFN_UsedCommPlatform>(E_UsedCommPlatform);
    return fn ? fn() : 0;
}

int CControllerLink::MayUseBinaryFileCommands()
{
    const auto fn = entry<PFN_MayUseBinaryFileCommands>(E_MayUseBinaryFileCommands);
    return fn ? fn() : 0;
}

int CControllerLink::GetBinaryReceiveBuffer(int owner, void *buffer, int *length, int *address)
{
    const auto fn = entry<PFN_GetBinaryReceiveBuffer>(E_GetBinaryReceiveBuffer);
    return fn ? fn(owner, buffer, length, address) : 0;
}

int CControllerLink::RemotePlatform()
{
    const auto fn = entry<PFN_RemotePlatform>(E_RemotePlatform);
    return fn ? fn() : 0;
}

int CControllerLink::CICommand(HWND window, int userValue, const char *command, int timeoutMs, const char *echo)
{
    const auto fn = entry<PFN_CICommand>(E_CICommand);
    return fn ? fn(window, userValue, command, timeoutMs, echo ? echo : command) : CI_NOT_CONNECTED;
}

int CControllerLink::CICommandThread(DWORD threadId, int userValue, const char *command, int timeoutMs,
                                     const char *echo)
{
    const auto fn = entry<PFN_CICommandThread>(E_CICommandThread);
    return fn ? fn(threadId, userValue, command, timeoutMs, echo ? echo : command) : CI_NOT_CONNECTED;
}

int CControllerLink::CIBinaryCommandThread(DWORD threadId, int userValue, const BYTE *command, unsigned length,
                                           int timeoutMs, const BYTE *echo, int echoLength)
{
    const auto fn = entry<PFN_CIBinaryCommandThread>(E_CIBinaryCommandThread);
    return fn ? fn(threadId, userValue, command, length, timeoutMs, echo, echoLength) : CI_NOT_CONNECTED;
}

int CControllerLink::CanTransferFiles(int serialAnswer)
{
    const auto fn = entry<PFN_CanTransferFiles>(E_CanTransferFiles);
    return fn ? fn(serialAnswer) : 0;
}

int CControllerLink::CanDoBreakPoints()
{
    const auto fn = entry<PFN_CanDoBreakPoints>(E_CanDoBreakPoints);
    return fn ? fn() : 0;
}

int CControllerLink::IsInIOMode()
{
    const auto fn = entry<PFN_IsInIOMode>(E_IsInIOMode);
    return fn ? fn() : 0;
}

int CControllerLink::FileTransferStart(DWORD threadId, const char *pcFile, const char *remoteFile, int direction)
{
    const auto fn = entry<PFN_FileTransferStart>(E_FileTransferStart);
    return fn ? fn(threadId, pcFile, remoteFile, direction) : 4;
}

void CControllerLink::FileTransferCancel()
{
    if (const auto fn = entry<PFN_FileTransferCancel>(E_FileTransferCancel))
        fn();
}

std::string CControllerLink::RemoteKernelPlatform()
{
    return queryText<PFN_RemoteKernelPlatform>(E_RemoteKernelPlatform);
}

std::string CControllerLink::RemoteKernelVersion(int *version)
{
    const auto fn = entry<PFN_RemoteKernelVersion>(E_RemoteKernelVersion);
    if (!fn)
        return {};
    char buffer[kQueryBufferSize] = {};
    int ignored = 0;
    fn(buffer, version ? version : &ignored);
    return std::string(buffer, ::strnlen(buffer, sizeof(buffer) - 1));
}

std::string CControllerLink::RemoteKernelProject()
{
    return queryText<PFN_RemoteKernelProject>(E_RemoteKernelProject);
}

std::string CControllerLink::RemoteKernelRunFile()
{
    return queryText<PFN_RemoteKernelRunFile>(E_RemoteKernelRunFile);
}

UINT CControllerLink::GetReplyMessageId()
{
    return state().replyMessageId;
}

int CControllerLink::GetBindingCount()
{
    std::lock_guard lock(state().mutex);
    return state().refCount;
}

bool CControllerLink::IsLibraryLoaded()
{
    std::lock_guard lock(state().mutex);
    return state().module != nullptr;
}

void CControllerLink::SetLibraryFolder(const std::string &folder)
{
    std::lock_guard lock(state().mutex);
    state().folder = folder;
}

int GetRemotePlatformClass()
{
    const int row = FindControllerType(CControllerLink::RemoteKernelPlatform());
    if (row < 0)
        return 1;
    ControllerType type;
    GetControllerTypeRecord(&type, row);
    return type.comDigit - '0';
}
