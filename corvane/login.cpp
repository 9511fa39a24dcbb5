#include "corvane/login.h"

#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/libtexts.h"
#include "corvane/library.h"
#include "corvane/logindlg.h"

#include <QApplication>
#include <QWidget>
#include <QThread>

#include <atomic>

namespace corvane {

namespace {

// Process-wide and never reset, as the probes of one run go on alternating.
std::atomic<bool> g_probeBaudToggle{false};

} // namespace

int ToggleProbeBaud()
{
    const bool before = g_probeBaudToggle.exchange(!g_probeBaudToggle.load());
    if (conn().loginFlags & LOGIN_TERMINAL)
        return before ? 9600 : 57600;
    return before ? 2400 : 9600;
}

} // namespace corvane

using namespace corvane;

CORVANE_API int StartLogin(HWND owner, DWORD threadId, int flags)
{
    EnsureLibraryStarted();
    ConnectionRecord &c = conn();
    c.loginCaller = owner;
    c.loginCallerThread = threadId;
    c.loginFlags = flags;
    const bool connected = c.owner && c.referenceCount > 0;
    // A dialog needs the GUI thread; anywhere else the login cannot be shown.
    const bool canShow = qobject_cast<QApplication *>(QCoreApplication::instance())
                         && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (!connected || !canShow || c.loginDialogOpen) {
        setField(c.loginResult, LoadLibText(2004).c_str());
        if (!(flags & LOGIN_NO_RESULT_MESSAGE))
            PostCIReply(c.loginResult, 0, owner, threadId, 0);
        return -1;
    }
    c.loginDialogOpen = true;
    c.loginDialogResult = 0;
    int result;
    HWND window;
    {
        // Modal for the whole application and owned by no window: the window active now may go
        // away by itself while the login runs (the start-up splash closes after a few seconds),
        // and it would take a child dialog with it. It is only placed over that window.
        CLoginDlg dialog((flags & LOGIN_TERMINAL) != 0, (flags & LOGIN_HIDE_CLOSE_BUTTON) != 0, nullptr);
        dialog.setWindowModality(Qt::ApplicationModal);
        if (const QWidget *over = QApplication::activeWindow()) {
            dialog.adjustSize();
            dialog.move(over->frameGeometry().center() - dialog.rect().center());
        }
        window = dialog.window();
        result = dialog.exec();
    }
    // A probe the login left outstanding (its step would have decided on it) must neither hold
    // up the caller's next command nor be answered in its place.
    AbandonRequestsOf(window);
    c.loginDialogOpen = false;
    return result;
}

CORVANE_API int p_StartLogin(HWND owner, int flags)
{
    return StartLogin(owner, 0, flags);
}
