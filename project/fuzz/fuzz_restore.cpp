// Restore's own unpack of a project archive (the backup a user picks, or a controller's upload
// package), reached directly and not only behind the upload's pre-checks: every entry of the zip
// is written into a new folder that replaces the project only when all went well.
#include "project/fuzz/fuzzfolder.h"
#include "project/jqxproject.h"
#include "project/projectarchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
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
    UnpackProjectArchive("P1", path.toStdString(), &reason);
    // Nothing may land outside the projects folder.
    if (QFile::exists(dir.filePath("escaped")))
        __builtin_trap();
    return 0;
}
