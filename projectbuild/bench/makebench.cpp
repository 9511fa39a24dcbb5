// Make of a project of 100 programs (80 statement-list programs and modules, 20 ladder programs):
// from clean (every program compiled and linked), and again with one program changed, which must
// compile that program only. Counters: programs compiled per make.

#include "appservices/shellhelpers.h"
#include "projectbuild/projectmake.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "platform/userprofile.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Fixes the module count of the project: moduleName gives 0 to 63 to P names and 64 to 99 to B
// names, so raising it needs room in those two-digit numbers.
constexpr int kPrograms = 100;
constexpr int kLadder = 20;

// Index 7 gives ZU0P07V1 and index 64 gives ZU0B00V1. The eight characters and the closing zero
// fit the buffer.
std::string moduleName(int i)
{
    char name[16];
    // Programs 0..63, then CMP modules 0..35.
    std::snprintf(name, sizeof name, "ZU0%c%02dV1", i < 64 ? 'P' : 'B', i < 64 ? i : i - 64);
    return name;
}

// Every fifth P index is ladder, starting at 4 (4, 9, 14 and so on). B modules stay statement
// lists.
bool isLadder(int i)
{
    return i % 5 == 4 && i < 64;
}

struct Project
{
    QTemporaryDir dir;
    std::string folder;

    // Builds the whole project on disk before opening it. Profile and projects folder are pointed
    // into the temporary folder first, so that the opening and the makes work there.
    Project()
    {
        plat::UserProfile::instance().setPath(dir.filePath("profile.ini").toStdString());
        SetProjectsDir(dir.path().toStdString());
        folder = dir.path().toStdString() + "/BENCH";
        QDir().mkpath(QString::fromStdString(folder));
        std::string qdn = "[PROJECT]\r\nTARGET=YKV\r\nCOMMENT=benchmark\r\n[MODULES]\r\n";
        int ladder = 0;
        for (int i = 0; i < kPrograms; ++i) {
            const bool lad = isLadder(i) && ladder < kLadder;
            ladder += lad;
            // The extension has to agree with the format written below; the project file lists the
            // same name, as in SRC_4=ZU0P04V1.kop,1,program.
            const std::string file = moduleName(i) + (lad ? ".kop" : ".awl");
            qdn += "SRC_" + std::to_string(i) + "=" + file + ",1,program\r\n";
            if (lad) {
                ladder::NetworkListWindow list;
                // Network n joins one contact to one output: for program 4, n = 35 gives E3.3 and
                // A4.3.
                for (int n = 0; n < 40; ++n) {
                    const std::string in = "E" + std::to_string(n % 32) + "." + std::to_string(n % 16);
                    const std::string out = "A" + std::to_string(i % 32) + "." + std::to_string(n % 16);
                    list.AppendNetwork(new ladder::Network(new ladder::LDAssign(out.c_str(), new ladder::LDContact(in.c_str()))));
                }
                list.SaveFile(folder + "/" + file);
            } else {
                // Binary mode keeps the written \r\n as it stands on every platform.
                std::ofstream source(folder + "/" + file, std::ios::binary);
                for (int n = 0; n < 40; ++n)
                    source << "w E" << n % 32 << "." << n % 16 << " u M" << i << "." << n % 16 << " d s A" << i % 32 << "."
                           << n % 16 << "\r\n";
                if (i == 0)
                    source << "w E0.0 d s P1 c0\r\n";
            }
        }
        // The unnamed stream closes at the end of this statement, so the project file is complete
        // before Open is called.
        std::ofstream(folder + "/Project.QDN", std::ios::binary) << qdn;
        GetProject()->Open("BENCH");
        // Answers at once with 1, so that no message box can hold up a run.
        SetUiMessageBoxHandler([](const std::string &, UINT, UINT) { return 1; });
        ProjectMakeSettings settings;
        settings.programFolder = dir.path().toStdString();
        // Build texts are dropped, which keeps their display out of the measured time.
        settings.output = [](int, const std::string &) {};
        SetProjectMakeSettings(settings);
    }

    // Deletes just the object files; sources and the other files of the folder stay for the next
    // make.
    void removeObjects()
    {
        for (const QString &name : QDir(QString::fromStdString(folder)).entryList({"*.OBJ"}))
            QFile::remove(QString::fromStdString(folder) + "/" + name);
    }
};

Project &project()
{
    // Built on the first call and shared by both benchmarks. They call it ahead of their timing
    // loop, so the set-up is not measured.
    static Project p;
    return p;
}

void BM_MakeFromClean(benchmark::State &state)
{
    Project &p = project();
    std::size_t compiled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Deleted while the clock is paused, so that only the make itself counts.
        p.removeObjects();
        state.ResumeTiming();
        if (RunProjectMake(0) != 0)
            state.SkipWithError("make failed");
        compiled = GetBuildCompiledModules().size();
    }
    state.counters["compiled"] = static_cast<double>(compiled);
}
BENCHMARK(BM_MakeFromClean)->Unit(benchmark::kMillisecond)->Iterations(2);

// The make ahead of the loop brings all objects up to date; without it the first round would
// compile more than the one program.
void BM_MakeOneChanged(benchmark::State &state)
{
    Project &p = project();
    if (RunProjectMake(0) != 0)
        state.SkipWithError("make failed");
    std::size_t compiled = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string object = p.folder + "/ZU0P07V1.YKV.OBJ";
        // The source is stamped later than its object, by 3 in the first round and by 7 in the
        // fifth. The growing part moves the stamp on even when two rounds find the same object
        // time.
        SetFileTime64(p.folder + "/ZU0P07V1.awl", GetFileTime64(object) + 3 + round++);
        state.ResumeTiming();
        if (RunProjectMake(0) != 0)
            state.SkipWithError("make failed");
        compiled = GetBuildCompiledModules().size();
        // Any count but 1 ends in an error, 0 included.
        if (compiled != 1)
            state.SkipWithError("more than the changed program compiled");
    }
    state.counters["compiled"] = static_cast<double>(compiled);
}
BENCHMARK(BM_MakeOneChanged)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed here because the shared Project, with its temporary folder, is destroyed only after
    // main returns.
    GetProject()->Close();
    return 0;
}
