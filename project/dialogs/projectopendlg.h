#pragma once
// Dialog 432 "Open Project": picks an existing project of the projects folder, with the list
// filtered by controller type.

#include "project/dialogs/projectlistdlg.h"

class QLineEdit;

class CProjectOpenDlg : public CProjectListDlg
{
    Q_OBJECT

public:
    explicit CProjectOpenDlg(QWidget *parent = nullptr);

    const std::string &GetName() const { return m_name; }
    QLineEdit *NameEdit() const { return m_nameEdit; }

public Q_SLOTS:
    void accept() override;

private:
    void OnInitDialog() override;

    std::string m_name;
    QLineEdit *m_nameEdit = nullptr;
};
