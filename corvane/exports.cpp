// The command and query exports over the connection record and the protocol engine.

#include "corvane/ciengine.h"
#include "corvane/connectionrecord.h"
#include "corvane/corvane.h"
#include "corvane/library.h"

#include <cstring>

using namespace corvane;

namespace {

// Returns the text length even when buffer is null, so a caller can ask for the length alone. At
// most N - 1 characters are copied plus the zero: a 20-byte field yields up to 19 characters, and
// buffer must have room for all 20 bytes.
template<int N>
int copyField(char *buffer, const char (&field)[N])
{
    const int length = int(strnlen(field, N - 1));
    if (buffer) {
        std::memcpy(buffer, field, length);
        buffer[length] = 0;
    }
    return length;
}

// Serves both the window and the thread exports; each passes null or 0 for the target it does not
// use.
int textCommand(HWND window, DWORD thread, int userValue, const char *command, int timeoutMs, const char *echo)
{
    EnsureLibraryStarted();
    if (!command)
        return CI_SEND_FAILED;
    // This must precede the length checks: a command that stands in for its own echo has to fit
    // kEchoSize as well as kCommandSize.
    if (!echo)
        echo = command;
    // With userTimeouts set, the caller's value is dropped whatever it was, and timeoutShort (500
    // unless changed) applies.
    if (conn().userTimeouts)
        timeoutMs = conn().timeoutShort;
    const std::size_t commandLength = std::strlen(command);
    const std::size_t echoLength = std::strlen(echo);
    // Lengths are compared as size_t before they are narrowed to int below. An oversized text
    // never reaches the engine, and the result still tells a connected caller from an unconnected
    // one.
    if (commandLength > std::size_t(kCommandSize) || echoLength > std::size_t(kEchoSize))
        return conn().owner && conn().transportOpen ? CI_SEND_FAILED : CI_NOT_CONNECTED;
    return QueueOrSendCommand(int(echoLength), window, thread, userValue, reinterpret_cast<const BYTE *>(command),
                              int(commandLength), timeoutMs, reinterpret_cast<const BYTE *>(echo));
}

int binaryCommand(HWND window, DWORD thread, int userValue, const BYTE *command, unsigned length, int timeoutMs,
                  const BYTE *echo, int echoLength)
{
    EnsureLibraryStarted();
    // The length test comes before the bytes are looked at, since command[1] exists only from two
    // bytes up.
    if (!command || length < 2 || command[0] != '%'
        || (command[1] != 'L' && command[1] != 'P' && command[1] != 'R' && command[1] != 'W'))
        return CI_SEND_FAILED;
    if (length > unsigned(kCommandSize) || echoLength > kEchoSize)
        return conn().owner && conn().transportOpen ? CI_SEND_FAILED : CI_NOT_CONNECTED;
    // Unlike textCommand, a null echo is not replaced by the command; it goes on with length 0.
    return QueueOrSendCommand(echo ? echoLength : 0, window, thread, userValue, command, int(length), timeoutMs, echo);
}

} // namespace

CORVANE_API UINT JQX4CIWindowMsg()
{
    EnsureLibraryStarted();
    return conn().replyMessage;
}

CORVANE_API UINT p_JQX4CIWindowMsg()
{
    return JQX4CIWindowMsg();
}

CORVANE_API int LoginResult(char *buffer)
{
    return copyField(buffer, conn().loginResult);
}

CORVANE_API int p_LoginResult(char *buffer)
{
    return LoginResult(buffer);
}

CORVANE_API void Logout() {}

CORVANE_API void p_Logout() {}

CORVANE_API int CICommand(HWND target, int userValue, const char *command, int timeoutMs, const char *echo)
{
    return textCommand(target, 0, userValue, command, timeoutMs, echo);
}

CORVANE_API int p_CICommand(HWND target, int userValue, const char *command, int timeoutMs)
{
    return textCommand(target, 0, userValue, command, timeoutMs, nullptr);
}

CORVANE_API int CICommandThread(DWORD threadId, int userValue, const char *command, int timeoutMs, const char *echo)
{
    return textCommand(nullptr, threadId, userValue, command, timeoutMs, echo);
}

CORVANE_API int CIBinaryCommand(HWND target, int userValue, const BYTE *command, unsigned length, int timeoutMs,
                                const BYTE *echo, int echoLength)
{
    return binaryCommand(target, 0, userValue, command, length, timeoutMs, echo, echoLength);
}

CORVANE_API int CIBinaryCommandThread(DWORD threadId, int userValue, const BYTE *command, unsigned length,
                                      int timeoutMs, const BYTE *echo, int echoLength)
{
    // binaryCommand passes its time-out through unchanged, so the substitution for this form
    // happens here.
    if (conn().userTimeouts)
        timeoutMs = conn().timeoutShort;
    return binaryCommand(nullptr, threadId, userValue, command, length, timeoutMs, echo, echoLength);
}

// The owner argument is ignored; whoever asks gets the held reply.
CORVANE_API int GetBinaryReceiveBuffer(int, void *buffer, int *length, int *address)
{
    return corvane::GetBinaryReceiveBuffer(buffer, length, address);
}

// Returns the version number, not the text length as the other string queries do. Either pointer
// may be null.
CORVANE_API int RemoteKernelVersion(char *buffer, int *version)
{
    copyField(buffer, conn().kernelVersion);
    if (version)
        *version = conn().kernelVersionNumber;
    return conn().kernelVersionNumber;
}

CORVANE_API int RemoteKernelProject(char *buffer)
{
    return copyField(buffer, conn().projectName);
}

CORVANE_API int RemoteKernelRunFile(char *buffer)
{
    return copyField(buffer, conn().runFile);
}

CORVANE_API int RemoteKernelPlatform(char *buffer)
{
    return copyField(buffer, conn().platformName);
}

CORVANE_API unsigned RemoteProjectBuildDate()
{
    return conn().buildDate;
}

CORVANE_API int RemotePlatform()
{
    return conn().remotePlatform;
}

CORVANE_API int PasswordUsed()
{
    return conn().passwordUsed;
}

CORVANE_API int IsLockedByPassword()
{
    return conn().lockedByPassword;
}

// The record stores the opposite sense, so a fresh record answers 1.
CORVANE_API int MayUseBinaryFileCommands()
{
    return conn().noBinaryFileCommands ? 0 : 1;
}

// On a serial line the caller's own answer is handed back unchanged; IP always allows transfers,
// and no transport never does.
CORVANE_API int CanTransferFiles(int serialAnswer)
{
    switch (conn().transport) {
    case kSerial:
        return serialAnswer;
    case kIp:
        return 1;
    default:
        return 0;
    }
}

CORVANE_API int CanForceOperands()
{
    return conn().canForce;
}

CORVANE_API int CanDoBreakPoints()
{
    return conn().canBreakPoints;
}

CORVANE_API int IsInIOMode()
{
    return conn().ioMode;
}

// This query changes state: the LED flips at most once per call, however much activity passed.
// From 0, a count going from 0 to 3 gives 1, a repeat call stays at 1, and a count of 4 gives 0.
// Several pollers would share these flips.
CORVANE_API int GetActivityLEDState()
{
    ConnectionRecord &c = conn();
    // One snapshot serves both the comparison and the store, so activity counted in between shows
    // up at the next call.
    const int count = c.activityCount;
    if (count != c.ledSeenCount) {
        c.ledState ^= 1;
        c.ledSeenCount = count;
    }
    return c.ledState;
}

// The checks run from the most basic condition upwards, so a lock is reported only once the login
// stands.
CORVANE_API int RemoteCIState()
{
    const ConnectionRecord &c = conn();
    if (!c.owner || c.referenceCount <= 0)
        return CI_STATE_NOT_CONNECTED;
    // Only loginState 6 passes, and even then a run of time-outs overrides it: 10 in a row are
    // tolerated, 11 report not logged in.
    if (c.loginRetries > 4 || c.timeoutsInRow > 10 || c.loginState != 6)
        return CI_STATE_NOT_LOGGED_IN;
    if (c.lockedByPassword)
        return CI_STATE_LOCKED;
    return CI_STATE_READY;
}

// The record's Transport values go out unconverted, so they must stay equal to those of
// CorvaneTransport.
CORVANE_API int UsedCommPlatform()
{
    return conn().transport;
}

// Tells whether the login dialog is open, not whether a connection exists; RemoteCIState answers
// that.
CORVANE_API int IsActive()
{
    return conn().loginDialogOpen ? 1 : 0;
}
