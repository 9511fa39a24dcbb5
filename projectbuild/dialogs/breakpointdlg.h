#pragma once
// Dialog 539 "Breakpoint": edits one breakpoint (program, step and its kinds) and turns the edit
// into the controller command that makes it so.

#include "projectbuild/breakpoints.h"

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QPushButton;
class QSpinBox;

class CBreakpointDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CBreakpointDlg(QWidget *parent = nullptr, const BreakpointEntry &entry = {});

    // Check boxes 1000-1006 in the order each cycle, enter, leave, run to here, run single, run
    // this step, all programs.
    QCheckBox *Check(int i) const { return m_checks[std::size_t(i)]; }
    QSpinBox *ProgramEdit() const { return m_program; }
    QSpinBox *StepEdit() const { return m_step; }
    QPushButton *ClearAllButton() const { return m_clearAll; }
    int Flags() const { return m_flags; }
    // Empty when nothing is to be sent.
    const std::string &Command() const { return m_command; }

public Q_SLOTS:
    void accept() override;

private:
    void Recompute();
    void StepChanged();

    BreakpointEntry m_entry;
    int m_flags = 0;
    std::string m_command;
    QSpinBox *m_program = nullptr;
    QSpinBox *m_step = nullptr;
    std::array<QCheckBox *, 7> m_checks{};
    QPushButton *m_clearAll = nullptr;
};
