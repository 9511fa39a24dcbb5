// A module catalogue file and the value codec on its units: every module walked, created and
// freed, its parameters' and channels' values formatted with their units.
#include "terminal/model/fuzz/fuzzsetup.h"

#include "terminal/model/modulerecord.h"
#include "terminal/model/valuecodec.h"

#include <QFile>

// Runs once before the inputs; the catalogue loaded here is replaced by each input that can be
// written to its file.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    modelfuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // One folder serves the whole run, and each input overwrites the file of the one before.
    static QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("QZV"));
    QFile file(dir.filePath(QStringLiteral("QZV/QZV_FZ.INI")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return 0;
    file.close();
    // The language "FZ" selects the file just written, and status 1 also admits modules of that
    // status. Choosing a file keeps the supplement, so it is cleared separately to keep inputs
    // independent.
    SetCatalogFile(dir.path().toStdString(), "QZV", "FZ", 1, "4.20");
    ClearCatalogSupplement();

    std::uint8_t image[kParamImageSize];
    // Mixing in the position makes repeated stretches of a short input differ.
    for (std::size_t i = 0; i < sizeof image; ++i)
        image[i] = data[i % (size ? size : 1)] ^ std::uint8_t(i);
    int walked = 0;
    for (const int n : GetCatalogModuleNumbers()) {
        // Bounds the time one input can take, however many modules it declares.
        if (++walked > 64)
            break;
        GetModuleText(n);
        GetModuleDescription(n);
        FindCatalogIndex(GetModuleCode(n), GetModuleSubcode(n));
        if (ModuleRecord *rec = CreateModule(n)) {
            for (int i = 0; i < rec->paramItemCount && i < 16; ++i) {
                const ParamItem &item = rec->paramItems[i];
                const auto unit = GetValueUnit(64, item.number, image);
                std::int64_t value = 0;
                // The value is formatted only when it could be extracted; its 64 bits are passed
                // on as a low and a high half.
                if (ExtractImageValue(GetParamFormat(0, item.number), item.byteOffset, item.bitOffset,
                                      item.bitWidth, image, unit.get(), &value))
                    FormatValue(0, item.number, GetParamFormat(0, item.number), item.bitWidth,
                                std::uint32_t(value), std::int32_t(std::uint64_t(value) >> 32), unit.get());
            }
            FreeModule(rec);
        }
    }
    for (int k = 1; k <= 8; ++k)
        GetCatalogClass(k);
    // Covers formats and units without needing a module in the file. For n = 5 this means kind 64,
    // byte 5, bit 5 and a width of 16 bits.
    for (int n = 0; n < 8; ++n) {
        for (const int format : {1, 2, 4, 8, 11, 12, 13, 14, 16, 20, 32, 64}) {
            const auto unit = GetValueUnit(n % 2 ? 64 : 128, n, image);
            std::int64_t value = 0;
            if (ExtractImageValue(format, n, n % 8, 8 << (n % 4), image, unit.get(), &value))
                FormatValue(n % 2 ? 'I' : 0, n, format, 8 << (n % 4), std::uint32_t(value),
                            std::int32_t(std::uint64_t(value) >> 32), unit.get());
        }
    }
    return 0;
}
