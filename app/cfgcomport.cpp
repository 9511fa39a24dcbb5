#include "app/cfgcomport.h"

#include "link/comportscan.h"
#include "platform/userprofile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "ui/ipaddressctrl.h"

CCfgComPort::CCfgComPort()
    : CComPortPageBase(321, QStringLiteral("Communication"))
{
}

void CCfgComPort::OnInitDialog()
{
    CComPortPageBase::OnInitDialog();
    auto &profile = plat::UserProfile::instance();
    const int comMax = profile.getInt("PREFERENCES", "COM_MAX", 16);
    m_sliderLabel = new QLabel(QStringLiteral("Scan COM Ports:"), this);
    m_sliderLabel->setObjectName(QStringLiteral("2077"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("2068"));
    m_slider->setRange(0, 255);
    m_slider->setValue(comMax);
    m_sliderValue = new QLabel(QString::number(comMax), this);
    m_sliderValue->setObjectName(QStringLiteral("2069"));
    Grid()->addWidget(m_sliderLabel, 7, 1);
    Grid()->addWidget(m_slider, 7, 2);
    Grid()->addWidget(m_sliderValue, 7, 3);
    // COM_MAX matters only to scan method 1.
    if (GetComScanMethod() != 1) {
        m_slider->hide();
        m_sliderLabel->hide();
        m_sliderValue->hide();
    }
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) { m_sliderValue->setText(QString::number(value)); });
    connect(m_slider, &QSlider::sliderReleased, this, &CCfgComPort::onSliderReleased);

    FillPortList();
    // "Save in Project" is offered while a project is open, preset to where the settings came
    // from, so that looking at this page does not move a project's settings into the profile.
    SaveBox()->setVisible(m_projectOpen);
    if (!m_projectOpen)
        m_saveInProject = false;
}

void CCfgComPort::OnAfterInit()
{
    UpdateIpIcon();
    StartIpTimer();
}

void CCfgComPort::onSliderReleased()
{
    const int value = m_slider->value();
    m_sliderValue->setText(QString::number(value));
    // Written at once, even when the sheet is cancelled later: the port list below depends on it.
    plat::UserProfile::instance().writeInt("PREFERENCES", "COM_MAX", value);
    FillPortList();
}

void CCfgComPort::UpdateEnabled()
{
    const bool tcp = TcpRadio()->isChecked();
    IpCtrl()->setEnabled(tcp);
    PortCombo()->setEnabled(!tcp);
}

void CCfgComPort::OnOK()
{
    StopIpTimer();
}

void CCfgComPort::OnCancel()
{
    StopIpTimer();
}
