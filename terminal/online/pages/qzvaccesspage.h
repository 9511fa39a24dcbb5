#pragma once
// Write access and the terminal password: shows whether the terminal allows writing, locks and
// unlocks it, and sets or changes the four-digit password. Every action is one exchange followed
// by a fresh read.

#include "terminal/online/pages/qzvpropertysheet.h"

#include <string>

class QLineEdit;
class QPushButton;

class CQZVAccessPage : public CQZVPropertyPage
{
    Q_OBJECT
public:
    explicit CQZVAccessPage(QWidget *parent = nullptr);

    std::string m_strAgain;
    std::string m_strNew;
    std::string m_strOld;

    bool HandlesRefresh() const override { return true; }
    void OnRefresh() override;
    // Each returns true when the terminal took the change.
    bool OnLock();
    bool OnUnlock();
    bool OnChangePassword();

    bool WriteAllowedShown() const;

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;
    bool DoDataExchange(bool save) override;

private:
    bool runDownload(unsigned mask, const std::string &oldPassword = {}, const std::string &newPassword = {});

    QLineEdit *m_again = nullptr;
    QLineEdit *m_new = nullptr;
    QLineEdit *m_old = nullptr;
    QPushButton *m_unlock = nullptr;
    QPushButton *m_lock = nullptr;
    QPushButton *m_change = nullptr;
};
