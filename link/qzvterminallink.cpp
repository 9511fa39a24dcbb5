/*
 * Keeps at most one controller binding and forwards the terminal tool's login, state and command
 * calls to it. Open replaces the binding, StartLogin and SendCommand need one, and Close drops it
 * together with the busy count. Calls that need a binding answer with a fixed value when there is
 * none.
 */
#include "link/qzvterminallink.h"

#include "corvane/corvane.h"
#include "link/controllerlink.h"

#include <cstdint>
#include <new>
#include <string>

namespace {

CQZVTerminalLink theTerminalLink;

// Commands for a terminal behind a VJQ controller are relayed by the controller's "!49".
constexpr char kRelayPrefix[] = "!49";
constexpr char kProbe = 0x14;
constexpr char kAttention = 0x01;

} // namespace

CQZVTerminalLink *const g_pTerminalLink = &theTerminalLink;

CQZVTerminalLink::~CQZVTerminalLink()
{
    Close();
}

int CQZVTerminalLink::Open(HWND owner, const char *connection)
{
    // The old binding has to go before m_link is overwritten, or it would leak and keep its
    // connection.
    Close();
    // The library takes the owner as an int; window handles here are small numbers.
    const int ownerId = static_cast<int>(reinterpret_cast<std::intptr_t>(owner));
    m_link = new (std::nothrow) CControllerLink(ownerId, connection);
    if (!m_link)
        return CORVANE_BAD_ARGUMENT;
    return m_link->GetConnectResult();
}

int CQZVTerminalLink::StartLogin(HWND window, DWORD threadId, int flags)
{
    if (!m_link)
        return -1;
    // Reset before the dialog runs, so bits cleared for an earlier terminal do not carry over.
    m_capabilities = -1;
    return m_link->StartLogin(window, threadId, flags | LOGIN_TERMINAL);
}

int CQZVTerminalLink::GetRemoteState()
{
    return m_link ? m_link->RemoteCIState() : CI_STATE_NOT_CONNECTED;
}

UINT CQZVTerminalLink::GetReplyMessage()
{
    return CControllerLink::JQX4CIWindowMsg();
}

int CQZVTerminalLink::SendCommand(HWND window, int userValue, const char *command, int timeoutMs, const char *echo)
{
    if (!m_link)
        return CI_NOT_CONNECTED;
    if (!command)
        command = "";
    if (CControllerLink::RemotePlatform() != REMOTE_VJQ)
        return m_link->CICommand(window, userValue, command, timeoutMs, echo);

    std::string relayed = command;
    // An empty command has its null at index 0 and so gets the prefix too: "" becomes "!49", "QV"
    // becomes "!49QV".
    if (command[0] != kProbe && command[0] != kAttention)
        relayed.insert(0, kRelayPrefix);
    if (!echo)
        return m_link->CICommand(window, userValue, relayed.c_str(), timeoutMs, nullptr);
    const std::string relayedEcho = std::string(kRelayPrefix) + echo;
    return m_link->CICommand(window, userValue, relayed.c_str(), timeoutMs, relayedEcho.c_str());
}

void CQZVTerminalLink::Close()
{
    delete m_link;
    m_link = nullptr;
    m_busyCount = 0;
}
