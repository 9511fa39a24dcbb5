/*
 * Checks CQZVTerminalLink while closed, when opened without a library, and when connected to a
 * simulator over UDP or a serial line. The simulator tests go through open, login, command, reply
 * and close in that order, with replies arriving at a collecting window. The command logs of the
 * simulated terminal and controller show what reached each of them, which is how a plain command
 * is told from one relayed with a prefix.
 */
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "link/tests/linktestsupport.h"
#include "platform/messages.h"
#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <memory>

namespace {

constexpr int kTerminalLoginFlags = LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE;

// A login dialog that does not close itself would hang the test: close it after a while.
void closeDialogsLater(int ms)
{
    // The dialog does not exist yet when this is called, so the shot searches the top-level
    // widgets at the time it fires. It needs a running event loop, such as that of the dialog
    // itself.
    QTimer::singleShot(ms, qApp, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->reject();
        }
    });
}

std::shared_ptr<qzvsim::QzvTerminalPersonality> terminalAnsweringQV()
{
    auto terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    terminal->addCommand("QV", [](const std::string &) { return qzvsim::SimReply::ok("V1.20"); });
    return terminal;
}

// Compares whole entries, so "QV" does not match a logged "!49QV"; the tests depend on telling the
// two apart.
bool logged(const qzvsim::SimPersonality &personality, const std::string &command)
{
    for (const std::string &entry : personality.commandLog()) {
        if (entry == command)
            return true;
    }
    return false;
}

} // namespace

TEST(TerminalLinkTest, ClosedLinkAnswersItsFixedValues)
{
    LinkTestEnvironment env;
    // The global link object exists from the start, but it is not open.
    ASSERT_NE(g_pTerminalLink, nullptr);
    EXPECT_FALSE(g_pTerminalLink->IsOpen());

    CQZVTerminalLink link;
    // SendCommand, GetRemoteState and StartLogin give the same answers here as on a link whose
    // library could not be loaded, so callers need not tell the two cases apart.
    EXPECT_EQ(link.SendCommand(nullptr, 0, "QV", 500), 2);
    EXPECT_EQ(link.GetRemoteState(), 1);
    EXPECT_EQ(link.StartLogin(nullptr, 0, kTerminalLoginFlags), -1);
    EXPECT_EQ(link.GetCapabilities(), 0); // a refused login touches nothing
    link.Close();
    EXPECT_EQ(link.GetLink(), nullptr);
    EXPECT_TRUE(env.messages.empty());
}

TEST(TerminalLinkTest, BusyCountNeverDropsBelowZeroAndIsClearedByClose)
{
    CQZVTerminalLink link;
    link.IncrementBusyCount();
    link.IncrementBusyCount();
    link.DecrementBusyCount();
    EXPECT_EQ(link.GetBusyCount(), 1);
    // The count is 1 here, so two more decrements would give -1 without the floor at zero.
    link.DecrementBusyCount();
    link.DecrementBusyCount();
    EXPECT_EQ(link.GetBusyCount(), 0);
    link.IncrementBusyCount();
    link.Close();
    EXPECT_EQ(link.GetBusyCount(), 0);
}

TEST(TerminalLinkTest, WithoutLibraryOpenStaysOfflineAfterTheMessage)
{
    LinkTestEnvironment env;
    // The folder exists but holds no library, so loading fails inside Open and the one message is
    // shown.
    CControllerLink::SetLibraryFolder(env.emptyFolder());
    CQZVTerminalLink link;
    ReplyCollector window;
    EXPECT_EQ(link.Open(window.handle(), "COM1 9600"), 2);
    EXPECT_TRUE(link.IsOpen()); // kept so that Close or the next Open destroys it
    EXPECT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(link.StartLogin(window.handle(), 0, kTerminalLoginFlags), -1);
    EXPECT_EQ(link.SendCommand(window.handle(), 0, "QV", 500), 2);
    EXPECT_EQ(link.GetRemoteState(), 1);
    // With no library loaded there is no reply message number to ask for, and the answer has all
    // bits set.
    EXPECT_EQ(CQZVTerminalLink::GetReplyMessage(), UINT(-1));
    link.Close();
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
}

class TerminalLinkSimulatorTest : public ::testing::Test
{
protected:
    // Set again for each test, because the destructor of the environment clears the folder.
    void SetUp() override { CControllerLink::SetLibraryFolder(corvaneBinFolder()); }

    // Each test body holds its link as a local, so the link is gone before these members are. The
    // window is destroyed before the environment.
    LinkTestEnvironment m_env;
    ReplyCollector m_window;
};

TEST_F(TerminalLinkSimulatorTest, TerminalOverUdpLogsInSendsPlainCommandsAndCloses)
{
    auto terminal = terminalAnsweringQV();
    qzvsim::TerminalSimulator sim(terminal);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;

    CQZVTerminalLink link;
    ASSERT_EQ(link.Open(m_window.handle(), sim.ipConnection().c_str()), 0);
    EXPECT_EQ(CQZVTerminalLink::GetReplyMessage(), plat::RegisterWindowMessage("JQX4CIWindowMsg"));
    closeDialogsLater(15000);
    ASSERT_EQ(link.StartLogin(m_window.handle(), 0, kTerminalLoginFlags), 1);
    // All bits are set after this login, so the ClearCapability call below has a bit to take away
    // and others to leave alone.
    EXPECT_EQ(link.GetCapabilities(), -1);
    EXPECT_EQ(link.GetRemoteState(), 0);
    EXPECT_NE(CControllerLink::RemotePlatform(), REMOTE_VJQ);

    // Raised so that the zero after Close shows a reset and not merely an untouched count.
    link.IncrementBusyCount();
    // The 42 comes back as the user value of the reply, which lets a caller match replies to
    // commands.
    ASSERT_EQ(link.SendCommand(m_window.handle(), 42, "QV", 2000), 0);
    ASSERT_TRUE(m_window.waitFor(1));
    EXPECT_EQ(m_window.replies[0].user, 42);
    EXPECT_EQ(m_window.replies[0].flags, 0u);
    EXPECT_NE(m_window.replies[0].text.find("V1.20"), std::string::npos) << m_window.replies[0].text;
    EXPECT_TRUE(logged(*terminal, "QV"));
    EXPECT_FALSE(logged(*terminal, "!49QV"));

    link.ClearCapability(CQZVTerminalLink::CAP_CONDITION_COUNTERS);
    EXPECT_TRUE(link.HasCapability(CQZVTerminalLink::CAP_CHANNEL_INFO));
    EXPECT_FALSE(link.HasCapability(CQZVTerminalLink::CAP_CONDITION_COUNTERS));

    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.GetBusyCount(), 0);
    EXPECT_EQ(link.GetRemoteState(), 1);
    // Closing the only link also unloads the library.
    EXPECT_FALSE(CControllerLink::IsLibraryLoaded());
}

TEST_F(TerminalLinkSimulatorTest, ControllerInFrontRelaysEveryCommandButTheProbe)
{
    auto terminal = terminalAnsweringQV();
    auto controller = std::make_shared<qzvsim::VjqControllerPersonality>(std::make_shared<qzvsim::SimFileSystem>());
    controller->setTerminal(terminal);
    // A run-file name longer than the 100 characters the other queries need.
    std::string runFile(200, 'R');
    runFile += ".RUN";
    controller->withState([&](qzvsim::VjqControllerState &state) { state.runFile.assign(runFile.data(), runFile.size()); });
    qzvsim::TerminalSimulator sim(controller);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;

    CQZVTerminalLink link;
    ASSERT_EQ(link.Open(m_window.handle(), sim.serialConnection(9600).c_str()), 0);
    closeDialogsLater(15000);
    ASSERT_EQ(link.StartLogin(m_window.handle(), 0, kTerminalLoginFlags), 1);
    ASSERT_EQ(CControllerLink::RemotePlatform(), REMOTE_VJQ);
    // What the login learnt, through the binding's text queries.
    int version = 0;
    EXPECT_EQ(link.GetLink()->RemoteKernelVersion(&version), "V2.25");
    // The major version stands above the low byte and the minor version in it: 2 and 25 (0x19)
    // give 0x219.
    EXPECT_EQ(version, 0x219);
    EXPECT_EQ(CControllerLink::RemoteKernelPlatform(), "YKV");
    EXPECT_EQ(link.GetLink()->RemoteKernelProject(), "PROJ");
    EXPECT_EQ(link.GetLink()->RemoteKernelRunFile(), runFile);
    EXPECT_EQ(GetRemotePlatformClass(), 0); // the YKV row's COM-port digit

    // Without an echo the prefixed command is the echo; with one, the echo is prefixed as well.
    ASSERT_EQ(link.SendCommand(m_window.handle(), 1, "QV", 2000), 0);
    ASSERT_TRUE(m_window.waitFor(1));
    ASSERT_EQ(link.SendCommand(m_window.handle(), 2, "QV", 2000, "QV"), 0);
    // waitFor counts all replies since the window was made, not since the last call, hence 1, 2
    // and 3 in turn.
    ASSERT_TRUE(m_window.waitFor(2));
    for (const Reply &reply : m_window.replies) {
        SCOPED_TRACE(reply.user);
        EXPECT_EQ(reply.flags, 0u);
        EXPECT_NE(reply.text.find("V1.20"), std::string::npos) << reply.text;
    }
    // The controller gets the prefixed command and passes it on without the prefix, so its log
    // shows "!49QV" and the terminal's log "QV".
    EXPECT_TRUE(logged(*controller, "!49QV"));
    EXPECT_TRUE(logged(*terminal, "QV"));

    // The probe goes to the controller itself.
    const std::size_t before = sim.serialInput().size();
    ASSERT_EQ(link.SendCommand(m_window.handle(), 3, "\x14", 2000), 0);
    ASSERT_TRUE(m_window.waitFor(3));
    const std::string sent = sim.serialInput().substr(before);
    // A reverse search from position 0 can match only at the start, so 0 means that the input
    // begins with the probe character.
    EXPECT_EQ(sent.rfind("\x14", 0), 0u) << sent;
    EXPECT_EQ(sent.find("!49"), std::string::npos) << sent;
    link.Close();
}

TEST_F(TerminalLinkSimulatorTest, OpenWhileOpenDisconnectsTheOldLinkFirst)
{
    qzvsim::TerminalSimulator sim(terminalAnsweringQV());
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    ReplyCollector otherWindow;

    CQZVTerminalLink link;
    ASSERT_EQ(link.Open(m_window.handle(), sim.ipConnection().c_str()), 0);
    // Leaves a count of 1 on the old connection, which the second Open has to clear.
    link.IncrementBusyCount();
    // Another owner would be refused as busy if the old connection were still there.
    EXPECT_EQ(link.Open(otherWindow.handle(), sim.ipConnection().c_str()), 0);
    // A count of 2 would mean that the old binding was still held beside the new one.
    EXPECT_EQ(CControllerLink::GetBindingCount(), 1);
    EXPECT_EQ(link.GetBusyCount(), 0);
    // Owners are compared as int, so the handle is narrowed in the same way as in
    // openLoggedInLink.
    EXPECT_EQ(link.GetLink()->GetOwner(), static_cast<int>(reinterpret_cast<std::intptr_t>(otherWindow.handle())));
    EXPECT_TRUE(m_env.messages.empty());
    link.Close();
}
