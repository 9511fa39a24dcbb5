/*
 * Shows the project's modules with check boxes for their download selection; the ticks reach the
 * entries and the project only in accept.
 */
#include "project/dialogs/modulecheckdlg.h"

#include "project/dialogs/dialogchecks.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"

namespace {
ListSortState g_moduleCheckSort;
} // namespace

CModuleCheckDlg::CModuleCheckDlg(QWidget *parent) : CModuleListDlg(&g_moduleCheckSort, parent)
{
    setObjectName(QStringLiteral("372"));
    setWindowTitle(QStringLiteral("Select Programs for Download"));
    BuildFilteredList();
}

void CModuleCheckDlg::OnInitDialog()
{
    InitFilters();
}

// Check states are set anew from the entries on each fill, as the items carry none of their own.
void CModuleCheckDlg::Fill()
{
    FillFiltered();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        item->setCheckState(0, m_list->Record<ModuleEntry>(item)->selectedForDownload ? Qt::Checked : Qt::Unchecked);
    }
    m_list->SelectFirst();
}

void CModuleCheckDlg::accept()
{
    // Only listed items are visited, so entries left out by a filter keep their selection.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        m_list->Record<ModuleEntry>(item)->selectedForDownload = item->checkState(0) == Qt::Checked ? 1 : 0;
    }
    GetProject()->WriteModuleList();
    QDialog::accept();
}
