#pragma once
// Dialog 370 "New Program" (also "Import Module"): number, version, kind and comment of a program
// to create, chosen from the project's programs of that kind or typed, with a question before an
// existing program is replaced.

#include "project/dialogs/modulelistdlg.h"

#include <string>

class QLineEdit;

class CModuleDialog : public CModuleListDlg
{
    Q_OBJECT

public:
    explicit CModuleDialog(QWidget *parent = nullptr);

    void SetKind(int kind) { m_kind = kind; }
    void SetComment(const std::string &comment) { m_comment = comment; }
    void SetNumber(int number) { m_number = number; }
    void SetVersion(int version) { m_version = version; }
    void SetExistingEntry(ModuleEntry *entry) { m_existingEntry = entry; }

    int GetNumber() const { return m_number; }
    int GetVersion() const { return m_version; }
    int GetKind() const { return m_kind; }
    const std::string &GetComment() const { return m_comment; }
    // The entry the user agreed to replace, or null.
    ModuleEntry *GetExistingEntry() const { return m_existingEntry; }

    QLineEdit *CommentEdit() const { return m_commentEdit; }
    QLineEdit *NumberEdit() const { return m_numberEdit; }
    QComboBox *KindCombo() const { return m_kindCombo; }
    QComboBox *VersionCombo() const { return m_versionCombo; }

public Q_SLOTS:
    void accept() override;

private:
    void OnInitDialog() override;
    void Fill() override;
    void OnSelectionChanged();

    std::string m_comment;
    int m_number = 0;
    int m_kind = 0;
    int m_version = 1;
    int m_kindFilter = 0;
    ModuleEntry *m_existingEntry = nullptr;
    QLineEdit *m_commentEdit = nullptr;
    QLineEdit *m_numberEdit = nullptr;
    QComboBox *m_kindCombo = nullptr;
    QComboBox *m_versionCombo = nullptr;
};
