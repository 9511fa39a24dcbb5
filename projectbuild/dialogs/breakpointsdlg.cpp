/*
 * Shows the breakpoint table in one modeless window and keeps it current by polling. A single-shot
 * timer drives the BreakpointPoller, whose hooks send commands over m_link; replies come back as
 * messages to m_target, are joined when they arrive in pieces and go into the poller, which calls
 * Refill through a hook. New, Settings, Delete and Clear All do not change the table themselves:
 * they hand a command to the poller through QueueCommand. The refresh period, the window pointer
 * and the open-program hook are process-wide.
 */
#include "projectbuild/dialogs/breakpointsdlg.h"

#include "projectbuild/breakpoints.h"
#include "projectbuild/dialogs/breakpointdlg.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/transferworker.h"
#include "platform/messages.h"
#include "terminal/editor/onlinespeeddlg.h"
#include "ui/uimessagebox.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int kCommandTimeoutMs = 500;
// Tag sent along with each poller command; the message handler drops replies that carry another
// value.
constexpr int kUserValue = 1;

// A QPointer turns null by itself when the window is destroyed, so ShowBreakpoints then makes a
// new one.
QPointer<CBreakpointsDlg> g_instance;
int g_refreshMs = 0;
std::function<void(int)> g_openProgram;

// Sorts by program, then step, as numbers.
class BreakpointItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Items hold only their table index, so the comparison reads the live table and ignores the
    // column. Program 9 sorts before program 10, which a comparison of the shown texts would turn
    // round.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const BreakpointTable &t = GetBreakpointTable();
        const BreakpointEntry &a = t[std::size_t(data(0, Qt::UserRole).toInt())];
        const BreakpointEntry &b = t[std::size_t(other.data(0, Qt::UserRole).toInt())];
        return a.program != b.program ? a.program < b.program : a.step < b.step;
    }
};

// One modify command at a time: while one waits the edit dialog is not opened, only the message.
bool modifyPending(const BreakpointPoller &poller)
{
    if (poller.pending().empty())
        return false;
    UiMessageBox(BreakpointText(7000), MB_ICONEXCLAMATION);
    return true;
}

} // namespace

CBreakpointsDlg::CBreakpointsDlg(QWidget *parent, const char *connection, int refreshMs, int ownerWindow)
    : QDialog(parent)
    , m_connection(connection ? connection : "")
{
    // Only the first window takes the caller's period, or 1000 ms when that is not positive. Later
    // windows keep the current one, including a change made through Update Speed.
    if (g_refreshMs <= 0)
        g_refreshMs = refreshMs > 0 ? refreshMs : 1000;
    g_instance = this;
    setWindowTitle(QStringLiteral("Breakpoints"));
    setModal(false);
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QString::fromLatin1(BreakpointText(9100)), QString::fromLatin1(BreakpointText(9101)),
                             QString::fromLatin1(BreakpointText(9102)), QString::fromLatin1(BreakpointText(9103))});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_list->setColumnWidth(0, 60);
    m_list->setColumnWidth(1, 50);
    m_list->setColumnWidth(3, 80);
    m_new = new QPushButton(QStringLiteral("New"), this);
    m_open = new QPushButton(QStringLiteral("Open Program"), this);
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_settings = new QPushButton(QStringLiteral("Settings"), this);
    m_speed = new QPushButton(QStringLiteral("Update Speed"), this);
    m_clearAll = new QPushButton(QStringLiteral("Clear All"), this);
    m_hideTemporary = new QCheckBox(QStringLiteral("Hide temporary breakpoints"), this);
    for (QPushButton *b : {m_new, m_open, m_delete, m_settings, m_speed, m_clearAll}) {
        b->setToolTip(b->text());
        // Without this a QDialog would let the Enter key press one of these buttons.
        b->setAutoDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_new, m_open, m_delete, m_settings, m_clearAll})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(m_speed);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_hideTemporary);
    // The hook is looked at only here, so it must be set before the window is made for the button
    // to show.
    m_open->setVisible(bool(g_openProgram));

    connect(m_new, &QPushButton::clicked, this, &CBreakpointsDlg::OnNew);
    connect(m_settings, &QPushButton::clicked, this, &CBreakpointsDlg::OnSettings);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CBreakpointsDlg::OnSettings);
    connect(m_delete, &QPushButton::clicked, this, &CBreakpointsDlg::OnDelete);
    connect(m_clearAll, &QPushButton::clicked, this, &CBreakpointsDlg::OnClearAll);
    connect(m_speed, &QPushButton::clicked, this, &CBreakpointsDlg::OnUpdateSpeed);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CBreakpointsDlg::UpdateButtons);
    // Emptying the list first makes Refill build every item anew, which also drops the selection.
    connect(m_hideTemporary, &QCheckBox::clicked, this, [this] {
        m_list->clear();
        Refill();
    });
    connect(m_open, &QPushButton::clicked, this, [this] {
        const int index = SelectedIndex();
        if (index >= 0 && g_openProgram)
            g_openProgram(GetBreakpointTable()[std::size_t(index)].program);
    });

    m_timer = new QTimer(this);
    // Single shot, so the handler below starts it again on each tick and a changed g_refreshMs
    // counts from the next tick on.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_timer->start(g_refreshMs);
        m_poller->run(BreakpointPoller::Tick);
    });

    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != CControllerLink::GetReplyMessageId() || lParam != kUserValue)
            return 0;
        std::string text;
        // A long reply (a full table) comes in pieces; it is handled once whole.
        if (ReadReply(wParam, &text) == ReplyKind::MoreChunks) {
            m_replyPieces += text;
            return 0;
        }
        // Puts the pieces kept so far before the last one, then empties the store so that the next
        // reply starts clean.
        text.insert(0, m_replyPieces);
        m_replyPieces.clear();
        // The reply kind sits in bits 16 to 18 of wParam: 0x00030005 gives 3.
        m_poller->run(int((wParam >> 16) & 0x7), text);
        return 0;
    });
    m_link = std::make_unique<CControllerLink>(ownerWindow, m_connection.c_str());
    m_poller = std::make_unique<BreakpointPoller>(BreakpointPoller::Hooks{
        [this](const std::string &command) {
            // CICommand returns 0 when the command was taken; the poller's hook wants true for
            // that.
            return m_link->CICommand(m_target->handle(), kUserValue, command.c_str(), kCommandTimeoutMs) == 0;
        },
        [this] { Refill(); },
        [](int id) { UiMessageBox(BreakpointText(id), id == 7000 ? MB_ICONEXCLAMATION : MB_ICONSTOP); },
        [this] { Login(); },
    });
    UpdateButtons();
}

// Polling stops first, then the message target goes before the link, so that no late reply reaches
// a handler whose poller and link are being taken down.
CBreakpointsDlg::~CBreakpointsDlg()
{
    m_timer->stop();
    m_poller->stop();
    m_target.reset();
    m_link.reset();
    // Another window may have registered itself since, and its pointer must stay.
    if (g_instance == this)
        g_instance = nullptr;
}

CBreakpointsDlg *CBreakpointsDlg::ShowBreakpoints(QWidget *parent, const char *connection, int refreshMs,
                                                  int ownerWindow)
{
    if (!g_instance) {
        auto *window = new CBreakpointsDlg(parent, connection, refreshMs, ownerWindow);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
    } else {
        g_instance->show();
        g_instance->raise();
        g_instance->activateWindow();
    }
    return g_instance;
}

CBreakpointsDlg *CBreakpointsDlg::Instance()
{
    return g_instance;
}

int CBreakpointsDlg::RefreshPeriod()
{
    return g_refreshMs;
}

void CBreakpointsDlg::SetOpenProgramHook(std::function<void(int program)> hook)
{
    g_openProgram = std::move(hook);
}

// Qt sends a show event each time the window is shown again, but the login belongs to the first
// one only. When it fails, the close waits for the event loop, so the window is not closed in the
// middle of its own show event.
void CBreakpointsDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_initDone)
        return;
    m_initDone = true;
    if (!OnInitDialog())
        QTimer::singleShot(0, this, &QDialog::close);
}

// Returns false when the window cannot work: the login failed or the controller has no breakpoint
// support. The timer and the poller start only after both tests, so a failed window never polls.
bool CBreakpointsDlg::OnInitDialog()
{
    QString caption = windowTitle();
    if (!caption.contains(QStringLiteral("[ONLINE"))) {
        char online[160];
        std::snprintf(online, sizeof online, BreakpointText(8901), m_connection.c_str());
        setWindowTitle(caption + QStringLiteral(" - ") + QString::fromLatin1(online));
    }
    // Shows what the table already holds before the login is tried.
    Refill();
    if (m_link->StartLogin(m_target->handle(), 0, LOGIN_CLOSE_ON_SUCCESS) != 1)
        return false;
    if (!m_link->CanDoBreakPoints()) {
        UiMessageBox(BreakpointText(7061), MB_ICONSTOP);
        return false;
    }
    m_timer->start(g_refreshMs);
    m_poller->begin();
    return true;
}

void CBreakpointsDlg::Login()
{
    m_link->StartLogin(m_target->handle(), 0, LOGIN_CLOSE_ON_SUCCESS);
}

void CBreakpointsDlg::closeEvent(QCloseEvent *event)
{
    // The window stops polling as it goes; another window may take over.
    m_timer->stop();
    m_poller->stop();
    QDialog::closeEvent(event);
}

// Brings the list in line with the table while reusing the items of entries that are still there,
// so selection and scroll position survive a refresh. The table ends at its first entry with flags
// 0: with entries 0 and 1 set and entry 2 empty, the items for 2 and above are removed.
void CBreakpointsDlg::Refill()
{
    const BreakpointTable &table = GetBreakpointTable();
    const bool hide = m_hideTemporary->isChecked();
    std::array<QTreeWidgetItem *, kBreakpointTableSize> items{};
    // Runs backwards because deleting an item moves the later ones up. Items with an index outside
    // the table, or a second item for the same index, are dropped.
    for (int i = m_list->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        const int index = item->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < kBreakpointTableSize && !items[std::size_t(index)])
            items[std::size_t(index)] = item;
        else
            delete item;
    }
    bool ended = false;
    for (int i = 0; i < kBreakpointTableSize; ++i) {
        const BreakpointEntry &e = table[std::size_t(i)];
        ended = ended || e.flags == 0;
        QTreeWidgetItem *item = items[std::size_t(i)];
        if (ended || !IsBreakpointShown(e.flags, hide)) {
            // Deleting a null item does nothing, so entries that never had one need no test.
            delete item;
            continue;
        }
        if (!item) {
            item = new BreakpointItem(m_list);
            item->setData(0, Qt::UserRole, i);
        }
        item->setText(0, QString::number(e.program));
        item->setText(1, QString::number(e.step));
        item->setText(2, QString::fromLatin1(BreakpointTypeText(e.flags, hide)));
        item->setText(3, QString::fromLatin1(BreakpointText((e.flags & kBreakAllPrograms) ? 9104 : 9105)));
    }
    // Entries may have changed under reused items, so the order is made again on each refill, by
    // BreakpointItem's comparison.
    m_list->sortItems(0, Qt::AscendingOrder);
    UpdateButtons();
}

void CBreakpointsDlg::UpdateButtons()
{
    const int selected = int(m_list->selectedItems().size());
    m_open->setEnabled(selected == 1);
    m_settings->setEnabled(selected == 1);
    m_delete->setEnabled(selected >= 1);
}

// Gives the table index of the first selected item, not its row in the list, which sorting
// changes; -1 when nothing is selected.
int CBreakpointsDlg::SelectedIndex() const
{
    const auto selected = m_list->selectedItems();
    if (selected.isEmpty())
        return -1;
    return selected.first()->data(0, Qt::UserRole).toInt();
}

// Returns true only when the poller took the command. An empty command means nothing to send and
// is dropped without a message.
bool CBreakpointsDlg::QueueCommand(const std::string &command)
{
    if (command.empty())
        return false;
    if (!m_poller->setPending(command)) {
        UiMessageBox(BreakpointText(7000), MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

// The pending test comes before the dialog so that the user does not fill in a form whose command
// would be turned away.
void CBreakpointsDlg::OnNew()
{
    if (modifyPending(*m_poller))
        return;
    CBreakpointDlg dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        QueueCommand(dialog.Command());
}

void CBreakpointsDlg::OnSettings()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    if (modifyPending(*m_poller))
        return;
    // Polling goes on while the dialog is open and may change the table. The dialog works on its
    // own copy, so the command starts from the entry as it was when opened.
    CBreakpointDlg dialog(this, GetBreakpointTable()[std::size_t(index)]);
    if (dialog.exec() == QDialog::Accepted)
        QueueCommand(dialog.Command());
}

// Deleting is an edit to flags 0 for the same program and step, so it needs no dialog.
void CBreakpointsDlg::OnDelete()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    const BreakpointEntry &e = GetBreakpointTable()[std::size_t(index)];
    QueueCommand(MakeBreakpointCommand(e, {e.program, e.step, 0}));
}

// Goes through the same single pending slot as the other changes, so it too is refused while one
// waits.
void CBreakpointsDlg::OnClearAll()
{
    QueueCommand("BRC");
}

// The new period is picked up when the timer next starts again, and later windows keep it. Zero
// and negative values are ignored.
void CBreakpointsDlg::OnUpdateSpeed()
{
    COnlineSpeedDlg dialog(this);
    dialog.m_period = g_refreshMs;
    if (dialog.exec() == QDialog::Accepted && dialog.m_period > 0)
        g_refreshMs = dialog.m_period;
}
