/*
 * Passes the report file to an external mail program as an attachment and waits for it to end. A
 * local event loop keeps the windows repainting during the wait while InputBlocker holds off
 * input, and the outcome is then turned into a message or silence.
 */
#include "terminal/export/reportmail.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/reportmailstate.h"

#include "terminal/model/qzvdocservices.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <vector>

namespace {

// xdg-email's exit codes.
constexpr int kMailOk = 0;
constexpr int kMailToolMissing = 3; // no mail program configured

// Keeps the program from taking input while the mail program runs.
class InputBlocker
{
public:
    InputBlocker()
    {
        // Without a QApplication there are no widgets or cursor to handle; both members stay empty
        // and the destructor does nothing.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursor = true;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // Only windows disabled here are recorded, so the destructor does not enable one that
            // was already disabled before.
            if (w->isVisible() && w->isEnabled()) {
                w->setEnabled(false);
                m_disabled.push_back(w);
            }
        }
    }
    ~InputBlocker()
    {
        for (QWidget *w : m_disabled)
            w->setEnabled(true);
        if (!m_disabled.empty()) {
            m_disabled.front()->activateWindow();
        }
        if (m_cursor)
            QApplication::restoreOverrideCursor();
    }

private:
    std::vector<QWidget *> m_disabled;
    bool m_cursor = false;
};

} // namespace

void CHTMLDocument::SendMail()
{
    const QString program = MailProgram();
    if (program.isEmpty()) {
        ShowExportMessage(ExportText(61840), QZVMsg::IconStop);
        return;
    }
    int exitCode = -1;
    bool started = true;
    {
        // The inner scope ends before a message is shown, so the windows take input again by then.
        InputBlocker blocker;
        QProcess process;
        // An argument list: the path reaches the mail program as one argument, whatever it holds.
        process.setProgram(program);
        process.setArguments({QStringLiteral("--attach"), QString::fromUtf8(m_path.c_str())});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        // finished is not emitted when the program cannot be started, so this failure has to end
        // the loop itself. Both connections must exist before start(), which may already report
        // the error.
        QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                started = false;
                loop.quit();
            }
        });
        process.start();
        // A quit() before exec() has no effect, so entering the loop after the process has already
        // ended would wait forever.
        if (started && process.state() != QProcess::NotRunning)
            loop.exec();
        // After a crash exitCode stays -1, which leads to message 61842 below.
        if (started && process.exitStatus() == QProcess::NormalExit)
            exitCode = process.exitCode();
    }
    if (!started) {
        ShowExportMessage(ExportText(61841), QZVMsg::IconStop);
        return;
    }
    if (exitCode == kMailOk)
        return;
    ShowExportMessage(ExportText(exitCode == kMailToolMissing ? 61840 : 61842), QZVMsg::IconStop);
}
