#pragma once
// Dialog 509 "Export Module to Library": the folder and file name under which a module is
// exported, as a compiled module into the run-time library folder or as a source into the module
// library.

#include "project/dialogs/modulelibrarydlg.h"

class CModuleExportDlg : public CModuleLibraryDlg
{
    Q_OBJECT

public:
    explicit CModuleExportDlg(QWidget *parent = nullptr);

    // The language of the module to export (set before running).
    void SetLanguage(int language) { m_language = language; }
    // 1: the module library as a source of its language; 0: the run-time library as compiled module.
    int GetToLibrary() const { return m_toLibrary; }
    const std::string &GetTargetPath() const { return m_targetPath; }

    QLineEdit *NameEdit() const { return m_nameEdit; }

public Q_SLOTS:
    void accept() override;

private:
    void OnInitDialog() override;
    int ListLanguage() const override;

    int m_language = -1;
    int m_toLibrary = 0;
    std::string m_name = "?";
    std::string m_targetPath;
    QLineEdit *m_nameEdit = nullptr;
};
