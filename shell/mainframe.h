#pragma once
// The program's frame class: status bar, toolbar with its customisation and saved layout, the
// logo, the catalogue bar's dock and the saved docking state. CQZVChildFrame derives from it and
// is the program's main window. Commands are QActions keyed by the program's command ids.

#include "platform/wintypes.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CLogo;
class CMDIClient;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;
class QWidgetAction;
namespace plat {
class MessageTarget;
}

// Control-bar ids, kept as the bars' object names.
constexpr int kStatusBarId = 0xE801;
constexpr int kToolBarId = 0xE800;
constexpr int kCatalogBarId = 0xE814;

// Framework command ids the frame knows itself.
namespace FrameCmd {
constexpr int FileNew = 57600, FileOpen = 57601, FileSave = 57603, FileSaveAs = 57604, FilePrint = 57607;
constexpr int FilePrintSetup = 57606, FileMru1 = 57616, AppExit = 57665, AppAbout = 57664;
constexpr int EditClear = 57632, EditCopy = 57634, EditCut = 57635, EditPaste = 57637, EditSelectAll = 57642;
constexpr int EditClearAll = 57633;
constexpr int ViewToolbar = 59392, ViewStatusBar = 59393, ViewCatalog = 40001, InsertModule = 40002;
constexpr int Properties = 32842, Editor = 32864, Online = 32865, Refresh = 32870, UpdateSpeed = 32855;
constexpr int Customize = 34090, Wizard = 34084, Preferences = 32771, ContextHelp = 57669, Help = 57670;
constexpr int HelpFinder = 57667, HelpUsing = 57668, HelpIndex = 57671;
constexpr int OnlineDisplay = 32851, OnlineDisplayFirst = 34064, OnlineDisplayLast = 34083, AtomTrace = 34104;
constexpr int StlInstructionFirst = 32916, StlInstructionLast = 32950, ZoomCombo = 46570;
} // namespace FrameCmd

// The find/replace dialog's notification (registered message "commdlg_FindReplace"; lParam points
// at this record).
struct FINDREPLACE
{
    DWORD Flags = 0;
    const char *lpstrFindWhat = nullptr;
    const char *lpstrReplaceWith = nullptr;
};
constexpr DWORD FR_DOWN = 0x1, FR_WHOLEWORD = 0x2, FR_MATCHCASE = 0x4, FR_FINDNEXT = 0x8, FR_REPLACE = 0x10,
                FR_REPLACEALL = 0x20, FR_DIALOGTERM = 0x40;

// A window of the online-display documents as the frame's window list shows it.
struct OnlineDisplayWindow
{
    QString pageCaption;  // caption of the active page of the document's sheet
    QString controlText;  // text of that page's control 1500
    QWidget *frame = nullptr;
};
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(QWidget *parent = nullptr);
    ~CMainFrame() override;

    // Builds bars and state; false when a bar cannot be made.
    bool OnCreate();
    // Saves layout and placement and closes the project; false when closing was cancelled.
    bool OnClose();
    // The desktop session ends: placement saved and project closed (not the bar layout).
    void OnEndSession(bool ending);

    // The message target that stands for this window (tick timers, replies, registered messages).
    HWND GetSafeHwnd() const;

    // The action of a command id (created on first use).
    QAction *Action(int id);
    // Routes a command: the frame first, then what derived frames add.
    void SendCommand(int id);
    void PostCommand(int id);
    // Refreshes the enabled and checked state of every action.
    void UpdateCommandStates();

    QToolBar *GetToolBar() const { return m_toolBar; }
    QDockWidget *GetCatalogDock() const { return m_catalogDock; }
    QWidget *GetControlBar(int id) const;
    CLogo *GetLogo() const { return m_logo; }
    QLabel *GetMessagePane() const { return m_messagePane; }
    QLabel *GetAddressPane() const { return m_addressPane; }

    // The toolbar's initial layout (0 for a separator) and its current one.
    const std::vector<int> &GetInitialToolbarLayout() const { return m_initialButtons; }
    std::vector<int> GetToolbarLayout() const;
    void SetToolbarLayout(const std::vector<int> &ids);
    void ResetToolbar();
    // The customisation dialog of the toolbar (refused while it floats).
    void OnCustomize();

    // The online-display window list (the drop-down of button 32851): at most 20 windows, each
    // activated by command 34064 + n. Without an online-display template it is empty.
    static std::function<std::vector<OnlineDisplayWindow>()> &OnlineDisplayWindows();
    void FillOnlineDisplayMenu(QMenu *menu);

    // Context-help mode (Shift+F1): the next click asks for the help of what it hits.
    bool IsInContextHelpMode() const { return m_contextHelp; }
    void EnterContextHelpMode();
    void ExitContextHelpMode();

    // The find state that the find/replace dialog's notifications keep.
    QWidget *GetFindDialog() const { return m_findDialog; }
    void SetFindDialog(QWidget *dialog) { m_findDialog = dialog; }
    const std::string &GetFindText() const { return m_findText; }
    const std::string &GetReplaceText() const { return m_replaceText; }
    int GetMatchCase() const { return m_matchCase; }
    int GetSearchDown() const { return m_searchDown; }
    int GetWholeWord() const { return m_wholeWord; }
    // The active view of the active frame, which the notification is passed on to (none here).
    virtual HWND GetActiveViewTarget() const { return nullptr; }

    // The zoom combo on the toolbar; null unless the toolbar has button 46570.
    QComboBox *GetZoomCombo() const { return m_zoomCombo; }
    // The background of a multiple-document client window; never attached in this frame.
    CMDIClient &GetMDIClient() { return *m_mdiClient; }

    // The catalogue bar's widget inside its dock (the views' catalogue bar, or none).
    QWidget *GetCatalogBar() const { return m_catalogBar; }
    // Makes the catalogue bar inside its dock; set up before the first frame is created.
    static std::function<QWidget *(QWidget *dock)> &CatalogBarFactory();

    // Shows the status-bar prompt of a command, or the idle text for 0.
    void SetMessageText(const QString &text);
    void ShowIdleMessage();
    // Puts the logo at the right end of the toolbar row (after every resize).
    void PlaceLogo();

protected:
    // The buttons of toolbar resource 128, 0 for a separator; a frame with another toolbar
    // replaces it.
    virtual std::vector<int> ToolbarResource() const;

    // Command handling and state; return true when handled.
    virtual bool OnCmdMsg(int id);
    virtual bool OnUpdateCmdUI(int id, QAction *action);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The status-bar panes that follow the document.
    virtual void OnUpdatePanes() {}

    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    void SaveBarState();
    bool LoadBarState();
    void WinHelp(unsigned context);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    void buildCatalogBar();
    void onToolbarContextMenu(const QPoint &pos);
    void addRecentFiles(QMenu *menu);
    void onToolbarChanged();
    void OnAtomTrace();
    void OnActivateOnlineDisplay(int index);
    void OnUpdateStlInstruction(int id, QAction *action);
    LRESULT OnFindReplace(const FINDREPLACE *notification);
    unsigned ContextHelpIdAt(QWidget *widget, const QPoint &globalPos) const;

    std::unique_ptr<plat::MessageTarget> m_target;
    std::map<int, QAction *> m_actions;
    QToolBar *m_toolBar = nullptr;
    QDockWidget *m_catalogDock = nullptr;
    QWidget *m_catalogBar = nullptr;
    CLogo *m_logo = nullptr;
    QLabel *m_messagePane = nullptr;
    QLabel *m_addressPane = nullptr;
    std::vector<int> m_initialButtons;
    QTimer *m_updateTimer = nullptr;
    bool m_created = false;
    QComboBox *m_zoomCombo = nullptr;
    QWidgetAction *m_zoomAction = nullptr;
    std::unique_ptr<CMDIClient> m_mdiClient;
    bool m_contextHelp = false;
    bool m_swallowRelease = false;
    // The find state.
    QWidget *m_findDialog = nullptr;
    std::string m_findText;
    std::string m_replaceText;
    int m_matchCase = 0;
    int m_searchDown = 1;
    int m_wholeWord = 0;
};
