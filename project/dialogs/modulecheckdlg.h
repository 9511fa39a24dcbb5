#pragma once
// Dialog 372 "Select Programs for Download": the download selection of every program and module
// of the open project, set with check boxes and written to the project file on OK.

#include "project/dialogs/modulelistdlg.h"

class CModuleCheckDlg : public CModuleListDlg
{
    Q_OBJECT

public:
    explicit CModuleCheckDlg(QWidget *parent = nullptr);

public Q_SLOTS:
    void accept() override;

private:
    void OnInitDialog() override;
    void Fill() override;
};
