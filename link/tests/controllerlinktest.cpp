/*
 * Checks the controller binding from loading the library, through connecting and sending commands,
 * to unloading. The first tests load small test libraries, chosen by folder and resource suffix,
 * that lack an export or refuse to connect; the fixture's tests use the real Corvane library
 * against a terminal simulator. Load state and binding count are shared by all bindings in the
 * process, so a binding left alive would decide what the next one finds.
 */
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/tests/linktestsupport.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/terminalsimulator.h"

#include <gtest/gtest.h>

#include <memory>

#include <dlfcn.h>

namespace {

// These repeat LinkString's built-in texts letter for letter, line break and indent included, so a
// change there has to be made here as well.
const char kCannotLoad[] = "Cannot load communication library\n  (Corvane.DLL).";
const char kIncomplete[] = "Incomplete communication library\n  (Corvane.DLL).";
constexpr UINT kIconError = 0x10;

// The variant goes between the base name and the extension before the platform's naming is
// applied: "TST" asks for CorvaneTST.DLL. The path serves to ask the system whether that library
// is loaded.
std::string standInPath(const char *variant)
{
    return plat::joinPath(testFolder(), plat::sharedLibraryFileName(std::string("Corvane") + variant + ".DLL"));
}

// Every wrapper's result when its entry point is missing.
void expectUnboundResults(CControllerLink &link)
{
    int length = 0, address = 0, version = 5;
    char buffer[8] = {};
    EXPECT_EQ(CControllerLink::JQX4CIWindowMsg(), UINT(-1));
    EXPECT_EQ(link.StartLogin(nullptr, 0, 5), -1);
    EXPECT_EQ(link.RemoteCIState(), 1);
    EXPECT_EQ(CControllerLink::IsActive(), 0);
    EXPECT_EQ(CControllerLink::UsedCommPlatform(), 0);
    EXPECT_EQ(CControllerLink::MayUseBinaryFileCommands(), 0);
    EXPECT_EQ(CControllerLink::GetBinaryReceiveBuffer(0, buffer, &length, &address), 0);
    EXPECT_EQ(CControllerLink::RemotePlatform(), 0);
    EXPECT_EQ(link.CICommand(nullptr, 0, "QV", 500), 2);
    EXPECT_EQ(link.CICommandThread(1, 0, "QV", 500), 2);
    const BYTE command[] = {'%', 'R', 0, 0};
    EXPECT_EQ(link.CIBinaryCommandThread(1, 0, command, sizeof(command), 500, command, 2), 2);
    EXPECT_EQ(CControllerLink::CanTransferFiles(1), 0);
    EXPECT_EQ(link.CanDoBreakPoints(), 0);
    EXPECT_EQ(link.IsInIOMode(), 0);
    EXPECT_EQ(link.FileTransferStart(1, "a", "b", 0), 4);
    EXPECT_EQ(CControllerLink::RemoteKernelPlatform(), "");
    EXPECT_EQ(link.RemoteKernelVersion(&version), "");
    EXPECT_EQ(link.RemoteKernelProject(), "");
    EXPECT_EQ(link.RemoteKernelRunFile(), "");
    EXPECT_EQ(GetRemotePlatformClass(), 1);
    // These two have no result to compare; they only have to return when no entry point stands
    // behind them.
    link.Logout();
    link.FileTransferCancel();
}

} // namespace

// The empty folder makes the first load fail, and the inner block then keeps that failed binding
// alive while a second one is made. Only after both are gone may a load be tried again.
TEST(ControllerLinkTest, MissingLibraryIsReportedOnceLoadedNeverAndLeavesBindingOffline)
{
    LinkTestEnvironment env;
    CControllerLink::SetLibraryFolder(env.emptyFolder());
    {
        CControllerLink first(11, "COM1 9600");
        ASSERT_EQ(env.messages.size(), 1u);
        EXPECT_EQ(env.messages[0].text, kCannotLoad);
        EXPECT_EQ(env.messages[0].type, kIconError);
        EXPECT_EQ(first.GetConnectResult(), 2);
        EXPECT_FALSE(CControllerLink::IsLibraryLoaded());
        // A failed binding is counted like any other, and it is this count that has to fall to 0
        // before a new load.
        EXPECT_EQ(CControllerLink::GetBindingCount(), 1);
        expectUnboundResults(first);

        // While the failed binding exists, a new one does not try again, even where a library lies.
        CControllerLink::SetLibraryFolder(testFolder());
        env.setResourceSuffix("TST");
        CControllerLink second(11, "COM1 9600");
        ASSERT_EQ(env.messages.size(), 2u);
        EXPECT_EQ(env.messages[1].text, kCannotLoad);
        EXPECT_FALSE(CControllerLink::IsLibraryLoaded());
        EXPECT_EQ(CControllerLink::GetBindingCount(), 2);
    }
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
    // The last binding gone, the next one loads anew.
    CControllerLink third(11, "COM1 9600");
    // The folder and suffix set inside the block take effect only now. The library found is the
    // incomplete one, which still counts as loaded.
    EXPECT_TRUE(CControllerLink::IsLibraryLoaded());
}

// Loading and connecting are separate outcomes here: the library stays loaded although the binding
// ends up unconnected. Which wrappers answer depends on the order in which the entry points are
// resolved, so a change of that order moves calls between the two groups below.
TEST(ControllerLinkTest, MissingExportStopsResolutionAndKeepsWhatWasResolved)
{
    LinkTestEnvironment env;
    env.setResourceSuffix("TST");
    CControllerLink::SetLibraryFolder(testFolder());
    {
        CControllerLink link(11, "COM1 9600");
        ASSERT_EQ(env.messages.size(), 1u);
        EXPECT_EQ(env.messages[0].text, kIncomplete);
        EXPECT_EQ(env.messages[0].type, kIconError);
        // Connect is never called for an incomplete library.
        EXPECT_EQ(link.GetConnectResult(), 2);
        EXPECT_TRUE(CControllerLink::IsLibraryLoaded());
        EXPECT_TRUE(isSharedObjectLoaded(standInPath("TST")));

        // Resolved before the missing CanTransferFiles: the stand-in answers 7.
        int length = 0, address = 0, version = 0;
        char buffer[8] = {};
        EXPECT_EQ(CControllerLink::JQX4CIWindowMsg(), 7u);
        EXPECT_EQ(link.RemoteCIState(), 7);
        EXPECT_EQ(link.CICommand(nullptr, 0, "QV", 500), 7);
        EXPECT_EQ(CControllerLink::MayUseBinaryFileCommands(), 7);
        EXPECT_EQ(CControllerLink::GetBinaryReceiveBuffer(0, buffer, &length, &address), 7);
        EXPECT_EQ(link.RemoteKernelVersion(&version), "V7");
        EXPECT_EQ(version, 7);
        // The version pointer may be null; the text still comes back.
        EXPECT_EQ(link.RemoteKernelVersion(nullptr), "V7");
        EXPECT_EQ(link.RemoteKernelProject(), "STANDIN");
        // The platform "ykvx" names the YKVX row (COM-port digit 0), found without regard to case.
        EXPECT_EQ(GetRemotePlatformClass(), 0);

        // From the missing one on: unbound.
        EXPECT_EQ(CControllerLink::CanTransferFiles(1), 0);
        EXPECT_EQ(link.CanDoBreakPoints(), 0);
        EXPECT_EQ(link.IsInIOMode(), 0);
        EXPECT_EQ(link.FileTransferStart(1, "a", "b", 0), 4);
        EXPECT_EQ(CControllerLink::UsedCommPlatform(), 0);
        EXPECT_EQ(CControllerLink::IsActive(), 0);
        EXPECT_EQ(CControllerLink::RemotePlatform(), 0);
    }
    // The end of the only binding unloads an incomplete library too, and the wrappers return to
    // their unbound values: the message id goes from 7 back to UINT(-1).
    EXPECT_FALSE(CControllerLink::IsLibraryLoaded());
    EXPECT_FALSE(isSharedObjectLoaded(standInPath("TST")));
    EXPECT_EQ(CControllerLink::JQX4CIWindowMsg(), UINT(-1));
}

TEST(ControllerLinkTest, LanguageSuffixIsTriedFirstThenThePlainName)
{
    struct Case
    {
        const char *suffix;
        std::string folder;
        const char *message; // nullptr: the library loaded and connected
    };
    const Case cases[] = {
        {"TST", testFolder(), kIncomplete},   // CorvaneTST found
        {"XYZ", testFolder(), kCannotLoad},   // neither CorvaneXYZ nor Corvane here
        {"", testFolder(), kCannotLoad},      // no suffix: only the plain name
        {"XYZ", corvaneBinFolder(), nullptr}, // falls back to the real Corvane
        {"../tests/CorvaneTST", corvaneBinFolder(), nullptr}, // a suffix never leaves the folder
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("suffix ") + c.suffix + " in " + c.folder);
        // Environment and binding are made anew for each case, since a surviving binding would
        // keep the previous library loaded. The binding is declared last and so is destroyed
        // first, while the environment still exists.
        LinkTestEnvironment env;
        env.setResourceSuffix(c.suffix);
        CControllerLink::SetLibraryFolder(c.folder);
        CControllerLink link(11, "TCPIP 127.0.77.1");
        if (c.message) {
            ASSERT_EQ(env.messages.size(), 1u);
            EXPECT_EQ(env.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(env.messages.empty());
            // This test starts no simulator, so a result of 0 for an IP address says that the
            // connection was opened, not that a terminal answered.
            EXPECT_EQ(link.GetConnectResult(), 0);
            EXPECT_TRUE(isSharedObjectLoaded(plat::joinPath(corvaneBinFolder(), "libCorvane.so")));
        }
    }
}

// The ERR library answers Connect with 7, which is outside the known results 1 to 3. The general
// text is used then, with %u replaced by 7, and its message number 5185 doubles as the help id.
TEST(ControllerLinkTest, UnknownConnectResultIsReportedWithItsNumber)
{
    LinkTestEnvironment env;
    env.setResourceSuffix("ERR");
    CControllerLink::SetLibraryFolder(testFolder());
    CControllerLink link(11, "COM1 9600");
    EXPECT_EQ(link.GetConnectResult(), 7);
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0].text, "Corvane library: unexpected error 7.");
    EXPECT_EQ(env.messages[0].helpId, 5185u);
    EXPECT_EQ(CControllerLink::GetReplyMessageId(), 7u);
    // A refused connection leaves the entry points bound, so the call still reaches the library
    // and brings back its 7.
    EXPECT_EQ(CControllerLink::CanTransferFiles(0), 7);
}

// Both bindings are refused, which lets the test tell two things apart: the library must stay
// loaded until the second one ends, and neither end may call Disconnect.
TEST(ControllerLinkTest, BindingsShareOneLoadAndOnlyConnectedOnesDisconnect)
{
    LinkTestEnvironment env;
    env.setResourceSuffix("ERR");
    CControllerLink::SetLibraryFolder(testFolder());
    const std::string path = standInPath("ERR");
    auto first = std::make_unique<CControllerLink>(11, "COM1 9600");
    auto second = std::make_unique<CControllerLink>(11, "COM1 9600");
    EXPECT_EQ(CControllerLink::GetBindingCount(), 2);
    EXPECT_EQ(env.messages.size(), 2u); // each refused connection is reported

    first.reset();
    ASSERT_TRUE(isSharedObjectLoaded(path));
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so this look inside cannot
    // load it again. The handle does add a reference, which is why it is closed before the last
    // binding goes; otherwise the library would still be loaded at the check that follows.
    void *handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    // The library exports its call counter as plain data. The pointer is good only while the
    // library stays loaded, so it is read before the second binding ends.
    const int *disconnects = static_cast<const int *>(::dlsym(handle, "StandInDisconnectCalls"));
    ASSERT_NE(disconnects, nullptr);
    EXPECT_EQ(*disconnects, 0); // Connect answered 7: nothing to disconnect
    EXPECT_EQ(CControllerLink::CanTransferFiles(0), 7);
    ::dlclose(handle);

    second.reset();
    EXPECT_FALSE(isSharedObjectLoaded(path));
    EXPECT_EQ(CControllerLink::CanTransferFiles(0), 0);
}

// Gives each test the real library and a running simulator of its own. The environment is the
// first member, so it is set up before the simulator and outlives it.
class ControllerLinkLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CControllerLink::SetLibraryFolder(corvaneBinFolder());
        // A fatal failure in SetUp keeps the test body from running, so no test tries to connect
        // to a simulator that did not start.
        ASSERT_TRUE(m_sim.start(&m_error)) << m_error;
    }

    LinkTestEnvironment m_env;
    qzvsim::TerminalSimulator m_sim{std::make_shared<qzvsim::QzvTerminalPersonality>()};
    std::string m_error;
};

// Follows one connection through four bindings: two that share it and two that are refused for
// having another owner. The connection must end with the last connected binding, the library only
// with the last binding of any kind.
TEST_F(ControllerLinkLibraryTest, BindingsShareTheLibraryAndTheLastOneUnloadsIt)
{
    const std::string library = plat::joinPath(corvaneBinFolder(), "libCorvane.so");
    const std::string connection = m_sim.ipConnection();
    std::string lower = connection;
    // The cast keeps negative char values away from tolower, which is defined only for unsigned
    // char values and EOF.
    for (char &ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));

    auto first = std::make_unique<CControllerLink>(11, connection.c_str());
    EXPECT_EQ(first->GetConnectResult(), 0);
    EXPECT_TRUE(m_env.messages.empty());
    // Registering the same name yields the same id, so library and program agree on the message
    // without sharing a number.
    EXPECT_EQ(CControllerLink::JQX4CIWindowMsg(), plat::RegisterWindowMessage("JQX4CIWindowMsg"));
    EXPECT_EQ(CControllerLink::GetReplyMessageId(), CControllerLink::JQX4CIWindowMsg());
    EXPECT_EQ(CControllerLink::UsedCommPlatform(), CORVANE_IP);

    // Same owner and text in other letter case: shared.
    auto second = std::make_unique<CControllerLink>(11, lower.c_str());
    EXPECT_EQ(second->GetConnectResult(), 0);
    EXPECT_EQ(CControllerLink::GetBindingCount(), 2);

    // Another owner is refused, and its end does not disconnect the others.
    {
        CControllerLink other(12, connection.c_str());
        EXPECT_EQ(other.GetConnectResult(), 1);
        ASSERT_EQ(m_env.messages.size(), 1u);
        EXPECT_EQ(m_env.messages[0].text, "Corvane library is busy.");
    }
    EXPECT_EQ(CControllerLink::UsedCommPlatform(), CORVANE_IP);

    // A refused binding that outlives the others keeps the library loaded, so the end of the
    // connection can be seen.
    auto refused = std::make_unique<CControllerLink>(13, connection.c_str());
    EXPECT_EQ(refused->GetConnectResult(), 1);

    first.reset();
    EXPECT_TRUE(CControllerLink::IsLibraryLoaded());
    EXPECT_EQ(CControllerLink::UsedCommPlatform(), CORVANE_IP); // the library's connection stays

    second.reset();
    EXPECT_TRUE(isSharedObjectLoaded(library));
    EXPECT_EQ(CControllerLink::UsedCommPlatform(), 0); // the last connected binding disconnected

    refused.reset();
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
    EXPECT_FALSE(CControllerLink::IsLibraryLoaded());
    EXPECT_FALSE(isSharedObjectLoaded(library));
    EXPECT_EQ(CControllerLink::JQX4CIWindowMsg(), UINT(-1));
    EXPECT_EQ(CControllerLink::RemotePlatform(), 0);
    EXPECT_EQ(CControllerLink::UsedCommPlatform(), 0);
    // The id stays known to the program's message maps.
    EXPECT_EQ(CControllerLink::GetReplyMessageId(), plat::RegisterWindowMessage("JQX4CIWindowMsg"));
}

// Each refusal must give one message and leave the binding unusable for commands. The texts for
// result 3 name the port, unlike LinkString's general text for a port that cannot be opened.
TEST_F(ControllerLinkLibraryTest, RefusedConnectionsAreReportedAndLeaveTheBindingUnconnected)
{
    struct Case
    {
        const char *connection;
        int result;
        const char *message;
    };
    const Case cases[] = {
        {"COM0 9600", 2, "Invalid parameter passed to Corvane library."},
        {"TCPIP 300.1.1.1", 2, "Invalid parameter passed to Corvane library."},
        {"/dev/qzv-no-such-port 9600", 3, "Could not open the connection to /dev/qzv-no-such-port."},
        {"COM31 9600", 3, "Could not open the connection to COM31."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.connection);
        // The environment lives through all cases, so old messages are dropped to make the count
        // of 1 belong to this case.
        m_env.messages.clear();
        CControllerLink link(11, c.connection);
        EXPECT_EQ(link.GetConnectResult(), c.result);
        ASSERT_EQ(m_env.messages.size(), 1u);
        EXPECT_EQ(m_env.messages[0].text, c.message);
        // The library is loaded here, so 2 and 1 reflect the refused connection and not a missing
        // entry point.
        EXPECT_EQ(link.CICommand(nullptr, 0, "QV", 500), 2);
        EXPECT_EQ(link.RemoteCIState(), 1);
    }
}

// Sends "QV" with no echo argument. The reply must still be matched to the command, which shows as
// flags 0 together with the simulator's answer.
TEST_F(ControllerLinkLibraryTest, CommandWithoutEchoUsesTheCommandAsEcho)
{
    m_sim.personality().addCommand("QV", [](const std::string &) { return qzvsim::SimReply::ok("V1.20"); });
    const std::string connection = m_sim.serialConnection(57600);
    CControllerLink link(11, connection.c_str());
    ASSERT_EQ(link.GetConnectResult(), 0);
    ReplyCollector window;
    // The flags let the dialog close by itself and suppress its result message, as nobody is there
    // to press a button. A login has to succeed before a command can be sent.
    ASSERT_EQ(link.StartLogin(window.handle(), 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE | LOGIN_TERMINAL), 1);
    // 0 only says that the command was sent or queued. The reply comes later as a window message,
    // and the value 33 ties it to this call.
    ASSERT_EQ(link.CICommand(window.handle(), 33, "QV", 2000), 0);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].user, 33);
    EXPECT_EQ(window.replies[0].flags, 0u);
    EXPECT_NE(window.replies[0].text.find("V1.20"), std::string::npos) << window.replies[0].text;
}
