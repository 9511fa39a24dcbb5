#pragma once
// The download engine: writes what the caller put into it to a terminal: a password change and the
// write lock, then after the write-access check the terminal-wide modes, the clearing of tables,
// the trace settings and system parameters, then module by module counter objects, parameter
// image, force, idle and fail-safe tables, condition-counter resets and the interface-module
// teach, and at the end the system-start step. Every write's reply is checked: a refused write
// is sent again and, at the limit, fails the download.

#include "terminal/online/qzvoperationmask.h"
#include "terminal/online/qzvsequencer.h"

#include <cstdint>
#include <string>

struct ModuleRecord;

class CQZVDownloadEngine : public CQZVModuleSequencer
{
public:
    CQZVDownloadEngine();
    ~CQZVDownloadEngine() override;

    // Adds the write-access check when the mask writes something that needs it, then runs.
    void Start(HWND replyWindow);

    int m_moduleCount = 0;
    std::uint8_t m_systemParams[8] = {};
    int m_traceMode = 0;
    std::uint8_t m_traceTrigger = 0;
    std::uint8_t m_traceDefinitions[3] = {};
    int m_forceMode = 0;
    int m_idleMode = 0;
    int m_failSafeMode = 0;
    std::string m_oldPassword; // also the password given for write access
    std::string m_newPassword;
    int m_pollResult = 0;
    int m_counterObject = 2;
    int m_counterChannel = 0;

    // 0 while running, 1 done, -1 failed, -2 cancelled.
    int Outcome() const { return m_outcome; }

protected:
    void OnStart() override;
    void OnFailed(int input) override;
    void OnDone(int input) override;

private:
    void DefineTerminalStates();
    void DefineModuleStates();
    void DefineEndStates();
    bool PrepareParameterWrite(); // false: no more parameter writes
    std::string ForceCommand();

    int m_outcome = 0;
    int m_chunk = 0;
    int m_itemNumber = 1;
    int m_lastRangeByte = -1;
    int m_lastRangeLength = -1;
    int m_bitRun = 1;
    int m_startPhase = -1;
    int m_progressStep = 0;
    int m_progress = 0;
    std::string m_itemCommand;
};
