#pragma once
// Controller settings, Run Mode (dialog 334): error and stop program, the run mode bits and the
// start/stop input and error output operands.

#include "ui/propertypage.h"

#include <string>

class QCheckBox;
class QLineEdit;

class CProjectRunmodeDlg : public CPropertyPage
{
    Q_OBJECT
public:
    CProjectRunmodeDlg();

    int m_errorProgram = 0;
    int m_stopProgram = 0;
    int m_runMode = 12;
    std::string m_errorOutput = "0.0";
    std::string m_runStopInput = "0.0";

    // The check box "Start/Stop Input:" as the user left it (the Download page asks).
    bool IsStartStopInputChecked() const;

protected:
    void OnInitDialog() override;
    void OnAfterInit() override;
    bool DoDataExchange(bool save) override;

private:
    void updateEdits();
    bool isTerminalController() const;

    QLineEdit *m_errorProgramEdit = nullptr;
    QLineEdit *m_stopProgramEdit = nullptr;
    QCheckBox *m_startStop = nullptr;   // 1030
    QCheckBox *m_resetPrograms = nullptr; // 1073
    QCheckBox *m_resetOutputs = nullptr;  // 1074
    QCheckBox *m_errorOutputBox = nullptr; // 1032
    QLineEdit *m_runStopEdit = nullptr;    // 1031
    QLineEdit *m_errorOutputEdit = nullptr; // 1033
};
