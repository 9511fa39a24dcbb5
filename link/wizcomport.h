#pragma once
// The wizard's connection page: the Communication page of the preferences without the scan
// slider and "Save in Project"; its port list is built once, and the method buttons leave port
// list and address enabled. It routes like the other wizard pages.

#include "link/comportpagebase.h"

class CWizComPort : public CComPortPageBase
{
    Q_OBJECT
public:
    CWizComPort();

    bool OnSetActive() override;
    bool OnKillActive() override;
    int OnWizardNext() override;
    int OnWizardBack() override;

protected:
    void OnInitDialog() override;
};
