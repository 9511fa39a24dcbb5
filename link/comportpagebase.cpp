/*
 * Connection page on which the user chooses between a serial port and TCP/IP. Settings live in
 * members and are moved to and from the controls by DoDataExchange, with the port held as an index
 * into the probed port list, which is also the row in the combo box. A one-second timer and each
 * address edit refresh an icon that shows what the network search knows about the typed address.
 * The page owns the search dialog for its whole life, so results of an earlier search stay
 * available to the icon.
 */
#include "link/comportpagebase.h"

#include "link/comportscan.h"
#include "link/statusicons.h"
#include "link/zpwdlg.h"
#include "link/zpwrecord.h"
#include "link/zpwsetipdlg.h"
#include "platform/codepage.h"
#include "platform/stringtable.h"
#include "ui/ipaddressctrl.h"
#include "ui/uimessagebox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

namespace {

constexpr UINT IDS_IP_FIELDS_MISSING = 8501;
// The preset lookup and the combo box use the same limit, so an index found by one is a row in the
// other.
constexpr int kMaxListedPorts = 256;

} // namespace

CComPortPageBase::CComPortPageBase(int dialogId, const QString &caption, QWidget *parent)
    : CPropertyPage(dialogId, caption, parent)
    , m_search(std::make_unique<CZPWDlg>())
{
}

// Defined here, where CZPWDlg is a complete type, as unique_ptr needs for deleting it. Members go
// before the base class, so the dialog has left its Qt parent by the time that parent deletes its
// children.
CComPortPageBase::~CComPortPageBase() = default;

void CComPortPageBase::SetPortName(const std::string &port)
{
    m_presetPort = port;
    unsigned number = 0;
    long wanted = -1;
    // "COM7" gives 7. Any other form leaves -1, which stands for no port number.
    if (std::sscanf(port.c_str(), "COM%u", &number) == 1)
        wanted = long(number);
    // The index is a position in this list and not a COM number, so the ports have to be probed
    // before the search: with ports 3 and 7, "COM7" is index 1.
    ProbeComPorts(m_ports);
    for (std::size_t i = 0; i < m_ports.size() && i < std::size_t(kMaxListedPorts); ++i) {
        if (long(m_ports[i]) == wanted) {
            m_portIndex = int(i);
            return;
        }
    }
}

// A valid index gives the name from the list. With ports present but none chosen the result is
// empty, and only an empty list falls back to the preset name.
std::string CComPortPageBase::GetPortName() const
{
    if (m_portIndex >= 0 && std::size_t(m_portIndex) < m_ports.size())
        return "COM" + std::to_string(m_ports[std::size_t(m_portIndex)]);
    // No port to choose from (an adapter unplugged): keep the port that was set rather than
    // storing an empty one.
    return m_ports.empty() ? m_presetPort : std::string();
}

void CComPortPageBase::OnInitDialog()
{
    m_grid = new QGridLayout(this);
    m_serialRadio = new QRadioButton(QStringLiteral("use QZV-USB Adapter"), this);
    m_serialRadio->setObjectName(QStringLiteral("1044"));
    m_tcpRadio = new QRadioButton(QStringLiteral("use TCP/IP"), this);
    m_tcpRadio->setObjectName(QStringLiteral("1045"));
    m_methodGroup = new QButtonGroup(this);
    // The button ids are the values of m_method: 0 for serial and 1 for TCP/IP.
    m_methodGroup->addButton(m_serialRadio, 0);
    m_methodGroup->addButton(m_tcpRadio, 1);
    m_serialIcon = new QLabel(this);
    m_serialIcon->setObjectName(QStringLiteral("2022"));
    m_portLabel = new QLabel(QStringLiteral("Local COM Port:"), this);
    m_portLabel->setObjectName(QStringLiteral("2067"));
    m_portCombo = new QComboBox(this);
    m_portCombo->setObjectName(QStringLiteral("1048"));
    m_portCombo->setMinimumWidth(260);
    m_warning1 = new QLabel(QStringLiteral("The service interface of the QZV node is not electrically isolated.\n"
                                           "Always use an electrically isolated serial converter or a Valtaro USB adapter."),
                            this);
    m_warning1->setObjectName(QStringLiteral("2071"));
    m_warning1->setWordWrap(true);
    m_warning2 = new QLabel(QStringLiteral("Use of a non-isolated cable could damage your computer."), this);
    m_warning2->setObjectName(QStringLiteral("2072"));
    m_warning2->setWordWrap(true);
    // Starting from the label's own font changes the weight and keeps family and size.
    QFont bold = m_warning2->font();
    bold.setBold(true);
    m_warning2->setFont(bold);
    auto *ipLabel = new QLabel(QStringLiteral("Controller IP Address:"), this);
    m_ipCtrl = new CIPAddressCtrl(this);
    m_ipCtrl->setObjectName(QStringLiteral("1071"));
    m_ipCtrl->setMinimumWidth(180);
    m_searchButton = new QPushButton(QStringLiteral("Search"), this);
    m_searchButton->setObjectName(QStringLiteral("2020"));
    m_ipIconLabel = new QLabel(this);
    m_ipIconLabel->setObjectName(QStringLiteral("2021"));
    m_ipIconLabel->setFixedSize(32, 32);
    m_saveBox = new QCheckBox(QStringLiteral("Save in Project"), this);
    m_saveBox->setObjectName(QStringLiteral("1021"));

    m_grid->addWidget(m_serialRadio, 0, 0, 1, 3);
    m_grid->addWidget(m_serialIcon, 1, 0);
    m_grid->addWidget(m_portLabel, 1, 1);
    m_grid->addWidget(m_portCombo, 1, 2);
    m_grid->addWidget(m_warning1, 2, 1, 1, 3);
    m_grid->addWidget(m_warning2, 3, 1, 1, 3);
    m_grid->addWidget(m_tcpRadio, 4, 0, 1, 3);
    m_grid->addWidget(m_ipIconLabel, 5, 0);
    m_grid->addWidget(ipLabel, 5, 1);
    m_grid->addWidget(m_ipCtrl, 5, 2);
    m_grid->addWidget(m_searchButton, 5, 3);
    m_grid->addWidget(m_saveBox, 6, 1, 1, 2);
    m_grid->setColumnStretch(2, 1);
    // Row 9 is empty and takes the spare height, which keeps the controls together at the top.
    // Column 2, with the combo box and the address, takes the spare width.
    m_grid->setRowStretch(9, 1);

    m_serialIcon->setPixmap(CStatusIcons::serialLine(2));
    setIpIcon(2);
    m_searchButton->setEnabled(m_search->CanSearch());

    // Only prepared here; it does not tick until StartIpTimer is called.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CComPortPageBase::UpdateIpIcon);
    connect(m_ipCtrl, &CIPAddressCtrl::addressChanged, this, &CComPortPageBase::UpdateIpIcon);
    connect(m_searchButton, &QPushButton::clicked, this, &CComPortPageBase::OnSearch);
    // idClicked reports clicks by the user and not setChecked, so DoDataExchange has to call
    // UpdateEnabled itself.
    connect(m_methodGroup, &QButtonGroup::idClicked, this, [this] { UpdateEnabled(); });
}

void CComPortPageBase::SetComControlsVisible(bool visible)
{
    for (QWidget *w : {static_cast<QWidget *>(m_serialRadio), static_cast<QWidget *>(m_portCombo),
                       static_cast<QWidget *>(m_serialIcon), static_cast<QWidget *>(m_warning1),
                       static_cast<QWidget *>(m_warning2), static_cast<QWidget *>(m_portLabel)})
        w->setVisible(visible);
}

void CComPortPageBase::FillPortList()
{
    ScanComPorts();
    ProbeComPorts(m_ports);
    // Clearing the box loses its selection, but m_portIndex is kept apart and restores it below.
    m_portCombo->clear();
    for (std::size_t i = 0; i < m_ports.size() && i < std::size_t(kMaxListedPorts); ++i) {
        const unsigned n = m_ports[i];
        m_portCombo->addItem(IsQZVPort(n) ? plat::fromAnsi(GetComPortName(n)) : QStringLiteral("COM%1").arg(n));
    }
    // An index past the end, such as 4 with three ports, shows no selection instead of a wrong
    // port.
    m_portCombo->setCurrentIndex(m_portIndex < m_portCombo->count() ? m_portIndex : -1);
    // Hiding the serial controls also steers DoDataExchange, which then shows TCP/IP as the
    // method.
    SetComControlsVisible(!m_ports.empty());
}

bool CComPortPageBase::DoDataExchange(bool save)
{
    if (!save) {
        // Without a serial port TCP/IP is the only way left; show it chosen rather than no
        // choice at all.
        const int method = m_method == 0 && m_serialRadio->isHidden() ? 1 : m_method;
        // There is no button for an id other than 0 or 1, and the choice then stays as it is.
        if (QAbstractButton *button = m_methodGroup->button(method))
            button->setChecked(true);
        m_portCombo->setCurrentIndex(m_portIndex < m_portCombo->count() ? m_portIndex : -1);
        CZPWSetIPDlg::SetIpText(m_ipCtrl, m_ipText);
        m_saveBox->setChecked(m_saveInProject);
        UpdateEnabled();
        return true;
    }
    // All members are filled before the address is checked, so they hold the entered values even
    // when the result is false. With no button checked the method is -1.
    m_method = m_methodGroup->checkedId();
    m_portIndex = m_portCombo->currentIndex();
    m_ipText = plat::toAnsi(m_ipCtrl->text());
    m_saveInProject = m_saveBox->isChecked();
    UpdateEnabled();
    DWORD address = 0;
    // Four filled fields are required, and only when TCP/IP is chosen: a half-typed address does
    // not hold up a user of the serial port.
    if (m_method == 1 && m_ipCtrl->GetAddress(address) != 4) {
        UiMessageBox(plat::LoadString(IDS_IP_FIELDS_MISSING), MB_ICONEXCLAMATION);
        m_ipCtrl->SetFieldFocus(0);
        return false;
    }
    return true;
}

void CComPortPageBase::setIpIcon(int index)
{
    m_ipIcon = index;
    // The index is remembered even while the label does not exist yet.
    if (m_ipIconLabel)
        m_ipIconLabel->setPixmap(CStatusIcons::addressStatus(index));
}

void CComPortPageBase::UpdateIpIcon()
{
    CZPWLibrary &library = m_search->Library();
    // Before a first scan there is nothing to judge by, so the icon stays as it was.
    if (library.FirstScan() == 0)
        return;
    // A red mark only for an address the search asked and got no answer from: the search asks the
    // addresses it is given and nothing else, so an address it does not know may well work.
    bool found = false, asked = false;
    if (library.HasInfoCopy()) {
        unsigned char *records = m_search->InfoBuffer();
        // The records are copied into the search dialog's buffer, packed one after another at
        // kRecordSize bytes each, and only the returned count of them is valid.
        const int count = library.CopyInfo(records, zpw::kMaxRecords);
        const std::string typed = plat::toAnsi(m_ipCtrl->text());
        for (int i = 0; i < count; ++i) {
            const unsigned char *record = records + std::size_t(i) * zpw::kRecordSize;
            // The comparison is by text, so the address must be spelled as in the record. Sixteen
            // bytes hold the longest dotted address, 15 characters, and its terminator.
            if (zpw::text(record, zpw::kIpAddress, 16) == typed) {
                asked = true;
                found = (zpw::status(record) & zpw::kFound) != 0;
                break;
            }
        }
    }
    // Icon 0 is for an address that answered, 3 for one that was asked in vain and 2 for one the
    // search does not know.
    setIpIcon(found ? 0 : asked ? 3 : 2);
}

void CComPortPageBase::OnSearch()
{
    // Timers keep firing while a modal dialog runs, and UpdateIpIcon would then use the same
    // library and buffer as the search.
    StopIpTimer();
    m_search->setParent(this, Qt::Dialog);
    if (m_search->DoModal() == QDialog::Accepted) {
        CZPWSetIPDlg::SetIpText(m_ipCtrl, m_search->GetResult());
        // The order matters. Reading the controls first keeps the user's other unsaved entries and
        // picks up the new address, but it also resets m_method from the buttons. TCP/IP is
        // therefore set afterwards and then shown by the second call.
        UpdateData(true);
        m_method = 1;
        UpdateData(false);
        UpdateIpIcon();
    }
    // Reached after a cancelled search too, so the icon keeps updating.
    StartIpTimer();
}

void CComPortPageBase::StartIpTimer()
{
    // The timer does not exist before OnInitDialog, and a call made earlier has no effect.
    // Starting a running timer begins its interval anew.
    if (m_timer)
        m_timer->start();
}

void CComPortPageBase::StopIpTimer()
{
    if (m_timer)
        m_timer->stop();
}
