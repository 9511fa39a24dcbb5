#pragma once
// Dialog 431 "Project Explorer": every project of the projects folder, created, opened, renamed in
// place, deleted, copied and set up right there. The folders change at once; there is no undo.

#include "project/dialogs/projectlistdlg.h"

class QPushButton;

class CProjectExplorer : public CProjectListDlg
{
    Q_OBJECT

public:
    explicit CProjectExplorer(QWidget *parent = nullptr);

    QPushButton *Button(int id) const;

public Q_SLOTS:
    void OnNew();
    void OnOpen();
    void OnDelete();
    void OnCopy();
    void OnSettings();
    // The end of an in-place edit of a name.
    void OnEndLabelEdit(ProjectListRecord *record, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnInitDialog() override;
    void UpdateButtons();
    // True when the project is the open one.
    static bool IsOpenProject(const std::string &name);

    QPushButton *m_new = nullptr;
    QPushButton *m_open = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_settings = nullptr;
};
