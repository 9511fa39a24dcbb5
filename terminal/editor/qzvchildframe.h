#pragma once
// The program's main window: the editor frame of the one document template. Its client area
// is a splitter with the graphic terminal view above and, below, the module list of the editor
// or the online view of a connected terminal. It owns the switch between the two modes, the
// periodic refresh while online and the automatic reconnection after a failed refresh.

#include "shell/mainframe.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class CQZVKonfDoc;
class QMessageBox;
class CQZVTerminalJob;
class CTickTimer;
class QSplitter;

// A lower view with frame commands of its own (the online view: Properties of its selected row).
class CQZVViewCommandTarget
{
public:
    virtual ~CQZVViewCommandTarget() = default;
    // handled: whether the view answers the command at all.
    virtual bool IsViewCommandEnabled(int id, bool *handled) const = 0;
    virtual bool OnViewCommand(int id) = 0;
};

// The terminal link as the frame uses it to go online and back. The online functions fill it (they
// are built on the controller connection); unset, the frame stays in the editor.
struct CQZVFrameLink
{
    static CQZVFrameLink &instance();

    // Opens the link over connection and logs in, owner getting the replies; true when both
    // succeeded (else the link is closed again).
    std::function<bool(HWND owner, const char *connection)> openAndLogin;
    std::function<void()> close;
    std::function<bool()> isOpen;
    // The terminal's remote state (0: run) and the exchanges in progress, while the link is open.
    std::function<int()> remoteState;
    std::function<int()> busyCount;
    // The message the link's replies arrive with.
    std::function<UINT()> replyMessage;

    // openAndLogin for a link of the terminal link's kind.
    template <class Link>
    static bool OpenAndLogin(Link &link, HWND owner, const char *connection)
    {
        if (link.Open(owner, connection) == 0 && link.StartLogin(owner, 0, 5) == 1)
            return true;
        link.Close();
        return false;
    }
};

class CQZVChildFrame : public CMainFrame
{
    Q_OBJECT

public:
    // The document is not owned; it outlives the frame.
    explicit CQZVChildFrame(CQZVKonfDoc *doc, QWidget *parent = nullptr);
    ~CQZVChildFrame() override;

    // Builds bars and the client area; false on failure.
    bool Create();

    CQZVKonfDoc *GetActiveDocument() const { return m_doc; }
    // The view of the lower pane (module list or online view) and of the upper one (or null).
    QWidget *GetLowerView() const { return m_lowerView; }
    QWidget *GetUpperView() const { return m_upperView; }
    bool IsOnline() const { return m_online; }
    const CQZVTerminalJob *GetTerminalJob() const { return m_job.get(); }
    // The notice of a lost connection while it is open (null otherwise).
    QMessageBox *GetLostConnectionNotice() const;

    // The views' initial update after the document was created, opened or reloaded: the graphic
    // view takes the catalogue's grid again, scrolls home and selects slot 0.
    void InitialUpdateFrame();

    void OnOnline();
    void OnEditor();
    void OnViewCatalog();
    void OnChangeUpdateSpeed();
    LRESULT OnRefreshTick(WPARAM value);
    LRESULT OnUploadComplete(WPARAM flags, LPARAM value);

    void ShowCatalogBar(bool hide);
    // Ends the online windows; true when an open property sheet had to be ended.
    bool CloseOnlineWindows();
    // The framework's title with the online mark while online.
    void OnUpdateFrameTitle();
    // Offers to save a modified document; false when the user cancelled.
    bool SaveModified();
    bool DoFileSave(bool saveAs);

    // The process-wide refresh interval in milliseconds (-1 until the first frame reads it).
    static int GetRefreshInterval();
    static void SetRefreshInterval(int interval);

protected:
    bool OnCmdMsg(int id) override;
    bool OnUpdateCmdUI(int id, QAction *action) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnUpdatePanes() override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Puts why a command is off into its tool tip and status prompt (empty: its own texts back).
    static void showDisabledHint(QAction *action, const std::string &hint);
    bool OnCreateClient();
    void replaceLowerView(bool online);
    // Tells at once that the connection was lost, without holding up the reconnection.
    void openLostConnectionNotice(const std::string &text);

    CQZVKonfDoc *m_doc = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_upperView = nullptr;
    QWidget *m_lowerView = nullptr;
    std::unique_ptr<CTickTimer> m_refreshTimer;
    std::unique_ptr<CQZVTerminalJob> m_job;
    bool m_online = false;
    bool m_catalogHiddenByFrame = false;
    bool m_upperActive = false;
    UINT m_tickMessage = 0;
    UINT m_replyMessage = 0;
    UINT m_completeMessage = 0;
    UINT m_progressMessage = 0;
    QPointer<QMessageBox> m_lostNotice;
};
