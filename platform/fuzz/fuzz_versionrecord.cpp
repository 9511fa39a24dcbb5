// Version records read from a file: the ELF section table walk and the scan for the marks.
#include "platform/versionrecord.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + "/input.bin";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    if (const auto record = plat::readVersionRecord(path.toStdString())) {
        // A record read is whole: both versions parsed.
        if (record->productVersionText.size() > 4096)
            std::abort();
    }
    return 0;
}
