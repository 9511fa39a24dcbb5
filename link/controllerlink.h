#pragma once
// One user's binding of the access library Corvane. The program does not link against the
// library: the first binding loads it by name, every binding resolves its exports into one
// program-wide table and opens the library's connection with its own owner and connection text,
// and the last binding to go unloads it. Every wrapper has a fixed result for a missing entry
// point, so the program keeps running offline without the library.

#include "platform/wintypes.h"

#include <string>

class CControllerLink
{
public:
    CControllerLink(int owner, const char *connection);
    ~CControllerLink();
    CControllerLink(const CControllerLink &) = delete;
    CControllerLink &operator=(const CControllerLink &) = delete;

    int GetOwner() const { return m_owner; }
    // 2 until Connect has answered, then its result (0 connected).
    int GetConnectResult() const { return m_connectResult; }

    // Wrappers: the export's result, or the value after "unbound" when the entry point is missing.
    static UINT JQX4CIWindowMsg(); // unbound: UINT(-1)
    int StartLogin(HWND window, DWORD threadId, int flags); // -1
    void Logout();
    int RemoteCIState(); // 1 (not connected)
    static int IsActive(); // 0
    static int UsedCommPlatform(); // 0
    static int MayUseBinaryFileCommands(); // 0
    static int GetBinaryReceiveBuffer(int owner, void *buffer, int *length, int *address); // 0
    static int RemotePlatform(); // 0
    // echo == nullptr: the command is its own echo. 2 (not connected)
    int CICommand(HWND window, int userValue, const char *command, int timeoutMs, const char *echo = nullptr);
    int CICommandThread(DWORD threadId, int userValue, const char *command, int timeoutMs,
                        const char *echo = nullptr); // 2
    int CIBinaryCommandThread(DWORD threadId, int userValue, const BYTE *command, unsigned length, int timeoutMs,
                              const BYTE *echo, int echoLength); // 2
    static int CanTransferFiles(int serialAnswer); // 0
    int CanDoBreakPoints(); // 0
    int IsInIOMode(); // 0
    int FileTransferStart(DWORD threadId, const char *pcFile, const char *remoteFile, int direction); // 4
    void FileTransferCancel();
    // Texts of what the login learnt; empty when unbound.
    static std::string RemoteKernelPlatform();
    std::string RemoteKernelVersion(int *version);
    std::string RemoteKernelProject();
    std::string RemoteKernelRunFile();

    // The reply message id kept from the last successful binding, for message maps (0 before).
    static UINT GetReplyMessageId();
    // Bindings that exist, and whether the library is loaded.
    static int GetBindingCount();
    static bool IsLibraryLoaded();
    // Folder searched for the library; the program's own folder when empty (tests point elsewhere).
    static void SetLibraryFolder(const std::string &folder);

private:
    int m_owner = 0;
    int m_connectResult = 2;
};

// The remote platform's class, from the controller type table's COM-port digit of the row named
// like the remote kernel's platform; 1 when no row has that name.
int GetRemotePlatformClass();
