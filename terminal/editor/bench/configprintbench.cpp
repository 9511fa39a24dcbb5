// Printing a full 48-slot configuration into a PDF file. Run by hand: out/bench/configprintbench.
// It fails (exit status 1, no figure) when the configuration cannot be built or a print fails.
#include "terminal/editor/qzvconfigprint.h"
#include "terminal/model/bench/benchcatalogue.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include "project/print/printproject.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Remembers a failure beyond the benchmark's own state, so that main() can turn it into the exit
// status.
bool g_failed = false;

// SkipWithError() does not leave the benchmark function, so callers must return right after this.
void fail(benchmark::State &state, const char *what)
{
    g_failed = true;
    state.SkipWithError(what);
}

void BM_PrintFullConfigurationToPdf(benchmark::State &state)
{
    CQZVConfigPrint::Install();
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("full.qzv")).toStdString();
    const std::string pdf = dir.filePath(QStringLiteral("full.pdf")).toStdString();
    bool built = false;
    {
        // The inner scope destroys the document before the timing starts; printing then works from
        // the saved file alone.
        CQZVKonfDoc doc;
        doc.InsertModule(0, CreateModule(FindCatalogIndex(202, 0)));
        const char *lines[] = {"10,16,1,0,0,-1,-1,\"inputs\"", "20,0,0,8,1,-1,-1,\"outputs\"",
                               "130,4,16,0,0,-1,-1,\"analogue\"", "183,3,32,3,32,-1,-1,\"counter\""};
        for (int slot = 1; slot < kSlotCount; ++slot) {
            // The four sample lines take turns by slot number: slot 1 gets the outputs line, slot
            // 4 the inputs line.
            ModuleRecord *rec = ParseModuleRecord(lines[slot % 4]);
            // A result of -1 means the record was not taken over, so it still has to be freed
            // here.
            if (doc.InsertModule(slot, rec) == -1)
                FreeModule(rec);
        }
        int modules = 0;
        for (int slot = 0; slot < kSlotCount; ++slot)
            modules += doc.GetModule(slot) != nullptr;
        // Counting the filled slots catches refused modules, which would otherwise make the figure
        // describe a smaller configuration.
        built = modules == kSlotCount && doc.OnSaveDocument(path);
    }
    if (!built)
        return fail(state, "the full configuration could not be built and saved");
    for (auto _ : state) {
        // The old PDF goes first, or the size check below could pass on the previous round's
        // output. The removal is part of the measured time.
        QFile::remove(QString::fromStdString(pdf));
        if (!PrintProjectToPdf(path, pdf) || QFileInfo(QString::fromStdString(pdf)).size() == 0)
            return fail(state, "printing to PDF failed");
    }
}
BENCHMARK(BM_PrintFullConfigurationToPdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Qt picks its platform plugin when the application object is created, so this must come
    // before it; no display is then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    LoadBenchCatalogue();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
