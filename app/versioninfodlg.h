#pragma once
// "Version Info" (dialog 102): the program's files with their versions, the module catalogue's
// version, the version text file and the drivers of the terminal's USB adapter, copyable for
// support requests.

#include <QDialog>

#include <string>
#include <utility>
#include <vector>

class QTreeWidget;

using VersionRow = std::pair<std::string, std::string>; // module, version

class CVersionInfoDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CVersionInfoDlg(QWidget *parent = nullptr);

    // The rows for a program folder: its program and library files, the catalogue, Version.txt
    // and the adapter's drivers.
    static std::vector<VersionRow> BuildRows(const std::string &programFolder);
    static std::vector<VersionRow> ProgramFileRows(const std::string &programFolder);
    static std::vector<VersionRow> CatalogRows();
    static std::vector<VersionRow> VersionFileRows(const std::string &programFolder);
    static std::vector<VersionRow> AdapterDriverRows();
    // Every row as module, tab, version, CR LF.
    static std::string CopyText(const std::vector<VersionRow> &rows);

    void OnCopyToClipboard();
    QTreeWidget *List() const { return m_list; }

private:
    QTreeWidget *m_list = nullptr;
    std::vector<VersionRow> m_rows;
};
