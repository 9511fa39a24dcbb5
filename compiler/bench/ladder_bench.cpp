// Compile speed of the ladder compiler against tcc on comparable C, beside the statement-list
// compiler on the same logic.
//
// 20 programs of 1,000 networks each (20,000 networks), in the text form the ladder library
// saves. Measured in turn, round after round, in one folder (on the disk of the current directory
// unless --dir names another): the whole ladder chain (text form, front end, back end, object
// module on disk), the ladder back end alone over the token texts in memory, the statement-list
// chain on the same logic written as sentences, and "tcc -c" on one C file holding the same logic
// as 20 functions. The report gives each one's median, minimum and maximum, its networks per
// second at the median, and the per-round ratios against tcc (median, minimum, maximum).
//
//   ladder_compile_bench [--rounds N] [--dir FOLDER]
//
// Any failed run ends the benchmark with a message and exit status 1. Run by hand, on an
// otherwise quiet machine where possible; on a shared one only the per-round ratios mean much.

#include "compiler/backend.h"
#include "compiler/bench/roundbench.h"
#include "compiler/ladderbackend.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlcompiledriver.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using roundbench::fail;

constexpr int kPrograms = 20;
constexpr int kNetworksPerProgram = 1000;
constexpr double kNetworks = double(kPrograms) * kNetworksPerProgram;

struct Network
{
    std::string text;   // the ladder text form
    std::string tokens; // its token-file form
    std::string stl;    // the same as a statement-list sentence
    std::string c;      // the same as a C statement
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
                "w E" + n + "." + bit + " u E" + n + ".1 o n M" + n + "." + bit + " d s A" + n + "." + bit + " f r A" + n + "." + bit,
                "if ((((E[" + n + "] >> " + bit + ") & 1) && ((E[" + n + "] >> 1) & 1)) || !((M[" + n + "] >> " + bit
                    + ") & 1)) A[" + n + "] |= 1 << " + bit + "; else A[" + n + "] &= ~(1 << " + bit + ");"};
    case 1:
        return {"w ( MW" + n + " > @100 )\nq M" + m + ".0", "w(MW" + n + ">@100)\nqM" + m + ".0",
                "w MW" + n + " > @100 d s M" + m + ".0 f r M" + m + ".0",
                "if (MW[" + n + "] > 100) M[" + m + "] |= 1; else M[" + m + "] &= ~1;"};
    case 2:
        return {"w E" + n + ".0 x M" + n + "." + bit + "\nq A" + m + ".1", "wE" + n + ".0xM" + n + "." + bit + "\nqA" + m + ".1",
                "w E" + n + ".0 x M" + n + "." + bit + " d s A" + m + ".1 f r A" + m + ".1",
                "if ((E[" + n + "] & 1) != ((M[" + n + "] >> " + bit + ") & 1)) A[" + m + "] |= 2; else A[" + m + "] &= ~2;"};
    default:
        return {"w n E1." + bit + " x M2." + bit + "\ns M3." + bit, "wnE1." + bit + "xM2." + bit + "\nsM3." + bit,
                "w n E1." + bit + " x M2." + bit + " d s M3." + bit,
                "if (!((E[1] >> " + bit + ") & 1) != ((M[2] >> " + bit + ") & 1)) M[3] |= 1 << " + bit + ";"};
    }
}

struct Workload
{
    std::string folder;
    std::vector<std::string> ladderNames; // NAME.OUT
    std::vector<std::string> stlNames;    // NAME.AWL
    std::vector<std::string> tokenTexts;
    std::string cPath;
    std::string cObject;

    explicit Workload(std::string where) : folder(std::move(where))
    {
        std::string cSource = "extern unsigned short E[256], A[256], M[10000], MW[10000];\n";
        int i = 0;
        for (int p = 0; p < kPrograms; ++p) {
            char ladderName[16];
            char stlName[16];
            std::snprintf(ladderName, sizeof ladderName, "ZU0P%02dV1", p);
            std::snprintf(stlName, sizeof stlName, "ZU0P%02dV2", p);
            std::string text;
            std::string tokens;
            std::string stl;
            cSource += "void program" + std::to_string(p) + "(void)\n{\n";
            for (int k = 0; k < kNetworksPerProgram; ++k, ++i) {
                const Network network = makeNetwork(i);
                text += "\r\n\"\"*** " + std::to_string(k + 1) + " ***\r\n" + network.text + "\r\n";
                tokens += "\n\n" + network.tokens + "\n";
                stl += network.stl + "\n";
                cSource += "    " + network.c + "\n";
            }
            cSource += "}\n";
            roundbench::writeFile(folder + "/" + ladderName + ".OUT", text);
            roundbench::writeFile(folder + "/" + stlName + ".AWL", stl);
            ladderNames.push_back(ladderName);
            stlNames.push_back(stlName);
            tokenTexts.push_back(tokens);
        }
        cPath = folder + "/program.c";
        cObject = folder + "/program.o";
        roundbench::writeFile(cPath, cSource);
    }
};

void compileChain(const Workload &w, StlCompileDriver &driver, const std::vector<std::string> &names)
{
    for (const std::string &name : names) {
        const timespec before = roundbench::now();
        if (!driver.compileNow(w.folder.c_str(), name.c_str()))
            fail("the compile of " + name + " did not start");
        if (driver.errors() != 0)
            fail("the compile of " + name + " reported " + std::to_string(driver.errors()) + " error(s)");
        if (!roundbench::writtenSince(w.folder + "/" + name + ".YKV.OBJ", before))
            fail("the compile of " + name + " left no object module");
    }
}

void compileBackEnd(const Workload &w)
{
    for (const std::string &tokens : w.tokenTexts) {
        const LadderBackEndResult r = CompileLadderTokenText(tokens, "YKV", w.folder.c_str(), "ZU0P01V1");
        if (r.errors != 0 || r.module.empty())
            fail("the ladder back end reported " + std::to_string(r.errors) + " error(s):\n" + r.log);
    }
}

int benchMain(int argc, char **argv)
{
    int rounds = 7;
    std::string folder;
    if (!roundbench::parseArguments(argc, argv, "ladder_compile_bench", rounds, folder))
        return 2;
    if (folder.empty())
        folder = QDir::currentPath().toStdString();
    QTemporaryDir dir(QString::fromStdString(folder) + "/ladder_bench-XXXXXX");
    if (!dir.isValid())
        fail("cannot make a work folder in " + folder);
    Workload w(dir.path().toStdString());
    std::printf("work folder: %s\n", w.folder.c_str());

    const auto silent = [](int, const char *) {};
    StlCompileDriver ladder;
    UseLadderChain(ladder);
    ladder.setTarget("YKV");
    ladder.setMessageOutput(silent);
    StlCompileDriver stl;
    stl.setTarget("YKV");
    stl.setMessageOutput(silent);

    std::vector<roundbench::Measure> measures = {
        {"ladder front and back end", [&] { compileChain(w, ladder, w.ladderNames); }, {}},
        {"ladder back end", [&] { compileBackEnd(w); }, {}},
        {"stl chain, same logic", [&] { compileChain(w, stl, w.stlNames); }, {}},
        {"tcc same logic", [&] { roundbench::compileWithTcc(w.cPath, w.cObject); }, {}},
    };
    roundbench::runRounds(measures, rounds);

    std::printf("%d rounds of %d programs, %.0f networks each run\n", rounds, kPrograms, kNetworks);
    roundbench::printTable(measures, kNetworks, "networks");
    const roundbench::Ratio chain = roundbench::ratio(measures, 0, 3);
    const roundbench::Ratio backEnd = roundbench::ratio(measures, 1, 3);
    const roundbench::Ratio stlChain = roundbench::ratio(measures, 2, 3);
    std::printf("time ratio, median of rounds: ladder chain / tcc %.2f (min %.2f, max %.2f), ladder back end / tcc "
                "%.2f, stl chain / tcc %.2f (min %.2f, max %.2f)\n",
                chain.median, chain.min, chain.max, backEnd.median, stlChain.median, stlChain.min, stlChain.max);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return roundbench::runMain("ladder_compile_bench", [&] { return benchMain(argc, argv); });
}
