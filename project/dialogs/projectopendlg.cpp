/*
 * Accepts a typed or picked project name only when it passes the folder name check and the project
 * exists; the list's sort and filter live in statics, so they carry over from one dialog to the
 * next.
 */
#include "project/dialogs/projectopendlg.h"

#include "platform/codepage.h"
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/jqxproject.h"

#include <QLineEdit>

namespace {
ListSortState g_openSort;
int g_openFilter = 0;
} // namespace

CProjectOpenDlg::CProjectOpenDlg(QWidget *parent) : CProjectListDlg(&g_openSort, &g_openFilter, false, parent)
{
    setObjectName(QStringLiteral("432"));
    setWindowTitle(QStringLiteral("Open Project"));
    m_nameEdit = BuildNamePicker();
}

void CProjectOpenDlg::OnInitDialog()
{
    InitTypeCombo();
    FillList();
    m_list->SelectFirst();
    m_list->setFocus();
}

void CProjectOpenDlg::accept()
{
    const std::string name = plat::toPath(m_nameEdit->text());
    if (!IsProjectFolderName(name) || !ProjectExists(name)) {
        DialogMessage(8607, dlgmb::ICONEXCLAMATION);
        return;
    }
    // Set only after both checks, so GetName stays empty after a refusal or a cancel.
    m_name = name;
    QDialog::accept();
}
