#pragma once
// The project object: the one in-memory view of the open project of the programming environment,
// with typed access to the settings of its project file Project.QDN. It holds no project or one;
// without an open project every setting reads as its default and nothing is written.

#include <string>
#include <string_view>

class CAllocList;
struct ControllerType;

class CJQXProject
{
public:
    CJQXProject() = default;
    virtual ~CJQXProject();
    CJQXProject(const CJQXProject &) = delete;
    CJQXProject &operator=(const CJQXProject &) = delete;

    // 1 when opened; 0 for a name that is not a plain folder name of the projects folder.
    int Open(std::string_view name);
    // Harmless when no project is open.
    void Close();
    bool IsOpen() const { return !m_name.empty(); }
    const std::string &GetName() const { return m_name; }
    // <projects folder>/<name>/Project.QDN; kept by Close.
    const std::string &GetFilePath() const { return m_filePath; }

    // A key of the project file, at most 259 characters; def when absent or no project is open.
    std::string ReadSetting(std::string_view section, std::string_view key, std::string_view def = {}) const;
    int ReadInt(std::string_view section, std::string_view key, int def) const;
    // The key names of a section, each zero-terminated, the list ended by an empty name; the number
    // of characters copied without the last terminator (size - 2 when the buffer was too small).
    unsigned ReadSectionKeys(std::string_view section, char *buffer, unsigned size) const;
    // A null key deletes the section, a null value deletes the key. False when no project is open
    // or the file cannot be written.
    bool WriteSetting(const char *section, const char *key, const char *value);

    std::string GetTarget() const { return ReadSetting("PROJECT", "TARGET"); }
    std::string GetCreated() const { return ReadSetting("PROJECT", "CREATED"); }
    std::string GetComment() const { return ReadSetting("PROJECT", "COMMENT"); }
    // Stored in clear: the project file format keeps the password as plain user data.
    std::string GetPassword() const { return ReadSetting("PROJECT", "PASSWORD"); }
    void SetComment(const std::string &comment) { WriteSetting("PROJECT", "COMMENT", comment.c_str()); }
    void SetPassword(const std::string &password) { WriteSetting("PROJECT", "PASSWORD", password.c_str()); }

    // Row 0..10 of the controller type table named by PROJECT/TARGET when the project was opened;
    // 0 ("none") when no row matches.
    int GetControllerTypeIndex() const { return m_controllerTypeIndex; }
    ControllerType *GetControllerType(ControllerType *out) const;

    CAllocList *GetAllocList() const { return m_allocList; }

private:
    int m_controllerTypeIndex = 0;
    CAllocList *m_allocList = nullptr;
    std::string m_name;
    std::string m_filePath;
};

// The process-wide projects folder; SetProjectsDir removes one trailing separator.
const std::string &GetProjectsDir();
void SetProjectsDir(std::string_view path);
std::string GetProjectFilePathOf(std::string_view name);
// 1 when the name is not empty and that project file exists.
int ProjectExists(std::string_view name);
std::string ReadProjectSettingOf(std::string_view section, std::string_view key, std::string_view def,
                                 std::string_view name);
bool WriteProjectSettingOf(const char *section, const char *key, const char *value, std::string_view name);

// The one project object of the program; never null.
CJQXProject *GetProject();
