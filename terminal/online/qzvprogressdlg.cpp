#include "terminal/online/qzvprogressdlg.h"

#include "terminal/online/qzvcommandport.h"
#include "terminal/online/qzvpassworddlg.h"
#include "terminal/online/qzvsequencer.h"

#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "terminal/model/qzvdocservices.h"

#include <QApplication>
#include <QBasicTimer>
#include <QClipboard>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString text(unsigned id)
{
    return plat::fromAnsi(plat::LoadString(id));
}

// One frame of the screen: more often than that no change can be seen.
int frameIntervalMs(const QScreen *screen)
{
    const qreal hertz = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    return std::clamp(qRound(1000.0 / hertz), 4, 50);
}

// The dialog's bar, flat: the style's bar costs as much to paint as many commands of a fast line.
// While no share is done yet a block runs along it.
class FlatProgressBar : public QProgressBar
{
public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette &colours = palette();
        const QRect frame = rect();
        const QRect inside = frame.adjusted(1, 1, -1, -1);
        painter.fillRect(frame, colours.color(QPalette::Mid));
        painter.fillRect(inside, colours.color(QPalette::Base));
        QRect done;
        if (maximum() > minimum()) {
            const qint64 share = qint64(value() - minimum()) * inside.width() / (qint64(maximum()) - minimum());
            done = QRect(inside.left(), inside.top(), int(share), inside.height());
            m_busyTimer.stop();
        } else {
            const int block = std::max(inside.width() / 5, 1);
            const int left = inside.left() - block + (m_phase * kBusyStep) % (inside.width() + block);
            done = QRect(left, inside.top(), block, inside.height()).intersected(inside);
            if (!m_busyTimer.isActive())
                m_busyTimer.start(kBusyFrameMs, this);
        }
        if (!done.isEmpty())
            painter.fillRect(done, colours.color(QPalette::Highlight));
    }

    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_busyTimer.timerId()) {
            QProgressBar::timerEvent(event);
            return;
        }
        if (maximum() > minimum() || !isVisible()) {
            m_busyTimer.stop();
            return;
        }
        ++m_phase;
        update();
    }

private:
    static constexpr int kBusyFrameMs = 40;
    static constexpr int kBusyStep = 6;
    QBasicTimer m_busyTimer;
    int m_phase = 0;
};

// Input that the user gives the rest of the program while a modal dialog waits to be shown: held
// back as the shown dialog would hold it back.
class PendingModalGuard : public QObject
{
public:
    explicit PendingModalGuard(QWidget *dialog) : m_dialog(dialog) { qApp->installEventFilter(this); }
    ~PendingModalGuard() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        if (!event->spontaneous() && event->type() != QEvent::Shortcut && event->type() != QEvent::ShortcutOverride)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == m_dialog || m_dialog->isAncestorOf(widget)))
            return false;
        event->ignore();
        return true;
    }

private:
    QWidget *m_dialog;
};

} // namespace

CQZVProgressDlg::CQZVProgressDlg(CQZVSequencer &engine, QWidget *parent) : QDialog(parent), m_engine(engine)
{
    setObjectName("614");
    setWindowTitle(text(4606));
    m_status = new QLabel(this);
    m_status->setObjectName("1018");
    m_progress = new FlatProgressBar(this);
    m_progress->setObjectName("1026");
    m_progress->setTextVisible(false);
    // Busy until the job reports a share done: a job on one module reports none before its end.
    m_progress->setRange(0, 0);
    m_copy = new QPushButton(this);
    m_copy->setObjectName("57634");
    m_copy->setToolTip(QStringLiteral("Copy"));
    m_copy->hide();
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName("1");
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName("2");

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copy);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    m_layout = new QVBoxLayout(this);
    m_layout->addWidget(m_status);
    m_layout->addWidget(m_progress);
    m_layout->addLayout(buttons);
    resize(330, 150);

    m_viewTimer = new QTimer(this);
    m_viewTimer->setSingleShot(true);
    m_frameMs = frameIntervalMs(screen());
    connect(m_viewTimer, &QTimer::timeout, this, [this] { FlushView(); });
    m_showTimer = new QTimer(this);
    m_showTimer->setSingleShot(true);
    connect(m_showTimer, &QTimer::timeout, this, &CQZVProgressDlg::ShowNow);

    connect(m_copy, &QPushButton::clicked, this, &CQZVProgressDlg::OnCopyLog);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM lParam) {
        return OnMessage(message, wParam, lParam);
    });

    // Each new widget asks to be polished by the style on the next turn of the event loop; showing
    // polishes them anyway, and a dialog whose job ends before it shows needs no polish at all.
    QCoreApplication::removePostedEvents(this, QEvent::PolishRequest);
    for (QWidget *child : findChildren<QWidget *>())
        QCoreApplication::removePostedEvents(child, QEvent::PolishRequest);
}

CQZVProgressDlg::~CQZVProgressDlg() = default;

void CQZVProgressDlg::Attach()
{
    m_engine.SetView(this);
    m_engine.SetReplyWindow(m_target->handle());
}

HWND CQZVProgressDlg::ReplyWindow() const
{
    return m_target->handle();
}

void CQZVProgressDlg::InitCommon()
{
    m_deferNextShow = m_showDelayMs > 0;
    // The caption goes on the window when it shows.
    m_captionPending = !m_caption.isEmpty();
    // The status line shows the step in hand while the job runs and its outcome at the end.
    m_status->show();
    m_cancel->setText(text(3009));
}

void CQZVProgressDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Opened for a window that is not on screen yet (a property sheet that reads its pages before
    // it shows): over the nearest window that is, not at the unplaced window's corner.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || owner->isVisible())
        return;
    while (owner && !owner->isVisible())
        owner = owner->parentWidget() ? owner->parentWidget()->window() : nullptr;
    if (!owner)
        owner = QApplication::activeWindow();
    if (owner && owner != this && owner->isVisible())
        move(owner->frameGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

LRESULT CQZVProgressDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_engine.Port() && int(message) == m_engine.Port()->ReplyMessage()) {
        const LRESULT result = m_engine.OnReply(wParam, lParam);
        FlushIfDue();
        return result;
    }
    return 0;
}

void CQZVProgressDlg::SetStatusText(const std::string &status)
{
    m_pendingStatus = status;
    m_statusPending = true;
    ScheduleFlush();
}

void CQZVProgressDlg::ScheduleFlush()
{
    m_viewDirty = true;
    // A dialog waiting to be shown takes the latest values when it shows or ends.
    if (m_showWaiting || m_viewTimer->isActive())
        return;
    // Shown at the next frame after the last one painted, so that a text that stands about a frame
    // is seen, rather than a frame after it came.
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : m_frameMs;
    m_viewTimer->start(int(std::max<qint64>(0, m_frameMs - since)));
}

void CQZVProgressDlg::FlushIfDue()
{
    // Replies that follow each other without a pause keep the event loop busy with posted
    // messages, and a timer may then not come round for seconds: once a frame has passed, the
    // changes are shown after the reply that brought them, while the next command is on its way.
    if (m_viewDirty && !m_showWaiting && (!m_sinceFlush.isValid() || m_sinceFlush.elapsed() >= m_frameMs))
        FlushView();
}

void CQZVProgressDlg::FlushView(bool paint)
{
    m_viewTimer->stop();
    m_viewDirty = false;
    m_sinceFlush.start();
    // Painted now: a repaint request waits behind the stream of reply messages (it has a low
    // priority), so the line would stay as it was until the job ends.
    // Only what changed.
    if (m_statusPending) {
        const QString status = plat::fromAnsi(m_pendingStatus);
        if (m_status->text() != status) {
            m_status->setText(status);
            if (paint && m_status->isVisible())
                m_status->repaint();
        }
    }
    m_statusPending = false;
    // The bar gets only the latest value, and only when it changed (it paints itself then); it
    // stays busy while nothing is done yet.
    const bool busy = m_progress->maximum() == 0;
    if ((m_pendingProgress > 0 || (m_pendingProgress == 0 && !busy))
        && (busy || m_pendingProgress != m_progress->value())) {
        m_progress->setRange(0, 100);
        m_progress->setValue(m_pendingProgress);
    }
    m_pendingProgress = -1;
    // The lines that came since, in one insertion: every line, in order. A hidden log takes none.
    const std::vector<std::string> &lines = m_engine.LogLines();
    if (m_log && !m_log->isHidden() && m_logShown < lines.size()) {
        QStringList added;
        added.reserve(int(lines.size() - m_logShown));
        for (std::size_t i = m_logShown; i < lines.size(); ++i)
            added.append(plat::fromAnsi(lines[i]));
        m_log->addItems(added);
        m_logShown = lines.size();
    }
}

void CQZVProgressDlg::AddLogLine(const std::string &)
{
    // The engine keeps the log; the list, once shown, follows it.
    if (m_log && !m_log->isHidden())
        ScheduleFlush();
}

void CQZVProgressDlg::SetProgress(int percent)
{
    m_pendingProgress = percent;
    ScheduleFlush();
}

bool CQZVProgressDlg::ConfirmWrite()
{
    ShowNow();
    return CQZVDocServices::instance().showMessage(plat::LoadString(4096), QZVMsg::OkCancel) == QZVMsg::IdOk;
}

bool CQZVProgressDlg::AskPassword(std::string &password)
{
    ShowNow();
    CQZVPasswordDlg dlg(nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    password = dlg.m_password;
    return true;
}

void CQZVProgressDlg::ShowWrongPassword()
{
    ShowNow();
    CQZVDocServices::instance().showMessage(plat::LoadString(4097), QZVMsg::Ok);
}

void CQZVProgressDlg::MakeLog()
{
    if (m_log)
        return;
    m_log = new QListWidget(this);
    m_log->setObjectName("2018");
    m_log->hide();
    m_layout->insertWidget(m_layout->indexOf(m_progress) + 1, m_log);
}

void CQZVProgressDlg::setVisible(bool visible)
{
    if (visible) {
        if (m_showWaiting)
            return;
        if (m_deferNextShow && !isVisible()) {
            m_deferNextShow = false;
            m_showWaiting = true;
            m_inputGuard = std::make_unique<PendingModalGuard>(this);
            m_showTimer->start(m_showDelayMs);
            return;
        }
        // The log list is costly to make: a dialog that is never shown goes without.
        MakeLog();
        if (m_captionPending) {
            m_captionPending = false;
            setWindowTitle(m_caption);
        }
    } else {
        EndShowWait();
    }
    QDialog::setVisible(visible);
}

void CQZVProgressDlg::EndShowWait()
{
    m_deferNextShow = false;
    m_showWaiting = false;
    m_showTimer->stop();
    m_inputGuard.reset();
}

int CQZVProgressDlg::RunModal()
{
    // exec() waits for the dialog to be hidden, which a dialog never shown is not: this loop ends
    // with the dialog's end instead.
    setResult(0);
    const bool wasShowModal = testAttribute(Qt::WA_ShowModal);
    setAttribute(Qt::WA_ShowModal, true);
    QPointer<CQZVProgressDlg> alive = this;
    QEventLoop loop;
    bool ended = false;
    const QMetaObject::Connection end = connect(this, &QDialog::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    show();
    if (!ended)
        loop.exec(QEventLoop::DialogExec);
    if (!alive)
        return QDialog::Rejected;
    disconnect(end);
    setAttribute(Qt::WA_ShowModal, wasShowModal);
    return result();
}

int CQZVProgressDlg::FrameIntervalMs() const
{
    return m_frameMs;
}

void CQZVProgressDlg::ShowNow()
{
    if (!m_showWaiting)
        return;
    EndShowWait();
    // The first picture shows where the job stands.
    FlushView(false);
    setVisible(true);
}

void CQZVProgressDlg::ShowLog()
{
    ShowNow();
    MakeLog();
    m_status->show();
    m_progress->hide();
    m_log->show();
    FlushView();
    if (m_log->count() > 0)
        m_log->setCurrentRow(m_log->count() - 1);
    // The style's icon decodes every size it has: only for a log that is shown.
    if (m_copy->icon().isNull())
        m_copy->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    m_copy->show();
    m_cancel->setText(text(3008));
}

void CQZVProgressDlg::DownloadEnded(End end)
{
    // Nothing is painted for a dialog that closes now.
    FlushView(end == End::Failed || (end == End::Done && !m_autoClose));
    switch (end) {
    case End::Cancelled:
        QDialog::reject();
        break;
    case End::Failed:
        ShowLog();
        break;
    case End::Done:
        m_ok->setEnabled(true);
        if (m_ok->isHidden())
            m_cancel->setText(text(3008));
        if (m_autoClose)
            QDialog::accept();
        else
            ShowNow();
        break;
    }
}

void CQZVProgressDlg::OnCopyLog()
{
    QApplication::clipboard()->setText(plat::fromAnsi(m_engine.LogText()));
}
