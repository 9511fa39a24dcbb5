/*
 * Passes the sequencer's calls on to the process-wide terminal link, so the sequencer itself never
 * touches that global. The port keeps no state of its own: busy count and capability bits stay
 * with the link.
 */
#include "terminal/online/qzvcommandport.h"

#include "link/controllerlink.h"
#include "link/qzvterminallink.h"

namespace {

class CQZVTerminalLinkPort : public CQZVCommandPort
{
public:
    int SendCommand(HWND window, int requestId, const std::string &command, int timeoutMs) override
    {
        return g_pTerminalLink->SendCommand(window, requestId, command.c_str(), timeoutMs);
    }
    int SendDirect(HWND window, int requestId, const std::string &command, int timeoutMs) override
    {
        CControllerLink *link = g_pTerminalLink->GetLink();
        // With no controller link there is nothing to send through; the 2 is non-zero, so the
        // caller does not wait for a reply.
        return link ? link->CICommand(window, requestId, command.c_str(), timeoutMs) : 2;
    }
    int RemotePlatform() const override { return CControllerLink::RemotePlatform(); }
    int ReplyMessage() const override
    {
        // The link marks a missing message id with UINT(-1), which becomes the interface's plain
        // -1.
        const UINT id = CQZVTerminalLink::GetReplyMessage();
        return id == UINT(-1) ? -1 : int(id);
    }
    bool HasCapability(int bit) const override { return g_pTerminalLink->HasCapability(bit); }
    void ClearCapability(int bit) override { g_pTerminalLink->ClearCapability(bit); }
    bool AddBusy() override
    {
        g_pTerminalLink->IncrementBusyCount();
        return true;
    }
    void ReleaseBusy() override { g_pTerminalLink->DecrementBusyCount(); }
};

} // namespace

CQZVCommandPort &TerminalLinkPort()
{
    static CQZVTerminalLinkPort port;
    return port;
}
