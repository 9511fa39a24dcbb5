#pragma once
// Dialog 310 "Allocation List Entry": absolute operand, symbol, comment and display format of one
// entry of the project's allocation list, with the checks that keep the list free of duplicates.

#include "project/dialogs/initdialog.h"

#include <functional>
#include <string>

class QLineEdit;
class QRadioButton;
class QPushButton;
struct AllocEntry;

class CAllocEntryDlg : public CInitDialog
{
    Q_OBJECT

public:
    explicit CAllocEntryDlg(QWidget *parent = nullptr);

    void SetOperand(const std::string &operand) { m_operand = operand; }
    void SetSymbol(const std::string &symbol) { m_symbol = symbol; }
    void SetComment(const std::string &comment) { m_comment = comment; }
    void SetFormat(int format) { m_format = format; }
    // The object name of the control that gets the focus ("1042" ...), empty for none.
    void SetInitialFocus(const QString &control) { m_initialFocus = control; }
    const std::string &GetOperand() const { return m_operand; }
    const std::string &GetSymbol() const { return m_symbol; }
    const std::string &GetComment() const { return m_comment; }
    int GetFormat() const { return m_format; }

    QLineEdit *OperandEdit() const { return m_operandEdit; }
    QLineEdit *SymbolEdit() const { return m_symbolEdit; }
    QLineEdit *CommentEdit() const { return m_commentEdit; }
    QRadioButton *UnsignedButton() const { return m_unsigned; }
    QRadioButton *SignedButton() const { return m_signed; }
    QPushButton *OkButton() const { return m_ok; }

public Q_SLOTS:
    void accept() override;
    // Enables OK and the format buttons for the operand typed.
    void OnOperandChanged();

private:
    void OnInitDialog() override;

    std::string m_operand, m_symbol, m_comment;
    int m_format = -1;
    int m_defaultFormat = -1;
    QString m_initialFocus;
    QLineEdit *m_operandEdit = nullptr;
    QLineEdit *m_symbolEdit = nullptr;
    QLineEdit *m_commentEdit = nullptr;
    QRadioButton *m_unsigned = nullptr;
    QRadioButton *m_signed = nullptr;
    QPushButton *m_ok = nullptr;
};

// Edits the entry in the dialog; 1 after OK (the entry changed, a renamed symbol replaced in the
// project's programs), 0 otherwise. focusField: 0 operand, 1 format, 2 symbol, 3 comment.
int EditAllocListEntry(AllocEntry *entry, int focusField, QWidget *parent = nullptr);

// What a symbol rename runs: the global replace of the old symbol by the new one over the project.
// Unset: the Global Replace dialog preset with both, and on its OK the replacement in every
// statement-list program of the project.
using AllocSymbolRenameHandler = std::function<void(const std::string &oldSymbol, const std::string &newSymbol)>;
void SetAllocSymbolRenameHandler(AllocSymbolRenameHandler handler);
