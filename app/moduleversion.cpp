/*
 * Loads a file's version record and offers it in two forms: numbers packed as in the Windows
 * structure, and texts looked up by name. A load must succeed before either holds anything.
 */
#include "app/moduleversion.h"

#include "platform/versionrecord.h"

namespace {

constexpr std::uint32_t kSignature = 0xFEEF04BD;

std::string dotted(const std::array<unsigned, 4> &v)
{
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

} // namespace

// Defined here because the unique_ptr member needs the complete VersionRecord, which the header
// only declares.
CModuleVersion::CModuleVersion() = default;
CModuleVersion::~CModuleVersion() = default;

bool CModuleVersion::GetFileVersionInfo(const std::string &path)
{
    // Everything is cleared before reading, so a failed load leaves no values of the previous file
    // behind.
    m_record.reset();
    static_cast<FixedFileInfo &>(*this) = FixedFileInfo{};
    m_language = 0;
    m_codePage = 0;
    const auto record = plat::readVersionRecord(path);
    if (!record)
        return false;
    m_record = std::make_unique<plat::VersionRecord>(*record);
    dwSignature = kSignature;
    dwStrucVersion = 0x10000;
    dwFileVersionMS = (record->fileVersion[0] << 16) | (record->fileVersion[1] & 0xFFFF);
    dwFileVersionLS = (record->fileVersion[2] << 16) | (record->fileVersion[3] & 0xFFFF);
    dwProductVersionMS = (record->productVersion[0] << 16) | (record->productVersion[1] & 0xFFFF);
    dwProductVersionLS = (record->productVersion[2] << 16) | (record->productVersion[3] & 0xFFFF);
    // US English, Windows-1252: the only translation the records are made in.
    m_language = 0x0409;
    m_codePage = 1252;
    return true;
}

std::string CModuleVersion::GetValue(const std::string &name) const
{
    if (!m_record)
        return {};
    const plat::VersionRecord &r = *m_record;
    // Names must match exactly, including case. FileVersion is put together from the four numbers,
    // while ProductVersion is a text of its own in the record.
    if (name == "ProductVersion")
        return r.productVersionText;
    if (name == "FileVersion")
        return dotted(r.fileVersion);
    if (name == "ProductName")
        return r.productName;
    if (name == "FileDescription")
        return r.fileDescription;
    if (name == "CompanyName")
        return r.companyName;
    if (name == "LegalCopyright")
        return r.legalCopyright;
    if (name == "OriginalFilename")
        return r.originalFilename;
    return {};
}
