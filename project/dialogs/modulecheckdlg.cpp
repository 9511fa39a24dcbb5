#include "project/dialogs/modulecheckdlg.h"

#include "project/dialogs/dialogchecks.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {
ListSortState g_sort;
} // namespace

CModuleCheckDlg::CModuleCheckDlg(QWidget *parent) : CModuleListDlg(&g_sort, parent)
{
    setObjectName(QStringLiteral("372"));
    setWindowTitle(QStringLiteral("Select Programs for Download"));
    BuildList(true);
    auto *layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0, 1, 2);
    auto *filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QStringLiteral("Language:"), this));
    filters->addWidget(m_languageCombo);
    filters->addWidget(new QLabel(QStringLiteral("Type:"), this));
    filters->addWidget(m_typeCombo);
    filters->addStretch(1);
    AddListViewButtons(m_list, filters);
    layout->addLayout(filters, 1, 0, 1, 2);
    auto *buttons = AddOkCancelButtons(this);
    layout->addWidget(buttons, 2, 0, 1, 2);
    resize(420, 340);
}

void CModuleCheckDlg::OnInitDialog()
{
    m_languageCombo->setCurrentIndex(m_languageFilter);
    m_typeCombo->setCurrentIndex(m_typeFilter);
    Fill();
    connect(m_languageCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_languageFilter = index;
        Fill();
    });
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_typeFilter = index;
        Fill();
    });
}

void CModuleCheckDlg::Fill()
{
    FillModules([this](const ModuleEntry &entry) {
        return ModulePassesFilters(entry.language, entry.kind, m_languageFilter, m_typeFilter);
    });
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        item->setCheckState(0, m_list->Record<ModuleEntry>(item)->selectedForDownload ? Qt::Checked : Qt::Unchecked);
    }
    m_list->SelectFirst();
}

void CModuleCheckDlg::accept()
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        m_list->Record<ModuleEntry>(item)->selectedForDownload = item->checkState(0) == Qt::Checked ? 1 : 0;
    }
    GetProject()->WriteModuleList();
    QDialog::accept();
}
