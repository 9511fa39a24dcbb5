#include "app/projectcommands.h"

#include "app/application.h"
#include "terminal/editor/qzvchildframe.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "project/dialogs/tipdlg.h"
#include "project/externaltool.h"
#include "project/jqxproject.h"
#include "project/projectarchive.h"
#include "project/terminal/newprojectterminal.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#include <cstdio>

namespace {

constexpr UINT kIconStop = 0x10;
constexpr int kTipOfTheDay = 32774;
constexpr int kProjectClose = 32782;
constexpr int kProjectBackup = 32796;
constexpr int kProjectRestore = 34000;

struct WaitCursor
{
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

void rememberBackupFolder(const QString &file)
{
    const std::string folder = plat::toPath(QFileInfo(file).absolutePath());
    plat::UserProfile::instance().writeString("PREFERENCES", "BACKUP_DIR", folder.c_str());
}

QString backupStartFolder(const CJQXApp &app)
{
    const std::string stored = plat::UserProfile::instance().getString("PREFERENCES", "BACKUP_DIR", app.GetBackupFolder());
    return plat::fromPath(stored);
}

void onBackup(CJQXApp &app)
{
    CJQXProject *project = app.GetProject();
    if (!project || !project->IsOpen())
        return;
    const QString start = backupStartFolder(app) + "/" + plat::fromPath(project->GetName()) + ".zip";
    const QString file = QFileDialog::getSaveFileName(app.GetMainWnd(), {}, start, QStringLiteral("Zip files (*.zip)"));
    if (file.isEmpty())
        return;
    rememberBackupFolder(file);
    PackProject(app, project->GetName(), plat::toPath(file));
}

void onRestore(CJQXApp &app)
{
    const QString file =
        QFileDialog::getOpenFileName(app.GetMainWnd(), {}, backupStartFolder(app), QStringLiteral("Zip files (*.zip)"));
    if (file.isEmpty())
        return;
    rememberBackupFolder(file);
    if (QFileInfo(file).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) != 0) {
        char text[1200];
        std::snprintf(text, sizeof text, plat::LoadString(8654).c_str(), plat::toPath(file).c_str());
        app.DoMessageBox(text, kIconStop);
        return;
    }
    RestoreProject(app, plat::toPath(QFileInfo(file).completeBaseName()), plat::toPath(file));
}

} // namespace

void InstallProjectCommandHooks(CJQXApp &app)
{
    InstallNewProjectTerminalDefaults();
    SetToolHostHooks({[&app] { return app.LeaveOnlineMode(false) != 0; }});
}

int PackProject(CJQXApp &app, const std::string &name, const std::string &archivePath)
{
    CJQXProject *project = app.GetProject();
    const bool wasOpen = project->IsOpen();
    if (wasOpen && !app.CloseProject())
        return 0;
    int result = 0;
    {
        WaitCursor wait;
        result = PackProjectFolder(GetProjectFolderOf(name), archivePath, ProjectArchiveComment(name, ","));
    }
    if (wasOpen)
        project->Open(name);
    return result;
}

int RestoreProject(CJQXApp &app, const std::string &name, const std::string &archivePath)
{
    if (!IsProjectFolderName(name)) {
        app.DoMessageBox(plat::LoadString(8657), kIconStop);
        return 0;
    }
    CJQXProject *project = app.GetProject();
    const std::string wasOpen = project->IsOpen() ? project->GetName() : std::string();
    if (!wasOpen.empty() && !app.CloseProject())
        return 0;
    int unpacked = 0;
    {
        WaitCursor wait;
        unpacked = UnpackProjectArchive(name, archivePath);
    }
    if (!unpacked) {
        app.DoMessageBox(plat::LoadString(8657), kIconStop);
        if (!wasOpen.empty())
            project->Open(wasOpen);
        return 0;
    }
    return project->Open(name) ? 1 : 0;
}

int RunToolNumber(int n)
{
    const auto tool = LoadTool(n);
    return tool ? RunTool(*tool) : -1;
}

bool OnProjectCommand(CJQXApp &app, int id)
{
    switch (id) {
    case kTipOfTheDay: {
        std::string suffix;
        app.GetResourceSuffix(&suffix);
        CTipDlg dlg(suffix, app.GetProgramFolder(), app.GetMainWnd());
        dlg.exec();
        return true;
    }
    case kProjectClose:
        if (app.GetProjectCommandsEnabled())
            app.CloseProject();
        return true;
    case kProjectBackup:
        onBackup(app);
        return true;
    case kProjectRestore:
        onRestore(app);
        return true;
    default:
        return false;
    }
}

bool IsProjectCommandEnabled(const CJQXApp &app, int id, bool *enabled)
{
    const bool open = app.GetProject() && app.GetProject()->IsOpen();
    switch (id) {
    case kTipOfTheDay:
    case kProjectRestore:
        *enabled = true;
        return true;
    case kProjectClose:
        *enabled = open && app.GetProjectCommandsEnabled();
        return true;
    case kProjectBackup:
        *enabled = open;
        return true;
    default:
        return false;
    }
}
