#pragma once
// A version record built into each binary and readable from its file without running it
// (what a version resource was). The CMake function qzv_version_record (cmake/qzv.cmake) builds
// it into a program or library.

#include "platform/export.h"

#include <array>
#include <optional>
#include <string>

namespace plat {

struct VersionRecord
{
    std::array<unsigned, 4> fileVersion{};
    std::array<unsigned, 4> productVersion{};
    std::string productVersionText; // "4.2.0.17"
    std::string productName;
    std::string fileDescription;
    std::string companyName;
    std::string legalCopyright;
    std::string originalFilename;
};

// Reads the record embedded in a file (program or library); nothing when it has none.
QZVPLATFORM_EXPORT std::optional<VersionRecord> readVersionRecord(const std::string &file);
// The record of the binary the caller lives in, found through its own file.
QZVPLATFORM_EXPORT std::optional<VersionRecord> readOwnVersionRecord(const void *addressInBinary);

} // namespace plat
