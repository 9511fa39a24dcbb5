#pragma once
// What the command sequencer needs of the terminal link: sending a command (with the controller
// prefix when one stands in front), sending one straight through the binding, the capability bits
// of the login and the busy count. The terminal link is the one real port; tests put their own
// port in its place to feed replies directly.

#include "platform/wintypes.h"

#include <string>

class CQZVCommandPort
{
public:
    virtual ~CQZVCommandPort() = default;

    // 0 when sent or queued; the reply comes later as JQX4CIWindowMsg with requestId.
    virtual int SendCommand(HWND window, int requestId, const std::string &command, int timeoutMs) = 0;
    // Without the controller prefix.
    virtual int SendDirect(HWND window, int requestId, const std::string &command, int timeoutMs) = 0;
    // 1 when a controller relays to the terminal.
    virtual int RemotePlatform() const = 0;
    // The id of JQX4CIWindowMsg, -1 when the access library is not bound.
    virtual int ReplyMessage() const = 0;
    // Capability bits of the login (1 channel information, 2 condition counters, 4 mapping).
    virtual bool HasCapability(int bit) const = 0;
    virtual void ClearCapability(int bit) = 0;
    // False when there is no link object: the busy count is then left alone.
    virtual bool AddBusy() = 0;
    virtual void ReleaseBusy() = 0;
};

// The port over the process's terminal link.
CQZVCommandPort &TerminalLinkPort();
