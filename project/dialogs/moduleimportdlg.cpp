/*
 * Lets the user pick one or more library files and imports them one after another. The combo index
 * is kept in m_selection, from which ListLanguage derives the language; a change refills the list
 * and then the description below it. On OK, accept hands each chosen file to m_importer, or to
 * ImportModule if none is set, and stops at the first that yields no entry. The window position is
 * stored on hiding and restored at the next start.
 */
#include "project/dialogs/moduleimportdlg.h"

#include "appservices/shellhelpers.h"
#include "platform/codepage.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/moduleimport.h"
#include "project/dialogs/projectdialoghooks.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Handed to the base class by address, so both must outlive the dialog; the export dialog has its
// own pair.
std::string g_importFolder;
ListSortState g_importSort;
constexpr const char *kWindowPos = "ModuleImportDlg";
} // namespace

CModuleImportDlg::CModuleImportDlg(QWidget *parent) : CModuleLibraryDlg(&g_importFolder, &g_importSort, 120, true, parent)
{
    setObjectName(QStringLiteral("375"));
    setWindowTitle(QStringLiteral("Import Module from Library"));
    setSizeGripEnabled(true);
    QPushButton *browse = BuildLibraryChoice();
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("1051"));
    m_info->setWordWrap(true);
    // Reserves three lines even while the text is empty.
    m_info->setMinimumHeight(m_info->fontMetrics().lineSpacing() * 3);
    m_info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_info->setFrameShape(QFrame::StyledPanel);

    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Folder:"), this), 0, 0);
    layout->addWidget(m_folderEdit, 0, 1);
    layout->addWidget(browse, 0, 2);
    auto *views = new QHBoxLayout;
    m_list->SetReportView(false);
    AddListViewButtons(m_list, views);
    layout->addLayout(views, 0, 3);
    layout->addWidget(m_list, 1, 0, 1, 4);
    layout->setRowStretch(1, 1);
    auto *kindLabel = new QLabel(QStringLiteral("&Library:"), this);
    kindLabel->setObjectName(QStringLiteral("2074"));
    kindLabel->setBuddy(m_combo);
    layout->addWidget(kindLabel, 2, 0);
    layout->addWidget(m_combo, 2, 1);
    layout->addWidget(m_info, 3, 0, 1, 4);
    auto *buttons = AddOkCancelButtons(this);
    layout->addWidget(buttons, 4, 0, 1, 4);
    layout->setColumnStretch(1, 1);
    resize(480, 400);

    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CModuleImportDlg::ShowInfo);
    connect(m_list, &CRecordList::itemActivatedByUser, this, &CModuleImportDlg::accept);
}

CModuleImportDlg::~CModuleImportDlg() = default;

void CModuleImportDlg::hideEvent(QHideEvent *event)
{
    // Hiding happens on OK and Cancel alike, so the position is stored either way, under the key
    // that OnInitDialog reads.
    SaveWindowPos(this, kWindowPos);
    CModuleLibraryDlg::hideEvent(event);
}

void CModuleImportDlg::OnInitDialog()
{
    // Set before the signal is connected, so that the list is filled once at the start.
    m_combo->setCurrentIndex(m_selection);
    Fill();
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Qt reports -1 when no item is current; ListLanguage would turn that into language 0.
        m_selection = index < 0 ? 0 : index;
        Fill();
    });
    // Without a stored position the size from the constructor stays.
    if (const auto rect = RestoreWindowPosRect(false, kWindowPos)) {
        move(rect->topLeft());
        resize(rect->size());
    }
}

void CModuleImportDlg::Fill()
{
    FillLibrary();
    m_list->SelectFirst();
    // Called directly so that an empty list, which has nothing to select, also clears the text of
    // the previous folder.
    ShowInfo();
}

void CModuleImportDlg::ShowInfo()
{
    const auto files = SelectedFiles();
    if (files.empty()) {
        // With several files selected, the text shown is that of the last one SelectedFiles
        // returns.
        m_info->clear();
        return;
    }
    // The information file's description, for sources as for compiled modules: a source has no
    // other description.
    m_info->setText(plat::fromAnsi(files.back()->info));
}

void CModuleImportDlg::accept()
{
    // The pointers lead into m_records, so the list must not be refilled until the loop below is
    // done.
    const auto files = SelectedFiles();
    if (files.empty()) {
        DialogMessage(8054, dlgmb::ICONEXCLAMATION);
        return;
    }
    const std::string folder = Folder();
    for (const LibraryFileRecord *record : files) {
        const std::string path = folder + record->fileName;
        // Becomes the preset comment: "a.awl" with the info "Pump" gives "a.awl Pump". It always
        // holds the file name, so ImportModule does not need its own default.
        const std::string text = record->fileName + " " + record->info;
        ModuleEntry *entry = m_importer ? m_importer(path, record->language, text)
                                        : ImportModule(path, record->language, text, this);
        if (!entry) {
            // A cancelled or failed import ends the whole run as rejected. Files imported before
            // it stay in the project, and m_importedEntry still points to the last of them.
            reject();
            return;
        }
        m_importedEntry = entry;
    }
    QDialog::accept();
}
