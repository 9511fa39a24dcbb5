/*
 * Ties twelve print choices to their keys in the project file and to their check boxes through one
 * table, so that reading, writing, showing and selecting walk the same rows. The dialog loads the
 * choices in its constructor and copies them to the boxes; accept copies them back and stores them
 * before it decides how to close. The metrics choice stands outside the table: it is read and
 * tested, but no box shows it and neither button changes it.
 */
#include "project/dialogs/projectprintdlg.h"

#include "project/jqxproject.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One choice in its three forms. flag is a pointer to member, so choices.*row.flag reaches the
// field in whichever choices object is at hand. control becomes the object name of the box, by
// which Box finds it again.
struct ChoiceRow
{
    bool ProjectPrintChoices::*flag;
    const char *key;
    int control;
    const char *text;
};

// In the order of the dialog's flags; the metrics page has no box.
const ChoiceRow kRows[] = {
    {&ProjectPrintChoices::title, "TITLE", 1217, "&Title Page"},
    {&ProjectPrintChoices::docText, "DOCTEXT", 1115, "&Documentation"},
    {&ProjectPrintChoices::ctrlSettings, "CTRLSETTINGS", 1108, "&Controller Settings"},
    {&ProjectPrintChoices::projectTree, "PROJECTTREE", 1109, "Program and Module &Overview"},
    {&ProjectPrintChoices::io, "IO", 1110, "&Input and Output Modules"},
    {&ProjectPrintChoices::driver, "DRIVER", 1111, "D&rivers"},
    {&ProjectPrintChoices::allocationList, "ALLOCATIONLIST", 1104, "&Allocation List"},
    {&ProjectPrintChoices::properties, "PROPERTIES", 1117, "Program and Module &Properties"},
    {&ProjectPrintChoices::source, "SOURCE", 1112, "Programs, CMPs, CFMs (&Source Code)"},
    {&ProjectPrintChoices::log, "LOG", 1113, "&Log Files"},
    {&ProjectPrintChoices::xref, "XREF", 1114, "Cross &Reference List"},
    {&ProjectPrintChoices::strings, "STRINGS", 1116, "Strin&gs"},
};

} // namespace

ProjectPrintChoices ReadProjectPrintChoices()
{
    ProjectPrintChoices choices;
    const CJQXProject *project = GetProject();
    // A missing key reads as 1 and so counts as chosen, as does any other value but 0. METRIC is
    // the opposite: missing means not chosen.
    for (const ChoiceRow &row : kRows)
        choices.*row.flag = project->ReadInt("PRINT", row.key, 1) != 0;
    choices.metric = project->ReadInt("PRINT", "METRIC", 0) != 0;
    return choices;
}

void WriteProjectPrintChoices(const ProjectPrintChoices &choices)
{
    CJQXProject *project = GetProject();
    for (const ChoiceRow &row : kRows)
        project->WriteSetting("PRINT", row.key, choices.*row.flag ? "1" : "0");
}

bool AnyProjectPrintChoice(const ProjectPrintChoices &choices)
{
    for (const ChoiceRow &row : kRows)
        if (choices.*row.flag)
            return true;
    return choices.metric;
}

CProjectPrintDlg::CProjectPrintDlg(QWidget *parent) : QDialog(parent), m_choices(ReadProjectPrintChoices())
{
    setObjectName(QStringLiteral("433"));
    setWindowTitle(QStringLiteral("Print Project"));
    auto *layout = new QGridLayout(this);
    int row = 0;
    for (const ChoiceRow &choice : kRows) {
        auto *box = new QCheckBox(QString::fromLatin1(choice.text), this);
        box->setObjectName(QString::number(choice.control));
        layout->addWidget(box, row++, 0);
    }
    auto *selectAll = new QPushButton(QStringLiteral("Select &All"), this);
    selectAll->setObjectName(QStringLiteral("2023"));
    auto *deselectAll = new QPushButton(QStringLiteral("D&eselect All"), this);
    deselectAll->setObjectName(QStringLiteral("2022"));
    auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
    buttons->addButton(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    auto *side = new QVBoxLayout;
    side->addWidget(buttons);
    side->addSpacing(12);
    side->addWidget(selectAll);
    side->addWidget(deselectAll);
    side->addStretch(1);
    // After the loop row holds the number of boxes, so the button column spans all twelve rows.
    layout->addLayout(side, 0, 1, row, 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &CProjectPrintDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CProjectPrintDlg::reject);
    connect(selectAll, &QPushButton::clicked, this, &CProjectPrintDlg::OnSelectAll);
    connect(deselectAll, &QPushButton::clicked, this, &CProjectPrintDlg::OnDeselectAll);

    m_hasStrings = !GetProject()->GetStringsFilePath().empty();
    // Without a strings file the choice is cleared and its box disabled, so a later accept stores
    // "0" for STRINGS. This has to follow the loop that creates the boxes and come before toBoxes
    // shows the flags.
    if (!m_hasStrings) {
        m_choices.strings = false;
        Box(1116)->setEnabled(false);
    }
    toBoxes();
}

// Looks the box up by its object name. An id that belongs to no check box, such as 2023 of the
// Select All button, gives null.
QCheckBox *CProjectPrintDlg::Box(int id) const
{
    return findChild<QCheckBox *>(QString::number(id));
}

void CProjectPrintDlg::toBoxes()
{
    for (const ChoiceRow &row : kRows)
        Box(row.control)->setChecked(m_choices.*row.flag);
}

void CProjectPrintDlg::fromBoxes()
{
    for (const ChoiceRow &row : kRows)
        m_choices.*row.flag = Box(row.control)->isChecked();
}

void CProjectPrintDlg::OnSelectAll()
{
    for (const ChoiceRow &row : kRows)
        m_choices.*row.flag = true;
    // The loop has set strings too; this takes it back when there is no strings file, so the
    // disabled box stays unchecked.
    m_choices.strings = m_hasStrings;
    toBoxes();
}

// metric keeps the value read from the project, so after this OK can still accept when the metrics
// page is on.
void CProjectPrintDlg::OnDeselectAll()
{
    for (const ChoiceRow &row : kRows)
        m_choices.*row.flag = false;
    toBoxes();
}

void CProjectPrintDlg::accept()
{
    fromBoxes();
    // Stored before the test, so an empty choice is remembered as well, although the dialog then
    // ends as rejected. With all boxes off and METRIC=1 it ends as accepted.
    WriteProjectPrintChoices(m_choices);
    if (AnyProjectPrintChoice(m_choices))
        QDialog::accept();
    else
        QDialog::reject();
}
