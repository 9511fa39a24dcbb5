#pragma once
// The wizard's last page: texts only.

#include "link/wizpage.h"

class CWizFinish : public CWizPage
{
    Q_OBJECT
public:
    CWizFinish();

protected:
    void OnInitDialog() override;
};
