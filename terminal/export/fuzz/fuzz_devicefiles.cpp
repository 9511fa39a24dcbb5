// The GSD and GSDML readers over arbitrary files (written to a temporary file, as they read files).
#include "terminal/export/gsdmlreader.h"
#include "terminal/export/gsdreader.h"

#include <QTemporaryFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryFile file;
    if (!file.open())
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.flush();
    const std::string path = file.fileName().toStdString();
#ifdef QZV_FUZZ_GSDML
    GsdmlUsableModules gsdml;
    gsdml.Parse(path);
    std::vector<const GsdmlModule *> found;
    gsdml.Query(false, false, 10, 0, found);
#else
    CGSD gsd;
    gsd.Load(path);
    GsdModule module;
    for (const GsdModule &m : gsd.m_modules) {
        (void)m.GetShortName();
        gsd.FindModule(m.typeCode, m.subcode, 0, module);
    }
#endif
    return 0;
}
