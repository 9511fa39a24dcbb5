/*
 * Lists the programs of the open project and filters them by language and type. A derived dialog
 * builds the window with BuildFilteredList and then calls InitFilters, which fills the list and
 * refills it through the virtual Fill when a filter changes. FillModules does the work for any
 * condition, and FillFiltered supplies the one made from the two combos. The items point to the
 * project's own entries, which is why SelectedEntry can return one directly.
 */
#include "project/dialogs/modulelistdlg.h"

#include "platform/codepage.h"
#include "platform/textfold.h"
#include "project/dialogs/dialogchecks.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

CModuleListDlg::CModuleListDlg(ListSortState *sort, QWidget *parent) : CInitDialog(parent)
{
    m_list = new CRecordList(this);
    m_list->SetColumns({QStringLiteral("Name"), QStringLiteral("Comment")}, {135, 200});
    // The Name column shows displayName but is sorted by fileName, without regard to case.
    m_list->SetSort(sort, [](const void *a, const void *b, int column) {
        const auto *x = static_cast<const ModuleEntry *>(a);
        const auto *y = static_cast<const ModuleEntry *>(b);
        return column == 1 ? plat::compareNoCase(x->comment, y->comment) : plat::compareNoCase(x->fileName, y->fileName);
    });
}

// Creates the two combos, so it has to run before InitFilters uses them.
QDialogButtonBox *CModuleListDlg::BuildFilteredList()
{
    m_languageCombo = new QComboBox(this);
    m_languageCombo->setObjectName(QStringLiteral("1053"));
    // The index is stored as the filter value and passed on to ModulePassesFilters, so the order
    // of the items must not change. The same holds for the types below.
    m_languageCombo->addItems({QStringLiteral("(all languages)"), QStringLiteral("STL"), QStringLiteral("LDR"),
                               QStringLiteral("OBJ")});
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("1054"));
    m_typeCombo->addItems(
        {QStringLiteral("(all types)"), QStringLiteral("Programs"), QStringLiteral("CMPs"), QStringLiteral("CFMs")});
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
    return buttons;
}

void CModuleListDlg::InitFilters()
{
    // Both indexes are set before the signals are connected, so the list is filled once and not
    // once per combo.
    m_languageCombo->setCurrentIndex(m_languageFilter);
    m_typeCombo->setCurrentIndex(m_typeFilter);
    Fill();
    connect(m_languageCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Stored before the refill, because FillFiltered reads the member and not the combo.
        m_languageFilter = index;
        Fill();
    });
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_typeFilter = index;
        Fill();
    });
}

ModuleEntry *CModuleListDlg::SelectedEntry() const
{
    const auto selected = m_list->SelectedRecords();
    // With several items selected this is the last one reported, and null when there is none. The
    // entry belongs to the project and must not be deleted by the caller.
    return selected.empty() ? nullptr : static_cast<ModuleEntry *>(const_cast<void *>(selected.back()));
}

void CModuleListDlg::FillModules(const std::function<bool(const ModuleEntry &)> &passes)
{
    WithWaitCursor([&] {
        m_list->clear();
        CJQXProject *project = GetProject();
        // The first null ends the list, so entries are expected without gaps; the limit bounds the
        // loop when no null comes.
        for (int i = 0; i < MODULE_LIST_LIMIT; ++i) {
            const ModuleEntry *entry = project->GetModuleAt(i);
            if (!entry)
                break;
            if (!passes(*entry))
                continue;
            // The item keeps the address of the entry, not a copy. Once an entry is deleted from
            // the project, the list has to be filled again before its selection is used.
            m_list->AddRecord(entry, {plat::fromAnsi(entry->displayName), plat::fromAnsi(entry->comment)},
                              ListImage(ModuleLanguageImage(entry->language)));
        }
        m_list->FinishFill();
    });
}

void CModuleListDlg::FillFiltered()
{
    // An entry has to pass both filters: language index 1 with type index 3 leaves the STL
    // programs that are CFMs, and 0 in both shows everything.
    FillModules([this](const ModuleEntry &entry) {
        return ModulePassesFilters(entry.language, entry.kind, m_languageFilter, m_typeFilter);
    });
}
