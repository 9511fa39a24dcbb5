/*
 * Takes the path of a project file, typed or picked, and opens that file when Next is pressed.
 * Both the file prompt and the opening are callbacks of the owning CWizard, so outside such a
 * sheet Browse changes nothing and Next stays on the page.
 */
#include "link/wizproject.h"

#include "link/wizard.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CWizProject::CWizProject()
    : CWizPage(669, QString())
{
    SetHeader(plat::fromAnsi(plat::LoadString(254)), plat::fromAnsi(plat::LoadString(254)));
}

void CWizProject::OnInitDialog()
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Project archive:"), this), 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1018"));
    layout->addWidget(m_edit, 1, 0);
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("1012"));
    browse->setMaximumWidth(40);
    layout->addWidget(browse, 1, 1);
    layout->setRowStretch(2, 1);
    connect(browse, &QPushButton::clicked, this, &CWizProject::OnBrowse);
}

bool CWizProject::DoDataExchange(bool save)
{
    if (save)
        m_path = plat::toPath(m_edit->text());
    else
        m_edit->setText(plat::fromPath(m_path));
    return true;
}

void CWizProject::OnBrowse()
{
    // Stores the typed text first, so that the prompt starts from it.
    if (!UpdateData(true))
        return;
    auto *wizard = qobject_cast<CWizard *>(Sheet());
    // The prompt works on a copy; when it is cancelled, m_path keeps its value.
    std::string name = m_path;
    if (wizard && wizard->promptFileName && wizard->promptFileName(name)) {
        m_path = name;
        UpdateData(false);
    }
}

int CWizProject::OnWizardNext()
{
    if (!UpdateData(true))
        return -1;
    auto *wizard = qobject_cast<CWizard *>(Sheet());
    if (!wizard || !wizard->openDocument || !wizard->openDocument(m_path))
        return -1;
    // This callback is optional, unlike openDocument, without which Next is refused. The
    // connection page's controls are refilled after it to show the fields it has set.
    if (wizard->takeProjectConnection) {
        wizard->takeProjectConnection(wizard->ComPortPage());
        wizard->ComPortPage().UpdateData(false);
    }
    return RouteNext(this);
}
