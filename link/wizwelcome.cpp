/*
 * Offers the four ways to use the wizard and stores the picked one in m_choice, which the routing
 * of the other pages reads through CWizard::GetChoice. The start-up box bypasses the data exchange
 * and writes to the sheet on each click, so its state is kept even when the wizard is cancelled.
 */
#include "link/wizwelcome.h"

#include "ui/propertysheet.h"
#include "link/wizard.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QVBoxLayout>

CWizWelcome::CWizWelcome()
    : CWizPage(671, QString())
{
    SetHeader(plat::fromAnsi(plat::LoadString(253)), plat::fromAnsi(plat::LoadString(262)));
}

void CWizWelcome::OnInitDialog()
{
    // The position of a text is its button id, the value of m_choice and the row in the routing
    // table, so the order must not change alone.
    static const char *const texts[] = {
        "Establish online connection to the valve terminal",
        "Establish connection to the terminal and save configuration to file",
        "Download settings that have been saved to a file",
        "Work just offline",
    };
    auto *layout = new QVBoxLayout(this);
    m_choices = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto *radio = new QRadioButton(QString::fromLatin1(texts[i]), this);
        radio->setObjectName(QString::number(1044 + i));
        m_choices->addButton(radio, i);
        layout->addWidget(radio);
    }
    layout->addStretch();
    m_startup = new QCheckBox(QStringLiteral("Show Wizard on Startup"), this);
    m_startup->setObjectName(QStringLiteral("1000"));
    layout->addWidget(m_startup);
    if (auto *wizard = qobject_cast<CWizard *>(Sheet()))
        m_startup->setChecked(wizard->m_showAtStartup);
    connect(m_startup, &QCheckBox::clicked, this, [this](bool checked) {
        if (auto *wizard = qobject_cast<CWizard *>(Sheet()))
            wizard->m_showAtStartup = checked;
    });
}

bool CWizWelcome::DoDataExchange(bool save)
{
    if (save) {
        m_choice = m_choices->checkedId();
        return true;
    }
    // Without a button for the stored value, the present selection stays.
    if (QAbstractButton *button = m_choices->button(m_choice))
        button->setChecked(true);
    return true;
}

int CWizWelcome::OnWizardNext()
{
    if (!UpdateData(true))
        return -1;
    if (m_choice == 3) {
        // Working offline needs no other page: Next finishes.
        if (Sheet())
            Sheet()->PressFinish();
        // The sheet has already been told to finish, so no page is given to move to.
        return -1;
    }
    return RouteNext(this);
}
