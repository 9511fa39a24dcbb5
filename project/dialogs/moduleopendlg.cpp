#include "project/dialogs/moduleopendlg.h"

#include "platform/codepage.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"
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

CModuleOpenDlg::CModuleOpenDlg(QWidget *parent) : CModuleListDlg(&g_sort, parent)
{
    setObjectName(QStringLiteral("376"));
    setWindowTitle(QStringLiteral("Open Program"));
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
    // Importing from here is not offered.
    QPushButton *import = buttons->addButton(QStringLiteral("Import..."), QDialogButtonBox::ActionRole);
    import->setObjectName(QStringLiteral("1218"));
    import->hide();
    layout->addWidget(buttons, 2, 0, 1, 2);
    resize(420, 340);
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

void CModuleOpenDlg::Fill()
{
    FillModules([this](const ModuleEntry &entry) {
        return ModulePassesFilters(entry.language, entry.kind, m_languageFilter, m_typeFilter);
    });
    m_list->SelectFirst();
}

void CModuleOpenDlg::accept()
{
    ModuleEntry *entry = SelectedEntry();
    if (!entry) {
        DialogMessage(8707, dlgmb::ICONEXCLAMATION);
        return;
    }
    m_chosenEntry = entry;
    QDialog::accept();
}
