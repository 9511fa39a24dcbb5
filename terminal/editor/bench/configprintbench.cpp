// Printing a full 48-slot configuration into a PDF file. Run by hand:
//   out-<name>/bench/configprintbench
#include "terminal/editor/qzvconfigprint.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include "project/print/printproject.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

void BM_PrintFullConfigurationToPdf(benchmark::State &state)
{
    SetCatalogFile(QZV_BENCH_SOURCE_DIR "/resources", "QZV", "GB", 0, "4.20");
    CQZVConfigPrint::Install();
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("full.qzv")).toStdString();
    const std::string pdf = dir.filePath(QStringLiteral("full.pdf")).toStdString();
    {
        CQZVKonfDoc doc;
        doc.InsertModule(0, CreateModule(FindCatalogIndex(202, 0)));
        const char *lines[] = {"10,16,1,0,0,-1,-1,\"inputs\"", "20,0,0,8,1,-1,-1,\"outputs\"",
                               "130,4,16,0,0,-1,-1,\"analogue\"", "183,3,32,3,32,-1,-1,\"counter\""};
        for (int slot = 1; slot < kSlotCount; ++slot) {
            ModuleRecord *rec = ParseModuleRecord(lines[slot % 4]);
            if (doc.InsertModule(slot, rec) == -1)
                FreeModule(rec);
        }
        doc.OnSaveDocument(path);
    }
    for (auto _ : state) {
        bool ok = PrintProjectToPdf(path, pdf);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_PrintFullConfigurationToPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
