#pragma once
// What the project targets share: the application object and a scratch folder that every input of
// one run reuses, and the input written into that folder as a file.
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace projectfuzz {

inline QTemporaryDir &scratchFolder()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    return dir;
}

// The bytes as the whole file at path; false when the file cannot be written.
inline bool writeInput(const QString &path, const void *data, std::size_t size)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(static_cast<const char *>(data), static_cast<qint64>(size)) == static_cast<qint64>(size);
}

} // namespace projectfuzz
