// A project archive as fetched from a controller, unpacked into a fresh projects folder: whatever
// it holds, nothing may be written outside that folder.
#include "projectbuild/projectupload.h"
#include "project/jqxproject.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return 0;
    const QString archive = dir.filePath(QStringLiteral("upload.zip"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    const QString projects = dir.filePath(QStringLiteral("projects/inner"));
    QDir().mkpath(projects);
    SetProjectsDir(projects.toStdString());
    UnpackUploadedProject("Fetched", archive.toStdString(), [](const std::string &) {});
    // Only the archive itself and the projects folder may be in the temporary folder.
    QDirIterator it(dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path != archive && !path.startsWith(dir.filePath(QStringLiteral("projects"))))
            std::abort();
        if (path.startsWith(dir.filePath(QStringLiteral("projects/"))) && !path.startsWith(projects))
            std::abort();
    }
    return 0;
}
