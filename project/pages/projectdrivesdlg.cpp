/*
 * Builds three drive-letter boxes and copies their choices to and from three strings. OnInitDialog
 * must have created the boxes before DoDataExchange runs, since that uses the pointers unchecked.
 * Both walk the boxes by the same index.
 */
#include "project/pages/projectdrivesdlg.h"

#include "platform/codepage.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "project/pages/pagecombo.h"

#include <QComboBox>
#include <QFormLayout>

CProjectDrivesDlg::CProjectDrivesDlg()
    : CPropertyPage(331, QStringLiteral("Drives"))
{
}

void CProjectDrivesDlg::OnInitDialog()
{
    static const int ids[] = {1044, 1078, 1046};
    static const char *const labels[] = {"Project File:", "Startup Batch:", "JQX Kernel:"};
    ControllerType type;
    GetProject()->GetControllerType(&type);
    auto *layout = new QFormLayout(this);
    for (int i = 0; i < 3; ++i) {
        m_combos[i] = new QComboBox(this);
        m_combos[i]->setObjectName(QString::number(ids[i]));
        m_combos[i]->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        // A locked box still shows its letter and is still read back on saving.
        m_combos[i]->setEnabled(type.drivesEditable != 0);
        layout->addRow(QString::fromLatin1(labels[i]), m_combos[i]);
    }
}

bool CProjectDrivesDlg::DoDataExchange(bool save)
{
    // Same order as the ids and labels in OnInitDialog; reordering one alone would store a letter
    // under the wrong drive.
    std::string *members[] = {&m_projectDrive, &m_startupDrive, &m_kernelDrive};
    for (int i = 0; i < 3; ++i) {
        if (save)
            *members[i] = plat::toAnsi(m_combos[i]->currentText());
        else
            SelectComboText(m_combos[i], *members[i]);
    }
    return true;
}
