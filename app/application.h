#pragma once
// The program's one application object: start-up and exit, the message-box routine, the main
// window's placement, the project object and the settings store every subsystem uses.

#include "platform/wintypes.h"
#include "project/jqxproject.h"

#include <memory>
#include <string>
#include <vector>

class CJQXProject;
class CAllocList;
class CQZVKonfDoc;
class CQZVChildFrame;
class QObject;
class QWidget;

// Message box types and answers, with the values of the Windows message box.
enum : UINT {
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONHAND = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONASTERISK = 0x40,
    MB_TYPEMASK = 0xF,
    MB_ICONMASK = 0xF0,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The mnemonic display set of the programming environment (1 English, 2 German).
extern int MnemonicSet;

class CJQXApp
{
public:
    CJQXApp();
    ~CJQXApp();
    CJQXApp(const CJQXApp &) = delete;
    CJQXApp &operator=(const CJQXApp &) = delete;

    // Start-up with the program's arguments (argv[0] the program); false ends the program.
    bool InitInstance(const std::vector<std::string> &args);
    int ExitInstance();
    // The program's exit code when start-up ends it (0 after a print from the command line).
    int GetExitCode() const { return m_exitCode; }

    int DoMessageBox(const std::string &text, UINT type, UINT helpId = 0);

    CJQXProject *GetProject() const { return m_project; }
    CQZVKonfDoc *GetDocument() const { return m_doc.get(); }
    CQZVChildFrame *GetMainWnd() const { return m_frame.get(); }

    // Opens a document by name: call files go online through their configuration (null when
    // nothing was opened).
    CQZVKonfDoc *OpenDocumentFile(const std::string &name);
    // As the framework opens a file the user named: a modified configuration is offered for saving
    // first (null when the user cancelled or the file did not open).
    CQZVKonfDoc *OpenDocumentAfterSave(const std::string &name);
    bool OnFileNew();
    void OnFileOpen();
    void AddToRecentFileList(const std::string &path);
    const std::vector<std::string> &GetRecentFiles() const { return m_recentFiles; }

    bool CloseProject();
    int LeaveOnlineMode(bool onlyWhenSerial);
    void SaveMainWindowPlacement();

    // Application commands (the command table); false when the id has no handler here.
    bool OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    // Preferences, Wizard, About and Print Setup (terminalcommands.cpp).
    bool OnTerminalToolCommand(int id);
    void OnPreferences();
    void OnWizard();
    void OnAppAbout();
    void OnFilePrintSetup();

    // Settings (section PREFERENCES).
    int GetCiMethod(int *out) const;
    int GetCiComPort(std::string *out) const;
    int GetCiBaudRate(long *out) const;
    int GetCiIpAddress(std::string *out) const;
    void SetCiSettings(int method, const std::string &port, unsigned long baud, const std::string &ip, bool toProject);
    const char *GetConnectString() const;
    int GetOnlineRefreshInterval(int *out) const;
    void SetOnlineRefreshInterval(int interval);
    void GetLanguageCode(std::string *out) const;
    void GetResourceSuffix(std::string *out) const;
    int GetEmbedHtmlImages() const;

    const std::string &GetAppName() const { return m_appName; }
    const std::string &GetProgramFolder() const { return m_programFolder; }
    const std::string &GetBackupFolder() const { return m_backupFolder; }
    const std::string &GetHelpFile() const { return m_helpFile; }
    const std::string &GetIpOverride() const;
    int IsMessageBoxOpen() const;
    int GetProjectCommandsEnabled() const { return m_projectCommandsEnabled; }
    int GetDockProjectTree() const { return m_dockProjectTree; }

    // The path relative to the program folder ("./sub/file") when it lies inside it, else unchanged.
    std::string MakeRelativePath(const std::string &path) const;

    // The program's own switches ("-KTQ", "/IP<address>"); the file argument is left alone.
    void ScanSwitches(const std::vector<std::string> &args);

private:
    void installHooks();
    void loadLanguageResources(const std::string &exeName, const std::string &ownVersion);
    void loadRecentFiles();
    void saveRecentFiles() const;
    bool createMainWindow();

    // The process-wide project object of the project model, held for the program's run.
    CJQXProject *m_project = nullptr;
    std::unique_ptr<CQZVKonfDoc> m_doc;
    std::unique_ptr<CQZVChildFrame> m_frame;
    std::unique_ptr<QObject> m_eventFilter;
    std::string m_appName;
    std::string m_programFolder;
    std::string m_backupFolder;
    std::string m_helpFile;
    std::vector<std::string> m_recentFiles;
    int m_projectCommandsEnabled = 1;
    int m_dockProjectTree = 0;
    bool m_tickStarted = false;
    int m_exitCode = 1;
};

CJQXApp *GetApp();
CAllocList *GetAllocList();
int IsProjectOpen();

// The placement text of a window: "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d" (flags, show command, minimised
// and maximised positions, the normal rectangle).
void FormatWindowPlacement(QWidget *window, char *out);
void RestoreWindowPlacement(QWidget *window, const char *text);
// Writes the project's window layout (section WINDOWS of its file) for the windows open now.
void SaveProjectWindows(CJQXApp &app);
