#pragma once
// The command-interpreter terminal: raw commands typed to the connected terminal and its replies,
// as in a terminal program. Modeless, one at a time; it logs in when it opens and again when the
// connection drops. Passwords typed as "PW=..." never show in the output or the history.

#include "platform/wintypes.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
namespace plat {
class MessageTarget;
}

class CQZVTerminalDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kOutputLimit = 24000;
    static constexpr int kOutputKeep = 23000;

    // Shows the open terminal dialog, or makes one (its login runs first); null when none could
    // be opened.
    static CQZVTerminalDlg *Open(QWidget *parent);
    static CQZVTerminalDlg *GetOpen();
    // Ends the open one; true when there was one.
    static bool CloseOpen();
    ~CQZVTerminalDlg() override;

    // The text as the output and the history may show it: every "PW=" field masked.
    static std::string MaskPasswords(const std::string &text);

    void OnSend();
    void OnLogin();
    void OnClear();
    // Ctrl+A: the single byte 0x01.
    void SendCtrlA();
    LRESULT OnReply(WPARAM wParam, LPARAM lParam);
    void AppendOutput(const std::string &text);

    QComboBox *CommandField() const { return m_command; }
    QPlainTextEdit *Output() const { return m_output; }
    HWND ReplyWindow() const;
    bool AtLineStart() const { return m_lineStart; }
    // The beeps given so far (failures, unless switched off).
    int Beeps() const { return m_beeps; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    explicit CQZVTerminalDlg(QWidget *parent);
    bool init();
    void beep();

    QComboBox *m_command = nullptr;
    QPlainTextEdit *m_output = nullptr;
    QPushButton *m_send = nullptr;
    std::unique_ptr<plat::MessageTarget> m_target;
    UINT m_replyMessage = 0;
    UINT m_deadMessage = 0;
    bool m_lineStart = true;
    int m_beeps = 0;
};
