#include "app/application.h"

#include "app/buildcommands.h"
#include "app/callfile.h"
#include "app/commandlayer.h"
#include "app/editorframeservices.h"
#include "app/programcommands.h"
#include "app/linklayer.h"
#include "app/printlayer.h"
#include "app/projectcommands.h"
#include "appservices/appframehooks.h"
#include "appservices/cisettings.h"
#include "appservices/registeredmessages.h"
#include "appservices/shellhelpers.h"
#include "app/splashwnd.h"
#include "app/terminallayers.h"
#include "app/windowcommands.h"
#include "platform/ticktimer.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "platform/userprofile.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/editor/qzvcatalogbar.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/editor/qzveditorcommands.h"
#include "terminal/editor/qzvgraphview.h"
#include "terminal/editor/qzvdocmanager.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "ui/uimessagebox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

CJQXApp *g_app = nullptr;
// Set when a child window was restored maximised.
int g_childMaximised = 0;

constexpr UINT kWmCommand = 0x0111;
constexpr int kRecentFileCount = 8;

// Passes every event of the program through the splash screen's filter first.
class CSplashFilter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override { return CSplashWnd::FilterSplashMessage(event) == 1; }
};

// "-X" or "/X". An absolute path also begins with a slash here; a switch holds no further one.
bool isSwitch(const std::string &arg)
{
    if (arg.empty())
        return false;
    if (arg[0] == '-')
        return true;
    return arg[0] == '/' && arg.find('/', 1) == std::string::npos;
}

// The shell's print switches: "/p <file>" prints the file, "/pt <file> <printer> <driver> <port>"
// prints it on that printer (a name ending in ".pdf" is a PDF file); the program ends afterwards.
struct ShellPrint
{
    bool print = false;
    bool to = false;
    std::vector<std::string> params; // the file, then printer, driver and port
    std::string param(std::size_t i) const { return i < params.size() ? params[i] : std::string(); }
};

ShellPrint parseShellPrint(const std::vector<std::string> &args)
{
    ShellPrint shell;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty())
            continue;
        if (!isSwitch(args[i])) {
            shell.params.push_back(args[i]);
            continue;
        }
        const std::string flag = args[i].substr(1);
        if (plat::equalNoCase(flag, "p") || plat::equalNoCase(flag, "pt")) {
            shell.print = true;
            shell.to = flag.size() == 2;
        }
    }
    return shell;
}

// Names on the command line are relative to the folder the program was started from, which
// start-up replaces with the program's own folder: they are made absolute first. These are the
// document (or call file) and, for "/pt", a printer name that is a PDF file.
std::vector<std::string> withAbsoluteNames(std::vector<std::string> args)
{
    const QDir started = QDir::current();
    auto absolute = [&](std::string &name) { name = plat::toPath(started.absoluteFilePath(plat::fromPath(name))); };
    const bool printTo = parseShellPrint(args).to;
    int param = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i].empty() || isSwitch(args[i]))
            continue;
        ++param;
        if (param == 1 || (param == 2 && printTo && args[i].size() > 4 &&
                           plat::equalNoCase(args[i].substr(args[i].size() - 4), ".pdf")))
            absolute(args[i]);
    }
    return args;
}

std::string rtrim(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// "QZV-VKW 4.2.0.17" -> "QZV-VKW": the text before the first digit, right-trimmed.
std::string nameFromVersion(const std::string &version)
{
    const auto digit = version.find_first_of("0123456789");
    return rtrim(digit == std::string::npos ? version : version.substr(0, digit));
}

std::string numberFromVersion(const std::string &version)
{
    const auto digit = version.find_first_of("0123456789");
    return digit == std::string::npos ? std::string() : version.substr(digit);
}

std::string ownExecutable()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? std::string() : plat::toPath(path);
}

// The ids of the command layer: those whose state the layer's command states know.
bool isLayerCommand(const CJQXApp &app, int id)
{
    bool enabled = false;
    return IsProjectCommandEnabled(app, id, &enabled) || IsProgramCommandEnabled(app, id, &enabled)
           || IsBuildCommandEnabled(app, id, &enabled) || IsWindowCommandEnabled(app, id, &enabled);
}

std::string exeBaseName()
{
    return plat::toAnsi(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

} // namespace

CJQXApp theApp;

CJQXApp::CJQXApp()
    : m_project(::GetProject())
{
    if (!g_app)
        g_app = this;
}

CJQXApp::~CJQXApp()
{
    if (g_app == this)
        g_app = nullptr;
}

CJQXApp *GetApp()
{
    return g_app;
}

CAllocList *GetAllocList()
{
    return GetProject() ? GetProject()->GetAllocList() : nullptr;
}

int IsProjectOpen()
{
    return GetProject() && GetProject()->IsOpen() ? 1 : 0;
}

const std::string &CJQXApp::GetIpOverride() const
{
    return GetCiIpOverride();
}

int CJQXApp::IsMessageBoxOpen() const
{
    return ::IsMessageBoxOpen();
}

void CJQXApp::ScanSwitches(const std::vector<std::string> &args)
{
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (!isSwitch(arg))
            continue;
        const std::string rest = arg.substr(1);
        if (plat::equalNoCase(rest, "KTQ")) {
            m_projectCommandsEnabled = 0;
            break;
        }
        if (rest.compare(0, 2, "IP") == 0)
            SetCiIpOverride(rest.substr(2));
    }
}

void CJQXApp::installHooks()
{
    SetCiProjectAccess({[this] { return m_project && m_project->IsOpen(); },
                        [this](const char *section, const char *key) { return m_project->ReadSetting(section, key); },
                        [this](const char *section, const char *key, const char *value) {
                            m_project->WriteSetting(section, key, value);
                        }});
    SetUiMessageBoxHandler([this](const std::string &text, UINT type, UINT help) { return DoMessageBox(text, type, help); });
    auto &doc = CQZVDocServices::instance();
    doc.messageBox = [this](const std::string &text, unsigned type) { return DoMessageBox(text, type); };
    InstallTerminalLayerEntries();

    auto &hooks = CAppFrameHooks::instance();
    hooks.appName = m_appName;
    hooks.helpFile = m_helpFile;
    hooks.saveMainWindowPlacement = [this] { SaveMainWindowPlacement(); };
    hooks.closeProject = [this] { return CloseProject(); };
    hooks.onCommand = [this](int id) { return OnCommand(id); };
    hooks.isCommandEnabled = [this](int id) { return IsCommandEnabled(id); };
    hooks.recentFiles = [this] { return m_recentFiles; };
    hooks.addRecentFile = [this](const std::string &path) { AddToRecentFileList(path); };
    hooks.openDocument = [this](const std::string &path) { OpenDocumentAfterSave(path); };

    SetMainWindowGeometrySource([this]() -> std::optional<MainWindowGeometry> {
        if (!m_frame)
            return std::nullopt;
        return MainWindowGeometry{m_frame->frameGeometry(), m_frame->size()};
    });
    SetRunProcessProjectHooks({[this] { return m_project->IsOpen(); }, [this] { return m_project->GetName(); },
                               [this] { return CloseProject(); }, [this](const std::string &name) { m_project->Open(name); },
                               [this]() -> QWindow * { return m_frame ? m_frame->windowHandle() : nullptr; }});
    // The default COM port is the lowest port of the maker's adapter.
    SetCiAdapterPortProbe([] {
        const AppLinkLayer *link = GetAppLinkLayer();
        return link ? link->adapterPort() : 0;
    });
    CSplashWnd::SetWizardPoster([this] {
        if (m_frame)
            plat::PostMessage(m_frame->GetSafeHwnd(), kWmCommand, 34084, 0);
    });
}

void CJQXApp::loadLanguageResources(const std::string &exeName, const std::string &ownVersion)
{
    auto &profile = plat::UserProfile::instance();
    const std::string suffix = profile.getString("PREFERENCES", "RESOURCE_DLL");
    bool loaded = false;
    if (!suffix.empty()) {
        // The language table beside the program, used only when it was made for this version
        // (string 1 holds the product-version text it belongs to).
        const std::string path = plat::findFileNoCase(plat::joinPath(m_programFolder, exeName + suffix + ".lng"));
        plat::StringTable table;
        if (table.loadFile(path) && plat::equalNoCase(table.get(1), ownVersion)) {
            for (UINT id = 0; id < 0x10000; ++id) {
                if (table.contains(id))
                    plat::programStrings().set(id, table.get(id));
            }
            loaded = true;
        }
    }
    // Each profile write rewrites the file: only a key that is there is removed.
    if (!loaded && profile.hasKey("PREFERENCES", "RESOURCE_DLL"))
        profile.writeString("PREFERENCES", "RESOURCE_DLL", nullptr);
}

void CJQXApp::loadRecentFiles()
{
    m_recentFiles.clear();
    auto &profile = plat::UserProfile::instance();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const std::string file = profile.getString("Recent File List", "File" + std::to_string(i));
        if (!file.empty())
            m_recentFiles.push_back(file);
    }
}

void CJQXApp::saveRecentFiles() const
{
    auto &profile = plat::UserProfile::instance();
    profile.writeString("Recent File List", nullptr, nullptr);
    for (std::size_t i = 0; i < m_recentFiles.size(); ++i)
        profile.writeString("Recent File List", ("File" + std::to_string(i + 1)).c_str(), m_recentFiles[i].c_str());
}

void CJQXApp::AddToRecentFileList(const std::string &path)
{
    if (path.empty())
        return;
    const std::vector<std::string> before = m_recentFiles;
    std::erase_if(m_recentFiles, [&](const std::string &f) { return plat::equalNoCase(f, path); });
    m_recentFiles.insert(m_recentFiles.begin(), path);
    if (m_recentFiles.size() > kRecentFileCount)
        m_recentFiles.resize(kRecentFileCount);
    // Opening the file that heads the list again leaves the profile as it is.
    if (m_recentFiles != before)
        saveRecentFiles();
}

bool CJQXApp::createMainWindow()
{
    m_doc = std::make_unique<CQZVKonfDoc>();
    m_frame = std::make_unique<CQZVChildFrame>(m_doc.get());
    if (!m_frame->Create()) {
        m_frame.reset();
        return false;
    }
    InstallEditorFrameServices(m_frame.get());
    return true;
}

static void initPictures()
{
    // The pictures live in this static library; their registration must not be dropped.
    Q_INIT_RESOURCE(app);
}

bool CJQXApp::InitInstance(const std::vector<std::string> &commandLine)
{
    initPictures();
    const std::vector<std::string> args = withAbsoluteNames(commandLine);
    // 1. The command line: a file name or a new document; the splash only for a new one.
    std::string fileName;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (!args[i].empty() && !isSwitch(args[i])) {
            fileName = args[i];
            break;
        }
    }
    // Painting a large area spreads the fill over Qt's global thread pool, which would start a
    // thread per processor for the splash and the first window and leave them idle for half a
    // minute. The pictures here are small: the one thread the pool always keeps is enough.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    // That thread starts now, while the settings are read and the window is built, rather than
    // under the first fill, which would wait the whole start of a thread for it.
    QThreadPool::globalInstance()->start([] {});
    CSplashWnd::SetSplashEnabled(fileName.empty());
    CSplashWnd::ShowSplash(nullptr);
    m_eventFilter = std::make_unique<CSplashFilter>();
    qApp->installEventFilter(m_eventFilter.get());

    // 3. The program's folder becomes the current folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    m_programFolder = plat::toPath(QDir::currentPath());

    // 5. The application name from the program's own version record.
    const std::string ownVersion = GetProductVersion(ownExecutable());
    m_appName = nameFromVersion(ownVersion);

    // 6. The user profile under the maker's key and the application name.
    plat::UserProfile::instance().setApplication("Valtaro", m_appName);
    auto &profile = plat::UserProfile::instance();

    // 7. Language resources only when their version is the program's.
    const std::string exeName = exeBaseName();
    loadLanguageResources(exeName, ownVersion);

    // 8-10. Locale, language code and mnemonic set from the string tables.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    if (const std::string language = plat::LoadString(6002); profile.getString("PREFERENCES", "LANGUAGE") != language
        || !profile.hasKey("PREFERENCES", "LANGUAGE"))
        profile.writeString("PREFERENCES", "LANGUAGE", language.c_str());
    MnemonicSet = plat::equalNoCase(plat::LoadString(6005), "STL-D") ? 2 : 1;

    // 11. The help file, with the language suffix when there is one.
    std::string suffix;
    GetResourceSuffix(&suffix);
    m_helpFile = plat::joinPath(m_programFolder, exeName + suffix + ".chm");
    if (!QFileInfo::exists(plat::fromPath(m_helpFile)))
        m_helpFile = plat::joinPath(m_programFolder, exeName + ".chm");

    // 12-13. Recent files and preferences.
    loadRecentFiles();
    m_backupFolder = profile.getString("PREFERENCES", "BACKUP_DIR", "A:\\JQX");
    m_dockProjectTree = profile.getInt("PREFERENCES", "DOCK_PROJECT_TREE", 0);

    // 14-15. The 55 ms tick; the system's time zone.
    StartTickTimers();
    m_tickStarted = true;
    if (std::getenv("TZ")) {
        ::unsetenv("TZ");
        ::tzset();
    }

    // 16. The module catalogue for the user's language.
    std::string language;
    GetLanguageCode(&language);
    SetCatalogFile(m_programFolder, "QZV", language, profile.getInt("PREFERENCES", "QZV_CATALOG_STATUS", 0),
                   numberFromVersion(ownVersion));

    installHooks();
    CQZVCatalogBar::RegisterFactory();
    CQZVGraphView::RegisterFactory();
    CQZVEditorCommands::Install();
    InstallPrintEntries();

    // 18. The one document template: configuration document, editor frame, module list view.
    if (!createMainWindow()) {
        ExitInstance();
        return false;
    }

    // 20. The program's own switches.
    ScanSwitches(args);

    // 21. A new document or the file named on the command line.
    bool ok = true;
    if (fileName.empty())
        ok = m_doc->OnNewDocument();
    else
        ok = OpenDocumentFile(fileName) != nullptr || CCallFile::IsCallFileName(fileName);
    if (!ok) {
        CloseProject();
        m_frame.reset();
        m_doc.reset();
        ExitInstance();
        return false;
    }
    // The shell's print command: print direct, without showing the main window, then end.
    if (const ShellPrint shell = parseShellPrint(args); shell.print) {
        bool printed = false;
        if (!fileName.empty() && m_doc->IsCommandEnabled(QZVCmd::FilePrintDirect)) {
            if (const AppPrintLayer *print = GetAppPrintLayer())
                printed = shell.to ? print->printDirect(*m_doc, shell.param(1), shell.param(2), shell.param(3))
                                   : print->printDirect(*m_doc, {}, {}, {});
        }
        m_exitCode = printed ? 0 : 1;
        CloseProject();
        m_frame.reset();
        m_doc.reset();
        ExitInstance();
        return false;
    }
    m_doc->UpdateAllViews();
    m_frame->OnUpdateFrameTitle();

    // 22. The window placement saved for the same screen size.
    const std::string placement = profile.getString("PREFERENCES", "MAIN_WINDOW");
    const QScreen *screen = QGuiApplication::primaryScreen();
    int w = 0, h = 0;
    if (!placement.empty() && screen
        && std::sscanf(profile.getString("PREFERENCES", "SCREEN_SIZE").c_str(), "%d,%d", &w, &h) == 2
        && w == screen->size().width() && h == screen->size().height())
        RestoreWindowPlacement(m_frame.get(), placement.c_str());
    else
        m_frame->resize(1024, 700);

    // 23. Shown.
    m_frame->setWindowIcon(QIcon(QStringLiteral(":/images/128.png")));
    m_frame->setAcceptDrops(true);
    if (!m_frame->isVisible())
        m_frame->show();
    if (CSplashWnd::Instance())
        CSplashWnd::Instance()->raise();
    return true;
}

int CJQXApp::ExitInstance()
{
    if (const AppCommandLayer *layer = GetAppCommandLayer(*this, false))
        layer->shutdown();
    saveRecentFiles();
    if (m_tickStarted) {
        StopTickTimers();
        m_tickStarted = false;
    }
    if (m_eventFilter) {
        qApp->removeEventFilter(m_eventFilter.get());
        m_eventFilter.reset();
    }
    m_frame.reset();
    m_doc.reset();
    return 0;
}

int CJQXApp::DoMessageBox(const std::string &text, UINT type, UINT)
{
    CSplashWnd::HideSplash();
    UINT iconType = type & MB_ICONMASK;
    const UINT buttons = type & MB_TYPEMASK;
    if (iconType == 0 && (buttons == 0 || buttons == MB_OKCANCEL || buttons == MB_YESNOCANCEL || buttons == MB_YESNO))
        iconType = 0x30;

    QMessageBox box(m_frame && m_frame->isVisible() ? m_frame.get() : nullptr);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.setWindowTitle(plat::fromAnsi(m_appName.empty() ? exeBaseName() : m_appName));
    box.setText(plat::fromAnsi(text));
    switch (iconType) {
    case 0x10: box.setIcon(QMessageBox::Critical); break;
    case 0x20: box.setIcon(QMessageBox::Question); break;
    case 0x30: box.setIcon(QMessageBox::Warning); break;
    case 0x40: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    struct Button
    {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Button> set;
    switch (buttons) {
    case MB_OKCANCEL: set = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
        set = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL: set = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_YESNO: set = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: set = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: set = {{QMessageBox::Ok, IDOK}}; break;
    }
    QMessageBox::StandardButtons standard;
    for (const Button &b : set)
        standard |= b.button;
    box.setStandardButtons(standard);
    SetMessageBoxOpen(1);
    const int pressed = box.exec();
    SetMessageBoxOpen(0);
    for (const Button &b : set) {
        if (b.button == pressed)
            return b.id;
    }
    // Closed without a button: the cancel answer of the set, else its first button.
    for (const Button &b : set) {
        if (b.id == IDCANCEL || b.id == IDNO)
            return b.id;
    }
    return set.front().id;
}

CQZVKonfDoc *CJQXApp::OpenDocumentFile(const std::string &name)
{
    // Online mode is left first.
    if (m_frame && m_frame->isVisible())
        m_frame->SendCommand(FrameCmd::Editor);
    if (!m_doc)
        return nullptr;
    if (!CCallFile::IsCallFileName(name)) {
        if (!m_doc->OnOpenDocument(plat::toSlashes(name)))
            return nullptr;
        AddToRecentFileList(m_doc->GetPathName());
        m_doc->UpdateAllViews();
        if (m_frame) {
            m_frame->InitialUpdateFrame();
            m_frame->OnUpdateFrameTitle();
        }
        return m_doc.get();
    }

    const CallFileReader *reader = GetCallFileReader();
    if (!reader)
        return nullptr;
    CCallFile call;
    if (!reader->load(call, plat::toSlashes(name))) {
        // The one message that does not go through the message-box routine.
        CSplashWnd::HideSplash();
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Parse Error"),
                        QStringLiteral("At line %1\n%2").arg(call.GetErrorLine()).arg(plat::fromAnsi(call.GetErrorReason())),
                        QMessageBox::Ok);
        box.setObjectName(QStringLiteral("ParseError"));
        box.exec();
        return nullptr;
    }
    if (call.HasIpAddress()) {
        std::string port;
        long baud = 0;
        GetCiComPort(&port);
        GetCiBaudRate(&baud);
        SetCiSettings(1, port, static_cast<unsigned long>(baud), call.GetIpAddress(), false);
    }
    const std::string path = reader->configurationPath(call);
    CQZVKonfDoc *opened = nullptr;
    if (path.empty()) {
        if (m_doc->OnNewDocument())
            opened = m_doc.get();
    } else {
        if (!QFileInfo::exists(plat::fromPath(path))) {
            ControllerType type;
            GetControllerTypeRecord(&type, 3);
            const std::string section = std::string(type.name) + "_IO";
            const std::string stamp = std::to_string(static_cast<std::int32_t>(GetCurrentTime64() & 0xFFFFFFFF));
            plat::WritePrivateProfileString(section.c_str(), "Timestamp", stamp.c_str(), path);
        }
        if (m_doc->OnOpenDocument(path)) {
            opened = m_doc.get();
            AddToRecentFileList(m_doc->GetPathName());
        }
    }
    m_doc->UpdateAllViews();
    if (m_frame) {
        m_frame->InitialUpdateFrame();
        m_frame->OnUpdateFrameTitle();
        // Online whatever the opening gave; without a shown window yet, once start-up is done.
        if (m_frame->isVisible())
            m_frame->SendCommand(FrameCmd::Online);
        else
            m_frame->PostCommand(FrameCmd::Online);
    }
    return opened;
}

CQZVKonfDoc *CJQXApp::OpenDocumentAfterSave(const std::string &name)
{
    if (m_frame && !m_frame->SaveModified())
        return nullptr;
    return OpenDocumentFile(name);
}

bool CJQXApp::OnFileNew()
{
    if (m_frame)
        m_frame->SendCommand(FrameCmd::Editor);
    if (!m_doc || (m_frame && !m_frame->SaveModified()))
        return false;
    const bool ok = m_doc->OnNewDocument();
    m_doc->UpdateAllViews();
    if (m_frame) {
        m_frame->InitialUpdateFrame();
        m_frame->OnUpdateFrameTitle();
    }
    return ok;
}

void CJQXApp::OnFileOpen()
{
    if (m_frame && !m_frame->SaveModified())
        return;
    // The document manager's dialog: the template's filter and the folder last used (at first
    // the user's documents folder).
    std::string file;
    if (CQZVDocManager::instance().DoPromptFileName(file, 61440, {}, true, m_frame.get()))
        OpenDocumentFile(file);
}

bool CJQXApp::CloseProject()
{
    if (!m_project->IsOpen()) {
        LeaveOnlineMode(false);
        return true;
    }
    LeaveOnlineMode(false);
    SaveProjectWindows(*this);
    if (const AppCommandLayer *layer = GetAppCommandLayer(*this, false))
        layer->closeBuildWindows();
    m_project->Close();
    return true;
}

int CJQXApp::LeaveOnlineMode(bool onlyWhenSerial)
{
    const AppLinkLayer *link = GetAppLinkLayerIfLinked();
    if (onlyWhenSerial && (!link || link->usedCommPlatform() != 1))
        return 1;
    // A download or a login holds the connection: the terminal windows stay as they are.
    const AppCommandLayer *layer = GetAppCommandLayer(*this, false);
    if ((layer && layer->isDownloadRunning()) || (link && link->linkActive()))
        return 0;
    if (m_frame)
        m_frame->SendCommand(FrameCmd::Editor);
    return 1;
}

void CJQXApp::SaveMainWindowPlacement()
{
    if (!m_frame)
        return;
    char text[260] = {};
    FormatWindowPlacement(m_frame.get(), text);
    auto &profile = plat::UserProfile::instance();
    profile.writeString("PREFERENCES", "MAIN_WINDOW", text);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize();
    const std::string screenText = std::to_string(size.width()) + "," + std::to_string(size.height());
    profile.writeString("PREFERENCES", "SCREEN_SIZE", screenText.c_str());
}

bool CJQXApp::OnCommand(int id)
{
    switch (id) {
    case 57600:
        OnFileNew();
        return true;
    case 57601:
        OnFileOpen();
        return true;
    case 57665:
        if (m_frame)
            m_frame->close();
        return true;
    case 57609: // File > Print Preview, handed on by the frame
        if (const AppPrintLayer *print = m_doc && m_frame ? GetAppPrintLayer() : nullptr)
            print->printPreview(*m_doc, m_frame.get());
        return true;
    case 34102:
    case 34103:
    case 34107: {
        const std::string address = plat::LoadString(static_cast<UINT>(id));
        if (!address.empty())
            QDesktopServices::openUrl(QUrl(plat::fromAnsi(address)));
        return true;
    }
    default:
        break;
    }
    if (OnTerminalToolCommand(id))
        return true;
    if (id >= 57616 && id <= 57631) {
        const std::size_t index = static_cast<std::size_t>(id - 57616);
        if (index < m_recentFiles.size()) {
            const std::string file = m_recentFiles[index];
            OpenDocumentAfterSave(file);
        }
        return true;
    }
    // The command layer's own: opened now if this is its first command. One that cannot be opened
    // has told the user so; its commands then do nothing.
    if (!isLayerCommand(*this, id))
        return false;
    if (const AppCommandLayer *layer = GetAppCommandLayer(*this, true))
        return layer->onCommand(*this, id);
    return true;
}

bool CJQXApp::IsCommandEnabled(int id) const
{
    if (bool enabled = false; IsProjectCommandEnabled(*this, id, &enabled))
        return enabled;
    if (bool enabled = false; IsProgramCommandEnabled(*this, id, &enabled))
        return enabled;
    if (bool enabled = false; IsBuildCommandEnabled(*this, id, &enabled))
        return enabled;
    if (bool enabled = false; IsWindowCommandEnabled(*this, id, &enabled))
        return enabled;
    switch (id) {
    case 57600:
    case 57601:
    case 57665:
    case 57606:
    case 57664:
    case 32771:
    case 34084:
        return true;
    case 34102:
    case 34103:
    case 34107:
        return !plat::LoadString(static_cast<UINT>(id)).empty();
    default:
        return id >= 57616 && id <= 57631;
    }
}

int CJQXApp::GetCiMethod(int *out) const { return ::GetCiMethod(out); }
int CJQXApp::GetCiComPort(std::string *out) const { return ::GetCiComPort(out); }
int CJQXApp::GetCiBaudRate(long *out) const { return ::GetCiBaudRate(out); }
int CJQXApp::GetCiIpAddress(std::string *out) const { return ::GetCiIpAddress(out); }
const char *CJQXApp::GetConnectString() const { return ::GetConnectString(); }
int CJQXApp::GetOnlineRefreshInterval(int *out) const { return ::GetOnlineRefreshInterval(out); }
void CJQXApp::SetOnlineRefreshInterval(int interval) { ::SetOnlineRefreshInterval(interval); }

void CJQXApp::SetCiSettings(int method, const std::string &port, unsigned long baud, const std::string &ip, bool toProject)
{
    ::SetCiSettings(method, port, baud, ip, toProject);
}

void CJQXApp::GetLanguageCode(std::string *out) const
{
    *out = plat::UserProfile::instance().getString("PREFERENCES", "LANGUAGE", plat::LoadString(6002));
}

void CJQXApp::GetResourceSuffix(std::string *out) const
{
    *out = plat::UserProfile::instance().getString("PREFERENCES", "RESOURCE_DLL");
}

int CJQXApp::GetEmbedHtmlImages() const
{
    return plat::UserProfile::instance().getInt("PREFERENCES", "EMBED_HTML_IMAGES", 1);
}

std::string CJQXApp::MakeRelativePath(const std::string &path) const
{
    const QString relative = QDir(plat::fromPath(m_programFolder)).relativeFilePath(plat::fromPath(plat::toSlashes(path)));
    if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative))
        return path;
    return "./" + plat::toPath(relative);
}

void FormatWindowPlacement(QWidget *window, char *out)
{
    if (!window)
        return;
    const QRect normal = window->normalGeometry().isValid() ? window->normalGeometry() : window->geometry();
    // Show commands as the placement record had them: 1 normal, 2 minimised, 3 maximised.
    const unsigned show = window->isMinimized() ? 2u : window->isMaximized() ? 3u : 1u;
    const unsigned flags = window->isMaximized() ? 2u : 0u;
    std::snprintf(out, 260, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", flags, show, -1, -1, -1, -1, normal.left(), normal.top(),
                  normal.right() + 1, normal.bottom() + 1);
}

void RestoreWindowPlacement(QWidget *window, const char *text)
{
    unsigned flags = 0, show = 0;
    int v[8] = {};
    char tail = 0;
    if (!window || std::sscanf(text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d%c", &flags, &show, &v[0], &v[1], &v[2], &v[3],
                               &v[4], &v[5], &v[6], &v[7], &tail) != 10)
        return;
    const bool isMain = GetApp() && window == static_cast<QWidget *>(GetApp()->GetMainWnd());
    bool maximised = (flags & 2u) || show == 3u;
    if (!isMain) {
        if (g_childMaximised)
            maximised = true;
        else if (maximised)
            g_childMaximised = 1;
    }
    window->setGeometry(QRect(QPoint(v[4], v[5]), QPoint(v[6] - 1, v[7] - 1)));
    if (maximised)
        window->showMaximized();
}

void SaveProjectWindows(CJQXApp &app)
{
    CJQXProject *project = app.GetProject();
    const std::string projectTree = project->ReadSetting("WINDOWS", "ProjectTree");
    project->WriteSetting("WINDOWS", nullptr, nullptr);
    // This build has none of the environment's windows (program editors, allocation list, strings
    // editor, IO and driver configuration, project tree) whose places the section keeps; the
    // project tree's last place stays for the docked tree.
    if (app.GetDockProjectTree() && !projectTree.empty())
        project->WriteSetting("WINDOWS", "ProjectTree", projectTree.c_str());
}
