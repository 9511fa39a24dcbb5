#pragma once
// The registered window messages that the program's windows exchange. Those registered at start
// are process-wide ids set by static initialisation; the others are registered by the function
// that first needs them. "JQX4CIWindowMsg" belongs to the access library (its JQX4CIWindowMsg
// export) and each tick-timer queue registers its own "JQXVJQDTimerWindowMsg n".
//
// Code that runs during static initialisation itself (another file's global) must call the
// functions, not read the variables, whose order of construction is not fixed.

#include "platform/wintypes.h"

// Registered at start.
UINT RegisterJQX4MessageWindowMsg();    // "JQX4MessageWindowMsg": text for the messages window
UINT RegisterIAmAJQXProgramMsg();       // "I_am_a_JQX_program": the main frame answers 1
UINT RegisterFindReplaceMsg();          // "commdlg_FindReplace"
UINT RegisterJQX4CIVJQDeadMsg();        // "JQX4CI_VJQ_Dead_Msg": the terminal dialog's lost connection
UINT RegisterJQX4DownloadMsgWhatName(); // "JQX4DownloadMsgWhatName"

extern const UINT g_uJQX4MessageWindowMsg;
extern const UINT g_uIAmAJQXProgramMsg;
extern const UINT g_uFindReplaceMsg;
extern const UINT g_uJQX4CIVJQDeadMsg;
extern const UINT g_uJQX4DownloadMsgWhatName;

// Registered on first use.
UINT GetJQX4FTPWindowMsgComplete();    // "JQX4FTPWindowMsgComplete"
UINT GetJQX4FTPWindowMsgProgress();    // "JQX4FTPWindowMsgProgress"
UINT GetJQX4FTPWindowMsgFileInfo();    // "JQX4FTPWindowMsgFileInfo"
UINT GetQZVUploadWindowMsgComplete();  // "QZVUploadWindowMsgComplete": 0 success, 0x10000 failure
UINT GetQZVUploadWindowMsgProgress();  // "QZVUploadWindowMsgProgress": registered, never posted

// The completion values of "QZVUploadWindowMsgComplete".
constexpr WPARAM kUploadSucceeded = 0;
constexpr WPARAM kUploadFailed = 0x10000;
