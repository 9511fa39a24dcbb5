// Load and save of a ladder program of 1,000 networks, each a rung of a few contacts in series and
// parallel in front of two coils, with a comment and a label.
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/memserdev.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace ladder;

namespace {

// Gives each network a distinct label while some operands repeat: network 70 reads E6.0, E6.1 or
// M70.2, and Symbol_On, and sets A6.0 and M70.7.
void fill(NetworkListWindow &list, int networks)
{
    for (int i = 0; i < networks; ++i) {
        auto *series = new LDAnd();
        series->Append(new LDContact(("E" + std::to_string(i % 64) + ".0").c_str()));
        auto *parallel = new LDOr();
        parallel->Append(new LDContact(("E" + std::to_string(i % 64) + ".1").c_str()));
        parallel->Append(new LDContact(("M" + std::to_string(i) + ".2").c_str()));
        series->Append(parallel);
        series->Append(new LDContact("Symbol_On"));
        auto *rung = new LDAssign(("A" + std::to_string(i % 32) + ".0").c_str(), series);
        rung->GetCoils().Append(new OutputItem(("M" + std::to_string(i) + ".7").c_str()));
        auto *network = new Network(rung, ("N" + std::to_string(i)).c_str());
        network->GetComment().Assign("Network comment\r\nsecond line");
        list.AppendNetwork(network);
    }
}

void BM_SaveFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/ZU0P01V1.KOP";
    // Built before the timed loop, so only the saving is measured; each round writes to the same
    // path.
    NetworkListWindow list;
    fill(list, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!list.SaveFile(path)) {
            state.SkipWithError("SaveFile failed");
            return;
        }
    }
}
// The argument reaches the benchmark as state.range(0), the number of networks.
BENCHMARK(BM_SaveFile)->Arg(1000);

void BM_LoadFile(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/ZU0P01V1.KOP";
    {
        // The inner block destroys the source list before timing starts, leaving just the file for
        // the loop below.
        NetworkListWindow list;
        fill(list, static_cast<int>(state.range(0)));
        if (!list.SaveFile(path)) {
            state.SkipWithError("SaveFile failed");
            return;
        }
    }
    for (auto _ : state) {
        // A fresh list for each round keeps networks from piling up; building and destroying it is
        // part of the measured time.
        NetworkListWindow list;
        // The count is compared as well, so a load that reports success but yields a different
        // number of networks ends the run with an error.
        if (!list.LoadFile(path) || list.GetCount() != state.range(0)) {
            state.SkipWithError("LoadFile failed");
            return;
        }
    }
}
BENCHMARK(BM_LoadFile)->Arg(1000);

void BM_TextForm(benchmark::State &state)
{
    NetworkListWindow list;
    fill(list, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new memory device for each round, so the text does not grow from one round to the
        // next.
        MEMSERDEV text;
        if (!list.GenerateProgramCode(text)) {
            state.SkipWithError("GenerateProgramCode failed");
            return;
        }
    }
}
BENCHMARK(BM_TextForm)->Arg(1000);

} // namespace

BENCHMARK_MAIN();
