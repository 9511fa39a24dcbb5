// Loading the library by name, the connection text, the shared connection and its queries.

#include "corvane/tests/simfixture.h"

#include "platform/paths.h"
#include "platform/versionrecord.h"

#include <QDir>
#include <QLibrary>

#include <cstdlib>
#include <fstream>

namespace {

TEST(CorvaneLibrary, LoadsByNameAndResolvesEveryExport)
{
    QLibrary library(QString::fromStdString(corvaneLibraryPath()));
    ASSERT_TRUE(library.load()) << library.errorString().toStdString();
    // Names that cannot be resolved are gathered in missing, so a failure lists them together.
    const CorvaneApi api = resolveCorvane(library);
    EXPECT_TRUE(api.missing.empty()) << "missing: " << ::testing::PrintToString(api.missing);
    // Both pointers are called below, so a missing one has to end the test here.
    ASSERT_TRUE(api.JQX4CIWindowMsg && api.p_JQX4CIWindowMsg);
    const UINT id = api.JQX4CIWindowMsg();
    // Registering the same name gives the same number throughout, which is how the library and a
    // program agree on the message without passing it around.
    EXPECT_EQ(id, plat::RegisterWindowMessage("JQX4CIWindowMsg"));
    EXPECT_EQ(api.p_JQX4CIWindowMsg(), id);
    // Internal functions stay hidden.
    EXPECT_EQ(library.resolve("QueueOrSendCommand"), nullptr);
    // Its version record can be read from the file without running it.
    const auto record = plat::readVersionRecord(corvaneLibraryPath());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->productName, "Corvane");
    EXPECT_EQ(record->originalFilename, "Corvane.DLL");
}

TEST(ConnectionText, BadFormsGiveTwoAndGoodFormsAreTaken)
{
    qzvsim::TerminalSimulator sim(std::make_shared<qzvsim::QzvTerminalPersonality>());
    ASSERT_TRUE(sim.start());
    struct Case
    {
        std::string text;
        int expected;
    };
    // The text is a port or TCPIP, then a space or a slash, then the speed or the address; com64
    // and tcpip show that the case of these words does not matter. The forms refused lack a part,
    // have a number out of range (COM0, 1199 or 300 baud, 300 in an address) or name no known
    // line. An address or speed at fault is a bad argument, while a well-formed text whose device
    // is absent is a failed open.
    const Case cases[] = {
        {"COM0 9600", CORVANE_BAD_ARGUMENT},
        {"COM1 1199", CORVANE_BAD_ARGUMENT},
        {"COM1", CORVANE_BAD_ARGUMENT},
        {"COM1 abc", CORVANE_BAD_ARGUMENT},
        {"COMX 9600", CORVANE_BAD_ARGUMENT},
        {"TCPIP 300.1.1.1", CORVANE_BAD_ARGUMENT},
        {"TCPIP", CORVANE_BAD_ARGUMENT},
        {"TCPIP ", CORVANE_BAD_ARGUMENT},
        {"FOO 9600", CORVANE_BAD_ARGUMENT},
        {"", CORVANE_BAD_ARGUMENT},
        {sim.ptyPath() + " 300", CORVANE_BAD_ARGUMENT},
        // Parsed, but no such device here (COM64 is /dev/ttyUSB31, COM96 /dev/ttyACM31), so no
        // real port is touched.
        {"COM64 9600", CORVANE_OPEN_FAILED},
        {"com64/9600", CORVANE_OPEN_FAILED},
        {"COM96 115200", CORVANE_OPEN_FAILED},
        {sim.ptyPath() + " 9600", CORVANE_CONNECTED},
        {sim.ptyPath() + "/57600", CORVANE_CONNECTED},
        {"tcpip " + sim.address(), CORVANE_CONNECTED},
        {"TCPIP/" + sim.address(), CORVANE_CONNECTED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const int result = corvane().Connect(77, c.text.c_str());
        EXPECT_EQ(result, c.expected);
        if (result == CORVANE_CONNECTED) {
            EXPECT_EQ(corvane().UsedCommPlatform(), c.text.rfind("TCPIP", 0) == 0 || c.text.rfind("tcpip", 0) == 0
                                                        ? CORVANE_IP
                                                        : CORVANE_SERIAL);
            corvane().Disconnect(77);
        }
        // This holds after a refusal and a failed open as well as after a Disconnect, so each case
        // starts with nothing connected.
        EXPECT_EQ(corvane().UsedCommPlatform(), CORVANE_NO_TRANSPORT);
    }
    // Owner 0 is refused even with a text that would connect.
    EXPECT_EQ(corvane().Connect(0, sim.ipConnection().c_str()), CORVANE_BAD_ARGUMENT);
    EXPECT_EQ(corvane().Connect(5, nullptr), CORVANE_BAD_ARGUMENT);
}

TEST(ConnectionText, MissingPortCannotBeOpened)
{
    EXPECT_EQ(corvane().Connect(5, "/dev/no-such-port 9600"), CORVANE_OPEN_FAILED);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_NOT_CONNECTED);
    // A failed open leaves no owner behind: another owner may connect.
    qzvsim::TerminalSimulator sim(std::make_shared<qzvsim::QzvTerminalPersonality>());
    ASSERT_TRUE(sim.start());
    // Owner 6 would get CORVANE_BUSY if owner 5 were still on record after its failed open.
    ASSERT_EQ(corvane().Connect(6, sim.ipConnection().c_str()), CORVANE_CONNECTED);
    corvane().Disconnect(6);
}

// The fixture has no state of its own and serves to pass the Line to the test.
class SharedConnection : public ::testing::TestWithParam<Line>
{};

TEST_P(SharedConnection, SameOwnerAndTextShareOtherOwnersAreBusy)
{
    qzvsim::TerminalSimulator sim(std::make_shared<qzvsim::QzvTerminalPersonality>());
    ASSERT_TRUE(sim.start());
    const std::string text = GetParam() == Line::Serial ? sim.serialConnection(9600) : sim.ipConnection();
    // The case is changed for UDP alone: a serial text holds a device path, and in Linux file
    // names upper and lower case differ.
    std::string otherCase = text;
    if (GetParam() == Line::Udp) {
        for (char &c : otherCase)
            c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    ASSERT_EQ(corvane().Connect(11, text.c_str()), CORVANE_CONNECTED);
    // This adds a second user to the same connection, so two Disconnects are needed before it
    // closes.
    EXPECT_EQ(corvane().Connect(11, otherCase.c_str()), CORVANE_CONNECTED);
    // Sharing needs both the same owner and the same text. Here the owner differs, on the next
    // line the text; either way the open connection is left as it is.
    EXPECT_EQ(corvane().Connect(12, text.c_str()), CORVANE_BUSY);
    EXPECT_EQ(corvane().Connect(11, "COM3 9600"), CORVANE_BUSY);

    ReplyWindow window;
    sim.personality().addCommand("A", [](const std::string &) { return qzvsim::SimReply::ok("=1"); });
    corvane().Disconnect(11);
    // Still connected for the second user.
    ASSERT_EQ(corvane().CICommand(window.handle(), 1, "A", 2000, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].text, "=1");
    // File transfer and binary file commands exclude each other here: UDP gives 1 and 0, serial 0
    // and 1.
    EXPECT_EQ(corvane().CanTransferFiles(0), GetParam() == Line::Serial ? 0 : 1);
    EXPECT_EQ(corvane().MayUseBinaryFileCommands(), GetParam() == Line::Serial ? 1 : 0);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_NOT_LOGGED_IN);
    corvane().Disconnect(11);
    EXPECT_EQ(corvane().CICommand(window.handle(), 1, "A", 2000, nullptr), CI_NOT_CONNECTED);
    // More Disconnects than Connects change nothing.
    EXPECT_EQ(corvane().Disconnect(11), 0);
    // Owner 12 was refused as busy above and gets the line now. The surplus Disconnect before this
    // must not have upset the count of users.
    ASSERT_EQ(corvane().Connect(12, text.c_str()), CORVANE_CONNECTED);
    corvane().Disconnect(12);
}

INSTANTIATE_TEST_SUITE_P(Lines, SharedConnection, ::testing::Values(Line::Serial, Line::Udp), lineName);

TEST(SerialLine, ClosingSaysGoodbyeWithX)
{
    qzvsim::TerminalSimulator sim(std::make_shared<qzvsim::QzvTerminalPersonality>());
    ASSERT_TRUE(sim.start());
    ASSERT_EQ(corvane().Connect(3, sim.serialConnection(19200).c_str()), CORVANE_CONNECTED);
    EXPECT_EQ(sim.slaveBaud(), 19200);
    corvane().Disconnect(3);
    // Lets the simulator read what was written while closing.
    pump(100);
    // No command was sent, so these two characters are all that the terminal received, and they
    // come from Disconnect itself.
    EXPECT_EQ(sim.serialInput(), "x\r");
}

// Threads of this process.
static int threadCount()
{
    // Linux keeps one directory for each thread there. Without NoDotAndDotDot the result would be
    // two too high.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

TEST(SerialLine, OpenedOnTheApplicationThreadIsReadByItsEventLoop)
{
    auto terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    terminal->addCommand("A", [](const std::string &) { return qzvsim::SimReply::ok("=1"); });
    qzvsim::TerminalSimulator sim(terminal);
    ASSERT_TRUE(sim.start());
    // Taken after the simulator has started, so that its threads are in both counts and a
    // difference could come only from Connect.
    const int before = threadCount();
    ASSERT_EQ(corvane().Connect(4, sim.serialConnection(115200).c_str()), CORVANE_CONNECTED);
    // No reader thread to wake between the line and the caller.
    EXPECT_EQ(threadCount(), before);
    ReplyWindow window;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(corvane().CICommand(window.handle(), i, "A", 2000, nullptr), CI_SENT);
    // waitFor has to run this thread's event loop: with no reader thread, nothing else would take
    // the answers off the line.
    ASSERT_TRUE(window.waitFor(3));
    for (const CiReply &reply : window.replies) {
        EXPECT_EQ(reply.flags, 0u);
        EXPECT_EQ(reply.text, "=1");
    }
    corvane().Disconnect(4);
}

} // namespace
