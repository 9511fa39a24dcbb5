#pragma once
// The upload engine: reads a terminal's state into its members, terminal-wide values first, then
// module by module a fresh module record, then the trace and one error or parameter text. What it
// reads is chosen by the operation mask and the module index. Run inside the upload dialog, or on
// the heap as a terminal job that posts QZVUploadWindowMsgComplete to its owner.

#include "terminal/online/qzvoperationmask.h"
#include "terminal/online/qzvsequencer.h"

#include <cstdint>
#include <string>
#include <vector>

struct ModuleRecord;
struct ParamItem;
struct TraceEntry;

// Ids of the registered messages "QZVUploadWindowMsgComplete" and "QZVUploadWindowMsgProgress".
UINT GetUploadCompleteMsg();
UINT GetUploadProgressMsg();

class CQZVUploadEngine : public CQZVModuleSequencer
{
public:
    CQZVUploadEngine();
    ~CQZVUploadEngine() override;

    // Starts the job; the completion message goes to notifyWindow (replies too, unless a reply
    // window was set). Returns 1.
    int Start(HWND notifyWindow);
    // Frees every record, trace entry and array the caller has not taken over.
    void FreeResults();

    // Request.
    int m_errorNumber = 0;
    ParamItem *m_paramItem = nullptr; // not owned

    // Results; the caller takes them over (and clears the pointers it takes).
    int m_modulesFound = 0;
    std::uint8_t m_systemInfo[16] = {};
    std::uint8_t m_systemDiagnosis[8] = {};
    std::uint8_t m_systemParams[8] = {};
    int m_forceMode = 0;
    int m_idleMode = 0;
    int m_failSafeMode = 0;
    int m_traceStatus = 0;
    int m_traceEntryCount = 0;
    std::uint8_t m_systemBlock[128] = {}; // bytes 8..27: days, hours, minutes, seconds, hundredths
    TraceEntry *m_traceEntries[40] = {};
    int m_traceMode = 0;
    std::uint8_t m_traceTrigger = 0;
    std::uint8_t m_traceDefinitions[3] = {};
    int m_systemParamSetCount = 0;
    ParamItem *m_systemParamSets = nullptr;
    int m_configInfoSetCount = 0;
    ParamItem *m_configInfoSets = nullptr;
    int m_menuD = 0, m_menuM = 0, m_menuFO = 0, m_menuF = 0, m_menuID = 0, m_menuI = 0, m_menuP = 0;
    int m_writeAllowed = 0;
    int m_passwordSet = 0;
    int m_serialPerByte = 0;
    std::string m_errorText;
    std::string m_paramText;
    int m_cancelled = 0;

    HWND NotifyWindow() const { return m_notifyWindow; }
    // 0 while running, 1 after success, -1 after failure or cancel.
    int Outcome() const { return m_outcome; }

protected:
    void OnStart() override;
    void OnFailed(int input) override;
    void OnDone(int input) override;

private:
    void DefineTerminalStates();
    void DefineModuleStates();
    void DefineTraceStates();
    void FreeModules();
    void FreeTraceEntries();
    void FreeParamSets();
    void Complete(WPARAM wParam, LPARAM lParam);
    int NextSlot();          // progress, slot + 1, remaining - 1, 6002
    void SkipItem(int &count); // a parameter set outside the image: logged and left out
    int ParseForceReply(const std::string &reply);

    HWND m_notifyWindow = nullptr;
    int m_outcome = 0;
    bool m_completePosted = false;
    int m_traceId = 0;
    int m_serialByteCount = 0;
    int m_infoIndex = 1;
    std::vector<std::uint8_t> m_blockBuffer;
    int m_blockSize = 0; // announced size of a parameter description
    int m_blockIndex = 0;
    int m_blocksRemaining = 0;
    int m_errorRepliesInRow = 0;
    int m_skippedItems = 0; // parameter sets of the current list left out
};
