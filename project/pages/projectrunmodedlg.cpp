/*
 * Edits the error and stop program numbers, the run mode bits and two operands that matter only
 * while their check boxes are set. Loading spreads m_runMode over the check boxes; saving rebuilds
 * it from them. On saving, the helpers at the top check one field each, show a message and put the
 * focus on the field they refuse. The members change only after every check has passed. One
 * controller type may not reset its outputs, a rule applied both when the page is built and when
 * it is saved.
 */
#include "project/pages/projectrunmodedlg.h"

#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/jqxproject.h"
#include "project/pages/controllersettings.h"
#include "ui/uimessagebox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit *edit(QWidget *parent, int id)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    return e;
}

QCheckBox *box(QWidget *parent, int id, const char *text)
{
    auto *b = new QCheckBox(QString::fromLatin1(text), parent);
    b->setObjectName(QString::number(id));
    return b;
}

// The framework's integer exchange with its range check; false after its message.
bool readProgramNumber(QLineEdit *e, int *out)
{
    bool ok = false;
    // Surrounding blanks are accepted; empty text, other characters or a number too large for int
    // leave ok false.
    const int value = e->text().trimmed().toInt(&ok);
    if (!ok) {
        UiMessageBox(plat::LoadString(61712), MB_ICONEXCLAMATION);
        e->setFocus();
        return false;
    }
    if (!IsRunProgramNumber(value)) {
        // The message text carries placeholders for the limits. The literals filled in here must
        // match the range that IsRunProgramNumber accepts: 64 is refused with "between 0 and 63".
        std::string text = plat::LoadString(61714);
        if (auto at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, "0");
        if (auto at = text.find("%2"); at != std::string::npos)
            text.replace(at, 2, "63");
        UiMessageBox(text, MB_ICONEXCLAMATION);
        e->setFocus();
        e->selectAll();
        return false;
    }
    *out = value;
    return true;
}

// Writes *out only for a valid operand, so the caller's value survives a refusal. For example
// 255.15 passes, while 256.3 brings the message and selects the text for retyping.
bool readOperand(QLineEdit *e, std::string *out)
{
    const std::string text = plat::toAnsi(e->text());
    if (!IsAbsoluteBitOperandText(text)) {
        UiMessageBox(plat::LoadString(8800), MB_ICONEXCLAMATION);
        e->setFocus();
        e->selectAll();
        return false;
    }
    *out = text;
    return true;
}

} // namespace

CProjectRunmodeDlg::CProjectRunmodeDlg()
    : CPropertyPage(334, QStringLiteral("Run Mode"))
{
}

bool CProjectRunmodeDlg::isTerminalController() const
{
    return plat::equalNoCase(GetProject()->GetTarget(), "YKVX");
}

void CProjectRunmodeDlg::OnInitDialog()
{
    auto *layout = new QVBoxLayout(this);
    auto *programs = new QFormLayout;
    m_errorProgramEdit = edit(this, 1065);
    m_stopProgramEdit = edit(this, 1066);
    programs->addRow(QStringLiteral("Error Program:"), m_errorProgramEdit);
    programs->addRow(QStringLiteral("Stop Program:"), m_stopProgramEdit);
    layout->addLayout(programs);

    auto *group = new QGroupBox(QStringLiteral("Run Mode"), this);
    auto *grid = new QGridLayout(group);
    m_startStop = box(group, 1030, "Start/Stop Input:");
    m_runStopEdit = edit(group, 1031);
    m_errorOutputBox = box(group, 1032, "Error Output:");
    m_errorOutputEdit = edit(group, 1033);
    m_resetPrograms = box(group, 1073, "Reset Programs");
    m_resetOutputs = box(group, 1074, "Reset Outputs");
    grid->addWidget(m_startStop, 0, 0);
    grid->addWidget(m_runStopEdit, 0, 1);
    grid->addWidget(m_errorOutputBox, 1, 0);
    grid->addWidget(m_errorOutputEdit, 1, 1);
    grid->addWidget(m_resetPrograms, 2, 0, 1, 2);
    grid->addWidget(m_resetOutputs, 3, 0, 1, 2);
    layout->addWidget(group);
    layout->addStretch();

    // The terminal's own controller always keeps its outputs.
    if (isTerminalController()) {
        // Clearing the bit as well as locking the box matters, because loading sets the box from
        // m_runMode and would otherwise show a tick that the user cannot remove.
        m_runMode &= ~RUNMODE_RESET_OUTPUTS;
        m_resetOutputs->setEnabled(false);
    }
    connect(m_startStop, &QCheckBox::toggled, this, &CProjectRunmodeDlg::updateEdits);
    connect(m_errorOutputBox, &QCheckBox::toggled, this, &CProjectRunmodeDlg::updateEdits);
}

void CProjectRunmodeDlg::OnAfterInit()
{
    updateEdits();
}

void CProjectRunmodeDlg::updateEdits()
{
    m_runStopEdit->setEnabled(m_startStop->isChecked());
    m_errorOutputEdit->setEnabled(m_errorOutputBox->isChecked());
}

bool CProjectRunmodeDlg::IsStartStopInputChecked() const
{
    // Without the check box, that is before OnInitDialog has run, the answer comes from the stored
    // bit, so another page can ask at either time.
    return m_startStop ? m_startStop->isChecked() : (m_runMode & RUNMODE_STARTSTOP_INPUT) != 0;
}

bool CProjectRunmodeDlg::DoDataExchange(bool save)
{
    if (!save) {
        m_errorProgramEdit->setText(QString::number(m_errorProgram));
        m_stopProgramEdit->setText(QString::number(m_stopProgram));
        m_startStop->setChecked(m_runMode & RUNMODE_STARTSTOP_INPUT);
        m_resetPrograms->setChecked(m_runMode & RUNMODE_RESET_PROGRAMS);
        m_resetOutputs->setChecked(m_runMode & RUNMODE_RESET_OUTPUTS);
        m_errorOutputBox->setChecked(m_runMode & RUNMODE_ERROR_OUTPUT);
        m_runStopEdit->setText(plat::fromAnsi(m_runStopInput));
        m_errorOutputEdit->setText(plat::fromAnsi(m_errorOutput));
        // setChecked emits toggled only on a change. A box that was clear and stays clear would
        // not trigger updateEdits, so the edits are matched to the boxes here explicitly.
        updateEdits();
        return true;
    }
    // Everything is read into locals first, so a refusal halfway leaves all members as they were.
    // The || stops at the first bad number, which keeps it to one message at a time.
    int errorProgram = 0, stopProgram = 0;
    if (!readProgramNumber(m_errorProgramEdit, &errorProgram) || !readProgramNumber(m_stopProgramEdit, &stopProgram))
        return false;
    int runMode = 0;
    // Starts from the stored operands: with its box clear an edit is neither checked nor read, and
    // the earlier operand is kept.
    std::string runStop = m_runStopInput, errorOutput = m_errorOutput;
    if (m_startStop->isChecked()) {
        runMode |= RUNMODE_STARTSTOP_INPUT;
        if (!readOperand(m_runStopEdit, &runStop))
            return false;
    }
    if (m_resetPrograms->isChecked())
        runMode |= RUNMODE_RESET_PROGRAMS;
    // Repeats the rule from OnInitDialog, so the bit cannot be saved for this controller whatever
    // the box shows.
    if (m_resetOutputs->isChecked() && !isTerminalController())
        runMode |= RUNMODE_RESET_OUTPUTS;
    if (m_errorOutputBox->isChecked()) {
        runMode |= RUNMODE_ERROR_OUTPUT;
        if (!readOperand(m_errorOutputEdit, &errorOutput))
            return false;
    }
    m_errorProgram = errorProgram;
    m_stopProgram = stopProgram;
    m_runMode = runMode;
    m_runStopInput = runStop;
    m_errorOutput = errorOutput;
    return true;
}
