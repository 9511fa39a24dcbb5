/*
 * Edits one breakpoint in a form and turns the result into a controller command. The constructor
 * fills the widgets from the entry; each click on a box runs Recompute, which packs the seven
 * boxes and the step into m_flags. accept packs them once more and builds the command from the
 * original entry and the edited one.
 */
#include "projectbuild/dialogs/breakpointdlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const kCheckTexts[7] = {"Break after Each Cycle", "Break on Enter", "Break on Leave", "Break on Enter",
                                    "Break after Next Cycle", "Break on Leave", "Break all Programs"};

// Boxes that can be used only with a step above 0; StepChanged greys them at step 0.
bool stepOnly(int i)
{
    return i == 1 || i == 2 || i == 3 || i == 5;
}

} // namespace

CBreakpointDlg::CBreakpointDlg(QWidget *parent, const BreakpointEntry &entry)
    : QDialog(parent)
    , m_entry(entry)
{
    setWindowTitle(QStringLiteral("Breakpoint"));
    m_program = new QSpinBox(this);
    m_program->setRange(0, 63);
    m_program->setValue(std::clamp(entry.program, 0, 63));
    m_step = new QSpinBox(this);
    m_step->setRange(0, 255);
    m_step->setValue(std::clamp(entry.step, 0, 255));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Program"), m_program);
    form->addRow(QStringLiteral("Step"), m_step);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    const std::array<bool, 7> checks = BreakpointChecksFromFlags(entry.flags);
    for (int i = 0; i < 7; ++i) {
        m_checks[std::size_t(i)] = new QCheckBox(QString::fromLatin1(kCheckTexts[i]), this);
        m_checks[std::size_t(i)]->setChecked(checks[std::size_t(i)]);
        layout->addWidget(m_checks[std::size_t(i)]);
        // clicked comes from the user and not from setChecked, so Recompute can clear a box
        // without running itself again, and Clear All has to call it.
        connect(m_checks[std::size_t(i)], &QCheckBox::clicked, this, &CBreakpointDlg::Recompute);
    }
    m_clearAll = new QPushButton(QStringLiteral("Clear All"), this);
    layout->addWidget(m_clearAll);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBreakpointDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBreakpointDlg::reject);
    connect(m_clearAll, &QPushButton::clicked, this, [this] {
        for (QCheckBox *box : m_checks)
            box->setChecked(false);
        Recompute();
    });
    connect(m_step, &QSpinBox::valueChanged, this, &CBreakpointDlg::StepChanged);
    // The all-programs flag alone names no kind of break, so it counts as no flags and box 6
    // starts disabled.
    m_flags = entry.flags == kBreakAllPrograms ? 0 : entry.flags;
    m_checks[6]->setEnabled(m_flags != 0);
    StepChanged();
}

// Only the enabled state follows the step here; m_flags takes in a new step when accept runs
// Recompute.
void CBreakpointDlg::StepChanged()
{
    for (int i = 0; i < 7; ++i)
        if (stepOnly(i))
            m_checks[std::size_t(i)]->setEnabled(m_step->value() > 0);
}

void CBreakpointDlg::Recompute()
{
    std::array<bool, 7> checks{};
    for (int i = 0; i < 7; ++i)
        checks[std::size_t(i)] = m_checks[std::size_t(i)]->isChecked();
    m_flags = BreakpointFlagsFromChecks(checks, m_step->value());
    // All programs only widens another kind, so without one the box is cleared and then disabled.
    if (m_flags == 0)
        m_checks[6]->setChecked(false);
    m_checks[6]->setEnabled(m_flags != 0);
}

void CBreakpointDlg::accept()
{
    Recompute();
    m_command = MakeBreakpointCommand(m_entry, {m_program->value(), m_step->value(), m_flags});
    QDialog::accept();
}
