#pragma once
// The wizard's file-transfer page: folders and options of a transfer between PC and controller.
// No choice of the welcome page leads to it and nothing reads it afterwards.

#include "link/wizpage.h"

#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;

class CWizFiletrans : public CWizPage
{
    Q_OBJECT
public:
    CWizFiletrans();

    std::string m_local;
    std::string m_remote;
    bool m_deleteRemote = false;
    bool m_includeSubs = false;
    int m_direction = 0; // 0 from PC to controller, 1 from controller to PC
    bool m_deleteLocal = false;

    bool OnSetActive() override;
    void UpdateOptions();

protected:
    void OnInitDialog() override;
    bool DoDataExchange(bool save) override;

private:
    QLineEdit *m_localEdit = nullptr;
    QLineEdit *m_remoteEdit = nullptr;
    QCheckBox *m_deleteRemoteBox = nullptr;
    QCheckBox *m_includeSubsBox = nullptr;
    QCheckBox *m_deleteLocalBox = nullptr;
    QButtonGroup *m_directionGroup = nullptr;
};
