#pragma once
// The user's settings store (what the registry profile was): one INI file per user in the
// standard config folder, with the same section and key names as the profile.

#include "platform/export.h"

#include <string>
#include <string_view>
#include <vector>

namespace plat {

class QZVPLATFORM_EXPORT UserProfile
{
public:
    static UserProfile &instance();

    // The file behind the store. By default "<config>/Valtaro/<application>.ini"; the environment
    // variable QZV_PROFILE names another file (tests use it).
    void setApplication(std::string_view company, std::string_view application);
    void setPath(std::string path);
    const std::string &path() const;

    std::string getString(std::string_view section, std::string_view key, std::string_view def = {}) const;
    int getInt(std::string_view section, std::string_view key, int def) const;
    bool getBinary(std::string_view section, std::string_view key, std::vector<unsigned char> &data) const;
    // value == nullptr deletes the key; key == nullptr deletes the section.
    bool writeString(const char *section, const char *key, const char *value);
    bool writeInt(const char *section, const char *key, int value);
    // Replaces the section's entries by "key=value" lines.
    bool writeSection(const char *section, const std::vector<std::string> &lines);
    bool writeBinary(const char *section, const char *key, const std::vector<unsigned char> &data);
    bool hasKey(std::string_view section, std::string_view key) const;
    std::vector<std::string> keys(std::string_view section) const;

private:
    UserProfile();
    std::string m_path;
};

} // namespace plat
