#pragma once
// The terminal tool's one link to a terminal: owns the controller binding while online, starts the
// library's terminal login and sends command-interpreter commands, addressed through a VJQ
// controller with "!49" when one stands in front of the terminal. One instance lives for the
// program's run, reached through g_pTerminalLink. Used on the UI thread only.

#include "platform/wintypes.h"

class CControllerLink;

class CQZVTerminalLink
{
public:
    // Optional queries a terminal may not answer; the upload clears a bit when it does not.
    enum Capability : int { CAP_CHANNEL_INFO = 1, CAP_CONDITION_COUNTERS = 2, CAP_MAPPING_INFO = 4 };

    CQZVTerminalLink() = default;
    ~CQZVTerminalLink();
    CQZVTerminalLink(const CQZVTerminalLink &) = delete;
    CQZVTerminalLink &operator=(const CQZVTerminalLink &) = delete;

    // Closes a link that exists, then binds and connects: the connect result (0 connected, 1-3 as
    // the library's Connect), 2 when no binding could be made. The binding stays even when the
    // result is not 0.
    int Open(HWND owner, const char *connection);
    // The library's terminal login dialog (flags with bit 31 added); 1 after a successful login,
    // -1 without a link. Sets every capability bit first.
    int StartLogin(HWND window, DWORD threadId, int flags);
    // The library's remote command-interpreter state; 1 (not connected) without a link.
    int GetRemoteState();
    // The id of the library's reply message; UINT(-1) while the library is not bound.
    static UINT GetReplyMessage();
    // 0 sent or queued, 1 queue full, 2 not connected (also without a link), 3 send failed.
    int SendCommand(HWND window, int userValue, const char *command, int timeoutMs, const char *echo = nullptr);
    // Destroys the binding (disconnect, and unload with the last binding); allowed when closed.
    void Close();

    CControllerLink *GetLink() const { return m_link; }
    bool IsOpen() const { return m_link != nullptr; }

    int GetCapabilities() const { return m_capabilities; }
    bool HasCapability(int bits) const { return (m_capabilities & bits) != 0; }
    void ClearCapability(int bits) { m_capabilities &= ~bits; }

    // Running command sequences: each raises the count once and lowers it at its end.
    int GetBusyCount() const { return m_busyCount; }
    void IncrementBusyCount() { ++m_busyCount; }
    void DecrementBusyCount()
    {
        if (m_busyCount > 0)
            --m_busyCount;
    }

private:
    int m_capabilities = 0;
    CControllerLink *m_link = nullptr;
    int m_busyCount = 0;
};

// The program's one terminal link; never null.
extern CQZVTerminalLink *const g_pTerminalLink;
