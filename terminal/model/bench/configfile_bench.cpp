// Loading and saving a full 48-slot configuration. Run by hand:
//   out-<name>/bench/terminalconfig_bench
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Setup
{
    QTemporaryDir dir;
    std::string path;

    Setup()
    {
        SetCatalogFile(QZV_BENCH_SOURCE_DIR "/resources", "QZV", "GB", 0, "4.20");
        path = dir.path().toStdString() + "/full.qzv";
        CQZVKonfDoc doc;
        doc.InsertModule(0, CreateModule(FindCatalogIndex(202, 0)));
        const char *lines[] = {"10,16,1,0,0,-1,-1,\"inputs\"", "20,0,0,8,1,-1,-1,\"outputs\"",
                               "130,4,16,0,0,-1,-1,\"analogue\"", "183,3,32,3,32,-1,-1,\"counter\""};
        for (int slot = 1; slot < kSlotCount; ++slot) {
            ModuleRecord *rec = ParseModuleRecord(lines[slot % 4]);
            for (int i = 0; i < 8; ++i)
                rec->paramImage[i] = std::uint8_t(slot + i);
            if (doc.InsertModule(slot, rec) == -1)
                FreeModule(rec);
        }
        doc.OnSaveDocument(path);
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void BM_LoadFullConfiguration(benchmark::State &state)
{
    CQZVKonfDoc doc;
    const std::string &path = setup().path;
    for (auto _ : state) {
        bool ok = doc.OnOpenDocument(path);
        benchmark::DoNotOptimize(ok);
    }
    int modules = 0;
    for (int s = 0; s < kSlotCount; ++s)
        modules += doc.GetModule(s) != nullptr;
    state.counters["modules"] = modules;
}
BENCHMARK(BM_LoadFullConfiguration);

void BM_SaveFullConfiguration(benchmark::State &state)
{
    CQZVKonfDoc doc;
    doc.OnOpenDocument(setup().path);
    const std::string out = setup().dir.path().toStdString() + "/saved.qzv";
    for (auto _ : state) {
        bool ok = doc.OnSaveDocument(out);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_SaveFullConfiguration);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
