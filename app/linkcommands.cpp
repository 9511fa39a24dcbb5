// The application's commands on the controller connection and the entry of their library, which
// the program opens on the first of them: Preferences (with the Communication page), the start-up
// wizard, the version information and the state of the connection.
#include "app/application.h"

#include "app/cfgcomport.h"
#include "app/cfgdirectory.h"
#include "app/cfgonline.h"
#include "app/linklayer.h"
#include "app/terminalcommands.h"
#include "app/versioninfodlg.h"
#include "appservices/cisettings.h"
#include "link/comportscan.h"
#include "link/controllerlink.h"
#include "link/wizard.h"
#include "platform/codepage.h"
#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "platform/userprofile.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "terminal/editor/qzvchildframe.h"
#include "ui/propertysheet.h"

#include <QFileDialog>

#include <cstdlib>

namespace {

constexpr UINT IDS_PREFERENCES = 8500;
constexpr UINT IDS_RESTART_QUESTION = 8502;
constexpr int kCmdEditor = 32864;
constexpr int kCmdOnline = 32865;
constexpr int kCmdSave = 57603;
constexpr int kCmdDownloadSettings = 34087;

// Puts name in place of the first two "%s" by plain text replacement, so a translated text with
// fewer placeholders does no harm and a third one stays as it is. "Close %s? %s must restart."
// with "App" gives "Close App? App must restart." The second search starts again at the front, so
// name itself must not contain "%s".
std::string formatTwice(const std::string &format, const std::string &name)
{
    std::string text = format;
    for (int i = 0; i < 2; ++i) {
        const auto pos = text.find("%s");
        if (pos == std::string::npos)
            break;
        text.replace(pos, 2, name);
    }
    return text;
}

// All four values count, whichever method is chosen: a new IP address is a change even when
// method, port and baud rate stay the same. Port and address are compared without regard to case.
bool sameConnection(int method, const std::string &port, long baud, const std::string &ip, int oldMethod,
                    const std::string &oldPort, long oldBaud, const std::string &oldIp)
{
    return method == oldMethod && plat::equalNoCase(port, oldPort) && baud == oldBaud && plat::equalNoCase(ip, oldIp);
}

// Fills the pages from the current settings, runs the sheet and stores the results only after it
// was accepted. The old values are kept in locals to tell afterwards what really changed.
void runPreferences(CJQXApp &app)
{
    CCfgDirectory directory;
    CCfgComPort comPort;
    CCfgOnline online;

    directory.m_embedImages = app.GetEmbedHtmlImages() != 0;
    std::string oldSuffix;
    app.GetResourceSuffix(&oldSuffix);
    directory.m_resourceSuffix = oldSuffix;

    int oldMethod = 0;
    std::string oldPort;
    long oldBaud = 0;
    std::string oldIp;
    int fromProject = app.GetCiMethod(&oldMethod);
    // The results are joined with |= and not ||, because each getter must run to fill its value.
    // One nonzero result is enough to preselect saving in the project.
    fromProject |= app.GetCiComPort(&oldPort);
    fromProject |= app.GetCiBaudRate(&oldBaud);
    fromProject |= app.GetCiIpAddress(&oldIp);
    comPort.m_method = oldMethod;
    comPort.SetPortName(oldPort);
    comPort.m_baudText = std::to_string(oldBaud);
    comPort.m_ipText = oldIp;
    comPort.m_saveInProject = fromProject != 0;
    comPort.m_projectOpen = IsProjectOpen() != 0;

    int strings = 0, ffb = 0, bits32 = 0, bits64 = 0, floats = 0;
    auto &profile = plat::UserProfile::instance();
    strings = profile.getInt("PREFERENCES", "ONLINE_STRINGS", 1) != 0;
    ffb = profile.getInt("PREFERENCES", "ONLINE_FFB", 0) != 0;
    bits32 = profile.getInt("PREFERENCES", "ONLINE_32", 0) != 0;
    bits64 = profile.getInt("PREFERENCES", "ONLINE_64", 0) != 0;
    floats = profile.getInt("PREFERENCES", "ONLINE_FLOAT", 0) != 0;
    online.m_strings = strings;
    online.m_fieldbus = ffb;
    online.m_bits32 = bits32;
    online.m_bits64 = bits64;
    online.m_floats = floats;
    online.m_projectOpen = IsProjectOpen() != 0;

    const int stored = profile.getInt("PREFERENCES", "PREFSTAB", 0);
    CPropertySheet sheet(plat::fromAnsi(plat::LoadString(IDS_PREFERENCES)), app.GetMainWnd());
    sheet.setObjectName(QStringLiteral("Preferences"));
    sheet.AddPage(&directory);
    sheet.AddPage(&comPort);
    // The stored number may come from an edited profile or a sheet with more pages: with the two
    // pages added here, 0 and 1 are used and 5 falls back to the first page.
    sheet.SetActivePage(stored >= 0 && stored < sheet.PageCount() ? stored : 0);
    const int result = sheet.DoModal();
    // Written before the result is checked, so the last page is remembered after Cancel too.
    profile.writeInt("PREFERENCES", "PREFSTAB", sheet.LastActivePage());
    if (result != QDialog::Accepted)
        return;

    bool languageChanged = false;
    // A suffix that differs only in case is no change: it is neither stored nor followed by the
    // restart question.
    if (!plat::equalNoCase(directory.m_resourceSuffix, oldSuffix)) {
        profile.writeString("PREFERENCES", "RESOURCE_DLL",
                            directory.m_resourceSuffix.empty() ? nullptr : directory.m_resourceSuffix.c_str());
        languageChanged = true;
    }
    profile.writeInt("PREFERENCES", "EMBED_HTML_IMAGES", directory.m_embedImages ? 1 : 0);

    const std::string port = comPort.GetPortName();
    // strtol stops at the first character that does not fit, so "9600 Bd" gives 9600 and a text
    // without a leading number gives 0.
    const long baud = std::strtol(comPort.m_baudText.c_str(), nullptr, 10);
    // The connection goes into the project only when the box is ticked and a project is open at
    // this moment.
    SetCiSettings(comPort.m_method, port, static_cast<unsigned long>(baud), comPort.m_ipText,
                  comPort.m_saveInProject && IsProjectOpen());
    const bool connectionChanged =
        !sameConnection(comPort.m_method, port, baud, comPort.m_ipText, oldMethod, oldPort, oldBaud, oldIp);

    if (languageChanged) {
        const std::string question = formatTwice(plat::LoadString(IDS_RESTART_QUESTION), app.GetAppName());
        // Yes closes the main window and skips the connection check below; No goes on to it, so a
        // changed connection still ends online mode.
        if (app.DoMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            if (app.GetMainWnd())
                app.GetMainWnd()->close();
            return;
        }
    }
    if (connectionChanged)
        app.LeaveOnlineMode(false);
}

// Fills the pages, hands the wizard three callbacks for work that needs the application, and after
// Finish stores the connection and sends the commands of the chosen task. Any other way out
// changes none of the settings stored here.
void runWizard(CJQXApp &app)
{
    CWizard wizard(plat::fromAnsi(app.GetAppName()), nullptr, 0);
    CWizComPort &comPort = wizard.ComPortPage();

    int oldMethod = 0;
    std::string oldPort;
    long oldBaud = 0;
    std::string oldIp;
    app.GetCiMethod(&oldMethod);
    app.GetCiComPort(&oldPort);
    app.GetCiBaudRate(&oldBaud);
    app.GetCiIpAddress(&oldIp);
    comPort.m_method = oldMethod;
    comPort.SetPortName(oldPort);
    comPort.m_baudText = std::to_string(oldBaud);
    comPort.m_ipText = oldIp;

    if (!app.GetRecentFiles().empty())
        wizard.ProjectPage().m_path = app.GetRecentFiles().front();

    // The file-transfer page from the section WebTransfer (shown by no choice, not written back).
    CWizFiletrans &files = wizard.FiletransPage();
    auto &profile = plat::UserProfile::instance();
    if (IsProjectOpen()) {
        CJQXProject *project = app.GetProject();
        std::string folder = project->GetFilePath();
        // "/home/plant/line.qzv" becomes "/home/plant".
        folder = folder.substr(0, folder.find_last_of('/'));
        // This marker as the default tells a missing key from one stored as an empty text, which a
        // plain empty default could not.
        constexpr const char *kUnset = "\x01unset";
        std::string local = project->ReadSetting("WebTransfer", "PathLocal", kUnset);
        if (local == kUnset) {
            local = folder + "/web";
        } else if (local.size() < 2 || local[1] != ':') {
            // A stored path without a drive is relative to the project folder.
            const auto start = local.find_first_not_of("\\/");
            // Leading separators are dropped before joining, so "\html" and "html" both end up
            // below the project folder, while "c:\web" is kept because of its colon. An empty path
            // or one of separators alone leaves the project folder.
            local = plat::joinPath(folder, start == std::string::npos ? std::string() : local.substr(start));
        }
        files.m_local = local;
        files.m_remote = project->ReadSetting("WebTransfer", "PathRemote", kUnset);
        if (files.m_remote == kUnset) {
            ControllerType type;
            project->GetControllerType(&type);
            // Without a stored remote path, the root folder set for the controller type's web
            // server is used; its section is the type's name followed by the suffix. "b:\web"
            // applies only when that is missing as well.
            files.m_remote = project->ReadSetting(std::string(type.name) + "_DRV_WEB_SRVR", "ROOTDIR", "b:\\web");
        }
        files.m_deleteRemote = project->ReadInt("WebTransfer", "DeleteFiles", 0) != 0;
        files.m_deleteLocal = project->ReadInt("WebTransfer", "DeleteFiles2", 0) != 0;
        files.m_includeSubs = project->ReadInt("WebTransfer", "IncludeSubs", 0) != 0;
        files.m_direction = project->ReadInt("WebTransfer", "Direction", 0);
    } else {
        // Without a project the same keys come from the user profile. The local default then lies
        // in the program folder, and a relative path is taken as stored.
        files.m_local = profile.getString("WebTransfer", "PathLocal", plat::joinPath(app.GetProgramFolder(), "web"));
        files.m_remote = profile.getString("WebTransfer", "PathRemote", "b:\\web");
        files.m_deleteRemote = profile.getInt("WebTransfer", "DeleteFiles", 0) != 0;
        files.m_deleteLocal = profile.getInt("WebTransfer", "DeleteFiles2", 0) != 0;
        files.m_includeSubs = profile.getInt("WebTransfer", "IncludeSubs", 0) != 0;
        files.m_direction = profile.getInt("WebTransfer", "Direction", 0);
    }

    // The callbacks hold app by reference and use it while the wizard runs. This one returns
    // false, with nothing opened, for an empty path or when saving the changes was broken off.
    wizard.openDocument = [&app](const std::string &path) {
        // The open document's changes are offered for saving first, as with File > Open.
        if (path.empty() || (app.GetMainWnd() && !app.GetMainWnd()->SaveModified()))
            return false;
        return app.OpenDocumentFile(path) != nullptr;
    };
    wizard.promptFileName = [&app](std::string &path) {
        const QString file = QFileDialog::getOpenFileName(app.GetMainWnd(), QString(), plat::fromPath(path),
                                                          QStringLiteral("QZV Configuration (*.qzv);;All files (*)"));
        // On Cancel the caller's path stays unchanged.
        if (file.isEmpty())
            return false;
        path = plat::toPath(file);
        return true;
    };
    wizard.takeProjectConnection = [&app](CWizComPort &page) {
        int method = 0;
        std::string port;
        long baud = 0;
        std::string ip;
        int fromProject = app.GetCiMethod(&method);
        fromProject |= app.GetCiComPort(&port);
        fromProject |= app.GetCiBaudRate(&baud);
        fromProject |= app.GetCiIpAddress(&ip);
        // The page is overwritten as a whole or not at all: when no getter reports a project
        // value, the entries already on it remain.
        if (!fromProject)
            return;
        page.m_method = method;
        page.SetPortName(port);
        page.m_baudText = std::to_string(baud);
        page.m_ipText = ip;
    };

    if (wizard.DoModal() != ID_WIZFINISH)
        return;

    const std::string port = comPort.GetPortName();
    const long baud = std::strtol(comPort.m_baudText.c_str(), nullptr, 10);
    // Unlike Preferences, the wizard never asks for the connection to be saved in the project.
    SetCiSettings(comPort.m_method, port, static_cast<unsigned long>(baud), comPort.m_ipText, false);
    if (!sameConnection(comPort.m_method, port, baud, comPort.m_ipText, oldMethod, oldPort, oldBaud, oldIp))
        app.LeaveOnlineMode(false);

    auto send = SendWizardCommand;
    // By now the new connection is stored and a changed one has ended online mode, so the commands
    // sent here start from the user's choice. A choice outside 0 to 2 sends nothing.
    switch (wizard.GetChoice()) {
    case 0:
        send(kCmdOnline);
        break;
    case 1:
        send(kCmdOnline);
        send(kCmdSave);
        send(kCmdEditor);
        break;
    case 2:
        send(kCmdDownloadSettings);
        break;
    default:
        break;
    }
}

void showVersionInfo(QWidget *owner)
{
    CVersionInfoDlg dlg(owner);
    dlg.exec();
}

int adapterPort()
{
    // The scan comes first so that the port returned reflects the adapters present now.
    ScanComPorts();
    return GetQZVAdapterPort();
}

int usedCommPlatform()
{
    return CControllerLink::UsedCommPlatform();
}

bool linkActive()
{
    return CControllerLink::IsActive() != 0;
}

} // namespace

extern "C" Q_DECL_EXPORT const AppLinkLayer *qzvAppLinkLayer()
{
    // The order must follow the fields of AppLinkLayer. Several entries share a signature,
    // adapterPort and usedCommPlatform for example, so the compiler would not notice if they were
    // swapped.
    static const AppLinkLayer layer{runPreferences, runWizard, showVersionInfo, adapterPort, usedCommPlatform, linkActive};
    return &layer;
}
