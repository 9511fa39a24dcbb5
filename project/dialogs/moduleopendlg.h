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

    ModuleEntry *GetChosenEntry() const { return m_chosenEntry; }

    // Without any program to list: message 8616 and Rejected, without showing the dialog.
    int exec() override;

public Q_SLOTS:
    void accept() override;

private:
    void OnInitDialog() override;
    void Fill() override;

    ModuleEntry *m_chosenEntry = nullptr;
};
