// Readers such as the module catalogue ask the same INI files thousands of times.
#include "platform/privateprofile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <string>

namespace {

std::string makeCatalogue(const QTemporaryDir &dir)
{
    std::string text;
    for (int s = 0; s < 300; ++s) {
        text += "[Module" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 40; ++k)
            text += "Key" + std::to_string(k) + "=Value of " + std::to_string(s) + "/" + std::to_string(k) + "\r\n";
    }
    const std::string path = dir.path().toStdString() + "/catalogue.ini";
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

void BM_GetPrivateProfileString(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = makeCatalogue(dir);
    int i = 0;
    for (auto _ : state) {
        const std::string section = "module" + std::to_string(i % 300);
        const std::string key = "KEY" + std::to_string(i % 40);
        benchmark::DoNotOptimize(plat::GetPrivateProfileString(section, key, "", path));
        ++i;
    }
}
BENCHMARK(BM_GetPrivateProfileString);

void BM_WritePrivateProfileString(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = makeCatalogue(dir);
    int i = 0;
    for (auto _ : state) {
        plat::WritePrivateProfileString("Module7", "Key3", std::to_string(i++).c_str(), path);
    }
}
BENCHMARK(BM_WritePrivateProfileString);

// What one write of a profile should cost: writing the file's bytes once through a temporary
// file moved into place (as every profile write does), nothing more.
void BM_SaveFileBytes(benchmark::State &state)
{
    QTemporaryDir dir;
    const std::string path = makeCatalogue(dir);
    QFile in(QString::fromStdString(path));
    in.open(QIODevice::ReadOnly);
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        QSaveFile file(QString::fromStdString(path));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.flush();
        if (!file.commit())
            state.SkipWithError("the file could not be written");
    }
}
BENCHMARK(BM_SaveFileBytes);

} // namespace

BENCHMARK_MAIN();
