/*
 * Keeps one project open at a time and also works on closed projects by folder name. Open locks
 * the folder, then sets the name and file path that setting reads depend on, picks the controller
 * type from the target and loads the module, driver, allocation and program lists; Close undoes
 * this and clears the name last. Setting accessors go through ReadSetting and WriteSetting and
 * keep no copy in the object, while changes to the program list stay in memory until
 * WriteModuleList. Paths start from the process-wide projects folder, so SetProjectsDir has to run
 * before a name is resolved.
 */
#include "project/jqxproject.h"

#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "project/alloclist.h"
#include "project/controllertype.h"
#include "project/driverscript.h"
#include "project/iomodule.h"
#include "project/moduleentry.h"
#include "ui/uimessagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The texts the project code keeps for a setting hold 260 characters with the terminator.
constexpr std::size_t kMaxSettingLength = 259;

// Message box types and answers (the values of the Windows message box).
constexpr UINT kAbortRetryIgnore = 0x2;
constexpr int kRetry = 4;
constexpr int kIgnore = 5;

// A static inside the function is built on first use, so the order in which source files
// initialise their globals does not matter. The text is empty until SetProjectsDir assigns it
// through this reference.
std::string &projectsDir()
{
    static std::string dir;
    return dir;
}

// The argument replaces the first "%s" by plain text search, not by printf, so a percent sign in a
// file name has no effect. Without an argument the text is shown as loaded.
void stopMessage(UINT id, const std::string &argument = {})
{
    std::string text = plat::LoadString(id);
    if (!argument.empty()) {
        const std::size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, argument);
    }
    UiMessageBox(text, MB_ICONSTOP);
}

// True when a relative path stays below the folder it is taken from.
bool staysInside(std::string_view relative)
{
    // Both kinds of separator become '/', so "a\..\b" is judged like "a/../b".
    const std::string slashed = plat::toSlashes(relative);
    // Counts the folders entered so far. "a/../b" goes 1, 0, 1 and passes; "a/../../b" goes 1, 0,
    // -1 and fails. The test is made at every step, because "../x" would end at depth 0 although
    // it left the folder on the way.
    int depth = 0;
    std::size_t pos = 0;
    // The last part ends at size(), which sets pos to size() + 1 and stops the loop. An empty text
    // makes one pass with an empty part and counts as inside.
    while (pos <= slashed.size()) {
        std::size_t end = slashed.find('/', pos);
        if (end == std::string::npos)
            end = slashed.size();
        const std::string_view part(slashed.data() + pos, end - pos);
        if (part == "..") {
            if (--depth < 0)
                return false;
        } else if (!part.empty() && part != ".") {
            // Empty parts, from a leading or doubled separator, and "." do not move the depth.
            ++depth;
        }
        pos = end + 1;
    }
    return true;
}

// An empty path counts as relative, so callers that need a file name must test for empty
// themselves.
bool isRelative(std::string_view path)
{
    if (path.empty())
        return true;
    if (path[0] == '/' || path[0] == '\\')
        return false;
    // A colon in second place marks a drive, so both "C:\x" and "C:x" are refused.
    return !(path.size() > 1 && path[1] == ':');
}

} // namespace

// The object of GetProject is destroyed at normal program end, so a project left open then still
// gives up its lock and its lists.
CJQXProject::~CJQXProject()
{
    Close();
}

std::string CJQXProject::GetFolder() const
{
    return IsOpen() ? GetProjectFolderOf(m_name) : std::string();
}

// Loops until the lock is taken, an error occurs or the user gives up. The lock belongs to the
// open descriptor, so m_lockHandle has to stay open as long as the project does. O_CLOEXEC keeps
// the descriptor out of started programs, which could otherwise hold the lock after this one has
// closed it.
bool CJQXProject::lockProject(const std::string &folder)
{
    const std::string path = plat::findFileNoCase(plat::joinPath(folder, "Project._PA"));
    for (;;) {
        // A lock file left by an ended instance holds no lock and is simply taken over.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            stopMessage(8619);
            return false;
        }
        // LOCK_NB makes the call return at once with EWOULDBLOCK instead of waiting for the other
        // holder.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The file may have been removed and made anew by its holder's close meanwhile.
            struct stat held{}, now{};
            // Device and inode tell whether the path still names the file that was locked. A lock
            // on a removed file excludes nobody, since the next instance would create and lock a
            // new one, so the attempt starts again.
            if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &now) != 0 || held.st_ino != now.st_ino
                || held.st_dev != now.st_dev) {
                ::close(fd);
                continue;
            }
            // The file is cut to nothing and then holds exactly four zero bytes. If that fails,
            // closing the descriptor also drops the lock just taken.
            const std::int32_t mark = 0;
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, &mark, sizeof mark, 0) != static_cast<ssize_t>(sizeof mark)) {
                ::close(fd);
                stopMessage(8620);
                return false;
            }
            m_lockHandle = fd;
            m_lockPath = path;
            return true;
        }
        // Saved first, because close may change errno.
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) {
            stopMessage(8619);
            return false;
        }
        // Held by a running instance. Ignore cannot remove a held lock any more than Retry can.
        const int answer = UiMessageBox(plat::LoadString(8617), kAbortRetryIgnore | MB_ICONSTOP);
        // Retry and Ignore both lead to another attempt; any other answer leaves the project
        // unopened.
        if (answer != kRetry && answer != kIgnore)
            return false;
    }
}

// A handle of -1 means no lock is held, so a second call does nothing.
void CJQXProject::unlockProject()
{
    if (m_lockHandle < 0)
        return;
    // Removed while still held, so no other instance can take the old file in between.
    ::unlink(m_lockPath.c_str());
    ::close(m_lockHandle);
    m_lockHandle = -1;
}

// The name is checked before Close, so a refused name leaves the current project open. When the
// lock fails, the former project is already closed and none is open.
int CJQXProject::Open(std::string_view name)
{
    if (!IsProjectFolderName(name))
        return 0;
    Close();
    const std::string folder = GetProjectFolderOf(name);
    if (!lockProject(folder))
        return 0;
    // From here IsOpen is true. Both the name and the file path must be set before GetTarget,
    // which would otherwise return its empty default.
    m_name = std::string(name);
    m_filePath = GetProjectFilePathOf(name);
    // A negative search result becomes row 0.
    m_controllerTypeIndex = std::max(FindControllerType(GetTarget()), 0);
    // The installed IO modules and drivers of the target: the driver queries of the build and the
    // download look a project's drivers up there.
    LoadIoModuleList(GetTarget());
    LoadDriverList(GetTarget());

    // Close has deleted the former list and set the pointer to null, so nothing is leaked here.
    // The object owns the new list until the next Close.
    m_allocList = new CAllocList;
    m_allocList->Load(plat::findFileNoCase(plat::joinPath(folder, "C.bel")).c_str());
    // The CSV and text exports are made only when missing, so opening a project does not overwrite
    // existing ones.
    if (!QFileInfo::exists(QString::fromStdString(m_allocList->GetCsvPath())))
        m_allocList->ExportCsv();
    if (!QFileInfo::exists(QString::fromStdString(m_allocList->GetTxtPath())))
        m_allocList->ExportIec();

    // ReadModuleList appends, so it relies on Close having emptied the list.
    ReadModuleList();
    return 1;
}

// The module and driver lists are freed only if a project was open; the other steps also work on a
// null list, no modules and no lock. The name goes last because IsOpen depends on it.
void CJQXProject::Close()
{
    if (IsOpen()) {
        FreeIoModuleList();
        FreeDriverList();
    }
    delete m_allocList;
    m_allocList = nullptr;
    FreeModules();
    unlockProject();
    m_name.clear();
}

// The limit of 259 applies to the default as well as to a stored value.
std::string CJQXProject::ReadSetting(std::string_view section, std::string_view key, std::string_view def) const
{
    std::string value = IsOpen() ? plat::GetPrivateProfileString(section, key, def, m_filePath) : std::string(def);
    if (value.size() > kMaxSettingLength)
        value.resize(kMaxSettingLength);
    return value;
}

int CJQXProject::ReadInt(std::string_view section, std::string_view key, int def) const
{
    if (!IsOpen())
        return def;
    return static_cast<int>(plat::GetPrivateProfileInt(section, key, def, m_filePath));
}

// Keys "A" and "BC" fill six characters, A 0 B C 0 0, and return 5. With a size of 5 the second
// name is cut: A 0 B 0 0, and the result is 3.
unsigned CJQXProject::ReadSectionKeys(std::string_view section, char *buffer, unsigned size) const
{
    if (!buffer || size == 0)
        return 0;
    // Handled apart because size - 2 below is unsigned and would wrap to a huge number.
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    const std::vector<std::string> keys =
        IsOpen() ? plat::GetPrivateProfileKeys(section, m_filePath) : std::vector<std::string>();
    unsigned used = 0;
    for (const std::string &key : keys) {
        // Room for the name, its terminator and the list's final terminator.
        if (used + key.size() + 2 > size) {
            // After a name that just fitted, used can be size - 1. The test then keeps size - 2 -
            // used from wrapping. Where it holds, the key is longer than the space left, so the
            // copy does not read past its end.
            if (used < size - 2)
                std::memcpy(buffer + used, key.data(), size - 2 - used);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::memcpy(buffer + used, key.data(), key.size());
        used += static_cast<unsigned>(key.size());
        buffer[used++] = 0;
    }
    buffer[used] = 0;
    // An empty list gets two terminators, so a reader that expects a double zero finds one.
    if (used == 0 && size > 1)
        buffer[1] = 0;
    return used;
}

bool CJQXProject::WriteSetting(const char *section, const char *key, const char *value)
{
    if (!IsOpen() || !section)
        return false;
    return plat::WritePrivateProfileString(section, key, value, m_filePath);
}

// Once the password file opens, its content counts even if it is empty; the key in the project
// file is read only when the file cannot be opened. The bytes are taken as they are, with no line
// end removed.
std::string CJQXProject::GetPassword() const
{
    if (!IsOpen())
        return {};
    QFile file(QString::fromStdString(plat::findFileNoCase(plat::joinPath(GetFolder(), "Project._PW"))));
    if (file.open(QIODevice::ReadOnly))
        return file.readAll().left(static_cast<int>(kMaxSettingLength)).toStdString();
    return ReadSetting("PROJECT", "PASSWORD");
}

// An empty password deletes the file. The mode given to open works only when the file is created,
// so fchmod narrows the rights of an existing one before anything is written. A failed open or
// write returns before the older key is removed.
void CJQXProject::SetPassword(const std::string &password)
{
    if (!IsOpen())
        return;
    const std::string path = plat::findFileNoCase(plat::joinPath(GetFolder(), "Project._PW"));
    if (password.empty()) {
        ::unlink(path.c_str());
    } else {
        // Written owner-only from the start, never readable by others in between.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        ::fchmod(fd, 0600);
        const bool written = ::write(fd, password.data(), password.size()) == static_cast<ssize_t>(password.size());
        ::close(fd);
        if (!written)
            return;
    }
    // The older files' clear-text copy goes once the password lives in its own file.
    if (!ReadSetting("PROJECT", "PASSWORD").empty())
        WriteSetting("PROJECT", "PASSWORD", nullptr);
}

// Only the low 32 bits are kept: 4294967301 is stored as "5", and -1 as "4294967295".
void CJQXProject::SetTimestamp(std::int64_t time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(time)));
    WriteSetting("PROJECT", "TIMESTAMP", text);
}

// The result lies between 0 and 4294967295; a missing or non-numeric value gives 0.
std::int64_t CJQXProject::GetTimestamp() const
{
    const std::string text = ReadSetting("PROJECT", "TIMESTAMP");
    unsigned long value = 0;
    if (std::sscanf(text.c_str(), "%lu", &value) != 1)
        return 0;
    return static_cast<std::int64_t>(static_cast<std::uint32_t>(value));
}

// ".\Docs\a.txt" loses its dot and becomes the project folder plus "/Docs/a.txt".
std::string CJQXProject::GetDocFilePath() const
{
    const std::string folder = GetFolder();
    const std::string fallback = plat::findFileNoCase(plat::joinPath(folder, "Project.txt"));
    const std::string value = ReadSetting("PROJECT", "DOCFILE", ".\\Project.txt");
    // Only a value that begins with a dot names a file of the project; the dot stands for the folder.
    if (value.empty() || value[0] != '.')
        return fallback;
    const std::string rest = value.substr(1);
    // The separator must come directly after the dot. "..\x" leaves ".\x", which staysInside
    // accepts, but its first separator is at 1, not 0, so the fallback is used.
    if (!staysInside(rest) || rest.find_first_of("/\\") != 0)
        return fallback;
    return plat::findFileNoCase(folder + plat::toSlashes(rest));
}

// The target is read at each call, so a changed TARGET switches all these settings to another
// section, while m_controllerTypeIndex keeps the row found by Open.
std::string CJQXProject::settingsSection() const
{
    return GetTarget() + "_SETTINGS";
}

// A missing or empty value gives 12, but text that is not a number gives 0 through atoi.
int CJQXProject::GetRunMode() const
{
    const std::string value = ReadSetting(settingsSection(), "RUN_MODE");
    return value.empty() ? 12 : std::atoi(value.c_str());
}

void CJQXProject::SetRunMode(int mode)
{
    WriteSetting(settingsSection().c_str(), "RUN_MODE", std::to_string(mode).c_str());
}

// Missing, empty and non-numeric values all give 0 here, as they do for the stop program.
int CJQXProject::GetErrorProgram() const
{
    return std::atoi(ReadSetting(settingsSection(), "ERROR_PRGM", "0").c_str());
}

void CJQXProject::SetErrorProgram(int program)
{
    WriteSetting(settingsSection().c_str(), "ERROR_PRGM", std::to_string(program).c_str());
}

int CJQXProject::GetStopProgram() const
{
    return std::atoi(ReadSetting(settingsSection(), "STOP_PRGM", "0").c_str());
}

void CJQXProject::SetStopProgram(int program)
{
    WriteSetting(settingsSection().c_str(), "STOP_PRGM", std::to_string(program).c_str());
}

std::string CJQXProject::GetErrorOutput() const
{
    return ReadSetting(settingsSection(), "EXTERNAL_OUTPUT", "0.0");
}

void CJQXProject::SetErrorOutput(const std::string &text)
{
    WriteSetting(settingsSection().c_str(), "EXTERNAL_OUTPUT", text.c_str());
}

std::string CJQXProject::GetRunStopInput() const
{
    return ReadSetting(settingsSection(), "EXTERNAL_INPUT", "0.0");
}

void CJQXProject::SetRunStopInput(const std::string &text)
{
    WriteSetting(settingsSection().c_str(), "EXTERNAL_INPUT", text.c_str());
}

namespace {

// A zero character gives an empty text, not a text of length one that holds a zero byte.
std::string oneChar(char c)
{
    return c ? std::string(1, c) : std::string();
}

} // namespace

// The controller type row supplies only the default; a value stored in the project wins. The other
// drives, the COM port and the kernel parameters work the same way.
std::string CJQXProject::GetProjectDrive() const
{
    ControllerType type;
    GetControllerType(&type);
    return ReadSetting(settingsSection(), "DRIVE_PROJECT", oneChar(type.projectDrive));
}

void CJQXProject::SetProjectDrive(const std::string &drive)
{
    WriteSetting(settingsSection().c_str(), "DRIVE_PROJECT", drive.c_str());
}

std::string CJQXProject::GetStartupDrive() const
{
    ControllerType type;
    GetControllerType(&type);
    return ReadSetting(settingsSection(), "DRIVE_STARTUP", oneChar(type.startupDrive));
}

void CJQXProject::SetStartupDrive(const std::string &drive)
{
    WriteSetting(settingsSection().c_str(), "DRIVE_STARTUP", drive.c_str());
}

std::string CJQXProject::GetKernelDrive() const
{
    ControllerType type;
    GetControllerType(&type);
    return ReadSetting(settingsSection(), "DRIVE_KERNEL", oneChar(type.kernelDrive));
}

void CJQXProject::SetKernelDrive(const std::string &drive)
{
    WriteSetting(settingsSection().c_str(), "DRIVE_KERNEL", drive.c_str());
}

std::string CJQXProject::GetKernelComPort() const
{
    ControllerType type;
    GetControllerType(&type);
    return ReadSetting(settingsSection(), "KERNEL_COM_PORT", oneChar(type.comDigit));
}

void CJQXProject::SetKernelComPort(const std::string &port)
{
    WriteSetting(settingsSection().c_str(), "KERNEL_COM_PORT", port.c_str());
}

std::string CJQXProject::GetKernelParams() const
{
    ControllerType type;
    GetControllerType(&type);
    return ReadSetting(settingsSection(), "KERNEL_PARAMS", type.kernelParams);
}

void CJQXProject::SetKernelParams(const std::string &params)
{
    WriteSetting(settingsSection().c_str(), "KERNEL_PARAMS", params.c_str());
}

// Off when missing. Any first character but '0' counts as on.
int CJQXProject::GetDownloadSources() const
{
    const std::string value = ReadSetting(settingsSection(), "DOWNLOAD_SRC");
    return !value.empty() && value[0] != '0' ? 1 : 0;
}

void CJQXProject::SetDownloadSources(int on)
{
    WriteSetting(settingsSection().c_str(), "DOWNLOAD_SRC", on ? "1" : "0");
}

// On when missing, unlike the sources setting, and a stored value must begin with '1'. A value of
// "J" is therefore on there and off here.
int CJQXProject::GetDownloadNewDrivers() const
{
    const std::string value = ReadSetting(settingsSection(), "DOWNLOAD_NEWDRIVERS");
    return value.empty() || value[0] == '1' ? 1 : 0;
}

void CJQXProject::SetDownloadNewDrivers(int on)
{
    WriteSetting(settingsSection().c_str(), "DOWNLOAD_NEWDRIVERS", on ? "1" : "0");
}

// Only the first character counts, so at most one of the two stop modes is set, and neither is for
// "0" or a missing value.
int CJQXProject::IsStopModeOne() const
{
    return ReadSetting(settingsSection(), "DOWNLOAD_STOP_PROGRAMS").substr(0, 1) == "1" ? 1 : 0;
}

int CJQXProject::IsStopModeTwo() const
{
    return ReadSetting(settingsSection(), "DOWNLOAD_STOP_PROGRAMS").substr(0, 1) == "2" ? 1 : 0;
}

void CJQXProject::SetStopMode(int optionTwo, int optionOne)
{
    WriteSetting(settingsSection().c_str(), "DOWNLOAD_STOP_PROGRAMS", optionOne ? "1" : optionTwo ? "2" : "0");
}

// Both checks are needed: "/a/b" never goes below depth 0, so staysInside alone would accept it.
std::string CJQXProject::GetStringsFilePath() const
{
    const std::string value = ReadSetting(GetTarget() + "_DRV_STRINGS", "FILE");
    if (value.empty() || !isRelative(value) || !staysInside(value))
        return {};
    return plat::findFileNoCase(plat::joinPath(GetFolder(), plat::toSlashes(value)));
}

// The comparison is exact, so "j" counts as off. A missing key means off here but on for WEBSYNC.
int CJQXProject::IsWebDownload() const
{
    return ReadSetting(GetTarget() + "_DRV_WEB_SRVR", "WEBDOWNLOAD", "N") == "J" ? 1 : 0;
}

int CJQXProject::IsWebSync() const
{
    return ReadSetting(GetTarget() + "_DRV_WEB_SRVR", "WEBSYNC", "J") == "J" ? 1 : 0;
}

// ".\web" gives the project folder plus "/web". Unlike the document file there is no fallback: a
// refused or missing value gives an empty text.
std::string CJQXProject::GetWebPath() const
{
    const std::string value = ReadSetting(GetTarget() + "_DRV_WEB_SRVR", "WEBPATH");
    // Only ".\" values name a folder of the project; anything else would lead outside it.
    if (value.size() < 2 || value[0] != '.' || (value[1] != '\\' && value[1] != '/'))
        return {};
    const std::string rest = value.substr(1);
    if (!staysInside(rest))
        return {};
    return plat::findFileNoCase(GetFolder() + plat::toSlashes(rest));
}

std::string CJQXProject::GetWebRootDir() const
{
    return ReadSetting(GetTarget() + "_DRV_WEB_SRVR", "ROOTDIR");
}

// Numbering starts at 0 and a gap ends the list: with DRV_0 and DRV_2 only the first is returned.
std::vector<std::string> CJQXProject::GetDriverNames() const
{
    std::vector<std::string> names;
    const std::string section = GetTarget() + "_DRV";
    for (int i = 0;; ++i) {
        std::string name = ReadSetting(section, "DRV_" + std::to_string(i));
        if (name.empty())
            break;
        names.push_back(std::move(name));
    }
    return names;
}

ControllerType *CJQXProject::GetControllerType(ControllerType *out) const
{
    return GetControllerTypeRecord(out, m_controllerTypeIndex);
}

// Takes ownership, and FreeModules deletes every pointer in the list, so an entry may be added
// only once.
void CJQXProject::AddModule(ModuleEntry *entry)
{
    if (entry)
        m_modules.push_back(entry);
}

// Compares pointers, not contents. After a result of 1 the caller owns the entry and has to delete
// it.
int CJQXProject::RemoveModule(ModuleEntry *entry)
{
    const auto it = std::find(m_modules.begin(), m_modules.end(), entry);
    if (it == m_modules.end())
        return 0;
    m_modules.erase(it);
    return 1;
}

int CJQXProject::IndexOfModule(const ModuleEntry *entry) const
{
    const auto it = std::find(m_modules.begin(), m_modules.end(), entry);
    return it == m_modules.end() ? -1 : static_cast<int>(it - m_modules.begin());
}

ModuleEntry *CJQXProject::GetModuleAt(int index) const
{
    if (index < 0 || index >= GetModuleCount())
        return nullptr;
    return m_modules[static_cast<std::size_t>(index)];
}

ModuleEntry *CJQXProject::FindModule(int language, int kind, int number, int version) const
{
    for (ModuleEntry *entry : m_modules) {
        if (entry->kind == kind && entry->number == number && entry->version == version
            && (language == -1 || entry->language == language))
            return entry;
    }
    return nullptr;
}

// Pointers obtained earlier from GetModuleAt or FindModule are invalid after this, and so after
// Close.
void CJQXProject::FreeModules()
{
    for (ModuleEntry *entry : m_modules)
        delete entry;
    m_modules.clear();
}

// Stops at the first missing number. A value that yields no entry is skipped and the search goes
// on with the next number.
void CJQXProject::ReadModuleList()
{
    for (int i = 0;; ++i) {
        const std::string value = ReadSetting("MODULES", "SRC_" + std::to_string(i));
        if (value.empty())
            break;
        if (ModuleEntry *entry = ParseModuleEntry(value))
            m_modules.push_back(entry);
    }
}

// Numbers are given afresh from the list order, leaving no gap at which ReadModuleList would stop:
// after the first of three entries is removed, the others become SRC_0 and SRC_1. An empty list
// deletes the section by way of the null key.
bool CJQXProject::WriteModuleList()
{
    if (!IsOpen())
        return false;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < m_modules.size(); ++i)
        lines.push_back("SRC_" + std::to_string(i) + "=" + FormatModuleEntry(*m_modules[i]));
    // One write of the section, through the shared cache of parsed files; the old file stays
    // whole when it cannot be written.
    const bool written = lines.empty() ? plat::WritePrivateProfileString("MODULES", nullptr, nullptr, m_filePath)
                                       : plat::WritePrivateProfileSection("MODULES", lines, m_filePath);
    if (written)
        return true;
    UiMessageBox("Could not write the project file " + m_filePath + ".", MB_ICONSTOP);
    return false;
}

// The entry is deleted last, because every path is built from its file name. Results of unlink are
// ignored, since a program need not have all the derived files. The entry is gone even if the
// project file could not be written.
void CJQXProject::DeleteProgram(ModuleEntry *entry)
{
    if (!entry)
        return;
    for (const std::string &path : {GetModulePath(entry), GetBakPath(entry), GetXrefPath(entry), GetLogPath(entry),
                                    GetMfuPath(entry), GetBmpPath(entry), GetOutPath(entry)})
        ::unlink(path.c_str());
    // Object file names contain the controller type, so each named row is tried, not just the
    // current target.
    for (int row = 0; row < CONTROLLER_TYPE_NAMED_ROWS; ++row) {
        ControllerType type;
        GetControllerTypeRecord(&type, row);
        ::unlink(GetObjectPath(entry, type.name).c_str());
    }
    RemoveModule(entry);
    WriteModuleList();
    delete entry;
}

std::string CJQXProject::GetModulePath(const ModuleEntry *entry) const
{
    if (!entry)
        return {};
    return plat::findFileNoCase(plat::joinPath(GetProjectFolderOf(m_name), entry->fileName));
}

// Only a dot after the last slash starts an extension: "Main.SRC" with ".LOG" gives "Main.LOG",
// while "p.1/Main" keeps its folder name and gives "p.1/Main.LOG". The case-blind search comes
// after the extension is added, so it looks for the derived file.
std::string CJQXProject::derivedPath(const ModuleEntry *entry, const char *extension) const
{
    if (!entry)
        return {};
    std::string path = plat::joinPath(GetProjectFolderOf(m_name), entry->fileName);
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        path.resize(dot);
    return plat::findFileNoCase(path + extension);
}

// "Main.SRC" with type "ABC" gives "Main.ABC.OBJ".
std::string CJQXProject::GetObjectPath(const ModuleEntry *entry, const char *typeName) const
{
    const std::string type = typeName && *typeName ? std::string(typeName) : GetTarget();
    return derivedPath(entry, ("." + type + ".OBJ").c_str());
}

std::string CJQXProject::GetLogPath(const ModuleEntry *entry) const
{
    return derivedPath(entry, ".LOG");
}

std::string CJQXProject::GetMfuPath(const ModuleEntry *entry) const
{
    return derivedPath(entry, ".MFU");
}

std::string CJQXProject::GetBakPath(const ModuleEntry *entry) const
{
    return derivedPath(entry, ".BAK");
}

std::string CJQXProject::GetXrefPath(const ModuleEntry *entry) const
{
    return derivedPath(entry, ".XREF");
}

std::string CJQXProject::GetBmpPath(const ModuleEntry *entry) const
{
    return derivedPath(entry, ".BMP");
}

std::string CJQXProject::GetOutPath(const ModuleEntry *entry) const
{
    return derivedPath(entry, ".OUT");
}

const std::string &GetProjectsDir()
{
    return projectsDir();
}

// A single "/" is kept, since removing it would turn the root folder into an empty path.
void SetProjectsDir(std::string_view path)
{
    std::string dir(path);
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    projectsDir() = std::move(dir);
}

// "." is refused because it names the projects folder itself, whose files DeleteProjectDir would
// then remove. A zero character is refused because C calls would end the name there and reach
// another folder.
bool IsProjectFolderName(std::string_view name)
{
    return plat::isSafeRelativeName(name) && name.find_first_of("/\\:") == std::string_view::npos && name != "."
        && name.find('\0') == std::string_view::npos;
}

// Does not check the name; callers pass it through IsProjectFolderName first.
std::string GetProjectFolderOf(std::string_view name)
{
    return plat::findFileNoCase(plat::joinPath(projectsDir(), name));
}

std::string GetProjectFilePathOf(std::string_view name)
{
    return plat::findFileNoCase(plat::joinPath(GetProjectFolderOf(name), "Project.QDN"));
}

// A folder called Project.QDN does not count as a project file.
int ProjectExists(std::string_view name)
{
    if (!IsProjectFolderName(name))
        return 0;
    return QFileInfo(QString::fromStdString(GetProjectFilePathOf(name))).isFile() ? 1 : 0;
}

// Works on any project, open or not, and takes no lock. A refused name returns the default without
// cutting it to 259 characters.
std::string ReadProjectSettingOf(std::string_view section, std::string_view key, std::string_view def,
                                 std::string_view name)
{
    if (!IsProjectFolderName(name))
        return std::string(def);
    std::string value = plat::GetPrivateProfileString(section, key, def, GetProjectFilePathOf(name));
    if (value.size() > kMaxSettingLength)
        value.resize(kMaxSettingLength);
    return value;
}

bool WriteProjectSettingOf(const char *section, const char *key, const char *value, std::string_view name)
{
    if (!section || !IsProjectFolderName(name))
        return false;
    return plat::WritePrivateProfileString(section, key, value, GetProjectFilePathOf(name));
}

std::string GetProjectCommentOf(std::string_view name)
{
    return ReadProjectSettingOf("PROJECT", "COMMENT", "", name);
}

std::string GetProjectTargetOf(std::string_view name)
{
    return ReadProjectSettingOf("PROJECT", "TARGET", "", name);
}

std::string GetProjectCreatedOf(std::string_view name)
{
    return ReadProjectSettingOf("PROJECT", "CREATED", "???", name);
}

void SetProjectCommentOf(const std::string &comment, std::string_view name)
{
    WriteProjectSettingOf("PROJECT", "COMMENT", comment.c_str(), name);
}

void SetProjectTargetOf(const std::string &target, std::string_view name)
{
    WriteProjectSettingOf("PROJECT", "TARGET", target.c_str(), name);
}

// The order of the tests matters: both names are checked before a path is built from them, and the
// new folder must not exist, because rename can replace an empty one silently. The existence test
// ignores case, so changing only the case of a name is refused. The new path is not searched for,
// so the name is spelled as given.
int RenameProjectDir(std::string_view oldName, std::string_view newName)
{
    if (!IsProjectFolderName(oldName) || !IsProjectFolderName(newName)
        || QFileInfo::exists(QString::fromStdString(GetProjectFolderOf(newName)))
        || std::rename(GetProjectFolderOf(oldName).c_str(), plat::joinPath(projectsDir(), newName).c_str()) != 0) {
        stopMessage(8624);
        return 0;
    }
    return 1;
}

// Deletes the files directly in the folder, then the folder itself. The first file that cannot be
// removed ends the work, and those already deleted stay deleted.
int DeleteProjectDir(std::string_view name)
{
    if (!IsProjectFolderName(name))
        return 0;
    const QString folder = QString::fromStdString(GetProjectFolderOf(name));
    const QDir dir(folder);
    // Hidden and system files are listed too, because one left behind would keep rmdir from
    // removing the folder.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        if (!QFile::remove(file.filePath())) {
            stopMessage(8626, file.filePath().toStdString());
            return 0;
        }
    }
    // A folder that still holds sub-folders stays, without a message.
    QDir(QString::fromStdString(projectsDir())).rmdir(dir.dirName());
    return 1;
}

// Copies only the files directly in the folder, not its sub-folders. After a failure the files
// copied so far remain.
int CopyProjectDir(std::string_view sourceName, std::string_view newName)
{
    if (!IsProjectFolderName(sourceName) || !IsProjectFolderName(newName)) {
        stopMessage(8623);
        return 0;
    }
    const QString target = QString::fromStdString(plat::joinPath(projectsDir(), newName));
    // The result is ignored because mkdir also fails when the folder exists, which is allowed; the
    // test that follows decides.
    QDir().mkdir(target);
    if (!QFileInfo(target).isDir()) {
        stopMessage(8623);
        return 0;
    }
    const QDir source(QString::fromStdString(GetProjectFolderOf(sourceName)));
    const QFileInfoList files = source.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &file : files) {
        // The lock of an open source project is no part of the copy.
        if (file.fileName().compare(QStringLiteral("Project._PA"), Qt::CaseInsensitive) == 0)
            continue;
        const QString destination = QDir(target).filePath(file.fileName());
        // QFile::copy does not overwrite, so a file of the same name has to go first.
        QFile::remove(destination);
        if (!QFile::copy(file.filePath(), destination)) {
            stopMessage(8625, file.filePath().toStdString());
            return 0;
        }
    }
    return 1;
}

// Created at the first call and kept until the program ends.
CJQXProject *GetProject()
{
    static CJQXProject project;
    return &project;
}
