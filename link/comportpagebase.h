#pragma once
// What the Communication page of the preferences and the wizard's connection page share: a COM
// port of the PC (the terminal's USB adapter shown by its name) or TCP/IP with a controller
// address, the controller search, and the status icon that tells whether the search library sees
// the typed address.

#include "ui/propertypage.h"

#include <memory>
#include <string>
#include <vector>

class CIPAddressCtrl;
class CZPWDlg;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

class CComPortPageBase : public CPropertyPage
{
    Q_OBJECT
public:
    CComPortPageBase(int dialogId, const QString &caption, QWidget *parent = nullptr);
    ~CComPortPageBase() override;

    // Page data: 0 a COM port, 1 TCP/IP.
    int m_method = 0;
    int m_portIndex = 0;
    std::string m_baudText = "9600";
    std::string m_ipText = "255.255.255.255";
    bool m_saveInProject = false;

    // "COM4": its number's place in the probed port list becomes the port index (left as it was
    // when the number is not there).
    void SetPortName(const std::string &port);
    // "COM%u" of the chosen entry; the port handed in by SetPortName while the list is empty.
    std::string GetPortName() const;
    const std::vector<unsigned> &Ports() const { return m_ports; }

    void FillPortList();
    void UpdateIpIcon();
    // The Search button: runs the controller search and takes the chosen address.
    void OnSearch();
    CZPWDlg &SearchDialog() { return *m_search; }
    // The icon index shown next to the address (0 found, 2 not yet known, 3 not found).
    int IpIconIndex() const { return m_ipIcon; }

    QComboBox *PortCombo() const { return m_portCombo; }
    CIPAddressCtrl *IpCtrl() const { return m_ipCtrl; }
    QRadioButton *SerialRadio() const { return m_serialRadio; }
    QRadioButton *TcpRadio() const { return m_tcpRadio; }
    QPushButton *SearchButton() const { return m_searchButton; }
    QTimer *IpTimer() const { return m_timer; }

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;
    // After every exchange and radio click: which of port list and address are enabled.
    virtual void UpdateEnabled() {}
    QGridLayout *Grid() const { return m_grid; }
    QCheckBox *SaveBox() const { return m_saveBox; }
    void SetComControlsVisible(bool visible);
    void StartIpTimer();
    void StopIpTimer();

private:
    void setIpIcon(int index);

    std::unique_ptr<CZPWDlg> m_search;
    std::vector<unsigned> m_ports;
    std::string m_presetPort;
    int m_ipIcon = 2;
    QGridLayout *m_grid = nullptr;
    QButtonGroup *m_methodGroup = nullptr;
    QRadioButton *m_serialRadio = nullptr;
    QRadioButton *m_tcpRadio = nullptr;
    QComboBox *m_portCombo = nullptr;
    CIPAddressCtrl *m_ipCtrl = nullptr;
    QCheckBox *m_saveBox = nullptr;
    QPushButton *m_searchButton = nullptr;
    QLabel *m_ipIconLabel = nullptr;
    QLabel *m_serialIcon = nullptr;
    QLabel *m_portLabel = nullptr;
    QLabel *m_warning1 = nullptr;
    QLabel *m_warning2 = nullptr;
    QTimer *m_timer = nullptr;
};
