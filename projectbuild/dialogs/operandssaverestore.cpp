/*
 * Backs up or restores controller operands as a chain of commands and replies on the UI thread.
 * OnStart logs in, gives the chosen ranges to OperandBackupRun and starts it; the run sends its
 * commands through the function it got in the constructor. Replies reach m_target as posted
 * messages, are joined from their pieces, queued in m_replies and released by TakeReplies after
 * the pause. OnReply passes them to the run, and Finish then updates the bar and acts on the run's
 * state.
 */
#include "projectbuild/dialogs/operandssaverestore.h"

#include "projectbuild/operandbackup.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/transferworker.h"
#include "platform/messages.h"
#include "platform/userprofile.h"
#include "ui/uimessagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kSaveRestoreTimeoutMs = 500;
// Sent along with each command and compared with lParam in the message handler, which ignores
// messages carrying another value.
constexpr int kSaveRestoreUserValue = 1;
// The pause after each command before the next step of the sequence.
constexpr qint64 kPauseAfterSendMs = 25;

// Group g uses entry g - 1, so the order must match OperandGroupAt. A kOperandGroupCount above 4
// would run past this table and the arrays of controls.
const char *const kGroupTitles[4] = {"Flag Words", "Registers", "Timer Presets", "Counter Presets"};
const char *const kTextBadCommunication = "Bad communication to controller";
const char *const kFileFilter = "JQX Operands File (*.JQXOp);;All files (*.*)";

std::string operandsFileSetting()
{
    return plat::UserProfile::instance().getString("PREFERENCES", "OPERANDS_FILE");
}

void setOperandsFileSetting(const std::string &path)
{
    plat::UserProfile::instance().writeString("PREFERENCES", "OPERANDS_FILE", path.c_str());
}

} // namespace

COperandsSaveRestore::COperandsSaveRestore(QWidget *parent, bool restore, const char *connection, int ownerWindow)
    : QDialog(parent)
    , m_restore(restore)
{
    setWindowTitle(QStringLiteral("Backup Operands"));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("From"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("To"), this), 0, 2);
    for (int g = 1; g <= kOperandGroupCount; ++g) {
        const int top = OperandGroupAt(g).maxIndex;
        m_check[g - 1] = new QCheckBox(QString::fromLatin1(kGroupTitles[g - 1]), this);
        m_check[g - 1]->setChecked(true);
        m_first[g - 1] = new QSpinBox(this);
        m_first[g - 1]->setRange(0, top);
        m_first[g - 1]->setValue(0);
        m_last[g - 1] = new QSpinBox(this);
        m_last[g - 1]->setRange(0, top);
        m_last[g - 1]->setValue(top);
        grid->addWidget(m_check[g - 1], g, 0);
        grid->addWidget(m_first[g - 1], g, 1);
        grid->addWidget(m_last[g - 1], g, 2);
    }
    m_file = new QComboBox(this);
    m_file->setEditable(true);
    m_file->setEditText(QString::fromStdString(operandsFileSetting()));
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_start = new QPushButton(restore ? QStringLiteral("Restore") : QStringLiteral("Backup"), this);
    // Push buttons in a QDialog are auto-default, so Enter in a field could otherwise press this
    // one and start the run.
    m_start->setAutoDefault(false);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    layout->addLayout(fileRow);
    layout->addWidget(m_progress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(m_browse, &QPushButton::clicked, this, &COperandsSaveRestore::OnBrowse);
    connect(m_start, &QPushButton::clicked, this, &COperandsSaveRestore::OnStart);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message != CControllerLink::GetReplyMessageId() || lParam != kSaveRestoreUserValue)
            return 0;
        std::string text;
        // A long reply comes in pieces; it is handled once whole.
        if (ReadReply(wParam, &text) == ReplyKind::MoreChunks) {
            m_chunks += text;
            return 0;
        }
        // The earlier pieces go in front of the last one, and m_chunks is emptied so that the next
        // reply starts afresh.
        text.insert(0, m_chunks);
        m_chunks.clear();
        // The reply's kind sits in bits 16 to 18 of wParam: 0x00030000 gives 3.
        m_replies.emplace_back(int((wParam >> 16) & 0x7), std::move(text));
        TakeReplies();
        return 0;
    });
    m_link = std::make_unique<CControllerLink>(ownerWindow, connection ? connection : "");
    m_run = std::make_unique<OperandBackupRun>(restore, [this](const std::string &command) {
        // Restarted before the command goes out, so the pause is measured from the latest send,
        // even when CICommand then fails.
        m_sinceSend.start();
        return m_link->CICommand(m_target->handle(), kSaveRestoreUserValue, command.c_str(), kSaveRestoreTimeoutMs) == 0;
    });
}

COperandsSaveRestore::~COperandsSaveRestore()
{
    // Replies still on their way find no window.
    m_target.reset();
    m_link.reset();
}

void COperandsSaveRestore::OnBrowse()
{
    const QString current = m_file->currentText();
    QString chosen;
    if (m_restore)
        chosen = QFileDialog::getOpenFileName(this, QString(), current, QString::fromLatin1(kFileFilter));
    else
        chosen = QFileDialog::getSaveFileName(this, QString(), current, QString::fromLatin1(kFileFilter));
    if (chosen.isEmpty())
        return;
    // Only a name without a suffix gets one: "plant" becomes "plant.JQXOp", while "plant.txt"
    // stays as it is.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += QStringLiteral(".JQXOp");
    m_file->setEditText(chosen);
    setOperandsFileSetting(chosen.toStdString());
}

void COperandsSaveRestore::OnStart()
{
    if (m_run->running())
        return;
    // Nothing has been changed yet at this point, so a failed login leaves the dialog ready for
    // another try.
    if (m_link->StartLogin(m_target->handle(), 0, LOGIN_CLOSE_ON_SUCCESS) != 1)
        return;
    for (int g = 1; g <= kOperandGroupCount; ++g)
        m_run->setRange(g, {m_check[g - 1]->isChecked(), m_first[g - 1]->value(), m_last[g - 1]->value()});
    m_path = m_file->currentText().toStdString();
    setOperandsFileSetting(m_path);
    // A restore needs its image loaded before the run starts. If loading fails, the Start button
    // is still enabled.
    if (m_restore && !m_run->loadImage(m_path))
        return;
    // A total of 0 is raised to 1, because QProgressBar shows a range of 0 to 0 as a busy
    // indicator.
    m_progress->setRange(0, std::max(1, m_run->progressTotal()));
    m_progress->setValue(0);
    m_start->setEnabled(false);
    m_run->start();
    // The run may already have ended inside start(), and then no reply would come to bring its
    // outcome to the user.
    Finish();
}

// Handling a reply can send the next command and restart m_sinceSend, so the pause is checked
// again for each queued reply. A reply handled 10 ms after the send waits another 15 ms; one that
// comes after 25 ms or more is taken at once. m_takeScheduled keeps a single timer pending however
// many replies arrive meanwhile.
void COperandsSaveRestore::TakeReplies()
{
    while (!m_replies.empty()) {
        // Before any send the timer is invalid, which counts as a pause already served.
        const qint64 waited = m_sinceSend.isValid() ? m_sinceSend.elapsed() : kPauseAfterSendMs;
        if (waited < kPauseAfterSendMs) {
            if (!m_takeScheduled) {
                m_takeScheduled = true;
                QTimer::singleShot(int(kPauseAfterSendMs - waited), this, [this] {
                    m_takeScheduled = false;
                    TakeReplies();
                });
            }
            return;
        }
        auto [kind, text] = std::move(m_replies.front());
        // Removed before it is handled, so a TakeReplies entered while OnReply is still busy
        // cannot meet the same reply again.
        m_replies.pop_front();
        OnReply(kind, text);
    }
}

void COperandsSaveRestore::OnReply(int kind, const std::string &text)
{
    // Replies that come after the run has ended are dropped; otherwise Finish would report the
    // same end twice.
    if (!m_run->running())
        return;
    m_run->onReply(kind, text);
    Finish();
}

void COperandsSaveRestore::Finish()
{
    // QProgressBar ignores values outside its range, so progress is capped: 41 against a maximum
    // of 40 shows as 40.
    m_progress->setValue(std::min(m_run->progress(), m_progress->maximum()));
    switch (m_run->state()) {
    case OperandBackupRun::State::Running:
    case OperandBackupRun::State::Idle:
        return;
    case OperandBackupRun::State::GaveUp:
        m_start->setEnabled(true);
        UiMessageBox(kTextBadCommunication, MB_ICONSTOP, 2203);
        return;
    case OperandBackupRun::State::Done:
        m_start->setEnabled(true);
        // The file is written only once every value is in.
        if (!m_restore && !m_run->saveImage(m_path))
            UiMessageBox("Cannot write the operands file " + m_path + ".", MB_ICONSTOP);
        return;
    }
}

void OnBackupOperands(QWidget *parent, const char *connection, int ownerWindow)
{
    // The dialog lives on the stack, so its binding and message target are gone when the command
    // returns.
    COperandsSaveRestore dialog(parent, false, connection, ownerWindow);
    dialog.exec();
}

void OnRestoreOperands(QWidget *parent, const char *connection, int ownerWindow)
{
    COperandsSaveRestore dialog(parent, true, connection, ownerWindow);
    dialog.exec();
}
