/*
 * Builds a dialog that shows the MAC address read-only and takes either a typed address and
 * netmask or the choice of dynamic addressing. The constructor fills the address controls through
 * SetIpText, and the check box switches them on or off. Only accept copies the controls into the
 * members behind the getters, so after Cancel those still hold the values passed in.
 */
#include "link/zpwsetipdlg.h"

#include "platform/codepage.h"
#include "ui/ipaddressctrl.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CZPWSetIPDlg::CZPWSetIPDlg(const std::string &mac, const std::string &ip, const std::string &netmask,
                           bool dynamicAllowed, QWidget *parent)
    : QDialog(parent)
    , m_ip(ip)
    , m_netmask(netmask)
{
    setObjectName(QStringLiteral("551"));
    setWindowTitle(QStringLiteral("Set IP Configuration"));
    m_macEdit = new QLineEdit(plat::fromAnsi(mac), this);
    m_macEdit->setObjectName(QStringLiteral("2038"));
    m_macEdit->setReadOnly(true);
    m_ipCtrl = new CIPAddressCtrl(this);
    m_ipCtrl->setObjectName(QStringLiteral("1071"));
    m_maskCtrl = new CIPAddressCtrl(this);
    m_maskCtrl->setObjectName(QStringLiteral("1072"));
    SetIpText(m_ipCtrl, ip);
    SetIpText(m_maskCtrl, netmask);
    m_dynamicBox = new QCheckBox(QStringLiteral("Use dynamic IP addressing"), this);
    m_dynamicBox->setObjectName(QStringLiteral("2039"));
    // Without permission the box stays unchecked and greyed, so the user can only enter an address
    // by hand.
    m_dynamicBox->setEnabled(dynamicAllowed);
    // The clicked signal comes from user action, not from setChecked: ticking the box from code
    // leaves the address controls as they were.
    connect(m_dynamicBox, &QCheckBox::clicked, this, &CZPWSetIPDlg::updateEnabled);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Ethernet:"), m_macEdit);
    form->addRow(QStringLiteral("IP Address:"), m_ipCtrl);
    form->addRow(QStringLiteral("Netmask:"), m_maskCtrl);
    form->addRow(m_dynamicBox);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    // QDialog::accept is virtual, so the OK button reaches this class's override, which stores the
    // input.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // No click has happened yet, so the initial state must be set once here.
    updateEnabled();
}

void CZPWSetIPDlg::SetIpText(CIPAddressCtrl *ctrl, const std::string &text)
{
    // Like the control's window text: up to four dotted fields, the rest left blank.
    ctrl->ClearAddress();
    std::size_t pos = 0;
    // "10.0.5" fills three fields and leaves the fourth blank. In "1.2.3.4.5" the fifth part is
    // dropped. After a trailing dot pos equals the text's size, where substr is still valid and
    // gives an empty field.
    for (int i = 0; i < 4 && pos <= text.size(); ++i) {
        const std::size_t dot = text.find('.', pos);
        const std::string field = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        ctrl->field(i)->setText(QString::fromLatin1(field.c_str()).trimmed());
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
}

// Disabling keeps the typed text, so unticking the box brings the same address back into use.
void CZPWSetIPDlg::updateEnabled()
{
    const bool manual = !m_dynamicBox->isChecked();
    m_ipCtrl->setEnabled(manual);
    m_maskCtrl->setEnabled(manual);
}

// The values are stored before the base call, which closes the dialog and signals its end. The
// address texts are taken even when dynamic addressing is ticked, so callers need IsDynamic to
// tell which choice counts.
void CZPWSetIPDlg::accept()
{
    m_ip = plat::toAnsi(m_ipCtrl->text());
    m_netmask = plat::toAnsi(m_maskCtrl->text());
    m_dynamic = m_dynamicBox->isChecked();
    QDialog::accept();
}
