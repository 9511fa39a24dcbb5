#pragma once
// Controller settings, Options (dialog 332): the controller's COM port for the kernel and its
// additional parameters.

#include "ui/propertypage.h"

#include <string>

class QComboBox;
class QLineEdit;

class CProjectOptionsDlg : public CPropertyPage
{
    Q_OBJECT
public:
    CProjectOptionsDlg();

    std::string m_kernelComPort = "1";
    std::string m_kernelParams;

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QComboBox *m_comPort = nullptr; // 1048
    QLineEdit *m_params = nullptr;  // 1130
};
