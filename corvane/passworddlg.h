#pragma once
// Dialog 137: asks for the controller's password. The text is never shown in clear.

#include <QDialog>

class QLineEdit;

namespace corvane {

class CPasswordDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CPasswordDlg(QWidget *parent = nullptr);

    // At most 29 characters, in Windows-1252; the edit field is emptied on reading.
    std::string takePassword();

private:
    QLineEdit *m_edit = nullptr;
};

} // namespace corvane
