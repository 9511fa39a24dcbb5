#pragma once
// Set-up shared by the model's fuzz targets: the shipped catalogue and string tables from the
// source tree, messages answered without a window, and a file written from the input.

#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include "platform/stringtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace modelfuzz {

inline std::string sourceDir()
{
    const QByteArray env = qgetenv("QZV_SOURCE_DIR");
    return env.isEmpty() ? std::string(QZV_FUZZ_SOURCE_DIR) : env.toStdString();
}

inline void setUp(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    const QDir dir(QString::fromStdString(sourceDir() + "/resources/strings"));
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        plat::programStrings().loadFile(dir.filePath(name).toStdString());
    CQZVDocServices::instance().messageBox = [](const std::string &, unsigned) { return int(QZVMsg::IdOk); };
    SetCatalogFile(sourceDir() + "/resources", "QZV", "GB", 0, "4.20");
    SetOnlineMode(false);
}

// The input as a file of the given name in a folder of the process's own; empty on failure.
inline std::string writeInput(const char *name, const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file.commit())
        return {};
    return path.toStdString();
}

} // namespace modelfuzz
