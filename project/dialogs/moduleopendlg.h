#pragma once
// Dialog 376 "Open Program" (also "Delete Program" and "Export Module"): picks one program or
// module of the open project.

#include "project/dialogs/modulelistdlg.h"

#include <string>

class CModuleOpenDlg : public CModuleListDlg
{
    Q_OBJECT

public:
    explicit CModuleOpenDlg(QWidget *parent = nullptr);

    void SetTitle(const std::string &title) { m_title = title; }
    ModuleEntry *GetChosenEntry() const { return m_chosenEntry; }

    // Without any program to list: message 8616 and Rejected, without showing the dialog.
    int exec() override;

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void Fill();

    std::string m_title;
    ModuleEntry *m_chosenEntry = nullptr;
    int m_languageFilter = 0;
    int m_typeFilter = 0;
    bool m_initialised = false;
};
