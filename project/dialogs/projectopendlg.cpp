#include "project/dialogs/projectopendlg.h"

#include "platform/codepage.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/jqxproject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
ListSortState g_sort;
int g_filter = 0;
} // namespace

CProjectOpenDlg::CProjectOpenDlg(QWidget *parent) : CProjectListDlg(&g_sort, &g_filter, false, parent)
{
    setObjectName(QStringLiteral("432"));
    setWindowTitle(QStringLiteral("Open Project"));
    BuildList();
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("1000"));
    SetupProjectNameEdit(m_nameEdit);
    auto *nameLabel = new QLabel(QStringLiteral("Project &name:"), this);
    nameLabel->setBuddy(m_nameEdit);

    auto *layout = new QGridLayout(this);
    layout->addWidget(nameLabel, 0, 0);
    layout->addWidget(m_nameEdit, 0, 1);
    layout->addWidget(m_list, 1, 0, 1, 3);
    auto *views = new QHBoxLayout;
    views->addWidget(m_typeLabel);
    views->addWidget(m_typeCombo);
    views->addStretch(1);
    AddListViewButtons(m_list, views);
    layout->addLayout(views, 2, 0, 1, 3);
    auto *buttons = AddOkCancelButtons(this);
    layout->addWidget(buttons, 3, 0, 1, 3);
    resize(420, 320);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (const ProjectListRecord *record = SelectedRecord())
            m_nameEdit->setText(plat::fromPath(record->name));
    });
    connect(m_list, &CRecordList::itemActivatedByUser, this, &CProjectOpenDlg::accept);
}

void CProjectOpenDlg::OnInitDialog()
{
    InitTypeCombo();
    FillList();
    m_list->SelectFirst();
    m_list->setFocus();
}

void CProjectOpenDlg::accept()
{
    const std::string name = plat::toPath(m_nameEdit->text());
    if (!IsProjectFolderName(name) || !ProjectExists(name)) {
        DialogMessage(8607, dlgmb::ICONEXCLAMATION);
        return;
    }
    m_name = name;
    QDialog::accept();
}
