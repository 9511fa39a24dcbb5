/*
 * Asks for the kind, number, version and comment of a program or module, with the project's
 * modules of that kind listed below as a help. OnInitDialog moves the values from the members into
 * the controls, a selected list entry overwrites them, and accept checks them and moves them back.
 * The kind combo also drives the list's filter.
 */
#include "project/dialogs/moduledialog.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "ui/uimessagebox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {
// Lives outside the dialog, so the sort order outlasts a single run.
ListSortState g_moduleSort;
} // namespace

CModuleDialog::CModuleDialog(QWidget *parent) : CModuleListDlg(&g_moduleSort, parent), m_comment(plat::LoadString(5002))
{
    setObjectName(QStringLiteral("370"));
    setWindowTitle(QStringLiteral("New Program"));
    m_kindCombo = new QComboBox(this);
    m_kindCombo->setObjectName(QStringLiteral("1052"));
    m_kindCombo->addItems({QStringLiteral("Program"), QStringLiteral("CMP"), QStringLiteral("CFM")});
    m_numberEdit = new QLineEdit(this);
    m_numberEdit->setObjectName(QStringLiteral("1049"));
    // Lets through at most three digits, and also an empty field; the range depends on the kind
    // and is checked in accept.
    m_numberEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,3}")), m_numberEdit));
    m_versionCombo = new QComboBox(this);
    m_versionCombo->setObjectName(QStringLiteral("1050"));
    for (int v = 1; v <= 9; ++v)
        m_versionCombo->addItem(QString::number(v));
    m_commentEdit = new QLineEdit(this);
    m_commentEdit->setObjectName(QStringLiteral("1027"));
    m_commentEdit->setMaxLength(255);

    auto *layout = new QGridLayout(this);
    int row = 0;
    for (auto [text, widget] : {std::pair{QStringLiteral("&Type:"), static_cast<QWidget *>(m_kindCombo)},
                                std::pair{QStringLiteral("&Number:"), static_cast<QWidget *>(m_numberEdit)},
                                std::pair{QStringLiteral("&Version:"), static_cast<QWidget *>(m_versionCombo)},
                                std::pair{QStringLiteral("&Comment:"), static_cast<QWidget *>(m_commentEdit)}}) {
        auto *label = new QLabel(text, this);
        label->setBuddy(widget);
        layout->addWidget(label, row, 0);
        layout->addWidget(widget, row++, 1);
    }
    layout->addWidget(m_list, row++, 0, 1, 2);
    auto *views = new QHBoxLayout;
    views->addStretch(1);
    AddListViewButtons(m_list, views);
    layout->addLayout(views, row++, 0, 1, 2);
    auto *buttons = AddOkCancelButtons(this);
    layout->addWidget(buttons, row, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    resize(400, 380);
}

void CModuleDialog::OnInitDialog()
{
    // A kind outside 0 to 2 leaves the combo without a choice, while a version outside 1 to 9
    // becomes 1.
    m_kindCombo->setCurrentIndex(m_kind >= 0 && m_kind <= 2 ? m_kind : -1);
    m_numberEdit->setText(QString::number(m_number));
    m_versionCombo->setCurrentIndex(m_version >= 1 && m_version <= 9 ? m_version - 1 : 0);
    m_commentEdit->setText(plat::fromAnsi(m_comment));
    // The filter is the kind plus one: Program (0) gives 1, and no choice (-1) gives 0, which
    // lists all kinds.
    m_kindFilter = m_kindCombo->currentIndex() + 1;
    Fill();
    // Connected only after the first fill, so that setting up the controls neither refills the
    // list nor replaces the values given by the caller.
    connect(m_kindCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_kindFilter = index + 1;
        Fill();
    });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CModuleDialog::OnSelectionChanged);
    m_numberEdit->setFocus();
    m_numberEdit->selectAll();
}

void CModuleDialog::Fill()
{
    FillModules([this](const ModuleEntry &entry) { return m_kindFilter == 0 || entry.kind == m_kindFilter - 1; });
}

void CModuleDialog::OnSelectionChanged()
{
    const ModuleEntry *entry = SelectedEntry();
    if (!entry)
        return;
    m_commentEdit->setText(plat::fromAnsi(entry->comment));
    m_numberEdit->setText(QString::number(entry->number));
    if (entry->version >= 1 && entry->version <= 9)
        m_versionCombo->setCurrentIndex(entry->version - 1);
    // In a list of all kinds this picks a kind for the first time, and the combo's signal then
    // refills the list with that kind alone.
    if (entry->kind >= 0 && entry->kind <= 2)
        m_kindCombo->setCurrentIndex(entry->kind);
}

// An empty number fails to parse and is refused like one out of range. The limit follows the kind:
// 64 is too high for a program, whose highest is 63, but not for a CMP.
void CModuleDialog::accept()
{
    const int kind = m_kindCombo->currentIndex();
    bool parsed = false;
    const int number = m_numberEdit->text().toInt(&parsed);
    if (!parsed || CheckModuleNumber(kind, number) != 0) {
        UiMessageBox(ModuleNumberRangeText(kind), dlgmb::ICONEXCLAMATION);
        m_numberEdit->setFocus();
        m_numberEdit->selectAll();
        return;
    }
    const int version = m_versionCombo->currentIndex() + 1;
    ModuleEntry *found = GetProject()->FindModule(-1, kind, number, version);
    // Asks only when the number and version belong to an entry other than the one already held in
    // m_existingEntry. Any answer but Yes returns to the open dialog.
    if (found && found != m_existingEntry
        && DialogMessage(8704, dlgmb::YESNO | dlgmb::ICONQUESTION) != dlgmb::IDYES)
        return;
    // The members change only after all checks, so a refused input leaves the former values.
    // m_existingEntry becomes null when no module has this kind, number and version.
    m_kind = kind;
    m_number = number;
    m_version = version;
    m_comment = plat::toAnsi(m_commentEdit->text());
    m_existingEntry = found;
    QDialog::accept();
}
