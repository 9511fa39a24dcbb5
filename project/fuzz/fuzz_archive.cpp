// Zip archive as read by restore: directory, comment, entry names and contents.
#include "project/fuzz/fuzzfolder.h"
#include "project/projectarchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = projectfuzz::scratchFolder();
    const QString path = dir.filePath("fuzz.zip");
    if (!projectfuzz::writeInput(path, data, size))
        return 0;
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ReadZipDirectory(path.toStdString(), &entries, &comment);
    std::size_t read = 0;
    // Every name goes through the path check, but contents are read only for the first eight
    // entries that declare less than 1 MiB. Larger ones do not use up that count, since the size
    // is tested first. This keeps one input from costing too much time.
    for (const auto &entry : entries) {
        SafeZipEntryPath(entry.name);
        std::string content;
        if (entry.size < (1u << 20) && ++read <= 8)
            ReadZipEntry(path.toStdString(), entry.name, &content);
    }
    return 0;
}
