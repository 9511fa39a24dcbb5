/*
 * Lets the user pick a COM port from a list that depends on the controller type and type free
 * parameters beside it. OnInitDialog creates both controls, and DoDataExchange then moves their
 * texts to or from the members. The member strings are ANSI, so both directions go through a
 * conversion.
 */
#include "project/pages/projectoptionsdlg.h"

#include "platform/codepage.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"
#include "project/pages/pagecombo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

CProjectOptionsDlg::CProjectOptionsDlg()
    : CPropertyPage(332, QStringLiteral("Options"))
{
}

void CProjectOptionsDlg::OnInitDialog()
{
    ControllerType type;
    GetProject()->GetControllerType(&type);
    m_comPort = new QComboBox(this);
    m_comPort->setObjectName(QStringLiteral("1048"));
    // The list has to be filled before DoDataExchange selects the stored port by its text.
    for (const std::string &port : GetControllerComPortChoices(type))
        m_comPort->addItem(QString::fromStdString(port));
    m_comPort->setEnabled(type.comSelectable != 0);
    m_params = new QLineEdit(this);
    m_params->setObjectName(QStringLiteral("1130"));
    auto *layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Controller COM Port:"), m_comPort);
    layout->addRow(QStringLiteral("Additional Parameters:"), m_params);
}

bool CProjectOptionsDlg::DoDataExchange(bool save)
{
    if (save) {
        m_kernelComPort = plat::toAnsi(m_comPort->currentText());
        m_kernelParams = plat::toAnsi(m_params->text());
    } else {
        SelectComboText(m_comPort, m_kernelComPort);
        m_params->setText(plat::fromAnsi(m_kernelParams));
    }
    return true;
}
