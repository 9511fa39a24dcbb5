/*
 * Runs the commands that create, open, change, pack, restore and mail projects, with
 * OnProjectCommand choosing one by id. The application has one project object, so a command that
 * works on a project's folder or type closes the project first and opens it again through
 * OpenProject, which also brings back its windows, title and recent-file entry. A refused close
 * ends the command. Names are copied before closing, because the open project's name empties then.
 * New, open, explore and restore first pass checkProjectsFolder, which settles the folder that
 * project names refer to.
 */
#include "app/projectcommands.h"

#include "app/application.h"
#include "app/buildcommands.h"
#include "appservices/msgwnd.h"
#include "projectbuild/projectcleanup.h"
#include "terminal/editor/qzvchildframe.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "platform/userprofile.h"
#include "project/controllertype.h"
#include "project/dialogs/allocentrydlg.h"
#include "project/dialogs/projectdialog.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/dialogs/projectexplorer.h"
#include "project/dialogs/projectinfodlg.h"
#include "project/dialogs/projectopendlg.h"
#include "project/dialogs/projectprint.h"
#include "project/dialogs/tipdlg.h"
#include "project/externaltool.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/newproject.h"
#include "project/projectarchive.h"
#include "terminal/model/newprojectterminal.h"
#include "terminal/export/reportmailstate.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <cstring>

namespace {

constexpr UINT kIconExclamation = 0x30;

// Holds the wait cursor for one scope. Qt stacks override cursors, so each set needs its restore;
// the destructor guarantees that on early returns too.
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

// The folder of the last backup or restore wins; the application's backup folder serves only until
// one has been stored.
QString backupStartFolder(const CJQXApp &app)
{
    const std::string stored = plat::UserProfile::instance().getString("PREFERENCES", "BACKUP_DIR", app.GetBackupFolder());
    return plat::fromPath(stored);
}

bool checkProjectsFolder(CJQXApp &app);

void onBackup(CJQXApp &app)
{
    CJQXProject *project = app.GetProject();
    if (!project || !project->IsOpen())
        return;
    // For a project PUMP the dialog proposes PUMP.zip in the start folder.
    const QString start = backupStartFolder(app) + "/" + plat::fromPath(project->GetName()) + ".zip";
    const QString file = QFileDialog::getSaveFileName(app.GetMainWnd(), {}, start, QStringLiteral("Zip files (*.zip)"));
    if (file.isEmpty())
        return;
    rememberBackupFolder(file);
    MsgWndClear();
    PackProject(app, project->GetName(), plat::toPath(file));
}

void onRestore(CJQXApp &app)
{
    const QString file =
        QFileDialog::getOpenFileName(app.GetMainWnd(), {}, backupStartFolder(app), QStringLiteral("Zip files (*.zip)"));
    if (file.isEmpty())
        return;
    // The folder is stored before the file is checked, so the next dialog starts there even if
    // this file is turned down.
    rememberBackupFolder(file);
    if (QFileInfo(file).suffix().compare(QStringLiteral("zip"), Qt::CaseInsensitive) != 0) {
        char text[1200];
        std::snprintf(text, sizeof text, plat::LoadString(8654).c_str(), plat::toPath(file).c_str());
        app.DoMessageBox(text, MB_ICONHAND);
        return;
    }
    if (!checkProjectsFolder(app))
        return;
    // The project to restore into: the archive's name unless the user names another.
    CProjectDialog dlg(app.GetMainWnd());
    dlg.SetTitle(plat::LoadString(8655));
    // Proposes at most eight characters of the file name without its last extension:
    // "pumpstation.zip" gives "pumpstat". The user can still change it in the dialog.
    dlg.SetName(plat::toPath(QFileInfo(file).completeBaseName()).substr(0, 8));
    dlg.SetAllowReplace(true);
    if (dlg.exec() != QDialog::Accepted)
        return;
    RestoreProject(app, dlg.GetName(), plat::toPath(file));
}

// Fills a string table text with up to two strings. A text with fewer placeholders ignores the
// rest, and a result of 1200 characters or more is cut to fit the buffer.
std::string formatted(UINT id, const char *a = "", const char *b = "")
{
    char text[1200];
    std::snprintf(text, sizeof text, plat::LoadString(id).c_str(), a, b);
    return text;
}

// The projects folder from PREFERENCES/PROJECT_DIR, asked for when it does not exist; switching to
// another folder closes the project of the old one. False ends the command.
bool checkProjectsFolder(CJQXApp &app)
{
    // Reads the profile anew on each call, so the check after OnPreferences sees what the user has
    // just entered.
    auto folder = [] { return plat::UserProfile::instance().getString("PREFERENCES", "PROJECT_DIR", ""); };
    auto exists = [](const std::string &path) { return !path.empty() && QFileInfo(plat::fromPath(path)).isDir(); };
    if (!exists(folder())) {
        if (app.DoMessageBox(plat::LoadString(8508), MB_OKCANCEL | kIconExclamation) == IDOK)
            app.OnPreferences();
        if (!exists(folder())) {
            app.DoMessageBox(plat::LoadString(8507), MB_ICONHAND);
            return false;
        }
    }
    const std::string stored = folder();
    const std::string full = plat::toPath(QFileInfo(plat::fromPath(stored)).absoluteFilePath());
    // The stored path is made absolute for this comparison, so a relative spelling of the current
    // folder does not close the project. If the close is refused, the old folder stays in force.
    if (!plat::equalNoCase(full, GetProjectsDir()) && !app.CloseProject())
        return false;
    SetProjectsDir(stored);
    return true;
}

bool saveAllDocuments(CJQXApp &app)
{
    // Without a main window there is nothing to ask about, which counts as saved.
    return !app.GetMainWnd() || app.GetMainWnd()->SaveModified();
}

// Imported programs carry no source: their object file for the new type comes from the new type's
// run-time library, found by the file name the import of the old type recorded.
void reimportForNewTarget(CJQXProject *project, const std::string &oldType, const std::string &newType)
{
    const std::string newName = GetControllerTypeName(newType);
    // GetModuleAt returns null past the last module, which ends the loop. A module that cannot be
    // imported is reported and skipped, so the others still get their turn.
    for (int i = 0; ModuleEntry *entry = project->GetModuleAt(i); ++i) {
        if (entry->language != ML_IMPORTED)
            continue;
        const std::string objectPath = project->GetObjectPath(entry, newType.c_str());
        // An object file already present for the new type is kept, for instance from an earlier
        // change to that type.
        if (QFileInfo::exists(plat::fromPath(objectPath)))
            continue;
        // The module file records one import source per controller type. The default "empty" marks
        // a missing record, and without one there is no file name to look for.
        const std::string importedFrom =
            plat::GetPrivateProfileString("Import", oldType, "empty", project->GetModulePath(entry));
        if (importedFrom == "empty") {
            // Finished texts go through "%s", so a percent sign in a file or module name is not
            // taken for a placeholder.
            MsgWndPrintfEx(0, "%s", plat::LoadString(9206).c_str());
            MsgWndPrintf("%s", formatted(9204, entry->displayName).c_str());
            continue;
        }
        // Only the file name counts, since the folder belongs to the old type. Backslashes are
        // turned first: "C:\lib\PID.OBJ" gives "PID.OBJ", which is then looked up in the new
        // type's library.
        const std::string fileName = plat::toPath(QFileInfo(plat::fromPath(plat::toSlashes(importedFrom))).fileName());
        const std::string candidate = plat::findFileNoCase(GetRuntimePath(fileName, newType));
        if (fileName.empty() || !QFileInfo(plat::fromPath(candidate)).isFile()) {
            MsgWndPrintfEx(0, "%s", formatted(9203, fileName.c_str(), newName.c_str()).c_str());
            MsgWndPrintf("%s", formatted(9204, entry->displayName).c_str());
            continue;
        }
        // QFile::copy does not overwrite, and the existence test above reports a dangling link as
        // absent, so whatever holds the name is removed first.
        QFile::remove(plat::fromPath(objectPath));
        if (!QFile::copy(plat::fromPath(candidate), plat::fromPath(objectPath))) {
            MsgWndPrintf("%s", formatted(9205, fileName.c_str()).c_str());
            MsgWndPrintf("%s", formatted(9204, entry->displayName).c_str());
            continue;
        }
        QFile copy(plat::fromPath(objectPath));
        // The copy takes over the permissions of the library file; a read-only one would block
        // later writing.
        copy.setPermissions(copy.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        // Recording the source under the new type lets the next type change start from here.
        plat::WritePrivateProfileString("Import", newType.c_str(), candidate.c_str(), project->GetModulePath(entry));
        MsgWndPrintf("%s", formatted(9208, fileName.c_str(), entry->displayName).c_str());
    }
}

// The archive a mail carries stays until the program ends: the mail program may read it after
// xdg-email has returned.
QTemporaryDir &mailFolder()
{
    static QTemporaryDir folder;
    return folder;
}

} // namespace

void InstallProjectCommandHooks(CJQXApp &app)
{
    InstallNewProjectTerminalDefaults();
    // A tool that needs the serial port: the online windows let it go only on a serial connection.
    SetToolHostHooks({[&app] { return app.LeaveOnlineMode(true) != 0; }});
    ProjectDialogHooks &hooks = GetProjectDialogHooks();
    hooks.closeProject = [&app] { return app.CloseProject(); };
    hooks.openProject = [&app](const std::string &name) { return OpenProject(app, name) != 0; };
    hooks.newProject = [&app] { OnProjectNew(app); };
    hooks.languageCode = [&app] {
        std::string code;
        app.GetLanguageCode(&code);
        return code;
    };
    GetOperandHostHooks().editAllocEntry = [&app](AllocEntry &entry, bool focusSymbol) {
        return EditAllocListEntry(&entry, focusSymbol ? 2 : 0, app.GetMainWnd()) == 1;
    };
}

int OpenProject(CJQXApp &app, const std::string &name)
{
    int opened = 0;
    {
        WaitCursor wait;
        // The wait cursor covers only the loading and is gone before any window opens.
        opened = app.GetProject()->Open(name);
    }
    if (opened)
        RestoreProjectWindows(app);
    if (opened && app.GetMainWnd())
        app.GetMainWnd()->OnUpdateFrameTitle();
    if (opened)
        app.AddToRecentFileList(plat::joinPath(GetProjectsDir(), name));
    return opened;
}

void RestoreProjectWindows(CJQXApp &app)
{
    CJQXProject *project = app.GetProject();
    // The list of names grows until it no longer fills the buffer.
    std::vector<char> names(4096);
    // A result within two characters of the buffer size means the list was cut. With 4096 bytes,
    // 4094 or more doubles the buffer and reads again.
    while (project->ReadSectionKeys("WINDOWS", names.data(), unsigned(names.size())) >= names.size() - 2)
        names.resize(names.size() * 2);
    std::vector<std::string> keys;
    // The names lie one after another, each ended by a zero, and an empty name ends the list:
    // "A\0B\0\0" gives A and B.
    for (const char *name = names.data(); *name; name += std::strlen(name) + 1)
        keys.emplace_back(name);
    for (const std::string &key : keys) {
        // The keys are window names and file names without a folder; a project file from elsewhere
        // does not get to open any other file.
        if (!plat::isSafeRelativeName(key) || key.find_first_of("/\\") != std::string::npos)
            continue;
        const std::string placement = project->ReadSetting("WINDOWS", key);
        if (app.OpenDocumentFile(key) && !placement.empty() && app.GetMainWnd())
            RestoreWindowPlacement(app.GetMainWnd(), placement.c_str());
    }
}

void OnProjectNew(CJQXApp &app)
{
    if (!checkProjectsFolder(app))
        return;
    CProjectDialog dlg(app.GetMainWnd());
    dlg.SetTitle(plat::LoadString(8652));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The dialog asks for the name only; the type is chosen in the settings that follow.
    if (!CreateNewProject(dlg.GetName(), GetRuntimeTargetList().front(), plat::LoadString(5002)))
        return;
    // The new project is created before the current one closes, so a failed creation leaves the
    // current one open. If the close is refused, the new project remains on disk unopened.
    if (!app.CloseProject())
        return;
    if (OpenProject(app, dlg.GetName()))
        OnProjectSettings(app);
}

void OnProjectOpen(CJQXApp &app)
{
    if (!checkProjectsFolder(app))
        return;
    CProjectOpenDlg dlg(app.GetMainWnd());
    dlg.SetTitle(plat::LoadString(8627));
    // The current project closes only after a choice was made; cancelling the dialog leaves it
    // open.
    if (dlg.exec() != QDialog::Accepted || !app.CloseProject())
        return;
    OpenProject(app, dlg.GetName());
}

void OnProjectExplore(CJQXApp &app)
{
    if (!checkProjectsFolder(app))
        return;
    CProjectExplorer dlg(app.GetMainWnd());
    dlg.exec();
}

void OnProjectSettings(CJQXApp &app)
{
    CJQXProject *project = app.GetProject();
    if (!project->IsOpen())
        return;
    std::string name = project->GetName();
    // The old type is kept because the import records are looked up under it after the project has
    // changed.
    const std::string oldType = project->GetTarget();
    CProjectInfoDlg dlg(app.GetMainWnd());
    dlg.SetName(name);
    dlg.SetCurrentName(name);
    dlg.SetCreated(project->GetCreated());
    dlg.SetComment(project->GetComment());
    dlg.SetTarget(oldType);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Names are compared without case, so changing "Pump" to "PUMP" does not count as a rename.
    if (!plat::equalNoCase(dlg.GetName(), name)) {
        if (!app.CloseProject())
            return;
        // A failed rename (reported by RenameProjectDir) reopens the project under its old name.
        const bool renamed = RenameProjectDir(name, dlg.GetName()) != 0;
        if (renamed)
            name = dlg.GetName();
        // After a failed rename the command stops here, and the comment and type from the dialog
        // are not applied.
        if (!OpenProject(app, name) || !renamed)
            return;
    }
    project->SetComment(dlg.GetComment());
    if (app.GetMainWnd())
        app.GetMainWnd()->OnUpdateFrameTitle();
    const std::string newType = dlg.GetTarget();
    if (plat::equalNoCase(newType, oldType))
        return;
    MsgWndClear();
    MsgWndPrintf("%s", plat::LoadString(9200).c_str());
    if (!app.CloseProject())
        return;
    // The type is written while the project is closed, so that the following open loads it with
    // the new type. The modules are re-imported last, because that needs the project open.
    SetProjectTargetOf(newType, name);
    if (!OpenProject(app, name))
        return;
    MsgWndPrintf("%s", formatted(9201, GetControllerTypeName(oldType).c_str(), GetControllerTypeName(newType).c_str()).c_str());
    reimportForNewTarget(project, oldType, newType);
}

int OnProjectSendMail(CJQXApp &app)
{
    CJQXProject *project = app.GetProject();
    if (!project->IsOpen() || !mailFolder().isValid())
        return 0;
    const std::string name = project->GetName();
    const std::string archive = plat::toPath(mailFolder().filePath(plat::fromPath(name) + QStringLiteral(".zip")));
    QFile::remove(plat::fromPath(archive));
    // Packing closes the project and opens it again; if it did not come back, no mail is started.
    if (!PackProject(app, name, archive) || !project->IsOpen())
        return 0;
    const QString program = MailProgram();
    if (program.isEmpty()) {
        app.DoMessageBox(plat::LoadString(61840), MB_ICONHAND);
        return 0;
    }
    // An argument list, no shell: the path reaches the mail program as one argument.
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("--attach"), plat::fromPath(archive)});
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForStarted()) {
        app.DoMessageBox(plat::LoadString(61841), MB_ICONHAND);
        return 0;
    }
    if (process.state() != QProcess::NotRunning) {
        // A local event loop keeps the windows alive while the mail program runs. If the process
        // had already ended, its finished signal would not come again and the loop would never
        // quit, so the state is tested once more after connecting.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
    }
    // A crash counts as failure whatever the exit code. Code 3 shows the same message as finding
    // no mail program at all.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // xdg-email's 3: no mail program configured.
        app.DoMessageBox(plat::LoadString(process.exitCode() == 3 ? 61840 : 61842), MB_ICONHAND);
        return 0;
    }
    return 1;
}

int PackProject(CJQXApp &app, std::string name, const std::string &archivePath)
{
    // An empty name would archive the whole projects folder.
    if (!IsProjectFolderName(name))
        return 0;
    CJQXProject *project = app.GetProject();
    // Remembers whether to reopen: a project that was closed before packing stays closed.
    const bool wasOpen = project->IsOpen();
    if (wasOpen && !app.CloseProject())
        return 0;
    int result = 0;
    {
        WaitCursor wait;
        // What a make derives goes first: the backup holds the sources.
        CleanUpProject(name.c_str());
        MsgWndPrintf("%s", plat::LoadString(5363).c_str());
        result = PackProjectFolder(GetProjectFolderOf(name), archivePath, ProjectArchiveComment(name, ","));
        if (result)
            MsgWndPrintf("%s", formatted(5364, name.c_str(), archivePath.c_str()).c_str());
    }
    // The project comes back whether packing worked or not, and the result still tells only about
    // the archive.
    if (wasOpen)
        OpenProject(app, name);
    return result;
}

int RestoreProject(CJQXApp &app, const std::string &name, const std::string &archivePath)
{
    if (!IsProjectFolderName(name)) {
        app.DoMessageBox(plat::LoadString(8657), MB_ICONHAND);
        return 0;
    }
    CJQXProject *project = app.GetProject();
    // Whichever project is open is closed, even one with another name, as only one can be open. An
    // empty string means none was, so a failure has nothing to reopen.
    const std::string wasOpen = project->IsOpen() ? project->GetName() : std::string();
    if (!wasOpen.empty() && !app.CloseProject())
        return 0;
    int unpacked = 0;
    std::string reason;
    {
        WaitCursor wait;
        unpacked = UnpackProjectArchive(name, archivePath, &reason, ProjectFilePlace::Top);
    }
    if (!unpacked) {
        std::string text = plat::LoadString(8657);
        if (!reason.empty())
            text += "\n\n" + reason;
        app.DoMessageBox(text, MB_ICONHAND);
        if (!wasOpen.empty())
            OpenProject(app, wasOpen);
        return 0;
    }
    // On success the restored project stays open in place of the earlier one. An archive that
    // unpacks but does not open still gives 0.
    return OpenProject(app, name) ? 1 : 0;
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
    case kProjectNew:
        OnProjectNew(app);
        return true;
    case kProjectOpen:
        OnProjectOpen(app);
        return true;
    case kProjectSettings:
        OnProjectSettings(app);
        return true;
    case kProjectExplore:
        OnProjectExplore(app);
        return true;
    case kProjectSendMail:
        OnProjectSendMail(app);
        return true;
    case kProjectPrint:
        // Printing goes ahead only if the documents were saved first; otherwise the command ends
        // but still counts as handled.
        if (app.GetProject()->IsOpen() && saveAllDocuments(app))
            PrintOpenProject(app.GetMainWnd());
        return true;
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

