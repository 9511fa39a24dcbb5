#pragma once
// The login dialogs 129 (controller) and 130 (terminal): progress of the login and Retry/Close.
// The state machine is LoginSession; the dialog only shows it.

#include "corvane/loginsession.h"

#include <QDialog>

#include <map>
#include <memory>

class QLineEdit;
class QPushButton;

namespace plat {
class MessageTarget;
}

namespace corvane {

class CLoginDlg : public QDialog, public LoginSession::View
{
    Q_OBJECT
public:
    CLoginDlg(bool terminal, bool hideClose, QWidget *parent = nullptr);
    ~CLoginDlg() override;

    HWND window() const;
    int exec() override;

protected:
    void reject() override;

private:
    void setField(int id, const std::string &text) override;
    void setRetryEnabled(bool enabled) override;
    bool askPassword(std::string &password) override;
    void showPasswordWarning() override;
    void beep() override;
    void closeLater() override;
    void onClose();

    std::map<int, QLineEdit *> m_fields;
    QPushButton *m_retry = nullptr;
    QPushButton *m_close = nullptr;
    std::unique_ptr<plat::MessageTarget> m_target;
    std::unique_ptr<LoginSession> m_session;
};

} // namespace corvane
