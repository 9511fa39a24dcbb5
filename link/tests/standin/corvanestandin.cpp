// Stand-ins for the access library, for the binding's tests. Every export answers 7, so a test can
// tell a bound entry point from an unbound one. Built twice: without CanTransferFiles (an incomplete
// library) and, with STANDIN_COMPLETE, with every export (Connect then answers an unknown code).
#include "corvane/corvane.h"

#include <cstring>

CORVANE_API UINT JQX4CIWindowMsg() { return 7; }
CORVANE_API int Connect(int, const char *) { return 7; }
// Calls of Disconnect, read by the tests.
extern "C" {
__attribute__((visibility("default"))) int StandInDisconnectCalls = 0;
}
CORVANE_API int Disconnect(int)
{
    ++StandInDisconnectCalls;
    return 0;
}
CORVANE_API int StartLogin(HWND, DWORD, int) { return 7; }
CORVANE_API int LoginResult(char *buffer) { buffer[0] = 0; return 0; }
CORVANE_API void Logout() {}
CORVANE_API int CICommand(HWND, int, const char *, int, const char *) { return 7; }
CORVANE_API int CICommandThread(DWORD, int, const char *, int, const char *) { return 7; }
CORVANE_API int CIBinaryCommand(HWND, int, const BYTE *, unsigned, int, const BYTE *, int) { return 7; }
CORVANE_API int CIBinaryCommandThread(DWORD, int, const BYTE *, unsigned, int, const BYTE *, int) { return 7; }
CORVANE_API int RemoteKernelVersion(char *buffer, int *version)
{
    std::strcpy(buffer, "V7");
    *version = 7;
    return 7;
}
CORVANE_API int RemoteKernelProject(char *buffer) { std::strcpy(buffer, "STANDIN"); return 7; }
CORVANE_API int RemoteKernelRunFile(char *buffer) { std::strcpy(buffer, "STANDIN"); return 7; }
CORVANE_API int RemoteKernelPlatform(char *buffer) { std::strcpy(buffer, "ykvx"); return 4; }
CORVANE_API int PasswordUsed() { return 7; }
CORVANE_API int IsLockedByPassword() { return 7; }
CORVANE_API int MayUseBinaryFileCommands() { return 7; }
CORVANE_API int GetActivityLEDState() { return 7; }
CORVANE_API int RemoteCIState() { return 7; }
CORVANE_API int GetBinaryReceiveBuffer(int, void *, int *, int *) { return 7; }
#if defined(STANDIN_COMPLETE)
CORVANE_API int CanTransferFiles(int) { return 7; }
#endif
CORVANE_API int CanForceOperands() { return 7; }
CORVANE_API int CanDoBreakPoints() { return 7; }
CORVANE_API int IsInIOMode() { return 7; }
CORVANE_API int FileTransferStart(DWORD, const char *, const char *, int) { return 7; }
CORVANE_API int FileTransferCancel() { return 7; }
CORVANE_API int UsedCommPlatform() { return 7; }
CORVANE_API int IsActive() { return 7; }
CORVANE_API unsigned RemoteProjectBuildDate() { return 7; }
CORVANE_API int RemotePlatform() { return 7; }
