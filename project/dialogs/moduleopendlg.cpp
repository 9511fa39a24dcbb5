/*
 * Lets the user pick one entry from a filtered module list and hands it back through
 * GetChosenEntry once accept has stored it. exec runs the one-time initialisation before anything
 * is shown, so that it can turn back with a message when the list is empty. The sort order sits in
 * a file-level variable and carries over from one dialog to the next.
 */
#include "project/dialogs/moduleopendlg.h"

#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/moduleentry.h"

#include <QDialogButtonBox>
#include <QPushButton>

namespace {
ListSortState g_moduleOpenSort;
} // namespace

CModuleOpenDlg::CModuleOpenDlg(QWidget *parent) : CModuleListDlg(&g_moduleOpenSort, parent)
{
    setObjectName(QStringLiteral("376"));
    setWindowTitle(QStringLiteral("Open Program"));
    QDialogButtonBox *buttons = BuildFilteredList();
    // Importing from here is not offered.
    QPushButton *import = buttons->addButton(QStringLiteral("Import..."), QDialogButtonBox::ActionRole);
    import->setObjectName(QStringLiteral("1218"));
    import->hide();
    connect(m_list, &CRecordList::itemActivatedByUser, this, &CModuleOpenDlg::accept);
}

int CModuleOpenDlg::exec()
{
    InitDialogOnce();
    if (m_list->topLevelItemCount() == 0) {
        DialogMessage(8616, dlgmb::ICONINFORMATION);
        setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    return CModuleListDlg::exec();
}

void CModuleOpenDlg::OnInitDialog()
{
    InitFilters();
}

void CModuleOpenDlg::Fill()
{
    FillFiltered();
    m_list->SelectFirst();
}

void CModuleOpenDlg::accept()
{
    ModuleEntry *entry = SelectedEntry();
    // Without a selection the dialog stays open and m_chosenEntry keeps its old value.
    if (!entry) {
        DialogMessage(8707, dlgmb::ICONEXCLAMATION);
        return;
    }
    m_chosenEntry = entry;
    QDialog::accept();
}
