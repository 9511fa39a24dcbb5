/*
 * Lets the user type raw commands to the terminal and shows what comes back. Commands, Ctrl+A and
 * logins go out through the global link together with this dialog's reply window; answers arrive
 * later as messages and end in OnReply. What is shown passes through AppendOutput, which masks
 * passwords and limits the length. A flag remembers whether the output stands at the start of a
 * line, so that the next action knows whether to break it first. One global pointer holds the open
 * dialog, and it is cleared as soon as the dialog ends.
 */
#include "terminal/online/pages/qzvterminaldlg.h"

#include "terminal/online/terminalonlineservices.h"

#include "appservices/registeredmessages.h"
#include "link/qzvterminallink.h"
#include "platform/atoms.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "terminal/model/messagetext.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>

#include <cctype>

namespace {

// Set by Open before the login starts; cleared by done and by the destructor, whichever comes
// first.
CQZVTerminalDlg *g_openTerminal = nullptr;

// Only the text is turned to upper case, so word must be given in capitals. A text that ends
// before the word does is no match.
bool startsWithNoCase(const std::string &text, std::size_t at, const char *word)
{
    for (std::size_t i = 0; word[i]; ++i) {
        if (at + i >= text.size() || std::toupper(static_cast<unsigned char>(text[at + i])) != word[i])
            return false;
    }
    return true;
}

} // namespace

// Copies the text and replaces each non-empty password field by four stars, whatever its length,
// so the length does not show either. "X pw=ab,cde Y" becomes "X pw=****,**** Y": the letters
// "pw=" stay as typed and the blank ends the fields.
std::string CQZVTerminalDlg::MaskPasswords(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (!startsWithNoCase(text, i, "PW=")) {
            out += text[i++];
            continue;
        }
        out.append(text, i, 3);
        i += 3;
        // Every comma-separated field up to the end of the line or a blank is a password.
        while (true) {
            std::size_t end = i;
            while (end < text.size() && text[end] != ',' && text[end] != '\r' && text[end] != '\n' && text[end] != ' ')
                ++end;
            // An empty field gets no stars: "PW=,x" becomes "PW=,****".
            if (end > i)
                out += "****";
            i = end;
            if (i < text.size() && text[i] == ',') {
                out += ',';
                ++i;
                continue;
            }
            // The character that ended the fields is not consumed; the outer loop copies it and
            // goes on looking for a further "PW=".
            break;
        }
    }
    return out;
}

CQZVTerminalDlg::CQZVTerminalDlg(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("674"));
    setWindowTitle(QStringLiteral("CI Terminal"));
    auto *grid = new QGridLayout(this);
    m_output = new QPlainTextEdit(this);
    m_output->setObjectName(QStringLiteral("1013"));
    m_output->setReadOnly(true);
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    m_output->setFont(mono);
    grid->addWidget(m_output, 0, 0, 1, 5);
    auto *label = new QLabel(QStringLiteral("Command:"), this);
    label->setObjectName(QStringLiteral("2025"));
    grid->addWidget(label, 1, 0);
    m_command = new QComboBox(this);
    m_command->setObjectName(QStringLiteral("1009"));
    m_command->setEditable(true);
    // The combo box must not add entries by itself, or a password would enter the history before
    // OnSend has checked it.
    m_command->setInsertPolicy(QComboBox::NoInsert);
    m_command->lineEdit()->setObjectName(QStringLiteral("1001"));
    // Typed keys reach the combo box, which has the focus and hands them on to its line edit
    // directly; the line edit is watched as well for a caller that gives it the focus itself.
    m_command->installEventFilter(this);
    m_command->lineEdit()->installEventFilter(this);
    grid->addWidget(m_command, 1, 1);
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("1070"));
    m_send->setDefault(true);
    auto *login = new QPushButton(QStringLiteral("Login"), this);
    login->setObjectName(QStringLiteral("1014"));
    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("1015"));
    grid->addWidget(m_send, 1, 2);
    grid->addWidget(login, 1, 3);
    grid->addWidget(clear, 1, 4);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    connect(m_send, &QPushButton::clicked, this, &CQZVTerminalDlg::OnSend);
    connect(login, &QPushButton::clicked, this, &CQZVTerminalDlg::OnLogin);
    connect(clear, &QPushButton::clicked, this, &CQZVTerminalDlg::OnClear);
    // Enter in the command field reaches Send as the default button; the field's own Enter is not
    // connected as well, or every command would go out twice.
    resize(640, 360);
    m_deadMessage = g_uJQX4CIVJQDeadMsg;
    // Replies and the connection-lost message reach the dialog through this target. An identifier
    // of 0 means the message is not available, so it is tested first and a message numbered 0
    // matches nothing.
    m_target = std::make_unique<plat::MessageTarget>([this](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (m_replyMessage != 0 && message == m_replyMessage)
            return OnReply(wParam, lParam);
        if (m_deadMessage != 0 && message == m_deadMessage) {
            OnLogin();
            return 0;
        }
        return 0;
    });
}

// Also serves Open, which deletes a dialog whose login could not be started: the pointer is
// cleared here and a later Open begins afresh.
CQZVTerminalDlg::~CQZVTerminalDlg()
{
    if (g_openTerminal == this)
        g_openTerminal = nullptr;
}

CQZVTerminalDlg *CQZVTerminalDlg::GetOpen()
{
    return g_openTerminal;
}

// An existing dialog is only brought to the front, without a new login; parent is not used then.
CQZVTerminalDlg *CQZVTerminalDlg::Open(QWidget *parent)
{
    if (!g_openTerminal) {
        g_openTerminal = new CQZVTerminalDlg(parent);
        if (!g_openTerminal->init()) {
            delete g_openTerminal;
            return nullptr;
        }
    }
    g_openTerminal->show();
    g_openTerminal->raise();
    g_openTerminal->activateWindow();
    return g_openTerminal;
}

// reject leads to done, which clears the pointer at once and leaves the deletion to the event
// loop.
bool CQZVTerminalDlg::CloseOpen()
{
    if (!g_openTerminal)
        return false;
    g_openTerminal->reject();
    return true;
}

HWND CQZVTerminalDlg::ReplyWindow() const
{
    return m_target->handle();
}

// False means there is no link or the login could not be started; Open then throws the dialog away
// before it was shown.
bool CQZVTerminalDlg::init()
{
    const QString online = plat::fromAnsi(LoadMessageText(8901, {GetTerminalConnectionString()}));
    if (!windowTitle().contains(QStringLiteral("[ONLINE")))
        setWindowTitle(windowTitle() + QStringLiteral(" - ") + online);
    if (!g_pTerminalLink)
        return false;
    const UINT reply = CQZVTerminalLink::GetReplyMessage();
    // The link's value for no message, all bits set, becomes 0, the value the message target takes
    // as not available.
    m_replyMessage = reply == UINT(-1) ? 0 : reply;
    // The login's result text comes back as a reply and is shown.
    return g_pTerminalLink->StartLogin(ReplyWindow(), 0, 1) == 1;
}

void CQZVTerminalDlg::done(int result)
{
    // Escape and Close end the window and with it the object.
    QDialog::done(result);
    // Cleared now because deleteLater acts only later; an Open in between must make a new dialog
    // instead of showing the ended one.
    if (g_openTerminal == this)
        g_openTerminal = nullptr;
    deleteLater();
}

void CQZVTerminalDlg::AppendOutput(const std::string &text)
{
    QString all = m_output->toPlainText();
    // Trimmed before the new text is added, and to less than the limit, so that not every call has
    // to cut. At 24001 characters the oldest 1001 go and 23000 stay. The added text may exceed the
    // limit until the next call.
    if (all.size() > kOutputLimit)
        m_output->setPlainText(all.mid(all.size() - kOutputKeep));
    QTextCursor cursor = m_output->textCursor();
    // The user may have put the cursor elsewhere in the read-only text; new output still belongs
    // at the end.
    cursor.movePosition(QTextCursor::End);
    QString added = plat::fromAnsi(MaskPasswords(text));
    added.remove(QLatin1Char('\r'));
    cursor.insertText(added);
    m_output->setTextCursor(cursor);
    m_output->verticalScrollBar()->setValue(m_output->verticalScrollBar()->maximum());
}

void CQZVTerminalDlg::OnSend()
{
    const QString typed = m_command->currentText();
    const std::string command = plat::toAnsi(typed);
    // There is no separate password test: a command holds one exactly when masking changes it.
    const bool password = MaskPasswords(command) != command;
    // A password never goes into the history; the field is emptied instead. An empty command (a
    // bare line end, to get the prompt) is sent but not kept.
    if (password) {
        m_command->setEditText(QString());
    } else if (!typed.isEmpty()) {
        // This match ignores case, so typing "abc" with "ABC" in the history selects the old
        // entry. What is sent is still the text as typed, since it was taken before the field
        // changes.
        const int found = m_command->findText(typed, Qt::MatchFixedString);
        if (found >= 0) {
            m_command->setCurrentIndex(found);
        } else {
            m_command->insertItem(0, typed);
            m_command->setCurrentIndex(0);
        }
        // The sent command stays in the field selected, ready to be repeated or typed over.
        m_command->lineEdit()->selectAll();
    }
    if (!m_lineStart)
        AppendOutput("\r\n");
    AppendOutput(command);
    // The echo leaves the output in the middle of a line, so the next command or login puts a line
    // break first.
    m_lineStart = false;
    // The call gets the reply window because the answer comes later as a message. Without a link
    // the command is only echoed.
    if (g_pTerminalLink)
        g_pTerminalLink->SendCommand(ReplyWindow(), 0, command.c_str(), 5000);
    m_command->setFocus();
}

void CQZVTerminalDlg::SendCtrlA()
{
    if (!m_lineStart)
        AppendOutput("\r\n");
    if (g_pTerminalLink)
        g_pTerminalLink->SendCommand(ReplyWindow(), 0, "\x01", 500);
    m_lineStart = true;
}

// Serves the button, Ctrl+T and the connection-lost message alike. The start result is not looked
// at; later answers show up through OnReply.
void CQZVTerminalDlg::OnLogin()
{
    if (!m_lineStart)
        AppendOutput("\r\n");
    if (g_pTerminalLink)
        g_pTerminalLink->StartLogin(ReplyWindow(), 0, 1);
    m_lineStart = true;
    m_command->setFocus();
}

void CQZVTerminalDlg::OnClear()
{
    m_output->clear();
    m_lineStart = true;
    m_command->setFocus();
}

// The counter rises only for beeps really given, not while DisableBeep is set.
void CQZVTerminalDlg::beep()
{
    if (plat::UserProfile::instance().getInt("PREFERENCES", "DisableBeep", 0) != 0)
        return;
    ++m_beeps;
    QApplication::beep();
}

LRESULT CQZVTerminalDlg::OnReply(WPARAM wParam, LPARAM)
{
    // The low word carries the atom of the reply text, the high word the status. 0x1C005, for
    // example, is status 0x10000 with atom 0xC005.
    const ATOM atom = ATOM(wParam & 0xFFFF);
    std::string text;
    if (atom != 0 && !plat::GlobalGetAtomName(atom, text))
        text = "ATOM ERROR";
    switch (wParam & 0xFFFF0000u) {
    case 0:
    case 0x80000:
        AppendOutput(text);
        // A text ending in a colon is taken as a question: the output counts as being at a line
        // start, so what is typed next is echoed right behind the colon, and the command field is
        // emptied for it.
        m_lineStart = !text.empty() && text.back() == ':';
        if (m_lineStart)
            m_command->setEditText(QString());
        break;
    case 0x10000:
        beep();
        AppendOutput("<= ERROR");
        break;
    case 0x20000:
        beep();
        AppendOutput("<= TIME-OUT");
        break;
    case 0x40000:
        // Posted instead of called, so that this reply is finished and its atom released before
        // the new login starts.
        plat::PostMessage(ReplyWindow(), m_deadMessage, 0, 0);
        break;
    default:
        beep();
        AppendOutput("<= ???");
        break;
    }
    // Done for every status, also where the text was not shown, since the receiver has to release
    // the atom.
    if (atom != 0)
        plat::GlobalDeleteAtom(atom);
    return 0;
}

// Returning true swallows the key; otherwise Ctrl+A would go on to the line edit and select its
// text.
bool CQZVTerminalDlg::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_command || watched == m_command->lineEdit()) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_A) {
                SendCtrlA();
                return true;
            }
            if (key->key() == Qt::Key_T) {
                OnLogin();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
