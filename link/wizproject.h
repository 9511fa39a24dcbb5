#pragma once
// The wizard's page that opens the configuration file whose settings are to be downloaded.

#include "link/wizpage.h"

#include <string>

class QLineEdit;

class CWizProject : public CWizPage
{
    Q_OBJECT
public:
    CWizProject();

    std::string m_path;

    int OnWizardNext() override;
    void OnBrowse();
    QLineEdit *PathEdit() const { return m_edit; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QLineEdit *m_edit = nullptr;
};
