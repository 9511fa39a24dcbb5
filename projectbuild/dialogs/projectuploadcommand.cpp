/*
 * Fetches a project package from the controller and makes a local project of it in one blocking
 * sequence: log in, ask for the run file, download, ask for a name, convert or unpack. The .SAV
 * package is tried first; the .ZIP package follows only when the first upload ends with result 1.
 * Each return after a successful login logs out first.
 */
#include "projectbuild/dialogs/projectuploadcommand.h"

#include "appservices/msgwnd.h"
#include "projectbuild/dialogs/onlineupload.h"
#include "projectbuild/projectupload.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "platform/messages.h"
#include "project/dialogs/projectdialog.h"
#include "ui/uimessagebox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>

namespace {

void logText(const std::string &text)
{
    MsgWndPrintf("%s", text.c_str());
}

// The text of id is itself the format string, so it may hold one %s and no other conversion. A
// result longer than 511 characters is cut.
std::string formatText(int id, const std::string &argument)
{
    char text[512];
    std::snprintf(text, sizeof text, UploadText(id), argument.c_str());
    return text;
}

// The box adds the detail (what was wrong) that the log shows already.
void logAndShow(const std::string &text, const std::string &detail = {})
{
    MsgWndPrintf("%s\r\n", text.c_str());
    UiMessageBox(detail.empty() ? text : text + "\n\n" + detail, MB_ICONSTOP);
}

} // namespace

int OnUploadProject(QWidget *parent, const char *connection, std::function<std::string()> askName,
                    std::string programFolder)
{
    if (!askName) {
        askName = [parent] {
            CProjectDialog dialog(parent);
            dialog.SetTitle(UploadText(8609));
            return dialog.exec() == QDialog::Accepted ? dialog.GetName() : std::string();
        };
    }
    if (programFolder.empty())
        programFolder = QCoreApplication::applicationDirPath().toStdString();
    // The binding's owner stands in for the main window; the replies of this command go elsewhere.
    plat::MessageTarget owner([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
    // owner is declared before link, so it is destroyed after it and the handle given here stays
    // valid for the whole life of link.
    CControllerLink link(int(reinterpret_cast<std::intptr_t>(owner.handle())), connection ? connection : "");
    MsgWndClear();
    logText(UploadText(5475));
    if (link.StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS) != 1) {
        logText(std::string(UploadText(5476)) + "\r\n");
        return 0;
    }
    // Both package names are derived from this path, so without it there is nothing to ask the
    // controller for.
    const std::string runFile = link.RemoteKernelRunFile();
    if (runFile.empty()) {
        logAndShow(UploadText(5477));
        link.Logout();
        return 0;
    }
    // The fetched package goes to a folder of its own in the system's temporary folder, which goes
    // with everything in it at the end.
    QTemporaryDir temp;
    if (!temp.isValid()) {
        logAndShow(UploadText(5481));
        link.Logout();
        return 0;
    }
    int result = 0;
    char saved[64];
    // The mask keeps the seconds within 32 bits, at most ten digits: 1700000000 gives
    // "_1700000000.sav".
    std::snprintf(saved, sizeof saved, "_%lu.sav", static_cast<unsigned long>(QDateTime::currentSecsSinceEpoch() & 0xFFFFFFFFu));
    std::string destination = temp.filePath(QString::fromLatin1(saved)).toStdString();
    int firstResult = -1;
    {
        COnlineUpload upload(parent, &link, UploadPackageName(runFile, ".SAV"), destination, true);
        const int end = upload.exec();
        // Read whether or not the dialog was accepted, since this value alone decides on the .ZIP
        // attempt below.
        firstResult = upload.Result();
        if (end == QDialog::Accepted) {
            const std::string name = askName();
            if (!name.empty()) {
                if (ConvertOldProjectUpload(name, destination, programFolder, logText) == 1) {
                    logText(formatText(5478, name));
                } else {
                    logAndShow(formatText(5479, name));
                }
                result = 1;
            }
        }
    }
    // Any other failure of the first attempt the upload dialog has shown already.
    if (firstResult == 1) {
        // Has to come before destination is given its new value, as the removal at the end knows
        // only the latest path.
        QFile::remove(QString::fromStdString(destination));
        destination = temp.filePath(QStringLiteral("zip_upload.zip")).toStdString();
        COnlineUpload upload(parent, &link, UploadPackageName(runFile, ".ZIP"), destination, false);
        if (upload.exec() == QDialog::Accepted) {
            const std::string name = askName();
            if (!name.empty()) {
                std::string reason;
                if (UnpackUploadedProject(name, destination, logText, &reason) == 1) {
                    logText(formatText(5478, name));
                    result = 1;
                } else {
                    logAndShow(formatText(5479, name), reason);
                }
            }
        }
    }
    // When no package arrived there is no such file, and remove just returns false.
    QFile::remove(QString::fromStdString(destination));
    link.Logout();
    return result;
}
