#pragma once
// The access library loaded by name as the program loads it, with every export resolved, and a
// window stand-in that collects the library's reply postings.

#include "corvane/corvane.h"

#include "platform/messages.h"

#include <memory>
#include <string>
#include <vector>

class QLibrary;

struct CorvaneApi
{
    PFN_JQX4CIWindowMsg JQX4CIWindowMsg = nullptr;
    PFN_Connect Connect = nullptr;
    PFN_Disconnect Disconnect = nullptr;
    PFN_StartLogin StartLogin = nullptr;
    PFN_LoginResult LoginResult = nullptr;
    PFN_Logout Logout = nullptr;
    PFN_CICommand CICommand = nullptr;
    PFN_CICommandThread CICommandThread = nullptr;
    PFN_CIBinaryCommand CIBinaryCommand = nullptr;
    PFN_CIBinaryCommandThread CIBinaryCommandThread = nullptr;
    PFN_GetBinaryReceiveBuffer GetBinaryReceiveBuffer = nullptr;
    PFN_RemoteKernelVersion RemoteKernelVersion = nullptr;
    PFN_RemoteKernelProject RemoteKernelProject = nullptr;
    PFN_RemoteKernelRunFile RemoteKernelRunFile = nullptr;
    PFN_RemoteKernelPlatform RemoteKernelPlatform = nullptr;
    PFN_RemoteProjectBuildDate RemoteProjectBuildDate = nullptr;
    PFN_RemotePlatform RemotePlatform = nullptr;
    PFN_PasswordUsed PasswordUsed = nullptr;
    PFN_IsLockedByPassword IsLockedByPassword = nullptr;
    PFN_MayUseBinaryFileCommands MayUseBinaryFileCommands = nullptr;
    PFN_CanTransferFiles CanTransferFiles = nullptr;
    PFN_FileTransferStart FileTransferStart = nullptr;
    PFN_FileTransferCancel FileTransferCancel = nullptr;
    PFN_CanForceOperands CanForceOperands = nullptr;
    PFN_CanDoBreakPoints CanDoBreakPoints = nullptr;
    PFN_IsInIOMode IsInIOMode = nullptr;
    PFN_GetActivityLEDState GetActivityLEDState = nullptr;
    PFN_RemoteCIState RemoteCIState = nullptr;
    PFN_UsedCommPlatform UsedCommPlatform = nullptr;
    PFN_IsActive IsActive = nullptr;
    PFN_p_JQX4CIWindowMsg p_JQX4CIWindowMsg = nullptr;
    PFN_p_Connect p_Connect = nullptr;
    PFN_p_Disconnect p_Disconnect = nullptr;
    PFN_p_StartLogin p_StartLogin = nullptr;
    PFN_p_LoginResult p_LoginResult = nullptr;
    PFN_p_Logout p_Logout = nullptr;
    PFN_p_CICommand p_CICommand = nullptr;

    // Names of exports that could not be resolved.
    std::vector<std::string> missing;
};

// The library file beside the program (out/bin).
std::string corvaneLibraryPath();
// Resolves every export of a loaded library.
CorvaneApi resolveCorvane(QLibrary &library);
// The process's one loaded library, loaded on first use and kept for the whole test run.
const CorvaneApi &corvane();

// One reply posting, its atom already read and deleted.
struct CiReply
{
    std::string text;
    WPARAM flags = 0;
    LPARAM user = 0;
    bool binaryReady = false;
};

// A window that collects the library's replies.
class ReplyWindow
{
public:
    ReplyWindow();
    HWND handle() const;
    // Waits until count replies have arrived in all (pumping the event loop) or ms passed.
    bool waitFor(std::size_t count, int ms = 5000);
    std::vector<CiReply> replies;

private:
    std::unique_ptr<plat::MessageTarget> m_target;
};

// Pumps the event loop for ms milliseconds.
void pump(int ms);
