#pragma once
// The exported interface of the access library Corvane (libCorvane.so, loaded at run time by name).
//
// One process-wide connection to a QZV terminal or VJQ controller over a serial line or UDP. Every
// reply reaches the caller as a posting of the registered message "JQX4CIWindowMsg" (the id comes
// from the export of that name): wParam holds an atom of at most 255 characters of reply text plus
// the flags below, or exactly CI_REPLY_BINARY_READY; lParam is the caller's user value. The
// receiver deletes every atom it gets (also those of error and time-out postings, which hold one
// blank).
//
// The p_ functions are the same operations for callers that can only call the Windows API's
// callee-cleans convention; on this platform they are plain duplicates.

#include "platform/wintypes.h"

#if defined(CORVANE_BUILD)
#define CORVANE_API extern "C" __attribute__((visibility("default")))
#else
#define CORVANE_API extern "C"
#endif

// Flags in wParam of a CI reply.
constexpr WPARAM CI_REPLY_ATOM_MASK = 0xFFFF;
constexpr WPARAM CI_REPLY_ERROR = 0x10000;
constexpr WPARAM CI_REPLY_TIMEOUT = 0x20000;
constexpr WPARAM CI_REPLY_CONNECTION_LOST = 0x40000;
constexpr WPARAM CI_REPLY_MORE_CHUNKS = 0x80000;
// wParam exactly 1: a binary reply is held; fetch it with GetBinaryReceiveBuffer.
constexpr WPARAM CI_REPLY_BINARY_READY = 1;

// Results of Connect.
enum CorvaneConnectResult { CORVANE_CONNECTED = 0, CORVANE_BUSY = 1, CORVANE_BAD_ARGUMENT = 2, CORVANE_OPEN_FAILED = 3 };
// Results of the command exports.
enum CorvaneCommandResult { CI_SENT = 0, CI_QUEUE_FULL = 1, CI_NOT_CONNECTED = 2, CI_SEND_FAILED = 3 };
// RemoteCIState.
enum CorvaneRemoteState { CI_STATE_READY = 0, CI_STATE_NOT_CONNECTED = 1, CI_STATE_NOT_LOGGED_IN = 2, CI_STATE_LOCKED = 3 };
// StartLogin flags.
constexpr int LOGIN_CLOSE_ON_SUCCESS = 0x1;
constexpr int LOGIN_HIDE_CLOSE_BUTTON = 0x2;
constexpr int LOGIN_NO_RESULT_MESSAGE = 0x4;
constexpr int LOGIN_TERMINAL = int(0x80000000u);
// UsedCommPlatform.
enum CorvaneTransport { CORVANE_NO_TRANSPORT = 0, CORVANE_SERIAL = 1, CORVANE_IP = 2 };
// RemotePlatform.
enum CorvaneRemotePlatform { REMOTE_UNKNOWN = 0, REMOTE_VJQ = 1, REMOTE_QZV_M = 2, REMOTE_QZV = 3 };

// Buffer sizes the string queries need (they copy without a length argument).
constexpr int CORVANE_LOGIN_RESULT_SIZE = 100;
constexpr int CORVANE_RUN_FILE_SIZE = 300;
constexpr int CORVANE_NAME_SIZE = 20;
// Largest binary reply GetBinaryReceiveBuffer copies.
constexpr int CORVANE_BINARY_SIZE = 256;

// 1: id of the registered message "JQX4CIWindowMsg".
CORVANE_API UINT JQX4CIWindowMsg();
// 2: owner != 0 (the program passes its window handle); connection "COMn baud", "COMn/baud", a
// device path instead of COMn, or "TCPIP a.b.c.d". Sharing a line that hung up opens it again
// (3 when that fails).
CORVANE_API int Connect(int owner, const char *connection);
// 3: always 0; the last Disconnect closes the transport.
CORVANE_API int Disconnect(int owner);
// 4: the second, decorated export of IsActive cannot exist here: ELF reads "@@" in a name as a
// symbol version. IsActive (63) is the one entry point.
// 10: dialog result; -1 when not connected.
CORVANE_API int StartLogin(HWND owner, DWORD threadId, int flags);
// 11: copies the login result text (CORVANE_LOGIN_RESULT_SIZE); returns its length.
CORVANE_API int LoginResult(char *buffer);
// 12: does nothing.
CORVANE_API void Logout();
// 20/21: command text, reply to a window or a thread. echo == nullptr: the command is the echo.
CORVANE_API int CICommand(HWND target, int userValue, const char *command, int timeoutMs, const char *echo);
CORVANE_API int CICommandThread(DWORD threadId, int userValue, const char *command, int timeoutMs, const char *echo);
// 22/23: binary "%L", "%P", "%R" or "%W" command with counted bytes.
CORVANE_API int CIBinaryCommand(HWND target, int userValue, const BYTE *command, unsigned length, int timeoutMs,
                                const BYTE *echo, int echoLength);
CORVANE_API int CIBinaryCommandThread(DWORD threadId, int userValue, const BYTE *command, unsigned length,
                                      int timeoutMs, const BYTE *echo, int echoLength);
// 24: 1 and the held binary reply (data up to CORVANE_BINARY_SIZE bytes, count, 16-bit address); 0
// when none is held.
CORVANE_API int GetBinaryReceiveBuffer(int owner, void *buffer, int *length, int *address);
// 30-35: what the login learnt about the far end.
CORVANE_API int RemoteKernelVersion(char *buffer, int *version);
CORVANE_API int RemoteKernelProject(char *buffer);
CORVANE_API int RemoteKernelRunFile(char *buffer);
CORVANE_API int RemoteKernelPlatform(char *buffer);
CORVANE_API unsigned RemoteProjectBuildDate();
CORVANE_API int RemotePlatform();
// 40, 41
CORVANE_API int PasswordUsed();
CORVANE_API int IsLockedByPassword();
// 50-56
CORVANE_API int MayUseBinaryFileCommands();
CORVANE_API int CanTransferFiles(int serialAnswer);
// direction: 1 reads the remote file into the PC file, 0 writes the PC file to the remote file.
// Progress (wParam 0, lParam bytes), end (1, 0) and failure reports (0x10000 or 0x20000, with or
// without a text atom) go to threadId as "JQX4CIWindowMsg" postings; the last of them comes once
// the PC file is closed and the transfer no longer runs. 0 started, 1 no source,
// 2 no destination, 3 a transfer is running, 4 not connected, 6 no thread.
constexpr int FILE_TRANSFER_READ = 1;
constexpr int FILE_TRANSFER_WRITE = 0;
CORVANE_API int FileTransferStart(DWORD threadId, const char *pcFile, const char *remoteFile, int direction);
CORVANE_API int FileTransferCancel();
CORVANE_API int CanForceOperands();
CORVANE_API int CanDoBreakPoints();
CORVANE_API int IsInIOMode();
// 60-63
CORVANE_API int GetActivityLEDState();
CORVANE_API int RemoteCIState();
CORVANE_API int UsedCommPlatform();
CORVANE_API int IsActive();

// 101-120: the callee-cleans forms.
CORVANE_API UINT p_JQX4CIWindowMsg();
CORVANE_API int p_Connect(int owner, const char *connection);
CORVANE_API int p_Disconnect(int owner);
CORVANE_API int p_StartLogin(HWND owner, int flags);
CORVANE_API int p_LoginResult(char *buffer);
CORVANE_API void p_Logout();
CORVANE_API int p_CICommand(HWND target, int userValue, const char *command, int timeoutMs);

// Entry-point types for callers that resolve the exports by name.
using PFN_JQX4CIWindowMsg = UINT (*)();
using PFN_Connect = int (*)(int, const char *);
using PFN_Disconnect = int (*)(int);
using PFN_IsActive = int (*)();
using PFN_StartLogin = int (*)(HWND, DWORD, int);
using PFN_LoginResult = int (*)(char *);
using PFN_Logout = void (*)();
using PFN_CICommand = int (*)(HWND, int, const char *, int, const char *);
using PFN_CICommandThread = int (*)(DWORD, int, const char *, int, const char *);
using PFN_CIBinaryCommand = int (*)(HWND, int, const BYTE *, unsigned, int, const BYTE *, int);
using PFN_CIBinaryCommandThread = int (*)(DWORD, int, const BYTE *, unsigned, int, const BYTE *, int);
using PFN_GetBinaryReceiveBuffer = int (*)(int, void *, int *, int *);
using PFN_RemoteKernelVersion = int (*)(char *, int *);
using PFN_RemoteKernelProject = int (*)(char *);
using PFN_RemoteKernelRunFile = int (*)(char *);
using PFN_RemoteKernelPlatform = int (*)(char *);
using PFN_RemoteProjectBuildDate = unsigned (*)();
using PFN_RemotePlatform = int (*)();
using PFN_PasswordUsed = int (*)();
using PFN_IsLockedByPassword = int (*)();
using PFN_MayUseBinaryFileCommands = int (*)();
using PFN_CanTransferFiles = int (*)(int);
using PFN_FileTransferStart = int (*)(DWORD, const char *, const char *, int);
using PFN_FileTransferCancel = int (*)();
using PFN_CanForceOperands = int (*)();
using PFN_CanDoBreakPoints = int (*)();
using PFN_IsInIOMode = int (*)();
using PFN_GetActivityLEDState = int (*)();
using PFN_RemoteCIState = int (*)();
using PFN_UsedCommPlatform = int (*)();
using PFN_p_JQX4CIWindowMsg = UINT (*)();
using PFN_p_Connect = int (*)(int, const char *);
using PFN_p_Disconnect = int (*)(int);
using PFN_p_StartLogin = int (*)(HWND, int);
using PFN_p_LoginResult = int (*)(char *);
using PFN_p_Logout = void (*)();
using PFN_p_CICommand = int (*)(HWND, int, const char *, int);
