// Tool definitions as a driver script brings them: the file's TOOL sections imported into the
// profile, the tools loaded back and their program paths and parameters expanded; the input's
// first line is also expanded as a text of its own.
#include "platform/userprofile.h"
#include "project/fuzz/fuzzfolder.h"
#include "project/externaltool.h"
#include "project/jqxproject.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = projectfuzz::scratchFolder();
    const QString path = dir.filePath("tools.dmk");
    if (!projectfuzz::writeInput(path, data, size))
        return 0;
    // A fresh profile for every input, so that the numbers are found anew.
    QFile::remove(dir.filePath("profile.ini"));
    plat::UserProfile::instance().setPath(dir.filePath("profile.ini").toStdString());
    SetProjectsDir(dir.filePath("projects").toStdString());

    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string firstLine = text.substr(0, text.find('\n'));
    ExpandToolMacros(firstLine, false, "YKV2");
    std::string scriptLine = text.substr(0, text.find('\n'));
    ExpandToolMacros(scriptLine, true, nullptr);

    ImportToolSections(path.toStdString());
    for (const std::string &entry : GetToolOrderEntries()) {
        const int n = std::atoi(entry.c_str());
        if (auto tool = LoadTool(n)) {
            std::string call = tool->call;
            std::string params = tool->params;
            ExpandToolMacros(call, true, nullptr);
            ExpandToolMacros(params, false, nullptr);
            ExpandToolMacros(tool->call, true, nullptr);
        }
    }
    return 0;
}
