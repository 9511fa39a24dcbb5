#pragma once
// The terminal password entry (template 137): at most four digits, shown masked.

#include <QDialog>
#include <string>

class QLineEdit;

class CQZVPasswordDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CQZVPasswordDlg(QWidget *parent = nullptr);
    ~CQZVPasswordDlg() override;

    void accept() override;

    std::string m_password;

private:
    QLineEdit *m_edit = nullptr;
};
