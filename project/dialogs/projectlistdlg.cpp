/*
 * Shared base for dialogs that show the project folders in a sortable list of three columns. A
 * derived constructor creates the widgets with BuildList or BuildNamePicker; its initialisation
 * then calls FillList, after InitTypeCombo if the type filter is in use. m_records owns the
 * records while the list holds bare pointers to them, so both have to change together. Sort order
 * and filter index belong to the caller and must outlive the dialog.
 */
#include "project/dialogs/projectlistdlg.h"

#include "platform/codepage.h"
#include "platform/textfold.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

CProjectListDlg::CProjectListDlg(ListSortState *sort, int *filter, bool explorerWidths, QWidget *parent)
    : CInitDialog(parent)
    , m_sort(sort)
    , m_filter(filter)
    , m_explorerWidths(explorerWidths)
{
}

QStringList CProjectListDlg::TypeFilterItems()
{
    // "(all)" takes index 0, so a filter of 0 means no filtering, and the first run-time type is
    // at index 1.
    QStringList items{QStringLiteral("(all)")};
    for (const std::string &type : GetRuntimeTargetList())
        items << plat::fromAnsi(GetControllerTypeName(type));
    return items;
}

QStringList CProjectListDlg::ItemTexts(const ProjectListRecord &record)
{
    // The order must match SetColumns and the case numbers of the sort function in BuildList.
    return {plat::fromPath(record.name), plat::fromAnsi(record.comment),
            plat::fromAnsi(GetControllerTypeName(record.target))};
}

void CProjectListDlg::BuildList()
{
    m_list = new CRecordList(this);
    m_list->SetColumns({QStringLiteral("Name"), QStringLiteral("Comment"), QStringLiteral("Type")},
                       m_explorerWidths ? std::vector<int>{100, 210, 40} : std::vector<int>{90, 190, 70});
    m_list->SetSort(m_sort, [](const void *a, const void *b, int column) {
        const auto *x = static_cast<const ProjectListRecord *>(a);
        const auto *y = static_cast<const ProjectListRecord *>(b);
        switch (column) {
        case 1:
            return plat::compareNoCase(x->comment, y->comment);
        case 2:
            return plat::compareNoCase(x->target, y->target);
        // Column 0 and any column not named above sort by name.
        default:
            return plat::compareNoCase(x->name, y->name);
        }
    });
    m_typeLabel = new QLabel(QStringLiteral("Controller &type:"), this);
    m_typeCombo = new QComboBox(this);
    m_typeCombo->setObjectName(QStringLiteral("1054"));
    m_typeLabel->setBuddy(m_typeCombo);
    m_typeCombo->addItems(TypeFilterItems());
}

QLineEdit *CProjectListDlg::BuildNamePicker()
{
    BuildList();
    auto *nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("1000"));
    SetupProjectNameEdit(nameEdit);
    auto *nameLabel = new QLabel(QStringLiteral("Project &name:"), this);
    nameLabel->setBuddy(nameEdit);

    auto *layout = new QGridLayout(this);
    layout->addWidget(nameLabel, 0, 0);
    layout->addWidget(nameEdit, 0, 1);
    layout->addWidget(m_list, 1, 0, 1, 3);
    auto *views = new QHBoxLayout;
    views->addWidget(m_typeLabel);
    views->addWidget(m_typeCombo);
    views->addStretch(1);
    AddListViewButtons(m_list, views);
    layout->addLayout(views, 2, 0, 1, 3);
    layout->addWidget(AddOkCancelButtons(this), 3, 0, 1, 3);
    resize(420, 320);

    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this, nameEdit] {
        // With no row or several selected SelectedRecord is null, and a typed name stays in the
        // field.
        if (const ProjectListRecord *record = SelectedRecord())
            nameEdit->setText(plat::fromPath(record->name));
    });
    // accept is virtual, so activating a row runs the checks of the derived class too.
    connect(m_list, &CRecordList::itemActivatedByUser, this, &QDialog::accept);
    return nameEdit;
}

void CProjectListDlg::InitTypeCombo()
{
    // A stored index the combo does not have, such as -1 or 9 with five entries, falls back to
    // "(all)".
    if (*m_filter < 0 || *m_filter >= m_typeCombo->count())
        *m_filter = 0;
    m_typeCombo->setCurrentIndex(*m_filter);
    // Connected after setCurrentIndex, so that restoring the choice does not start a fill of its
    // own. Each call adds another connection, so call this once per dialog.
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        *m_filter = index < 0 ? 0 : index;
        FillList();
    });
}

void CProjectListDlg::FillList()
{
    WithWaitCursor([this] {
        // Items go before records, because they refer to the records by pointer.
        m_list->clear();
        m_records.clear();
        const std::string filterText = *m_filter > 0 ? plat::toAnsi(m_typeCombo->itemText(*m_filter)) : std::string();
        const QDir folder(plat::fromPath(GetProjectsDir()));
        for (const QString &entry : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            const std::string name = plat::toPath(entry);
            // Leaves out folders that do not count as projects.
            if (!ProjectExists(name))
                continue;
            const std::string target = GetProjectTargetOf(name);
            // Compares display names, since that is what the combo holds; types sharing a display
            // name pass together.
            if (*m_filter > 0 && !plat::equalNoCase(GetControllerTypeName(target), filterText))
                continue;
            AddProjectRecord(name, GetProjectCommentOf(name), target);
        }
        m_list->FinishFill();
    });
}

ProjectListRecord *CProjectListDlg::SelectedRecord() const
{
    const auto selected = m_list->SelectedRecords();
    // The list hands out const pointers, but the records in m_records are not const, so casting it
    // away is allowed.
    return selected.size() == 1 ? static_cast<ProjectListRecord *>(const_cast<void *>(selected.front())) : nullptr;
}

ProjectListRecord *CProjectListDlg::AddProjectRecord(const std::string &name, const std::string &comment,
                                                     const std::string &target)
{
    // The braces take name, target, comment, unlike the parameters. All three are strings, so a
    // swap would compile and mix up the columns.
    auto record = std::make_unique<ProjectListRecord>(ProjectListRecord{name, target, comment});
    m_list->AddRecord(record.get(), ItemTexts(*record), ListImage(6));
    // The record lives on the heap, so moving the owner into the vector, or the vector growing,
    // leaves the list's pointer valid.
    m_records.push_back(std::move(record));
    m_list->setEnabled(true);
    return m_records.back().get();
}

void CProjectListDlg::UpdateItem(ProjectListRecord *record)
{
    if (QTreeWidgetItem *item = m_list->ItemOf(record)) {
        const QStringList texts = ItemTexts(*record);
        for (int i = 0; i < texts.size(); ++i)
            item->setText(i, texts[i]);
    }
}

void CProjectListDlg::RemoveRecord(ProjectListRecord *record)
{
    // Deleting the item takes it out of the tree. This must precede the erase below, which frees
    // the record it refers to; without an item this deletes null, which does nothing.
    delete m_list->ItemOf(record);
    for (auto it = m_records.begin(); it != m_records.end(); ++it)
        if (it->get() == record) {
            m_records.erase(it);
            break;
        }
    // An emptied list is disabled; AddProjectRecord enables it again.
    m_list->setEnabled(m_list->topLevelItemCount() > 0);
}

void CProjectListDlg::SelectRecord(ProjectListRecord *record)
{
    if (QTreeWidgetItem *item = m_list->ItemOf(record)) {
        // Cleared first so that exactly one row ends up selected, as SelectedRecord requires.
        m_list->clearSelection();
        m_list->setCurrentItem(item);
        item->setSelected(true);
        m_list->scrollToItem(item);
    }
}

namespace {

class ProjectNameValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        // A validator may change its input, which turns letters into capitals as they are typed.
        input = input.toUpper();
        // Characters that would make the name a path are refused while typing: "A:B" is Invalid.
        // An empty text is Acceptable here, so the dialogs still have to call CheckProjectName.
        return input.contains(QLatin1Char('/')) || input.contains(QLatin1Char('\\')) || input.contains(QLatin1Char(':'))
            ? Invalid
            : Acceptable;
    }
};

} // namespace

void SetupProjectNameEdit(QLineEdit *edit)
{
    edit->setMaxLength(8);
    // The edit is the validator's parent and deletes it.
    edit->setValidator(new ProjectNameValidator(edit));
}
