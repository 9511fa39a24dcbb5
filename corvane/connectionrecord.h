#pragma once
// The library's one process-wide connection record. Connect, Disconnect and the queries read and
// write it without the engine's lock, as callers never connect on two threads at once; the fields
// the reader thread looks at without a lock are atomic.

#include "platform/wintypes.h"

#include <atomic>

namespace corvane {

enum Transport { kNoTransport = 0, kSerial = 1, kIp = 2 };

struct ConnectionRecord
{
    int owner = 0;
    char connection[200] = {};
    int transport = kNoTransport;
    int referenceCount = 0;
    std::atomic<bool> transportOpen{false};
    char device[256] = {};
    int baud = 0;
    char ipAddress[20] = {};
    bool udpAvailable = false;
    std::atomic<int> remotePlatform{0};
    std::atomic<int> loginState{0};
    int loginRetries = 0;
    std::atomic<int> timeoutsInRow{0};
    std::atomic<int> activityCount{0};
    int ledState = 0;
    int ledSeenCount = 0;
    char loginResult[100] = {};
    char kernelVersion[20] = {};
    int kernelVersionNumber = 0;
    char platformName[20] = {};
    char projectName[20] = {};
    char runFile[300] = {};
    unsigned buildDate = 0;
    bool passwordUsed = false;
    bool lockedByPassword = false;
    bool noBinaryFileCommands = false;
    bool canForce = false;
    bool canBreakPoints = false;
    bool ioMode = false;
    std::atomic<bool> loginDialogOpen{false};
    bool userTimeouts = false;
    int timeoutLogin = 1500;
    int timeoutShort = 500;
    int timeoutSerialFile = 1500;
    int timeoutTftp = 1000;
    UINT replyMessage = 0;

    // Login (the dialog and its state machine live in the login files).
    std::atomic<int> loginFlags{0};
    HWND loginCaller = nullptr;
    DWORD loginCallerThread = 0;
    std::atomic<HWND> loginDialog{nullptr};
    int loginDialogResult = 0;
    std::atomic<int> probeCount{0};
};

ConnectionRecord &conn();

// Copies a text into a fixed field, cut to fit and zero-terminated.
template<int N>
void setField(char (&field)[N], const char *text)
{
    int i = 0;
    for (; text && text[i] && i < N - 1; ++i)
        field[i] = text[i];
    field[i] = 0;
}

} // namespace corvane
