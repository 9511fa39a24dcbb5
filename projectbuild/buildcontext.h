#pragma once
// What the script compilers of a build (driver scripts, IO scan scripts) need of the build: its
// folders and names, where texts go, its counters, its archive list and its run-time mode record.

#include <functional>
#include <string>
#include <vector>

struct ScriptBuildContext
{
    std::string programFolder;
    std::string projectsFolder;
    std::string projectName;
    std::string projectFolder;
    std::string projectFile;
    std::string target;
    std::string runtimeFolder; // the run-time library folder of the target
    std::string languageCode;
    // value 0 plain text, 1 error text, 2 warning text.
    std::function<void(int value, const std::string &text)> post;
    int *errorCount = nullptr;
    int *warningCount = nullptr;
    std::vector<std::string> *archiveList = nullptr;
    unsigned char *runtimeMode = nullptr; // 32 bytes

    void text(const std::string &line) const
    {
        if (post)
            post(0, line);
    }
    // Counts one error and posts the text as an error.
    void error(const std::string &line) const
    {
        if (errorCount)
            ++*errorCount;
        if (post)
            post(1, line);
    }
};
