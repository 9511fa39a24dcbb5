// Zip archive as read by restore: directory, comment, entry names and contents.
#include "project/projectarchive.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString path = dir.filePath("fuzz.zip");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ReadZipDirectory(path.toStdString(), &entries, &comment);
    std::size_t read = 0;
    for (const auto &entry : entries) {
        SafeZipEntryPath(entry.name);
        std::string content;
        if (entry.size < (1u << 20) && ++read <= 8)
            ReadZipEntry(path.toStdString(), entry.name, &content);
    }
    return 0;
}
