#pragma once
// The project object: the one in-memory view of the open project of the programming environment,
// with typed access to the settings of its project file Project.QDN, its allocation list and its
// programs and modules. It holds no project or one; without an open project every setting reads as
// its default and nothing is written.
//
// Project files are found without regard to the case of their names, and no name taken from a
// file or from the user leaves the projects folder. The project is locked by an advisory lock on
// Project._PA for as long as it is open, so a second open (another instance, or the same process)
// is refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CAllocList;
struct ControllerType;
struct ModuleEntry;

class CJQXProject
{
public:
    CJQXProject() = default;
    virtual ~CJQXProject();
    CJQXProject(const CJQXProject &) = delete;
    CJQXProject &operator=(const CJQXProject &) = delete;

    // Takes the lock, then loads the settings, the allocation list and the module list. 1 when
    // opened; 0 when the lock could not be taken (after its message) or the name is not a plain
    // folder name of the projects folder. An open project is closed first.
    int Open(std::string_view name);
    // Harmless when no project is open.
    void Close();
    bool IsOpen() const { return !m_name.empty(); }
    const std::string &GetName() const { return m_name; }
    // <projects folder>/<name>/Project.QDN; kept by Close.
    const std::string &GetFilePath() const { return m_filePath; }
    // <projects folder>/<name>
    std::string GetFolder() const;

    // A key of the project file, at most 259 characters; def when absent or no project is open.
    std::string ReadSetting(std::string_view section, std::string_view key, std::string_view def = {}) const;
    int ReadInt(std::string_view section, std::string_view key, int def) const;
    // The key names of a section, each zero-terminated, the list ended by an empty name; the number
    // of characters copied without the last terminator (size - 2 when the buffer was too small).
    unsigned ReadSectionKeys(std::string_view section, char *buffer, unsigned size) const;
    // A null key deletes the section, a null value deletes the key. False when no project is open
    // or the file cannot be written.
    bool WriteSetting(const char *section, const char *key, const char *value);

    // Section PROJECT.
    std::string GetTarget() const { return ReadSetting("PROJECT", "TARGET"); }
    std::string GetCreated() const { return ReadSetting("PROJECT", "CREATED"); }
    std::string GetComment() const { return ReadSetting("PROJECT", "COMMENT"); }
    void SetComment(const std::string &comment) { WriteSetting("PROJECT", "COMMENT", comment.c_str()); }
    // The project's controller password. It is kept in the owner-only file Project._PW beside the
    // project file, not in Project.QDN (which is printed, mailed and archived); a PROJECT/PASSWORD
    // of an older project file is still read and is removed by the next SetPassword.
    std::string GetPassword() const;
    void SetPassword(const std::string &password);
    // PROJECT/TIMESTAMP: the low 32 bits of the time, "%lu".
    void SetTimestamp(std::int64_t time);
    std::int64_t GetTimestamp() const;
    // PROJECT/DOCFILE (default ".\Project.txt"); a leading dot stands for the project folder. A
    // value that would lead out of the project folder gives the default file.
    std::string GetDocFilePath() const;

    // Controller settings, section <target>_SETTINGS; text defaults from the controller type row.
    int GetRunMode() const;
    void SetRunMode(int mode);
    int GetErrorProgram() const;
    void SetErrorProgram(int program);
    int GetStopProgram() const;
    void SetStopProgram(int program);
    std::string GetErrorOutput() const;
    void SetErrorOutput(const std::string &text);
    std::string GetRunStopInput() const;
    void SetRunStopInput(const std::string &text);
    std::string GetProjectDrive() const;
    void SetProjectDrive(const std::string &drive);
    std::string GetStartupDrive() const;
    void SetStartupDrive(const std::string &drive);
    std::string GetKernelDrive() const;
    void SetKernelDrive(const std::string &drive);
    std::string GetKernelComPort() const;
    void SetKernelComPort(const std::string &port);
    std::string GetKernelParams() const;
    void SetKernelParams(const std::string &params);
    int GetDownloadSources() const;
    void SetDownloadSources(int on);
    int GetDownloadNewDrivers() const;
    void SetDownloadNewDrivers(int on);
    int IsStopModeOne() const;
    int IsStopModeTwo() const;
    // Writes "1" when optionOne is set, else "2" when optionTwo is set, else "0".
    void SetStopMode(int optionTwo, int optionOne);

    // Driver sections <target>_DRV_STRINGS and <target>_DRV_WEB_SRVR. Paths that would lead out of
    // the project folder give an empty text.
    std::string GetStringsFilePath() const;
    int IsWebDownload() const;
    int IsWebSync() const;
    std::string GetWebPath() const;
    std::string GetWebRootDir() const;
    // The names of section <target>_DRV, up to the first empty one.
    std::vector<std::string> GetDriverNames() const;

    // Row 0..10 of the controller type table named by PROJECT/TARGET when the project was opened;
    // 0 ("none") when no row matches.
    int GetControllerTypeIndex() const { return m_controllerTypeIndex; }
    ControllerType *GetControllerType(ControllerType *out) const;

    CAllocList *GetAllocList() const { return m_allocList; }

    // The programs and modules in the order of section MODULES. The list owns its entries.
    void AddModule(ModuleEntry *entry);
    // Takes the entry out of the list without deleting it; 0 when it is not in the list.
    int RemoveModule(ModuleEntry *entry);
    int IndexOfModule(const ModuleEntry *entry) const;
    // Null below 0 or past the end; callers walk from 0 until null.
    ModuleEntry *GetModuleAt(int index) const;
    int GetModuleCount() const { return static_cast<int>(m_modules.size()); }
    // The first entry of this kind, number and version, and of this language unless it is -1.
    ModuleEntry *FindModule(int language, int kind, int number, int version) const;
    void FreeModules();
    void ReadModuleList();
    bool WriteModuleList(); // false (after a message) when the project file cannot be written
    // Deletes the program's source and derived files (also the object files of every controller
    // type), removes it from the list, rewrites MODULES and deletes the entry. Closing an open
    // document of the program is the caller's job.
    void DeleteProgram(ModuleEntry *entry);

    // <projects folder>/<name>/<file name>, found without regard to case.
    std::string GetModulePath(const ModuleEntry *entry) const;
    // The module path with the text after its last dot replaced by the type name (PROJECT/TARGET
    // when none or empty) and ".OBJ" appended.
    std::string GetObjectPath(const ModuleEntry *entry, const char *typeName = nullptr) const;
    std::string GetLogPath(const ModuleEntry *entry) const;
    std::string GetMfuPath(const ModuleEntry *entry) const;
    std::string GetBakPath(const ModuleEntry *entry) const;
    std::string GetXrefPath(const ModuleEntry *entry) const;
    std::string GetBmpPath(const ModuleEntry *entry) const;
    std::string GetOutPath(const ModuleEntry *entry) const;

private:
    std::string settingsSection() const;
    std::string derivedPath(const ModuleEntry *entry, const char *extension) const;
    bool lockProject(const std::string &folder);
    void unlockProject();

    int m_controllerTypeIndex = 0;
    CAllocList *m_allocList = nullptr;
    std::string m_name;
    std::string m_filePath;
    int m_lockHandle = -1;
    std::string m_lockPath;
    std::vector<ModuleEntry *> m_modules;
};

// The process-wide projects folder; SetProjectsDir removes one trailing separator.
const std::string &GetProjectsDir();
void SetProjectsDir(std::string_view path);
// True for a name that is one plain folder inside the projects folder.
bool IsProjectFolderName(std::string_view name);
std::string GetProjectFolderOf(std::string_view name);
std::string GetProjectFilePathOf(std::string_view name);
// 1 when the name is not empty and that project file exists.
int ProjectExists(std::string_view name);
std::string ReadProjectSettingOf(std::string_view section, std::string_view key, std::string_view def,
                                 std::string_view name);
bool WriteProjectSettingOf(const char *section, const char *key, const char *value, std::string_view name);
std::string GetProjectCommentOf(std::string_view name);
std::string GetProjectTargetOf(std::string_view name);
// "???" when not set.
std::string GetProjectCreatedOf(std::string_view name);
void SetProjectCommentOf(const std::string &comment, std::string_view name);
void SetProjectTargetOf(const std::string &target, std::string_view name);

// Folder operations inside the projects folder; 0 after their message (8624, 8626, 8623/8625).
int RenameProjectDir(std::string_view oldName, std::string_view newName);
int DeleteProjectDir(std::string_view name);
int CopyProjectDir(std::string_view sourceName, std::string_view newName);

// The one project object of the program; never null.
CJQXProject *GetProject();
