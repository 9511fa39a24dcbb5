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

    void SetTitle(const std::string &title) { m_title = title; }
    const std::string &GetName() const { return m_name; }
    QLineEdit *NameEdit() const { return m_nameEdit; }

    int exec() override;

public Q_SLOTS:
    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();

    std::string m_name;
    std::string m_title;
    QLineEdit *m_nameEdit = nullptr;
    bool m_initialised = false;
};
