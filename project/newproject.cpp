/*
 * Builds the folder of a new project and fills it with a project file, the controller image and an
 * empty documentation file. The name and folder are checked before anything is written, and each
 * failure that ends the work shows a message and returns 0. The terminal defaults come through a
 * callback that must be installed beforehand; without one the project is still created, but with
 * no terminal keys and no image.
 */
#include "project/newproject.h"

#include "appservices/shellhelpers.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "ui/uimessagebox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

// Being a local static, the callback exists from its first use, so it can be set even while other
// globals are being initialised.
NewProjectTerminalProvider &provider()
{
    static NewProjectTerminalProvider p;
    return p;
}

std::string rowName(int row)
{
    ControllerType type;
    GetControllerTypeRecord(&type, row);
    return type.name;
}

// Tries USER, then the password database for the current user id, then falls back to "NOBODY"; the
// result is never empty and at most 1024 bytes long.
std::string userName()
{
    const char *name = std::getenv("USER");
    std::string user = name ? name : "";
    if (user.empty()) {
        if (const passwd *entry = ::getpwuid(::getuid()))
            user = entry->pw_name ? entry->pw_name : "";
    }
    if (user.size() > 1024)
        user.resize(1024);
    return user.empty() ? "NOBODY" : user;
}

std::string creationText()
{
    // applicationFilePath needs a live application object, hence the test.
    const std::string program =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath().toStdString() : std::string();
    const std::string when =
        plat::toAnsi(QLocale::system().toString(QDateTime::currentDateTime(), QLocale::LongFormat));
    return GetProductVersion(program) + ": " + when + " by " + userName();
}

} // namespace

void SetNewProjectTerminalProvider(NewProjectTerminalProvider p)
{
    provider() = std::move(p);
}

int CreateNewProject(std::string_view name, std::string_view typeName, std::string_view comment)
{
    if (!IsProjectFolderName(name)) {
        UiMessageBox(plat::LoadString(8623), MB_ICONSTOP);
        return 0;
    }
    const QString folder = QString::fromStdString(GetProjectFolderOf(name));
    if (QFileInfo::exists(folder)) {
        UiMessageBox(plat::LoadString(8622), MB_ICONSTOP);
        return 0;
    }
    // mkdir creates just the last level, so the parent must exist. Its result is ignored because
    // the directory test below decides.
    QDir().mkdir(folder);
    if (!QFileInfo(folder).isDir()) {
        UiMessageBox(plat::LoadString(8623), MB_ICONSTOP);
        return 0;
    }
    const std::string folderPath = folder.toStdString();

    plat::IniFile file(plat::joinPath(folderPath, "Project.QDN"));
    file.set("PROJECT", "CREATED", creationText());
    file.set("PROJECT", "TARGET", typeName);
    file.set("PROJECT", "COMMENT", comment);
    file.set("PROJECT", "USE_MPRAM_IO", "0");

    // Row 1 gets IO_0 = "YKV.IOD,0,0,0" in the section named after that row's type.
    for (const auto &[row, description] : {std::pair{1, "YKV.IOD"}, std::pair{5, "QRV0.IOD"}}) {
        const std::string section = rowName(row) + "_IO";
        file.removeSection(section);
        file.set(section, "IO_0", std::string(description) + ",0,0,0");
    }

    const std::string ykvx = rowName(CONTROLLER_TYPE_YKVX);
    file.removeSection(ykvx + "_IO");
    NewProjectTerminalDefaults defaults;
    if (provider())
        defaults = provider()();
    for (const auto &[key, value] : defaults.ioKeys)
        file.set(ykvx + "_IO", key, value);
    if (defaults.writeControllerImage)
        defaults.writeControllerImage(plat::joinPath(folderPath, "YKVQZV.BIN"));

    file.removeSection(ykvx + "_DRV");
    const char *const drivers[] = {"YKVQZV", "MODBUSTCP", "TCPIPQZV", "WEB_SRVR"};
    // Writes DRV_0 to DRV_3; the bound 4 must match the length of drivers.
    for (int i = 0; i < 4; ++i)
        file.set(ykvx + "_DRV", "DRV_" + std::to_string(i), drivers[i]);
    const struct
    {
        const char *driver;
        const char *key;
        const char *value;
    } options[] = {
        {"YKVQZV", "SOLL", ""},
        {"MODBUSTCP", "SOLL", ""},
        {"TCPIPQZV", "IP", "0.0.0.0"},
        {"TCPIPQZV", "MASK", "255.255.255.0"},
        {"TCPIPQZV", "GATEWAY", "0.0.0.0"},
        {"WEB_SRVR", "ROOTDIR", "B:\\WEB"},
    };
    // Every driver section is cleared before any option is set, because TCPIPQZV has three options
    // and clearing between them would drop the earlier ones.
    for (const char *driver : drivers)
        file.removeSection(ykvx + "_DRV_" + driver);
    for (const auto &option : options)
        file.set(ykvx + "_DRV_" + option.driver, option.key, option.value);

    char stamp[32];
    // Just the low 32 bits of the time are kept, at most ten digits, which fit the buffer.
    std::snprintf(stamp, sizeof stamp, "%lu",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(GetCurrentTime64())));
    file.set("PROJECT", "TIMESTAMP", stamp);
    // Write failures of the project file are not reported; the documentation file decides.
    file.save();

    QFile doc(QString::fromStdString(plat::joinPath(folderPath, "Project.txt")));
    // Opening is enough to create the empty file; nothing is written to it.
    if (!doc.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        UiMessageBox(plat::LoadString(8621), MB_ICONSTOP);
        return 0;
    }
    doc.close();
    return 1;
}
