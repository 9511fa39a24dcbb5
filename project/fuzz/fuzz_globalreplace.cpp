// Global find and replace over a statement-list program file: the input's first line is the
// searched text, its second line the replacement, the rest the program file; both engines run
// over it, by text and by operand, with and without regard to case.
#include "project/fuzz/fuzzfolder.h"
#include "project/globalfind.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace {

bool writeProgram(const QString &path, const std::string &bytes)
{
    return projectfuzz::writeInput(path, bytes.data(), bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = projectfuzz::scratchFolder();
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t first = input.find('\n');
    if (first == std::string::npos)
        return 0;
    const std::size_t second = input.find('\n', first + 1);
    if (second == std::string::npos)
        return 0;
    const std::string findText = input.substr(0, first);
    const std::string replaceText = input.substr(first + 1, second - first - 1);
    const std::string program = input.substr(second + 1);
    const QString path = dir.filePath("ZU0P00V1.awl");
    const FindReportSink quiet = [](const std::string &) {};
    for (const bool operandsOnly : {false, true}) {
        for (const bool matchCase : {false, true}) {
            if (!writeProgram(path, program))
                return 0;
            FindInStlFile(path.toStdString(), findText, matchCase, operandsOnly, quiet);
            ReplaceInStlFile(path.toStdString(), findText, replaceText, matchCase, operandsOnly);
        }
    }
    return 0;
}
