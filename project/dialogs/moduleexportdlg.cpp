/*
 * Builds the export window and turns the typed name into a target path that the caller reads with
 * GetTargetPath; no module is written here. The module's language has to be set before the dialog
 * runs, because OnInitDialog cuts the combo down to the kinds that language allows. The combo
 * index then lives on as m_toLibrary, which steers both the files listed, through ListLanguage,
 * and the file name made in accept.
 */
#include "project/dialogs/moduleexportdlg.h"

#include "platform/codepage.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {
// Both outlive the dialog: the base class receives their addresses, so a browsed folder and the
// sort are still there the next time the dialog opens.
std::string g_exportFolder;
ListSortState g_exportSort;
} // namespace

CModuleExportDlg::CModuleExportDlg(QWidget *parent) : CModuleLibraryDlg(&g_exportFolder, &g_exportSort, 110, false, parent)
{
    setObjectName(QStringLiteral("509"));
    setWindowTitle(QStringLiteral("Export Module to Library"));
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("1000"));
    m_nameEdit->setMaxLength(24);
    // A file name in the folder shown, nothing that leads out of it.
    m_nameEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/\\\\:]*")), m_nameEdit));
    QPushButton *browse = BuildLibraryChoice();

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Folder:"), this), 0, 0);
    layout->addWidget(m_folderEdit, 0, 1);
    layout->addWidget(browse, 0, 2);
    layout->addWidget(m_list, 1, 0, 1, 3);
    auto *nameLabel = new QLabel(QStringLiteral("File &name:"), this);
    nameLabel->setBuddy(m_nameEdit);
    layout->addWidget(nameLabel, 2, 0);
    layout->addWidget(m_nameEdit, 2, 1, 1, 2);
    auto *kindLabel = new QLabel(QStringLiteral("Export &as:"), this);
    kindLabel->setBuddy(m_combo);
    auto *row = new QHBoxLayout;
    row->addWidget(kindLabel);
    row->addWidget(m_combo);
    row->addStretch(1);
    m_list->SetReportView(false);
    AddListViewButtons(m_list, row);
    layout->addLayout(row, 3, 0, 1, 3);
    auto *buttons = AddOkCancelButtons(this);
    layout->addWidget(buttons, 4, 0, 1, 3);
    layout->setColumnStretch(1, 1);
    resize(460, 360);

    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Losing the selection also empties the name field, even if the name in it was typed.
        const auto files = SelectedFiles();
        m_nameEdit->setText(files.empty() ? QString() : plat::fromPath(files.back()->fileName));
    });
    connect(m_list, &CRecordList::itemActivatedByUser, this, &CModuleExportDlg::accept);
}

void CModuleExportDlg::OnInitDialog()
{
    // The combo starts as compiled, STL, LDR. Removing the other source language leaves the
    // module's own at index 1, so the index equals m_toLibrary: for language 3, LDR moves from 2
    // to 1.
    if (m_language == 2) {
        m_combo->removeItem(2);
        m_toLibrary = 1;
    } else if (m_language == 3) {
        m_combo->removeItem(1);
        m_toLibrary = 1;
    } else {
        m_language = 1;
        // The higher index goes first, since removing item 1 would shift the other one. An unset
        // language (-1) also ends here and counts as compiled.
        m_combo->removeItem(2);
        m_combo->removeItem(1);
        m_combo->setEnabled(false);
        m_toLibrary = 0;
    }
    m_combo->setCurrentIndex(m_toLibrary);
    m_nameEdit->setText(plat::fromPath(m_name));
    FillLibrary();
    // Connected last, so that the changes to the combo above do not fill the list again.
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_toLibrary = index < 0 ? 0 : index;
        FillLibrary();
    });
}

int CModuleExportDlg::ListLanguage() const
{
    // With language 3, m_toLibrary 1 lists ladder sources and 0 lists compiled modules, so the
    // user sees the files the new name may collide with.
    return m_toLibrary ? m_language : 1;
}

void CModuleExportDlg::accept()
{
    const std::string name = ModuleExportFileName(plat::toPath(m_nameEdit->text()), m_language, m_toLibrary != 0);
    // The validator lets dots through, and these two names stand for folders.
    if (name.empty() || name == "." || name == "..") {
        m_nameEdit->setFocus();
        return;
    }
    const std::string path = Folder() + name;
    // Any answer but Yes keeps the dialog open, with m_name and m_targetPath unchanged.
    if (QFileInfo::exists(plat::fromPath(path))
        && DialogMessage(8704, dlgmb::YESNO | dlgmb::ICONQUESTION) != dlgmb::IDYES)
        return;
    m_name = name;
    m_targetPath = path;
    QDialog::accept();
}
