#pragma once
// Dialog 435 "Project Settings": name, controller type and comment of a project, with its creation
// date shown.

#include "project/dialogs/initdialog.h"

#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class CProjectInfoDlg : public CInitDialog
{
    Q_OBJECT

public:
    explicit CProjectInfoDlg(QWidget *parent = nullptr);

    void SetName(const std::string &name) { m_name = name; }
    void SetCurrentName(const std::string &name) { m_currentName = name; }
    void SetTarget(const std::string &target) { m_target = target; }
    void SetComment(const std::string &comment) { m_comment = comment; }
    void SetCreated(const std::string &created) { m_created = created; }
    const std::string &GetName() const { return m_name; }
    const std::string &GetTarget() const { return m_target; }
    const std::string &GetComment() const { return m_comment; }

    QLineEdit *NameEdit() const { return m_nameEdit; }
    QComboBox *TargetCombo() const { return m_targetCombo; }
    QLineEdit *CommentEdit() const { return m_commentEdit; }
    QLabel *CreatedText() const { return m_createdText; }

public Q_SLOTS:
    void accept() override;
    // Button 1089 "...": the name through the Rename Project dialog.
    void OnRename();

private:
    void OnInitDialog() override;

    std::string m_name = "?";
    std::string m_currentName;
    std::string m_target;
    std::string m_comment;
    std::string m_created;
    QLineEdit *m_nameEdit = nullptr;
    QComboBox *m_targetCombo = nullptr;
    QLineEdit *m_commentEdit = nullptr;
    QLabel *m_createdText = nullptr;
};

// The type name whose display name equals text (without regard to case) among the run-time types,
// else the text itself.
std::string TargetOfDisplayName(const std::string &text);
