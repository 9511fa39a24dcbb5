// Loading and saving a full 48-slot configuration. Run by hand: out/bench/terminalconfig_bench.
// It fails (exit status 1, no figure for the benchmark) when the configuration cannot be built,
// loaded or saved whole.
#include "terminal/model/bench/benchcatalogue.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Carries a failure from any benchmark to main, which turns it into the exit status.
bool g_failed = false;

int moduleCount(const CQZVKonfDoc &doc)
{
    int modules = 0;
    for (int s = 0; s < kSlotCount; ++s)
        modules += doc.GetModule(s) != nullptr;
    return modules;
}

// Returns void so that a benchmark can report and leave in one statement; it has to leave, since
// marking the state does not end the function.
void fail(benchmark::State &state, const char *what)
{
    g_failed = true;
    state.SkipWithError(what);
}

// Builds the configuration and saves it once for both benchmarks; the folder lasts as long as this
// object.
struct Setup
{
    QTemporaryDir dir;
    std::string path;
    bool ok = false;

    Setup()
    {
        path = dir.path().toStdString() + "/full.qzv";
        CQZVKonfDoc doc;
        doc.InsertModule(0, CreateModule(FindCatalogIndex(202, 0)));
        const char *lines[] = {"10,16,1,0,0,-1,-1,\"inputs\"", "20,0,0,8,1,-1,-1,\"outputs\"",
                               "130,4,16,0,0,-1,-1,\"analogue\"", "183,3,32,3,32,-1,-1,\"counter\""};
        // Slot 1 takes the second line, slot 4 the first again. The image bytes start at the slot
        // number, so neighbouring modules differ.
        for (int slot = 1; slot < kSlotCount; ++slot) {
            ModuleRecord *rec = ParseModuleRecord(lines[slot % 4]);
            for (int i = 0; i < 8; ++i)
                rec->paramImage[i] = std::uint8_t(slot + i);
            // A refused record still belongs to this loop and must be freed here.
            if (doc.InsertModule(slot, rec) == -1)
                FreeModule(rec);
        }
        ok = dir.isValid() && moduleCount(doc) == kSlotCount && doc.OnSaveDocument(path);
    }
};

Setup &setup()
{
    // Built on first use, which must come after main has loaded the catalogue.
    static Setup s;
    return s;
}

void BM_LoadFullConfiguration(benchmark::State &state)
{
    if (!setup().ok)
        return fail(state, "the full configuration could not be built and saved");
    CQZVKonfDoc doc;
    const std::string &path = setup().path;
    for (auto _ : state) {
        if (!doc.OnOpenDocument(path))
            return fail(state, "loading the configuration failed");
    }
    // Checked once after the loop, so the counting is not part of the measured time.
    if (moduleCount(doc) != kSlotCount)
        return fail(state, "the configuration loaded without all its modules");
    state.counters["modules"] = moduleCount(doc);
}
BENCHMARK(BM_LoadFullConfiguration);

void BM_SaveFullConfiguration(benchmark::State &state)
{
    if (!setup().ok)
        return fail(state, "the full configuration could not be built and saved");
    CQZVKonfDoc doc;
    if (!doc.OnOpenDocument(setup().path) || moduleCount(doc) != kSlotCount)
        return fail(state, "loading the configuration failed");
    // A file of its own keeps the one the load benchmark reads unchanged.
    const std::string out = setup().dir.path().toStdString() + "/saved.qzv";
    for (auto _ : state) {
        if (!doc.OnSaveDocument(out))
            return fail(state, "saving the configuration failed");
    }
}
BENCHMARK(BM_SaveFullConfiguration);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Needs the application object for the program's folder and has to precede the benchmarks,
    // whose set-up looks modules up.
    LoadBenchCatalogue();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
