/*
 * Fits the shared connection page into the wizard, calling CWizPage's static button and routing
 * functions because it does not derive from that class.
 */
#include "link/wizcomport.h"

#include "link/wizpage.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"

#include <QCheckBox>

CWizComPort::CWizComPort()
    : CComPortPageBase(670, QString())
{
    SetHeader(plat::fromAnsi(plat::LoadString(252)), plat::fromAnsi(plat::LoadString(261)));
}

void CWizComPort::OnInitDialog()
{
    CComPortPageBase::OnInitDialog();
    SaveBox()->hide();
    FillPortList();
}

bool CWizComPort::OnSetActive()
{
    CPropertyPage::OnSetActive();
    CWizPage::ActivateButtons(this);
    UpdateIpIcon();
    StartIpTimer();
    return true;
}

bool CWizComPort::OnKillActive()
{
    // Data that fails to store keeps the page active, so the timer is stopped only after this
    // test.
    if (!UpdateData(true))
        return false;
    StopIpTimer();
    return true;
}

int CWizComPort::OnWizardNext()
{
    return CWizPage::RouteNext(this);
}

int CWizComPort::OnWizardBack()
{
    return CWizPage::RouteBack(this);
}
