#pragma once
// The common part of the dialogs that list the programs and modules of the open project: columns
// Name and Comment, one item per project entry (the entries stay the project's), the picture by
// language, and the language and type filter combos 1053 and 1054.

#include "project/dialogs/initdialog.h"
#include "project/dialogs/recordlist.h"

#include <functional>

class QComboBox;
struct ModuleEntry;

class CModuleListDlg : public CInitDialog
{
    Q_OBJECT

public:
    CRecordList *List() const { return m_list; }
    QComboBox *LanguageCombo() const { return m_languageCombo; }
    QComboBox *TypeCombo() const { return m_typeCombo; }
    ModuleEntry *SelectedEntry() const;

protected:
    CModuleListDlg(ListSortState *sort, QWidget *parent);
    // Creates the list (and the filter combos when asked).
    void BuildList(bool filterCombos);
    // The project's entries (the first 264) that pass; sorted, sized and enabled as the list dialogs do.
    void FillModules(const std::function<bool(const ModuleEntry &)> &passes);

    CRecordList *m_list = nullptr;
    QComboBox *m_languageCombo = nullptr;
    QComboBox *m_typeCombo = nullptr;
};
