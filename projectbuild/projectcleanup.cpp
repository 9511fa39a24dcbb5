/*
 * Deletes generated files from a project folder in three sweeps: a list of fixed names, then files
 * with certain endings, then the files derived from the AWL and KOP entries of the module list.
 * The project file itself stays but loses the content of its DOWNLOAD section. All deletions go
 * through removeFile, which takes only names that plat::isSafeRelativeName accepts.
 */
#include "projectbuild/projectcleanup.h"

#include "appservices/msgwnd.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>
#include <strings.h>

namespace {

bool endsWithNoCase(const std::string &text, const char *ending)
{
    const std::size_t n = std::char_traits<char>::length(ending);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, ending) == 0;
}

// Deletes a plain file of the folder, found without regard to case; a missing one is passed over.
void removeFile(const std::string &folder, const std::string &name)
{
    if (!plat::isSafeRelativeName(name))
        return;
    const std::string path = plat::findFileNoCase(plat::joinPath(folder, name));
    if (QFileInfo(QString::fromStdString(path)).isFile())
        std::remove(path.c_str());
}

} // namespace

void CleanUpProject(const char *name)
{
    const std::string projectName = name ? std::string(name) : GetProject()->GetName();
    MsgWndPrintf("\r\nJQX Project Cleanup\r\n\r\n");
    const std::string folder = GetProjectFolderOf(projectName);
    const std::string projectFile = plat::findFileNoCase(plat::joinPath(folder, "Project.QDN"));
    // These checks come before the first change, so a wrong name or a folder without Project.QDN
    // leaves everything as it was.
    if (projectName.empty() || !IsProjectFolderName(projectName)
        || !QFileInfo(QString::fromStdString(projectFile)).isFile()) {
        MsgWndPrintf("ERROR: No project open\r\n");
        return;
    }
    // The download list refers to files such as Project.RUN that are deleted next, so it must not
    // outlive them.
    plat::WritePrivateProfileSection("DOWNLOAD", {}, projectFile);

    for (const char *file : {"Project.RUN", "Download.RUN", "Update.RUN", "Startup.BAT", "Project.ZIP", "Project.QDZ",
                             "XREF.txt"})
        removeFile(folder, file);
    const QDir dir(QString::fromStdString(folder));
    // entryList returns a finished list, so deleting inside the loop does not disturb the walk.
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden)) {
        const std::string file = entry.toStdString();
        if (endsWithNoCase(file, ".QDZ") || endsWithNoCase(file, ".lexyacc") || endsWithNoCase(file, ".tmp"))
            removeFile(folder, file);
    }

    // Object files carry the controller type in their name, so the module list is walked once per
    // named type. That also catches objects left from a build for another controller.
    for (int row = 0; row < CONTROLLER_TYPE_NAMED_ROWS; ++row) {
        ControllerType type;
        GetControllerTypeRecord(&type, row);
        for (int i = 0;; ++i) {
            const std::string value =
                plat::GetPrivateProfileString("MODULES", "SRC_" + std::to_string(i), "", projectFile).substr(0, 259);
            if (value.empty())
                break;
            const std::string file = value.substr(0, value.find(','));
            // The make compiles only these two kinds. The object of another entry, such as an
            // .imp, could not be made again from here.
            if (file.size() < 4 || !(endsWithNoCase(file, ".awl") || endsWithNoCase(file, ".kop")))
                continue;
            // Without its source a module cannot be compiled again, so its derived files stay.
            if (!plat::isSafeRelativeName(file)
                || !QFileInfo(QString::fromStdString(plat::findFileNoCase(plat::joinPath(folder, file)))).isFile())
                continue;
            const std::string stem = file.substr(0, file.size() - 4);
            removeFile(folder, stem + "." + type.name + ".OBJ");
            // Backups exist under two forms of name: for PUMP.AWL both PUMP.AWL.bak and PUMP.bak
            // go.
            removeFile(folder, file + ".bak");
            for (const char *extension : {".bak", ".int", ".log", ".xref"})
                removeFile(folder, stem + extension);
        }
    }
    MsgWndPrintf("\r\nRemoved intermediate files from project.\r\n\r\n\r\n\r\n");
}
