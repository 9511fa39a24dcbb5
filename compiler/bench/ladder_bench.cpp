// Compile speed of the ladder compiler: one program of 1,000 networks, through the whole chain
// (text form, front end, back end, object module) and through the back end alone, beside the
// statement-list compiler on the same logic written as 1,000 sentences. Counter: networks (or
// sentences) per second.

#include "compiler/backend.h"
#include "compiler/ladderbackend.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlcompiledriver.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

constexpr int kNetworks = 1000;

struct Network
{
    std::string text;   // the ladder text form
    std::string tokens; // its token-file form
    std::string stl;    // the same as a statement-list sentence
};

Network makeNetwork(int i)
{
    const std::string n = std::to_string(i % 200);
    const std::string m = std::to_string(i % 200 + 1);
    const std::string bit = std::to_string(i % 16);
    switch (i % 4) {
    case 0:
        return {"w E" + n + "." + bit + " u E" + n + ".1 o n M" + n + "." + bit + "\nq A" + n + "." + bit,
                "wE" + n + "." + bit + "uE" + n + ".1onM" + n + "." + bit + "\nqA" + n + "." + bit,
                "w E" + n + "." + bit + " u E" + n + ".1 o n M" + n + "." + bit + " d s A" + n + "." + bit + " f r A" + n + "." + bit};
    case 1:
        return {"w ( MW" + n + " > @100 )\nq M" + m + ".0", "w(MW" + n + ">@100)\nqM" + m + ".0",
                "w MW" + n + " > @100 d s M" + m + ".0 f r M" + m + ".0"};
    case 2:
        return {"w E" + n + ".0 x M" + n + "." + bit + "\nq A" + m + ".1", "wE" + n + ".0xM" + n + "." + bit + "\nqA" + m + ".1",
                "w E" + n + ".0 x M" + n + "." + bit + " d s A" + m + ".1 f r A" + m + ".1"};
    default:
        return {"w n E1." + bit + " x M2." + bit + "\ns M3." + bit, "wnE1." + bit + "xM2." + bit + "\nsM3." + bit,
                "w n E1." + bit + " x M2." + bit + " d s M3." + bit};
    }
}

struct Workload
{
    QTemporaryDir dir;
    std::string tokens;

    Workload()
    {
        std::string text;
        std::string stl;
        for (int i = 0; i < kNetworks; ++i) {
            const Network network = makeNetwork(i);
            text += "\r\n\"\"*** " + std::to_string(i + 1) + " ***\r\n" + network.text + "\r\n";
            tokens += "\n\n" + network.tokens + "\n";
            stl += network.stl + "\n";
        }
        std::ofstream(dir.path().toStdString() + "/ZU0P01V1.OUT", std::ios::binary) << text;
        std::ofstream(dir.path().toStdString() + "/ZU0P02V1.AWL", std::ios::binary) << stl;
    }
};

Workload &workload()
{
    static Workload w;
    return w;
}

void silent(int, const char *) {}

void BM_LadderChain(benchmark::State &state)
{
    Workload &w = workload();
    StlCompileDriver driver;
    UseLadderChain(driver);
    driver.setTarget("YKV");
    driver.setMessageOutput(&silent);
    for (auto _ : state) {
        if (!driver.compileNow(w.dir.path().toStdString().c_str(), "ZU0P01V1") || driver.errors() != 0) {
            state.SkipWithError("ladder program did not compile");
            return;
        }
    }
    state.counters["networks/s"] = benchmark::Counter(kNetworks, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LadderChain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LadderBackEnd(benchmark::State &state)
{
    Workload &w = workload();
    for (auto _ : state) {
        const LadderBackEndResult r = CompileLadderTokenText(w.tokens, "YKV", "/nonexistent", "ZU0P01V1");
        if (r.errors != 0) {
            state.SkipWithError(r.log.c_str());
            return;
        }
        benchmark::DoNotOptimize(r.module.data());
    }
    state.counters["networks/s"] = benchmark::Counter(kNetworks, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LadderBackEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

// The statement-list chain on the same logic, for comparison.
void BM_StlChainSameLogic(benchmark::State &state)
{
    Workload &w = workload();
    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setMessageOutput(&silent);
    for (auto _ : state) {
        if (!driver.compileNow(w.dir.path().toStdString().c_str(), "ZU0P02V1") || driver.errors() != 0) {
            state.SkipWithError("statement-list program did not compile");
            return;
        }
    }
    state.counters["sentences/s"] = benchmark::Counter(kNetworks, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StlChainSameLogic)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
