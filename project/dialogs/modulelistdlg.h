#pragma once
// The common part of the dialogs that list the programs and modules of the open project: columns
// Name and Comment, one item per project entry (the entries stay the project's), the picture by
// language, and the language and type filter combos 1053 and 1054.

#include "project/dialogs/initdialog.h"
#include "project/dialogs/recordlist.h"

#include <functional>

class QComboBox;
class QDialogButtonBox;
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
    // The list above the language and type filters and the view buttons, then OK and Cancel: the
    // dialogs that choose among all entries. The button box, for more buttons.
    QDialogButtonBox *BuildFilteredList();
    // The filter combos set to the dialog's filters; a choice refills the list.
    void InitFilters();
    // The project's entries (the first 264) that pass; sorted, sized and enabled as the list dialogs do.
    void FillModules(const std::function<bool(const ModuleEntry &)> &passes);
    // FillModules with the entries that pass both filters.
    void FillFiltered();
    // Fills the list: when the dialog starts and after a filter changed.
    virtual void Fill() = 0;

    CRecordList *m_list = nullptr;
    QComboBox *m_languageCombo = nullptr;
    QComboBox *m_typeCombo = nullptr;

private:
    int m_languageFilter = 0;
    int m_typeFilter = 0;
};
