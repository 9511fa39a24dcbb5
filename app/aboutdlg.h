#pragma once
// The About box (dialog 300): product name, version and legal notice from the program's own
// version record, the product picture and the way to the Version Info list.

#include <QDialog>

#include <string>

class QLabel;

class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    // programFile: the file whose version record is shown (the running program by default).
    explicit CAboutDlg(QWidget *parent = nullptr, const std::string &programFile = {});

    // "About..." cut before its first ".", a blank and the product version, cut before its first
    // digit: "About QZV-VKW ".
    static std::string Caption(const std::string &productVersion);
    // "Version 4.0" cut before its first digit, then the product version from its first digit.
    static std::string VersionLine(const std::string &productVersion);

    void OnVersionInfo();

private:
    QLabel *m_name = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_copyright = nullptr;
};
