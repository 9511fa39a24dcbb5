#pragma once
// Controller settings, Download (dialog 330): what a download transfers and does before and after.

#include "ui/propertypage.h"

class QCheckBox;

class CProjectDownloadDlg : public CPropertyPage
{
    Q_OBJECT
public:
    CProjectDownloadDlg();

    int m_newDrivers = 1;
    int m_stopBefore = 0;
    int m_deleteBefore = 0;
    int m_sources = 0;
    int m_autostart = 0;

    bool OnSetActive() override;
    void OnOK() override;

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    // A start/stop input on the Run Mode page rules out the autostart.
    void applyStartStopRule();
    bool m_activated = false;

    QCheckBox *m_newDriversBox = nullptr; // 1048
    QCheckBox *m_stopBox = nullptr;       // 1008
    QCheckBox *m_deleteBox = nullptr;     // 1136
    QCheckBox *m_sourcesBox = nullptr;    // 1047
    QCheckBox *m_autostartBox = nullptr;  // 1072
};
