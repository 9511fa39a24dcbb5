#pragma once
// Test support: a command port that hands every command to a simulated terminal in this process
// and posts its answer back as the library would (an atom with the reply flags), a window stand-in
// that forwards the replies to an engine, .qzv fixtures and an event loop that runs until a job ends.

#include "terminal/online/qzvcommandport.h"

#include "platform/messages.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qzvsim {
class SimPersonality;
class QzvModelTerminal;
} // namespace qzvsim

class CQZVSequencer;

class SimCommandPort : public CQZVCommandPort
{
public:
    explicit SimCommandPort(std::shared_ptr<qzvsim::SimPersonality> terminal);

    int SendCommand(HWND window, int requestId, const std::string &command, int timeoutMs) override;
    int SendDirect(HWND window, int requestId, const std::string &command, int timeoutMs) override;
    int RemotePlatform() const override { return m_remotePlatform; }
    int ReplyMessage() const override;
    bool HasCapability(int bit) const override { return (m_capabilities & bit) != 0; }
    void ClearCapability(int bit) override { m_capabilities &= ~bit; }
    bool AddBusy() override
    {
        ++m_busy;
        return true;
    }
    void ReleaseBusy() override { --m_busy; }

    std::vector<std::string> m_sent;
    int m_capabilities = 7;
    int m_busy = 0;
    int m_remotePlatform = 0;
    // Replies dropped for this many commands (time-outs), then answered again.
    int m_silentFor = 0;
    // Set to refuse every send (no link).
    bool m_refuseSends = false;
    // Faults by command: 0 answer, 1 error reply, 2 time-out, 3 garbage text.
    std::function<int(const std::string &command)> m_fault;

private:
    int send(HWND window, int requestId, const std::string &command, bool prefix);
    std::shared_ptr<qzvsim::SimPersonality> m_terminal;
};

// Forwards the reply message to an engine.
class ReplyTarget
{
public:
    explicit ReplyTarget(CQZVSequencer &engine);
    HWND handle() const { return m_target->handle(); }
    std::vector<std::pair<WPARAM, LPARAM>> m_completions;

private:
    std::unique_ptr<plat::MessageTarget> m_target;
};

// Posts a reply to the engine's window as the library would; flags 0 carry text.
void PostReply(HWND window, int requestId, const std::string &text, WPARAM flags = 0);
// Runs the event loop until done() or the time is up; false on time-out.
bool RunUntil(const std::function<bool()> &done, int timeoutMs = 20000);

// A .qzv file of count modules (slot n: type code, inputs and outputs as the table gives), written
// to a temporary folder; returns its path.
struct FixtureModule
{
    int typeCode;
    int inCount, inBits, outCount, outBits;
};
std::string WriteQzvFixture(const std::vector<FixtureModule> &modules, const std::string &name = "fixture.qzv");
// The 48-module terminal of the full-upload test.
std::vector<FixtureModule> FullTerminalModules();
// Loads the program's string tables once.
void LoadOnlineStrings();
// The folder of the access library built from corvane/.
std::string CorvaneFolder();
