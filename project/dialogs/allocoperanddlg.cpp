/*
 * Shows the project's allocation list in a sortable table and hands back one text. The edit field
 * is the single source of the result: selecting a row writes the row's symbol or operand into it,
 * typing changes it directly, and accept reads it. The rows carry pointers to the list's own
 * entries, which sorting and selection cast back, so those entries must outlive the rows.
 */
#include "project/dialogs/allocoperanddlg.h"

#include "platform/codepage.h"
#include "platform/textfold.h"
#include "project/alloclist.h"
#include "project/dialogs/recordlist.h"
#include "project/jqxproject.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Kept outside the dialog object, so the sort state outlasts a single dialog.
ListSortState g_allocSort;

// Compares instead of subtracting, which could overflow for numbers far apart.
int compareNumbers(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int compareEntries(const void *a, const void *b, int column)
{
    const auto *x = static_cast<const AllocEntry *>(a);
    const auto *y = static_cast<const AllocEntry *>(b);
    switch (column) {
    case 1:
        return plat::compareNoCase(x->symbol, y->symbol);
    case 2:
        return plat::compareNoCase(x->comment, y->comment);
    // Operands sort by their parsed numbers and not as text, so within one type word 9 comes
    // before word 10. Word, bit and sub-bit decide in turn only when everything before them is
    // equal.
    default:
        // The type numbers run against the alphabet of the mnemonics: descending type orders them.
        if (const int order = compareNumbers(y->operandType, x->operandType))
            return order;
        if (const int order = compareNumbers(x->word, y->word))
            return order;
        if (const int order = compareNumbers(x->bit, y->bit))
            return order;
        return compareNumbers(x->subBit, y->subBit);
    }
}

// Tests the canonical operand, so the image does not depend on the mnemonic set on display. Only
// the first letter counts: "AW4" is an output just like "A4.0".
int entryImage(const AllocEntry &entry)
{
    if (entry.operand[0] == 'A')
        return 2; // outputs
    if (entry.operand[0] == 'E')
        return 1; // inputs
    return 0;
}

QString chosenText(const AllocEntry &entry)
{
    return plat::fromAnsi(entry.symbol[0] ? entry.symbol : entry.displayOperand);
}

} // namespace

CAllocOperandDlg::CAllocOperandDlg(QWidget *parent) : CInitDialog(parent)
{
    setObjectName(QStringLiteral("311"));
    setWindowTitle(QStringLiteral("Allocation List Operand"));
    m_list = new CRecordList(this);
    m_list->SetColumns({QStringLiteral("Operand"), QStringLiteral("Symbol"), QStringLiteral("Comment")}, {70, 100, 200});
    m_list->SetSort(&g_allocSort, compareEntries);
    m_operandEdit = new QLineEdit(this);
    m_operandEdit->setObjectName(QStringLiteral("1042"));
    auto *label = new QLabel(QStringLiteral("&Operand:"), this);
    label->setBuddy(m_operandEdit);

    auto *layout = new QGridLayout(this);
    layout->addWidget(m_list, 0, 0, 1, 2);
    layout->addWidget(label, 1, 0);
    layout->addWidget(m_operandEdit, 1, 1);
    auto *row = new QHBoxLayout;
    AddListViewButtons(m_list, row);
    row->addStretch(1);
    auto *buttons = AddOkCancelButtons(this);
    row->addWidget(buttons);
    layout->addLayout(row, 2, 0, 1, 2);
    resize(440, 360);

    // Losing the selection empties the edit, so a row's text does not stay behind as the result.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = m_list->SelectedRecords();
        m_operandEdit->setText(selected.empty() ? QString()
                                                : chosenText(*static_cast<const AllocEntry *>(selected.front())));
    });
    connect(m_list, &CRecordList::itemActivatedByUser, this, &CAllocOperandDlg::accept);
}

void CAllocOperandDlg::OnInitDialog()
{
    // The edit must be set before Fill, which preselects the first row only when it finds the edit
    // empty. With no open project the list is disabled, but an operand can still be typed.
    m_operandEdit->setText(plat::fromAnsi(m_operand));
    if (GetProject()->IsOpen())
        WithWaitCursor([this] { Fill(); });
    else
        m_list->setEnabled(false);
}

void CAllocOperandDlg::Fill()
{
    m_list->clear();
    const CAllocList *list = GetProject()->GetAllocList();
    for (int i = 0; list && i < list->GetCount(); ++i) {
        const AllocEntry *entry = list->GetAt(i);
        m_list->AddRecord(entry,
                          {plat::fromAnsi(entry->displayOperand), plat::fromAnsi(entry->symbol),
                           plat::fromAnsi(entry->comment)},
                          ListImage(entryImage(*entry)));
    }
    m_list->FinishFill();
    // A preset operand is left alone here, because selecting a row would overwrite it through the
    // selection handler.
    if (m_operandEdit->text().isEmpty() && m_list->topLevelItemCount() > 0) {
        m_list->SelectFirst();
        m_list->setFocus();
    }
}

void CAllocOperandDlg::accept()
{
    // Takes the text as it stands, without parsing it, so the caller may receive a symbol, an
    // operand or an empty text.
    m_operand = plat::toAnsi(m_operandEdit->text());
    QDialog::accept();
}
