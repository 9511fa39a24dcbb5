// Project.QDN as read by the project object (settings, module list, derived paths) and compiled
// module headers.
#include "project/jqxproject.h"
#include "project/modulefiledescription.h"
#include "project/moduleentry.h"
#include "ui/uimessagebox.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

// One projects folder for the run, removed at its end.
struct ProjectsFolder
{
    ProjectsFolder()
    {
        // mkdtemp writes the final name into this array, so it must be writable and not a string
        // literal.
        char pattern[] = "/tmp/qzvfuzzprojXXXXXX";
        if (const char *made = ::mkdtemp(pattern)) {
            path = made;
            ::mkdir((path + "/P1").c_str(), 0700);
        }
    }
    ~ProjectsFolder()
    {
        // The path is empty when no folder could be made; an empty QDir means the current
        // directory, which must not be removed.
        if (!path.empty())
            QDir(QString::fromStdString(path)).removeRecursively();
    }
    std::string path;
};

const std::string &projectsFolder()
{
    // Created at the first call and shared by all inputs; its destructor runs when the process
    // ends.
    static const ProjectsFolder folder;
    return folder.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Answers each message box at once, so that no input waits for a user.
    SetUiMessageBoxHandler([](const std::string &, UINT, UINT) { return 3; });
    SetProjectsDir(projectsFolder());
    const std::string path = projectsFolder() + "/P1/Project.QDN";
    if (std::FILE *file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        // Closed before the project opens it, so that all bytes have left the stream's buffer.
        std::fclose(file);
    }
    CJQXProject project;
    if (project.Open("P1")) {
        project.GetRunMode();
        project.GetKernelParams();
        project.GetDocFilePath();
        project.GetStringsFilePath();
        project.GetWebPath();
        project.GetDriverNames();
        project.GetTimestamp();
        project.GetPassword();
        // The list ends at the first null entry.
        for (int i = 0; const ModuleEntry *entry = project.GetModuleAt(i); ++i) {
            project.GetObjectPath(entry);
            project.GetMfuPath(entry);
            FormatModuleEntry(*entry);
        }
        project.Close();
    }
    std::string text;
    // The raw input is also described as a compiled module, whether or not it opened as a project.
    DescribeModuleBytes(text, "fuzz", std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
