#pragma once
// The version information of a program or library file, read from the version record built into
// it: the fixed part (signature, file and product version) and its texts by name.

#include <cstdint>
#include <memory>
#include <string>

namespace plat {
struct VersionRecord;
}

// The fixed part, in the order of the Windows record.
struct FixedFileInfo
{
    std::uint32_t dwSignature = 0;
    std::uint32_t dwStrucVersion = 0;
    std::uint32_t dwFileVersionMS = 0;
    std::uint32_t dwFileVersionLS = 0;
    std::uint32_t dwProductVersionMS = 0;
    std::uint32_t dwProductVersionLS = 0;
    std::uint32_t dwFileFlagsMask = 0;
    std::uint32_t dwFileFlags = 0;
    std::uint32_t dwFileOS = 0;
    std::uint32_t dwFileType = 0;
    std::uint32_t dwFileSubtype = 0;
    std::uint32_t dwFileDateMS = 0;
    std::uint32_t dwFileDateLS = 0;
};

class CModuleVersion : public FixedFileInfo
{
public:
    CModuleVersion();
    virtual ~CModuleVersion();

    // True when the file has a version record; replaces what was loaded before.
    bool GetFileVersionInfo(const std::string &path);
    // "ProductVersion", "FileVersion", "ProductName", "FileDescription", "CompanyName",
    // "LegalCopyright", "OriginalFilename"; empty before a load or for other names.
    std::string GetValue(const std::string &name) const;

    std::uint16_t m_language = 0;
    std::uint16_t m_codePage = 0;

private:
    std::unique_ptr<plat::VersionRecord> m_record;
};
