// Compile speed of the statement-list compiler against tcc on comparable C.
//
// 100,000 lines of typical statements, split into 100 programs of 1,000 lines (a program's code
// is limited to 65,000 bytes, so one program cannot hold them all; a project build compiles its
// programs one after the other the same way). The C side is one file with the same statements
// as 100 functions, compiled with "tcc -c". All three measurements work in one folder (on the disk
// of the current directory unless --dir names another) and run in turn, round after round, so
// that a drifting machine or disk touches each alike. Each round writes over the objects of the
// round before, as a build writes over those of the last build. The report gives each one's
// median, minimum and maximum, its lines per second at the median, and the medians of the
// per-round ratios.
//
//   stl_bench [--rounds N] [--dir FOLDER]
//
// Any failed run (a compile with errors, a missing object, tcc missing or failing, a file that
// could not be written) ends the benchmark with a message and exit status 1: no figure is printed
// for work that was not done. Run by hand, on an otherwise quiet machine where possible; on a
// shared one only the per-round ratios mean much.

#include "compiler/backend.h"
#include "compiler/bench/roundbench.h"
#include "compiler/stlcompiledriver.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using roundbench::fail;

constexpr int kPrograms = 100;
constexpr int kLinesPerProgram = 1000;
constexpr double kLines = double(kPrograms) * kLinesPerProgram;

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
    std::string folder;
    std::vector<std::string> names;
    std::vector<std::string> tokenTexts;
    std::string cPath;
    std::string cObject;

    explicit Workload(std::string where) : folder(std::move(where))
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
            roundbench::writeFile(folder + "/" + name + ".AWL", program);
            names.push_back(name);
            tokenTexts.push_back(tokens);
        }
        cPath = folder + "/program.c";
        cObject = folder + "/program.o";
        roundbench::writeFile(cPath, cSource);
    }
};

// The whole chain per program: scanner, parser, token file, back end, object module on disk.
void compileChain(const Workload &w, StlCompileDriver &driver)
{
    for (const std::string &name : w.names) {
        const std::string object = w.folder + "/" + name + ".YKV.OBJ";
        const timespec before = roundbench::now();
        if (!driver.compileNow(w.folder.c_str(), name.c_str()))
            fail("the compile of " + name + " did not start");
        if (driver.errors() != 0)
            fail("the compile of " + name + " reported " + std::to_string(driver.errors()) + " error(s)");
        if (!roundbench::writtenSince(object, before))
            fail("the compile of " + name + " left no object module");
    }
}

// The back end alone over the token texts in memory.
void compileBackEnd(const Workload &w)
{
    for (const std::string &tokens : w.tokenTexts) {
        const BackEndResult r = CompileTokenText(tokens, "YKV", w.folder.c_str(), "ZU0P01V1");
        if (r.errors != 0 || r.module.empty())
            fail("the back end reported " + std::to_string(r.errors) + " error(s):\n" + r.log);
    }
}

int benchMain(int argc, char **argv)
{
    int rounds = 7;
    std::string folder;
    if (!roundbench::parseArguments(argc, argv, "stl_bench", rounds, folder))
        return 2;
    if (folder.empty())
        folder = QDir::currentPath().toStdString();
    QTemporaryDir dir(QString::fromStdString(folder) + "/stl_bench-XXXXXX");
    if (!dir.isValid())
        fail("cannot make a work folder in " + folder);
    Workload w(dir.path().toStdString());
    std::printf("work folder: %s\n", w.folder.c_str());

    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setMessageOutput([](int, const char *) {});

    std::vector<roundbench::Measure> measures = {
        {"stl front and back end", [&] { compileChain(w, driver); }, {}},
        {"stl back end", [&] { compileBackEnd(w); }, {}},
        {"tcc same statements", [&] { roundbench::compileWithTcc(w.cPath, w.cObject); }, {}},
    };
    roundbench::runRounds(measures, rounds);

    std::printf("%d rounds of %d programs, %.0f lines each run\n", rounds, kPrograms, kLines);
    roundbench::printTable(measures, kLines, "lines");
    const roundbench::Ratio chain = roundbench::ratio(measures, 0, 2);
    const roundbench::Ratio backEnd = roundbench::ratio(measures, 1, 2);
    std::printf("time ratio, median of rounds: chain / tcc %.2f (min %.2f, max %.2f), back end / tcc %.2f\n",
                chain.median, chain.min, chain.max, backEnd.median);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return roundbench::runMain("stl_bench", [&] { return benchMain(argc, argv); });
}
