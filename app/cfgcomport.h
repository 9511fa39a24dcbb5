#pragma once
// Preferences, Communication (dialog 321): the COM port or TCP/IP address the program reaches a
// terminal by, with the controller search and the slider that limits scan method 1.

#include "link/comportpagebase.h"

class QLabel;
class QSlider;

class CCfgComPort : public CComPortPageBase
{
    Q_OBJECT
public:
    CCfgComPort();

    // The open project's state: "Save in Project" is offered only then.
    bool m_projectOpen = false;

    QSlider *Slider() const { return m_slider; }
    QLabel *SliderValue() const { return m_sliderValue; }
    void OnCancel() override;
    void OnOK() override;

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;
    void UpdateEnabled() override;

private:
    void onSliderReleased();

    QSlider *m_slider = nullptr;
    QLabel *m_sliderLabel = nullptr;
    QLabel *m_sliderValue = nullptr;
};
