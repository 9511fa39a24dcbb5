#pragma once
// Controller settings, Password (dialog 333): the project's controller password in a masked edit.

#include "ui/propertypage.h"

#include <string>

class QLineEdit;

class CProjectPasswordDlg : public CPropertyPage
{
    Q_OBJECT
public:
    CProjectPasswordDlg();

    std::string m_password;

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QLineEdit *m_edit = nullptr; // 1079
};
