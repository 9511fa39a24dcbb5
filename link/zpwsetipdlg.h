#pragma once
// "Set IP Configuration" (dialog 551): a new address and netmask for a controller named by its
// Ethernet MAC address, or dynamic addressing.

#include <QDialog>

#include <string>

class CIPAddressCtrl;
class QCheckBox;
class QLineEdit;

class CZPWSetIPDlg : public QDialog
{
    Q_OBJECT
public:
    CZPWSetIPDlg(const std::string &mac, const std::string &ip, const std::string &netmask, bool dynamicAllowed,
                 QWidget *parent = nullptr);

    // As entered, after OK.
    const std::string &GetIp() const { return m_ip; }
    const std::string &GetNetmask() const { return m_netmask; }
    bool IsDynamic() const { return m_dynamic; }

    CIPAddressCtrl *IpCtrl() const { return m_ipCtrl; }
    CIPAddressCtrl *NetmaskCtrl() const { return m_maskCtrl; }
    QCheckBox *DynamicBox() const { return m_dynamicBox; }

    void accept() override;

    // Puts a dotted text into an address control, field by field; missing fields stay blank.
    static void SetIpText(CIPAddressCtrl *ctrl, const std::string &text);

private:
    void updateEnabled();

    CIPAddressCtrl *m_ipCtrl = nullptr;
    CIPAddressCtrl *m_maskCtrl = nullptr;
    QCheckBox *m_dynamicBox = nullptr;
    QLineEdit *m_macEdit = nullptr;
    std::string m_ip;
    std::string m_netmask;
    bool m_dynamic = false;
};
