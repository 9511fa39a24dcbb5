// Restore's own unpack of a project archive (the backup a user picks, or a controller's upload
// package), reached directly and not only behind the upload's pre-checks: every entry of the zip
// is written into a new folder that replaces the project only when all went well.
#include "project/fuzz/fuzzfolder.h"
#include "project/jqxproject.h"
#include "project/projectarchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = projectfuzz::scratchFolder();
    const QString path = dir.filePath("restore.zip");
    if (!projectfuzz::writeInput(path, data, size))
        return 0;
    const QString projects = dir.filePath("projects");
    QDir(projects).removeRecursively();
    QDir().mkpath(projects + "/P1");
    SetProjectsDir(projects.toStdString());
    std::string reason;
    const int restored = UnpackProjectArchive("P1", path.toStdString(), &reason);
    // Nothing may land outside the projects folder.
    if (QFile::exists(dir.filePath("escaped")))
        __builtin_trap();
    // A refusal says why; a restore gives every file the size its entry declares.
    if (!restored && reason.empty())
        __builtin_trap();
    std::vector<ZipEntryInfo> entries;
    if (restored && ReadZipDirectory(path.toStdString(), &entries, nullptr)) {
        // The last entry of a name is the one that stays.
        std::map<std::string, std::uint64_t> sizes;
        for (const ZipEntryInfo &entry : entries) {
            if (const std::string relative = SafeZipEntryPath(entry.name); !relative.empty())
                sizes[relative] = entry.size;
        }
        for (const auto &[relative, size] : sizes) {
            if (QFileInfo(projects + "/P1/" + QString::fromStdString(relative)).size() != qint64(size))
                __builtin_trap();
        }
    }
    return 0;
}
