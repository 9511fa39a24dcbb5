/*
 * Asks for a project name, typed or taken from the list, and gives it back through GetName. The
 * setters have to run before exec, because the initialisation copies m_name into the edit field.
 * accept first checks the form of the name, then whether it is taken, and writes m_name when both
 * checks pass.
 */
#include "project/dialogs/projectdialog.h"

#include "platform/codepage.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/jqxproject.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {
ListSortState g_projectSort;
int g_projectFilter = 0;
} // namespace

CProjectDialog::CProjectDialog(QWidget *parent) : CProjectListDlg(&g_projectSort, &g_projectFilter, false, parent)
{
    setObjectName(QStringLiteral("430"));
    setWindowTitle(QStringLiteral("Project"));
    m_nameEdit = BuildNamePicker();
    // This dialog lists every project: its type filter stays at "(all)".
    m_typeLabel->hide();
    m_typeCombo->hide();
}

void CProjectDialog::OnInitDialog()
{
    FillList();
    // Cut to the eight characters the field accepts: "longproject" appears as "LONGPROJ".
    m_nameEdit->setText(plat::fromPath(m_name).toUpper().left(8));
    m_nameEdit->selectAll();
    m_nameEdit->setFocus();
}

void CProjectDialog::accept()
{
    const std::string name = plat::toPath(m_nameEdit->text());
    if (const unsigned error = CheckProjectName(name)) {
        DialogMessage(error, dlgmb::ICONEXCLAMATION);
        m_nameEdit->setFocus();
        return;
    }
    switch (CheckProjectNameFree(name, m_currentName, m_allowReplace, ProjectExists(name) != 0)) {
    case ProjectNameVerdict::Refuse:
        DialogMessage(8605, dlgmb::ICONEXCLAMATION);
        return;
    case ProjectNameVerdict::AskReplace:
        // An answer other than Yes keeps the dialog open with the typed name.
        if (DialogMessage(8662, dlgmb::YESNO | dlgmb::ICONQUESTION) != dlgmb::IDYES)
            return;
        break;
    case ProjectNameVerdict::Accept:
        break;
    }
    m_name = name;
    QDialog::accept();
}
