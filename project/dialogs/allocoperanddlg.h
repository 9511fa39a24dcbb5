#pragma once
// Dialog 311 "Allocation List Operand": the whole allocation list of the project, to pick an
// operand or symbol (the global replace dialog's "..." button opens it).

#include "project/dialogs/initdialog.h"

#include <string>

class CRecordList;
class QLineEdit;

class CAllocOperandDlg : public CInitDialog
{
    Q_OBJECT

public:
    explicit CAllocOperandDlg(QWidget *parent = nullptr);

    void SetOperand(const std::string &operand) { m_operand = operand; }
    // After OK: the chosen entry's symbol, or its display operand without one, or what was typed.
    const std::string &GetOperand() const { return m_operand; }

    CRecordList *List() const { return m_list; }
    QLineEdit *OperandEdit() const { return m_operandEdit; }

public Q_SLOTS:
    void accept() override;

private:
    void OnInitDialog() override;
    void Fill();

    std::string m_operand;
    CRecordList *m_list = nullptr;
    QLineEdit *m_operandEdit = nullptr;
};
