/*
 * Lets the user edit one allocation list entry and carries a changed symbol over into the
 * project's programs. EditAllocListEntry copies the entry's texts into the dialog, runs it, and
 * writes back only after OK. While the user types, the operand decides whether OK and the format
 * buttons are usable; on OK the full check runs against the project's list, with the edited entry
 * excluded. A rename then goes to the installed handler or, without one, through the Global
 * Replace dialog.
 */
#include "project/dialogs/allocentrydlg.h"

#include "platform/codepage.h"
#include "project/alloclist.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/globalfinddlg.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/globalfind.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/operand.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>

namespace {

// A function-local static is constructed on first use, so a handler can be installed even during
// static initialisation elsewhere.
AllocSymbolRenameHandler &renameHandler()
{
    static AllocSymbolRenameHandler handler;
    return handler;
}

void replaceSymbolInProject(const std::string &oldSymbol, const std::string &newSymbol)
{
    // This is a reference to shared settings, read again after the dialog closes. Whatever the
    // settings hold by then, not the presets, is what the replacement uses.
    GlobalReplaceSettings &settings = GetGlobalReplaceSettings();
    settings.findText = oldSymbol;
    settings.replaceText = newSymbol;
    CGlobalReplaceDlg dlg;
    if (dlg.exec() != QDialog::Accepted)
        return;
    CJQXProject *project = GetProject();
    // The walk ends at the first null module. Modules in other languages are passed over, because
    // the replacement works on statement-list files.
    for (int i = 0; const ModuleEntry *entry = project->GetModuleAt(i); ++i)
        if (entry->language == ML_STL)
            ReplaceInStlFile(project->GetModulePath(entry), settings.findText, settings.replaceText,
                             settings.matchCase, settings.operandsOnly);
}

} // namespace

void SetAllocSymbolRenameHandler(AllocSymbolRenameHandler handler)
{
    renameHandler() = std::move(handler);
}

CAllocEntryDlg::CAllocEntryDlg(QWidget *parent) : CInitDialog(parent)
{
    setObjectName(QStringLiteral("310"));
    setWindowTitle(QStringLiteral("Allocation List Entry"));
    auto makeEdit = [this](const char *id, int limit) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(id));
        edit->setMaxLength(limit);
        return edit;
    };
    // The limits are the field sizes of the list file.
    m_operandEdit = makeEdit("1042", ALLOC_OPERAND_FIELD);
    m_symbolEdit = makeEdit("1037", ALLOC_SYMBOL_FIELD);
    m_commentEdit = makeEdit("1027", ALLOC_COMMENT_FIELD);
    m_unsigned = new QRadioButton(QStringLiteral("&unsigned"), this);
    m_unsigned->setObjectName(QStringLiteral("1044"));
    m_signed = new QRadioButton(QStringLiteral("&signed"), this);
    m_signed->setObjectName(QStringLiteral("1007"));
    // The button ids equal the format numbers, 0 for unsigned and 1 for signed.
    auto *group = new QButtonGroup(this);
    group->addButton(m_unsigned, 0);
    group->addButton(m_signed, 1);

    auto *layout = new QGridLayout(this);
    int row = 0;
    for (auto [text, edit] : {std::pair{QStringLiteral("&Operand:"), m_operandEdit},
                              std::pair{QStringLiteral("S&ymbol:"), m_symbolEdit},
                              std::pair{QStringLiteral("&Comment:"), m_commentEdit}}) {
        auto *label = new QLabel(text, this);
        label->setBuddy(edit);
        layout->addWidget(label, row, 0);
        layout->addWidget(edit, row++, 1);
    }
    auto *format = new QGroupBox(QStringLiteral("Format"), this);
    auto *formatLayout = new QHBoxLayout(format);
    formatLayout->addWidget(m_unsigned);
    formatLayout->addWidget(m_signed);
    layout->addWidget(format, row++, 0, 1, 2);
    auto *buttons = AddOkCancelButtons(this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    layout->addWidget(buttons, row, 0, 1, 2);
    connect(m_operandEdit, &QLineEdit::textChanged, this, &CAllocEntryDlg::OnOperandChanged);
    setMinimumWidth(320);
}

// Moves the preset values into the controls, so the setters must be called before the dialog runs.
// Any format other than 1, including -1 for none, shows as unsigned.
void CAllocEntryDlg::OnInitDialog()
{
    m_operandEdit->setText(plat::fromAnsi(m_operand));
    m_symbolEdit->setText(plat::fromAnsi(m_symbol));
    m_commentEdit->setText(plat::fromAnsi(m_comment));
    (m_format == 1 ? m_signed : m_unsigned)->setChecked(true);
    // Needed although setText can trigger the same slot: an empty operand leaves the edit's text
    // unchanged, no signal comes, and OK would stay enabled.
    OnOperandChanged();
    if (!m_initialFocus.isEmpty())
        if (auto *control = findChild<QWidget *>(m_initialFocus))
            control->setFocus();
}

// A valid operand without a word format disables both radio buttons but still allows OK; validity
// and format are therefore separate results.
void CAllocEntryDlg::OnOperandChanged()
{
    bool valid = false;
    m_defaultFormat = AllocOperandDefaultFormat(plat::toAnsi(m_operandEdit->text()), &valid);
    m_unsigned->setEnabled(m_defaultFormat != -1);
    m_signed->setEnabled(m_defaultFormat != -1);
    m_ok->setEnabled(valid);
}

void CAllocEntryDlg::accept()
{
    const std::string operand = plat::toAnsi(m_operandEdit->text());
    const std::string symbol = plat::toAnsi(m_symbolEdit->text());
    // The radio button is read even when disabled. CheckAllocEntry turns the format back into -1
    // for an operand that has none, so check.format is stored below and not the button's state.
    const AllocEntryCheck check = CheckAllocEntry(operand, symbol, m_signed->isChecked() ? 1 : 0);
    if (check.message) {
        DialogMessage(check.message, dlgmb::ICONEXCLAMATION);
        (check.focusField == 2 ? m_symbolEdit : m_operandEdit)->setFocus();
        // Returning without calling the base class keeps the dialog open, and the members keep
        // their former values until an entry passes.
        return;
    }
    m_operand = operand;
    m_symbol = symbol;
    m_comment = plat::toAnsi(m_commentEdit->text());
    m_format = check.format;
    QDialog::accept();
}

int EditAllocListEntry(AllocEntry *entry, int focusField, QWidget *parent)
{
    // Indexed by focusField, hence not in id order: 1 (format) leads to the unsigned button and 2
    // to the symbol edit.
    static const char *const focusControls[] = {"1042", "1044", "1037", "1027"};
    CAllocEntryDlg dlg(parent);
    dlg.SetOperand(entry->displayOperand);
    dlg.SetSymbol(entry->symbol);
    dlg.SetComment(entry->comment);
    dlg.SetFormat(entry->format);
    if (focusField >= 0 && focusField <= 3)
        dlg.SetInitialFocus(QString::fromLatin1(focusControls[focusField]));
    // The entry itself is no duplicate of what it is being changed to.
    CAllocList *list = GetProject()->GetAllocList();
    if (list)
        list->SetExcludedEntry(entry);
    const int result = dlg.exec();
    // The exclusion is lifted before the result is looked at, so Cancel clears it too. Left set,
    // it would hide this entry from later Find calls.
    if (list)
        list->SetExcludedEntry(nullptr);
    if (result != QDialog::Accepted)
        return 0;
    std::string oldSymbol;
    // The comparison is case-sensitive, so changing "Start" to "START" counts as a rename. The old
    // text must be copied before SetSymbol overwrites the array it lives in.
    const bool renamed = dlg.GetSymbol() != entry->symbol;
    if (renamed) {
        oldSymbol = entry->symbol;
        entry->SetSymbol(dlg.GetSymbol().c_str());
    }
    entry->SetComment(dlg.GetComment().c_str());
    entry->format = dlg.GetFormat();
    std::string canonical;
    // The dialog works with the display form, but the list is keyed by the canonical one. The
    // derived fields are parsed from the stored operand, so SetOperand has to come before
    // ParseOperandFields.
    NormalizeOperandToString(dlg.GetOperand().c_str(), canonical, 0);
    entry->SetOperand(canonical.c_str());
    entry->ParseOperandFields();
    // An entry that had no symbol leaves nothing to search for. A symbol that was cleared still
    // runs the replacement, with an empty new text.
    if (renamed && !oldSymbol.empty()) {
        if (const auto &handler = renameHandler())
            handler(oldSymbol, dlg.GetSymbol());
        else
            replaceSymbolInProject(oldSymbol, dlg.GetSymbol());
    }
    return 1;
}
