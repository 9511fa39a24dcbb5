// Compile speed of the statement-list compiler against tcc on comparable C.
//
// 100,000 lines of typical statements, split into 100 programs of 1,000 lines (a program's code
// is limited to 65,000 bytes, so one program cannot hold them all; a project build compiles its
// programs one after the other the same way). The C side is one file with the same statements
// as 100 functions, compiled with "tcc -c". Counters: lines per second of each.

#include "compiler/backend.h"
#include "compiler/stlcompiledriver.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int kPrograms = 100;
constexpr int kLinesPerProgram = 1000;

// One line of source, its token-file form and a C statement doing the same; i varies operands.
struct Line
{
    std::string stl;
    std::string tokens;
    std::string c;
};

Line makeLine(int i)
{
    const int w = i % 200;
    const int b = i % 16;
    const std::string n = std::to_string(w);
    const std::string bit = std::to_string(b);
    switch (i % 5) {
    case 0:
        return {"w E" + n + "." + bit + " u E" + n + ".1 o n M" + n + "." + bit + " d s A" + n + "." + bit + " f r A" + n + "." + bit,
                "wE" + n + "." + bit + "uE" + n + ".1onM" + n + "." + bit + "dsA" + n + "." + bit + "frA" + n + "." + bit,
                "if (((E[" + n + "] >> " + bit + ") & 1 && (E[" + n + "] >> 1) & 1) || !((M[" + n + "] >> " + bit +
                    ") & 1)) A[" + n + "] |= 1 << " + bit + "; else A[" + n + "] &= ~(1 << " + bit + ");"};
    case 1:
        return {"w MW" + n + " > @100 d i MW" + std::to_string(w + 1),
                "wMW" + n + ">@100diMW" + std::to_string(w + 1),
                "if (MW[" + n + "] > 100) MW[" + std::to_string(w + 1) + "]++;"};
    case 2:
        return {"w E0.0 d l MW" + n + " + MW" + std::to_string(w + 2) + " * @3 q MW" + std::to_string(w + 3),
                "wE0.0dlMW" + n + "+MW" + std::to_string(w + 2) + "*@3qMW" + std::to_string(w + 3),
                "if (E[0] & 1) MW[" + std::to_string(w + 3) + "] = MW[" + n + "] + MW[" + std::to_string(w + 2) + "] * 3;"};
    case 3:
        return {"w n E1." + bit + " x M2." + bit + " d s M3." + bit,
                "wnE1." + bit + "xM2." + bit + "dsM3." + bit,
                "if (!((E[1] >> " + bit + ") & 1) != ((M[2] >> " + bit + ") & 1)) M[3] |= 1 << " + bit + ";"};
    default:
        return {"w MW" + n + " = @0 d s T" + n + " m 5",
                "wMW" + n + "=@0dsT" + n + "m5",
                "if (MW[" + n + "] == 0) start_timer(" + n + ", 500);"};
    }
}

struct Workload
{
    QTemporaryDir dir;
    std::vector<std::string> names;
    std::vector<std::string> tokenTexts;
    std::string cPath;

    Workload()
    {
        std::string cSource = "extern unsigned short E[256], A[256], M[10000], MW[10000];\n"
                              "void start_timer(int, int);\n";
        int i = 0;
        for (int p = 0; p < kPrograms; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "ZU0P%02dV1", p % 100);
            std::string program;
            std::string tokens;
            cSource += "void program" + std::to_string(p) + "(void)\n{\n";
            for (int l = 0; l < kLinesPerProgram; ++l, ++i) {
                const Line line = makeLine(i);
                program += line.stl + "\n";
                tokens += line.tokens + "\n";
                cSource += "    " + line.c + "\n";
            }
            cSource += "}\n";
            std::ofstream(dir.path().toStdString() + "/" + name + ".AWL") << program;
            names.push_back(name);
            tokenTexts.push_back(tokens);
        }
        cPath = dir.path().toStdString() + "/program.c";
        std::ofstream(cPath) << cSource;
    }
};

Workload &workload()
{
    static Workload w;
    return w;
}

void BM_StlFrontAndBackEnd(benchmark::State &state)
{
    Workload &w = workload();
    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setMessageOutput([](int, const char *) {});
    for (auto _ : state) {
        for (const std::string &name : w.names) {
            if (!driver.compileNow(w.dir.path().toStdString().c_str(), name.c_str()) || driver.errors() != 0) {
                state.SkipWithError("compile failed");
                return;
            }
        }
    }
    state.counters["lines/s"] = benchmark::Counter(double(kPrograms) * kLinesPerProgram,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StlFrontAndBackEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StlBackEnd(benchmark::State &state)
{
    Workload &w = workload();
    for (auto _ : state) {
        for (const std::string &tokens : w.tokenTexts) {
            const BackEndResult r = CompileTokenText(tokens, "YKV", w.dir.path().toStdString().c_str(), "ZU0P01V1");
            if (r.errors != 0) {
                state.SkipWithError("back end failed");
                return;
            }
            benchmark::DoNotOptimize(r.module.data());
        }
    }
    state.counters["lines/s"] = benchmark::Counter(double(kPrograms) * kLinesPerProgram,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StlBackEnd)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TccSameStatements(benchmark::State &state)
{
    Workload &w = workload();
    const std::string object = w.dir.path().toStdString() + "/program.o";
    for (auto _ : state) {
        // an argument list, no shell
        const char *argv[] = {"tcc", "-c", w.cPath.c_str(), "-o", object.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "tcc", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) {
            state.SkipWithError("tcc not found");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tcc failed");
            return;
        }
    }
    state.counters["lines/s"] = benchmark::Counter(double(kPrograms) * kLinesPerProgram,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TccSameStatements)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
