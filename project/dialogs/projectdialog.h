#pragma once
// Dialog 430 "Project": the name of a project to create, copy, rename, restore or upload, chosen
// from the list of projects or typed, with a warning about an existing project of that name.

#include "project/dialogs/projectlistdlg.h"

class QLineEdit;

class CProjectDialog : public CProjectListDlg
{
    Q_OBJECT

public:
    explicit CProjectDialog(QWidget *parent = nullptr);

    void SetName(const std::string &name) { m_name = name; }
    // A name equal to it (without regard to case) is never reported as existing.
    void SetCurrentName(const std::string &name) { m_currentName = name; }
    void SetAllowReplace(bool allow) { m_allowReplace = allow; }
    const std::string &GetName() const { return m_name; }

    QLineEdit *NameEdit() const { return m_nameEdit; }

public Q_SLOTS:
    void accept() override;

private:
    void OnInitDialog() override;

    std::string m_name = "?";
    std::string m_currentName;
    bool m_allowReplace = false;
    QLineEdit *m_nameEdit = nullptr;
};
