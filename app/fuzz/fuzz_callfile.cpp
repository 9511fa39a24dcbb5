// The XML call file of an engineering tool, as the program reads it at start-up.
#include "app/callfile.h"

#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("call.xml"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size) || !file.commit())
        return 0;
    CCallFile call;
    if (call.Load(path.toStdString()))
        call.GetConfigurationPath();
    CCallFile::IsCallFileName(std::string(reinterpret_cast<const char *>(data), size < 64 ? size : 64));
    return 0;
}
