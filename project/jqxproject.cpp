#include "project/jqxproject.h"

#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "project/controllertype.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// The texts the project code keeps for a setting hold 260 characters with the terminator.
constexpr std::size_t kMaxSettingLength = 259;

std::string &projectsDir()
{
    static std::string dir;
    return dir;
}

// A project name is one folder inside the projects folder.
bool isProjectFolderName(std::string_view name)
{
    return plat::isSafeRelativeName(name) && name.find_first_of("/\\:") == std::string_view::npos && name != ".";
}

} // namespace

CJQXProject::~CJQXProject() = default;

int CJQXProject::Open(std::string_view name)
{
    if (!isProjectFolderName(name))
        return 0;
    m_name = std::string(name);
    m_filePath = GetProjectFilePathOf(name);
    m_controllerTypeIndex = std::max(FindControllerType(GetTarget()), 0);
    return 1;
}

void CJQXProject::Close()
{
    m_name.clear();
}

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

unsigned CJQXProject::ReadSectionKeys(std::string_view section, char *buffer, unsigned size) const
{
    if (!buffer || size == 0)
        return 0;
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

ControllerType *CJQXProject::GetControllerType(ControllerType *out) const
{
    return GetControllerTypeRecord(out, m_controllerTypeIndex);
}

const std::string &GetProjectsDir()
{
    return projectsDir();
}

void SetProjectsDir(std::string_view path)
{
    std::string dir(path);
    if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    projectsDir() = std::move(dir);
}

std::string GetProjectFilePathOf(std::string_view name)
{
    return plat::joinPath(plat::joinPath(projectsDir(), name), "Project.QDN");
}

int ProjectExists(std::string_view name)
{
    if (!isProjectFolderName(name))
        return 0;
    return QFileInfo(QString::fromStdString(plat::findFileNoCase(GetProjectFilePathOf(name)))).isFile() ? 1 : 0;
}

std::string ReadProjectSettingOf(std::string_view section, std::string_view key, std::string_view def,
                                 std::string_view name)
{
    if (!isProjectFolderName(name))
        return std::string(def);
    std::string value = plat::GetPrivateProfileString(section, key, def, GetProjectFilePathOf(name));
    if (value.size() > kMaxSettingLength)
        value.resize(kMaxSettingLength);
    return value;
}

bool WriteProjectSettingOf(const char *section, const char *key, const char *value, std::string_view name)
{
    if (!section || !isProjectFolderName(name))
        return false;
    return plat::WritePrivateProfileString(section, key, value, GetProjectFilePathOf(name));
}

CJQXProject *GetProject()
{
    static CJQXProject project;
    return &project;
}
