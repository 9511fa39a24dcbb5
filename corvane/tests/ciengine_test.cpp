// The protocol engine against the simulated terminal, over a pseudo-terminal and over UDP.

#include "corvane/tests/simfixture.h"

#include "platform/atoms.h"

#include <QLibrary>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

using qzvsim::QzvTerminalPersonality;
using qzvsim::SimReply;
using qzvsim::TerminalSimulator;
using qzvsim::VjqControllerPersonality;

namespace {

// Each TEST_P on this fixture runs once for every Line in the instantiation further down. SetUp
// builds a new simulated terminal and connects the library to it; handlers added in a test go to
// that terminal, and answers come back as postings to window.
class EngineTest : public ::testing::TestWithParam<Line>
{
protected:
    void SetUp() override
    {
        terminal = std::make_shared<QzvTerminalPersonality>();
        link = std::make_unique<SimConnection>(terminal);
        ASSERT_TRUE(link->connect(GetParam()));
    }
    // Members are destroyed in reverse order, so window would go before link. Resetting link here
    // ends the connection while the window that receives its postings still exists.
    void TearDown() override { link.reset(); }

    // The return value says only whether the command was sent or queued, or why it was refused.
    // The answer or the time-out comes later as a posting that carries user, so a caller has to
    // wait on window.
    int send(const char *command, int user, int timeoutMs = 2000)
    {
        return corvane().CICommand(window.handle(), user, command, timeoutMs, nullptr);
    }

    std::shared_ptr<QzvTerminalPersonality> terminal;
    std::unique_ptr<SimConnection> link;
    ReplyWindow window;
};

struct AnswerCase
{
    const char *name;
    SimReply reply;
    // One entry for each posting, in the order in which they must arrive.
    std::vector<std::pair<std::string, WPARAM>> expected; // text and flags of each posting
};

// One posting carries at most 255 characters. The 600 letters come as 0-254, 255-509 and 510-599,
// so 255, 255 and 90 characters, and all but the last carry CI_REPLY_MORE_CHUNKS. Exactly 255
// characters give one posting without that flag and no empty one after it. An empty answer and a
// failed one both arrive as a single space, and the flags tell them apart.
std::vector<AnswerCase> answerCases()
{
    const std::string big = [] {
        std::string s;
        for (int i = 0; i < 600; ++i)
            s += char('a' + i % 26);
        return s;
    }();
    return {
        {"Chunked600", SimReply::ok(big),
         {{big.substr(0, 255), CI_REPLY_MORE_CHUNKS}, {big.substr(255, 255), CI_REPLY_MORE_CHUNKS}, {big.substr(510), 0}}},
        {"Exactly255", SimReply::ok(big.substr(0, 255)), {{big.substr(0, 255), 0}}},
        {"Empty", SimReply::ok(""), {{" ", 0}}},
        {"Plain", SimReply::ok("=1"), {{"=1", 0}}},
        {"BelInsideAnswer", SimReply::ok("abc\x07xyz"), {{" ", CI_REPLY_ERROR}}},
        {"BelRightBeforePrompt", SimReply::ok("\x07"), {{" ", CI_REPLY_ERROR}}},
        {"FarEndError", SimReply::error("E12"), {{" ", CI_REPLY_ERROR}}},
    };
}

TEST_P(EngineTest, AnswersArePostedAsTheyShould)
{
    for (const AnswerCase &c : answerCases()) {
        SCOPED_TRACE(c.name);
        window.replies.clear();
        // Each pass registers ASK again, and the newest handler has to win for the case to get its
        // own reply. Capturing c by reference is enough because the pass waits for the answer
        // before it ends.
        terminal->addCommand("ASK", [&](const std::string &) { return c.reply; });
        ASSERT_EQ(send("ASK", 42), CI_SENT);
        ASSERT_TRUE(window.waitFor(c.expected.size()));
        // waitFor returns once enough postings are there. Running the loop a little longer lets a
        // surplus one arrive, which the exact size check then catches; that check also keeps the
        // indexing below within range.
        pump(50);
        ASSERT_EQ(window.replies.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(window.replies[i].text, c.expected[i].first) << i;
            EXPECT_EQ(window.replies[i].flags, c.expected[i].second) << i;
            EXPECT_EQ(window.replies[i].user, 42);
        }
    }
}

TEST_P(EngineTest, ExecutingThenReturnCodeGivesOneReply)
{
    if (GetParam() != Line::Udp)
        GTEST_SKIP() << "datagrams only";
    // With executing set, the far end first reports that the command is running and sends its
    // return code afterwards. Both belong to one command, so the caller must see a single posting.
    terminal->addCommand("RUN", [](const std::string &) {
        SimReply r = SimReply::ok("5");
        r.executing = true;
        return r;
    });
    ASSERT_EQ(send("RUN", 1), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    // Time for a second posting to show up, should the executing notice and the return code be
    // reported separately.
    pump(100);
    ASSERT_EQ(window.replies.size(), 1u);
    // The handler gave a bare 5; the caller sees the return code with an equals sign in front,
    // like an ordinary answer.
    EXPECT_EQ(window.replies[0].text, "=5");
    EXPECT_EQ(window.replies[0].flags, 0u);
}

// Q0 is swallowed and stays outstanding for its 800 ms. During that time Q1 to Q50 fill the ring
// and Q51 finds no room. The sends therefore have to be done before Q0 times out, or a place would
// come free.
TEST_P(EngineTest, RingHoldsFiftyBehindTheOutstandingCommand)
{
    // The handler gets the whole command text, so Q17 is answered with "=17" and each answer shows
    // which command it belongs to.
    terminal->addCommand("Q", [](const std::string &c) { return SimReply::ok("=" + c.substr(1)); });
    // The count of 1 limits the fault to Q0; the queued commands are answered normally.
    link->sim.setFault(TerminalSimulator::Fault::Silent, 1);
    ASSERT_EQ(send("Q0", 0, 800), CI_SENT);
    for (int i = 1; i <= 50; ++i)
        ASSERT_EQ(send(("Q" + std::to_string(i)).c_str(), i), CI_SENT) << i;
    EXPECT_EQ(send("Q51", 51), CI_QUEUE_FULL);
    // 51 postings are the time-out of Q0 and the answers to the fifty queued commands. The refused
    // Q51 has no part in the count.
    ASSERT_TRUE(window.waitFor(51, 15000));
    EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
    // Q0 takes index 0, so with first-in, first-out order the index of each later posting equals
    // its user value.
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(window.replies[i].user, i);
        EXPECT_EQ(window.replies[i].text, "=" + std::to_string(i));
    }
}

TEST_P(EngineTest, BinaryFrameIsHeldOnlyWhenItsCheckByteIsRight)
{
    const std::string good = VjqControllerPersonality::binaryFrame(0x0102, "ABC");
    std::string bad = good;
    // Raising the last byte but one by one leaves address and data as they were, so the frame is
    // wrong in its check alone.
    bad[bad.size() - 2] = char(bad[bad.size() - 2] + 1);
    const BYTE command[] = {'%', 'R'};

    terminal->addCommand("%R", [&](const std::string &) { return SimReply::binary(bad); });
    ASSERT_EQ(corvane().CIBinaryCommand(window.handle(), 3, command, 2, 2000, nullptr, 0), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    // A frame that fails its check is reported as an ordinary error, and nothing is put aside for
    // GetBinaryReceiveBuffer, which returns 0 below.
    EXPECT_FALSE(window.replies[0].binaryReady);
    EXPECT_EQ(window.replies[0].flags, CI_REPLY_ERROR);
    BYTE data[CORVANE_BINARY_SIZE];
    int length = 0;
    int address = 0;
    EXPECT_EQ(corvane().GetBinaryReceiveBuffer(0, data, &length, &address), 0);

    terminal->addCommand("%R", [&](const std::string &) { return SimReply::binary(good); });
    ASSERT_EQ(corvane().CIBinaryCommand(window.handle(), 4, command, 2, 2000, nullptr, 0), CI_SENT);
    // The replies are not cleared in between, so the total to wait for is 2 and the good frame is
    // at index 1.
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_TRUE(window.replies[1].binaryReady);
    EXPECT_EQ(window.replies[1].user, 4);
    // A return of 1 means that a frame was held. Its length counts the data bytes alone, here the
    // 3 of "ABC", and the address comes back as it was put into the frame.
    ASSERT_EQ(corvane().GetBinaryReceiveBuffer(0, data, &length, &address), 1);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(address, 0x0102);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), 3), "ABC");
    // Taken once.
    EXPECT_EQ(corvane().GetBinaryReceiveBuffer(0, data, &length, &address), 0);
}

// The kind is checked before anything is sent, so the refusal is the return value. The three calls
// cover an unknown letter after the percent sign, a known letter without the percent sign, and a
// command too short to have a letter.
TEST_P(EngineTest, BinaryCommandsOutsideTheFourKindsAreRefused)
{
    const BYTE x[] = {'%', 'X'};
    const BYTE plain[] = {'A', 'R'};
    EXPECT_EQ(corvane().CIBinaryCommand(window.handle(), 0, x, 2, 500, nullptr, 0), CI_SEND_FAILED);
    EXPECT_EQ(corvane().CIBinaryCommand(window.handle(), 0, plain, 2, 500, nullptr, 0), CI_SEND_FAILED);
    // The length of 1 cuts the same array down to the percent sign alone.
    EXPECT_EQ(corvane().CIBinaryCommand(window.handle(), 0, x, 1, 500, nullptr, 0), CI_SEND_FAILED);
}

TEST_P(EngineTest, SilenceTimesOutAndTheNextCommandStillWorks)
{
    terminal->addCommand("A", [](const std::string &) { return SimReply::ok("=7"); });
    // One command is swallowed: the first gets no answer, the second does.
    link->sim.setFault(TerminalSimulator::Fault::Silent, 1);
    ASSERT_EQ(send("A", 1, 300), CI_SENT);
    // Sent while the first is still outstanding, so it waits in the queue. That it is answered
    // shows that a time-out lets the queue move on.
    ASSERT_EQ(send("A", 2, 2000), CI_SENT);
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
    // A time-out has no text of its own and is posted as a single space, like an error.
    EXPECT_EQ(window.replies[0].text, " ");
    EXPECT_EQ(window.replies[1].text, "=7");
    EXPECT_EQ(window.replies[1].flags, 0u);
}

// Each command keeps its own time-out, whatever the time-out of the quickly answered one before.
TEST_P(EngineTest, EachCommandKeepsItsOwnTimeOutAfterAQuickAnswer)
{
    terminal->addCommand("A", [](const std::string &) { return SimReply::ok("=7"); });
    // A short time-out, then a long one answered after the short one would have run out.
    ASSERT_EQ(send("A", 1, 300), CI_SENT);
    // The first command has to be finished before the delay changes, or its own answer might be
    // held back too.
    ASSERT_TRUE(window.waitFor(1));
    // 800 ms lies between the two time-outs: a leftover 300 ms would end this command early, while
    // its own 5000 ms leaves ample time.
    link->sim.setReplyDelay(800);
    ASSERT_EQ(send("A", 2, 5000), CI_SENT);
    ASSERT_TRUE(window.waitFor(2));
    // A long time-out, then a short one whose answer comes well after it.
    link->sim.setReplyDelay(0);
    ASSERT_EQ(send("A", 3, 8000), CI_SENT);
    ASSERT_TRUE(window.waitFor(3));
    // The reverse case: 1500 ms is past this command's 300 ms but well within the earlier 8000 ms.
    // If the old time-out still held, the answer "=7" would come through instead of a time-out.
    link->sim.setReplyDelay(1500);
    ASSERT_EQ(send("A", 4, 300), CI_SENT);
    ASSERT_TRUE(window.waitFor(4));
    ASSERT_EQ(window.replies.size(), 4u);
    const std::vector<std::pair<std::string, WPARAM>> expected = {
        {"=7", 0}, {"=7", 0}, {"=7", 0}, {" ", CI_REPLY_TIMEOUT}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(window.replies[i].text, expected[i].first) << "reply " << i;
        EXPECT_EQ(window.replies[i].flags, expected[i].second) << "reply " << i;
    }
}

// A reply's text travels as a global atom that its receiver deletes. When the window has gone
// there is no receiver, so the library has to delete the atom itself or the table grows with each
// dropped reply.
TEST_P(EngineTest, ReplyForAWindowThatIsGoneIsDroppedWithItsAtom)
{
    terminal->addCommand("A", [](const std::string &) { return SimReply::ok("=gone"); });
    // The delay makes sure that the short-lived window is destroyed before its answer comes in.
    link->sim.setReplyDelay(200);
    // Counted before anything is sent, so the comparison at the end covers the atoms of both
    // commands.
    const std::size_t atomsBefore = plat::GlobalAtomCount();
    {
        ReplyWindow shortLived;
        ASSERT_EQ(corvane().CICommand(shortLived.handle(), 1, "A", 2000, nullptr), CI_SENT);
    }
    // This command is behind the first one, so once its answer has arrived the reply for the
    // vanished window has been dealt with and the atoms can be counted.
    ASSERT_EQ(send("A", 2), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].user, 2);
    EXPECT_EQ(plat::GlobalAtomCount(), atomsBefore);
}

// The longest command is 352 characters: 353 are refused and 352 go out whole. An echo text of
// 4101 characters is refused as well, even with a short command. A refusal is returned at once by
// the call.
TEST_P(EngineTest, OversizedCommandsAreRefusedNotCut)
{
    const std::string longCommand(353, 'A');
    EXPECT_EQ(send(longCommand.c_str(), 1), CI_SEND_FAILED);
    const std::string longEcho(4101, 'A');
    EXPECT_EQ(corvane().CICommand(window.handle(), 1, "A", 500, longEcho.c_str()), CI_SEND_FAILED);
    // The answer is the length that reached the terminal, so "=352" proves that nothing was cut on
    // the way.
    terminal->addCommand("A", [](const std::string &c) { return SimReply::ok("=" + std::to_string(c.size())); });
    const std::string longest(352, 'A');
    ASSERT_EQ(send(longest.c_str(), 2), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].text, "=352");
}

TEST_P(EngineTest, AnyBytesFromThePeerLeaveTheEngineWorking)
{
    terminal->addCommand("A", [](const std::string &) { return SimReply::ok("=ok"); });
    // The step of 37 is odd, so the sequence 11, 48, 85 and so on runs through all 256 byte values
    // before it repeats. The 5000 bytes hold each value at least 19 times, control characters
    // included.
    const std::string garbage = [] {
        std::string s;
        for (int i = 0; i < 5000; ++i)
            s += char((i * 37 + 11) & 0xFF);
        return s;
    }();
    const std::string endless(20000, 'z');
    // The length is given because the string would otherwise end at its first NUL and be empty.
    const std::string nulBytes("\0\0=a\0b\r\n>\x11", 10);

    struct Case
    {
        const char *name;
        std::string bytes;
    };
    // The 60000 bytes still fit into a single UDP datagram, whose payload over IPv4 can be at most
    // 65507 bytes.
    const Case cases[] = {{"Garbage", garbage}, {"EndlessWithoutPrompt", endless}, {"NulBytes", nulBytes},
                          {"Oversized", std::string(60000, 'q')}};
    int user = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        window.replies.clear();
        // While a command waits, and while none does.
        link->sim.setFault(TerminalSimulator::Fault::Silent, 1);
        // The terminal stays silent for this one, so the command is still waiting when the stray
        // bytes arrive.
        ASSERT_EQ(send("A", ++user, 400), CI_SENT);
        pump(30);
        if (GetParam() == Line::Serial)
            link->sim.sendSerial(c.bytes);
        else
            link->sim.sendDatagram(c.bytes);
        // Whether the bytes are taken as an answer or the command times out is left open; what
        // counts is that the command ends with some posting.
        ASSERT_TRUE(window.waitFor(1));
        pump(100);
        if (GetParam() == Line::Serial)
            link->sim.sendSerial(c.bytes);
        else
            link->sim.sendDatagram(c.bytes);
        pump(100);
        // On a busy machine the bytes sent while no command waits may still be on their way and
        // answer the next command; the one after it gets the terminal's own answer.
        std::string answer;
        for (int attempt = 0; attempt < 2 && answer != "=ok"; ++attempt) {
            window.replies.clear();
            ASSERT_EQ(send("A", ++user), CI_SENT);
            ASSERT_TRUE(window.waitFor(1));
            answer = window.replies[0].text;
        }
        EXPECT_EQ(answer, "=ok");
    }
}

TEST_P(EngineTest, LateReplyAfterItsTimeOutIsNotTakenByTheNextCommand)
{
    int asked = 0;
    // Numbering the answers makes a late one recognisable: "=1" belongs to the first command,
    // whoever receives it.
    terminal->addCommand("A", [&](const std::string &) { return SimReply::ok("=" + std::to_string(++asked)); });
    link->sim.setReplyDelay(400);
    // The time-out comes at 150 ms and the answer at about 400 ms. The 500 ms of pumping that
    // follow the time-out reach to about 650 ms, past the arrival.
    ASSERT_EQ(send("A", 1, 150), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
    pump(500); // the late answer arrives while nothing waits
    link->sim.setReplyDelay(0);
    ASSERT_EQ(send("A", 2), CI_SENT);
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_EQ(window.replies[1].text, "=2");
}

// The two lines differ in what can be noticed. A serial line reports the hang-up, while UDP has no
// connection that could break and shows nothing but silence.
TEST_P(EngineTest, VanishedPeerGivesTimeOutsAndAClosableConnection)
{
    link->sim.vanish();
    pump(100);
    // A hung-up line is reported to the owner and refuses commands as not connected; a datagram
    // goes out and is never answered.
    const int result = send("A", 1, 200);
    if (GetParam() == Line::Serial) {
        EXPECT_EQ(result, CI_NOT_CONNECTED);
        // The loss goes to the window that owns the connection, not to the one named in the
        // refused command.
        ASSERT_TRUE(link->ownerWindow.waitFor(1));
        EXPECT_EQ(link->ownerWindow.replies[0].flags, CI_REPLY_CONNECTION_LOST);
    } else {
        ASSERT_EQ(result, CI_SENT);
        ASSERT_TRUE(window.waitFor(1));
        EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
    }
    link->disconnect();
    // Disconnect must leave no transport behind even though the peer has gone, or later tests in
    // this process would find the library occupied.
    EXPECT_EQ(corvane().UsedCommPlatform(), CORVANE_NO_TRANSPORT);
}

TEST(EngineSerial, HangUpDuringACommandIsReportedOnceWithoutSpinning)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(Line::Serial));
    ReplyWindow window;
    // No count is given here: both commands have to stay unanswered until the line hangs up.
    link.sim.setFault(TerminalSimulator::Fault::Silent);
    // The time-outs of 5000 ms are longer than the 2000 ms allowed for the postings below, so what
    // arrives in that time comes from the hang-up.
    ASSERT_EQ(corvane().CICommand(window.handle(), 7, "A", 5000, nullptr), CI_SENT);
    ASSERT_EQ(corvane().CICommand(window.handle(), 8, "B", 5000, nullptr), CI_SENT); // queued
    timespec before{}, after{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
    link.sim.vanish();
    // Both the outstanding and the queued command must be told of the loss, each once and in the
    // order they were sent.
    ASSERT_TRUE(window.waitFor(2, 2000));
    EXPECT_EQ(window.replies[0].flags, CI_REPLY_CONNECTION_LOST);
    EXPECT_EQ(window.replies[0].user, 7);
    EXPECT_EQ(window.replies[1].flags, CI_REPLY_CONNECTION_LOST);
    EXPECT_EQ(window.replies[1].user, 8);
    // A full second for a spinning reader to show: it would use about 1 s of processor time, twice
    // the limit below.
    pump(1000);
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
    // The nanosecond part may be negative and the sum is still right: from 1.9 s to 2.1 s gives 1
    // + (-0.8) = 0.2 s.
    const double cpu = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) / 1e9;
    // A reader that polled the dead line in a loop would burn a whole core here.
    EXPECT_LT(cpu, 0.5);
    EXPECT_EQ(window.replies.size(), 2u);
    EXPECT_EQ(corvane().CICommand(window.handle(), 9, "C", 500, nullptr), CI_NOT_CONNECTED);
}

TEST(EngineUdp, DatagramWaitingFromATimedOutCommandIsNotTheNextAnswer)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(Line::Udp));
    ReplyWindow window;
    int asked = 0;
    terminal->addCommand("A", [&](const std::string &) { return SimReply::ok("=" + std::to_string(++asked)); });
    // The answer is due at 300 ms, after the time-out at 100 ms and within the sleep below. The
    // sleep does not run the event loop, so the datagram lies unread when the second command is
    // sent and has to be thrown away, not matched to it.
    link.sim.setReplyDelay(300);
    ASSERT_EQ(corvane().CICommand(window.handle(), 1, "A", 100, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
    // The late answer arrives while the thread is busy elsewhere and waits in the socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    link.sim.setReplyDelay(0);
    ASSERT_EQ(corvane().CICommand(window.handle(), 2, "A", 2000, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(2));
    EXPECT_EQ(window.replies[1].text, "=2");
    EXPECT_EQ(window.replies[1].user, 2);
}

// A terminal's datagram says nothing of whose answer it is: after a time-out the next commands
// go out only once the late answer has come and gone, even when the caller sends at once.
TEST(EngineUdp, LateAnswerIsNotTakenByCommandsSentRightAfterItsTimeOut)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(Line::Udp));
    int asked = 0;
    terminal->addCommand("A", [&](const std::string &) { return SimReply::ok("=" + std::to_string(++asked)); });
    ReplyWindow window;
    // A slow far end: every answer comes 300 ms after its command, the first too late.
    link.sim.setReplyDelay(300);
    ASSERT_EQ(corvane().CICommand(window.handle(), 1, "A", 150, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
    // All four are sent without a pause, while the answer to the first is still about 150 ms away.
    for (int user = 2; user <= 5; ++user)
        ASSERT_EQ(corvane().CICommand(window.handle(), user, "A", 2000, nullptr), CI_SENT);
    // The time-out of the first command counts as one of the five postings.
    ASSERT_TRUE(window.waitFor(5, 10000));
    pump(100);
    ASSERT_EQ(window.replies.size(), 5u);
    // Index 0 is the time-out, so index 1 belongs to user 2 and must carry "=2". One late answer
    // taken by mistake would shift all the texts after it by one.
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(window.replies[i].user, i + 1);
        EXPECT_EQ(window.replies[i].flags, 0u);
        EXPECT_EQ(window.replies[i].text, "=" + std::to_string(i + 1)) << i;
    }
}

TEST(EngineUdp, LateAnswerDoesNotCrossADisconnectAndConnect)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(Line::Udp));
    int asked = 0;
    terminal->addCommand("A", [&](const std::string &) { return SimReply::ok("=" + std::to_string(++asked)); });
    ReplyWindow window;
    // Still unanswered when the link closes (it waits half a second for it).
    link.sim.setReplyDelay(650);
    ASSERT_EQ(corvane().CICommand(window.handle(), 1, "A", 2000, nullptr), CI_SENT);
    link.disconnect();
    // This connects through the library directly and not through link, so link's own flag has to
    // be set by hand on the next line.
    ASSERT_EQ(corvane().Connect(link.owner, link.connection.c_str()), CORVANE_CONNECTED);
    link.connected = true;
    // Sent at once: the first command's answer arrives while this one waits.
    ASSERT_EQ(corvane().CICommand(window.handle(), 2, "A", 3000, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(1, 5000));
    pump(100);
    // One posting in all: the command given up by the disconnect reports nothing to this window,
    // neither its late answer nor an error.
    ASSERT_EQ(window.replies.size(), 1u);
    EXPECT_EQ(window.replies[0].user, 2);
    EXPECT_EQ(window.replies[0].text, "=2");
}

// A terminal's datagram says nothing of whose answer it is, and a controller's echo cannot tell
// two sends of the same command apart. An answer that comes after its command was given up,
// however late, must not be taken by the command outstanding then, in the same connection or
// after a Disconnect and Connect.
TEST(EngineUdp, AnswerLaterThanItsTimeOutNeverReachesALaterCommand)
{
    struct Case
    {
        int lateMs;
        bool reconnect;
        bool controller;
    };
    // The delays are 900 and 2000 ms after a plain time-out, 1200 ms across a reconnect, and 900
    // ms with a controller as the far end.
    for (const Case c : {Case{900, false, false}, Case{2000, false, false}, Case{1200, true, false},
                         Case{900, false, true}}) {
        SCOPED_TRACE(std::to_string(c.lateMs) + (c.reconnect ? " reconnect" : "") + (c.controller ? " controller" : ""));
        auto files = std::make_shared<qzvsim::SimFileSystem>();
        std::shared_ptr<qzvsim::SimPersonality> farEnd;
        if (c.controller)
            farEnd = std::make_shared<VjqControllerPersonality>(files);
        else
            farEnd = std::make_shared<QzvTerminalPersonality>();
        SimConnection link(farEnd, files);
        ASSERT_TRUE(link.connect(Line::Udp));
        if (c.controller) {
            ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
        }
        // The delay set by the handler holds for its own answer: the first is answered lateMs after
        // it came in, the second later still, so that the late "=1" arrives while the second waits.
        int calls = 0;
        // With lateMs at 900, "=1" leaves 900 ms after the first command came in and "=2" 1500 ms
        // after the second, so a second command sent too early would still be waiting when "=1"
        // arrives.
        farEnd->addCommand("ZQ", [&](const std::string &) {
            ++calls;
            link.sim.setReplyDelay(calls == 1 ? c.lateMs : c.lateMs + 600);
            return SimReply::ok("=" + std::to_string(calls));
        });
        ReplyWindow window;
        if (c.reconnect) {
            // The long time-out makes sure that this command is given up by the disconnect and not
            // by running out of time.
            ASSERT_EQ(corvane().CICommand(window.handle(), 1, "ZQ", 5000, nullptr), CI_SENT);
            link.disconnect();
            window.replies.clear();
            ASSERT_EQ(corvane().Connect(link.owner, link.connection.c_str()), CORVANE_CONNECTED);
            link.connected = true;
        } else {
            ASSERT_EQ(corvane().CICommand(window.handle(), 1, "ZQ", 100, nullptr), CI_SENT);
            ASSERT_TRUE(window.waitFor(1));
            EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
            window.replies.clear();
        }
        // Its time-out has to cover the wait for the late answer as well as its own delay of
        // lateMs + 600. The wait below is a second longer still, so a time-out would be seen as a
        // posting with its flag.
        ASSERT_EQ(corvane().CICommand(window.handle(), 2, "ZQ", c.lateMs + 3000, nullptr), CI_SENT);
        ASSERT_TRUE(window.waitFor(1, c.lateMs + 4000));
        EXPECT_EQ(window.replies[0].user, 2);
        EXPECT_EQ(window.replies[0].flags, 0u);
        EXPECT_EQ(window.replies[0].text, "=2");
        link.sim.setReplyDelay(0);
    }
}

TEST(EngineSerial, ConnectAfterAHangUpSaysTheLineIsDown)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(Line::Serial));
    link.sim.vanish();
    // Waiting for the report makes sure that the engine has noticed the hang-up before Connect is
    // tried again.
    ASSERT_TRUE(link.ownerWindow.waitFor(1));
    EXPECT_EQ(link.ownerWindow.replies[0].flags, CI_REPLY_CONNECTION_LOST);
    // The same owner and text again, without a Disconnect: the line cannot be opened again.
    EXPECT_EQ(corvane().Connect(link.owner, link.connection.c_str()), CORVANE_OPEN_FAILED);
    ReplyWindow window;
    // The failed Connect does not bring the old line back into use: commands are still refused at
    // once.
    EXPECT_EQ(corvane().CICommand(window.handle(), 1, "A", 200, nullptr), CI_NOT_CONNECTED);
    link.disconnect();
    EXPECT_EQ(corvane().UsedCommPlatform(), CORVANE_NO_TRANSPORT);
}

TEST(EngineSerial, ConnectAfterAHangUpOpensALineThatIsBackAgain)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    terminal->addCommand("A", [](const std::string &) { return SimReply::ok("=1"); });
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(Line::Serial));
    // The line hangs up and is back at once (a cable pulled and plugged in again).
    if (!link.sim.hangUpOnce())
        GTEST_SKIP() << "this system does not let the simulator hang up its line";
    ASSERT_TRUE(link.ownerWindow.waitFor(1));
    EXPECT_EQ(link.ownerWindow.replies[0].flags, CI_REPLY_CONNECTION_LOST);
    // After a reported loss, the same owner and text must open the line anew and not just share
    // the dead connection.
    ASSERT_EQ(corvane().Connect(link.owner, link.connection.c_str()), CORVANE_CONNECTED);
    ReplyWindow window;
    ASSERT_EQ(corvane().CICommand(window.handle(), 1, "A", 2000, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].text, "=1");
    // Pairs with the Connect made directly above, which did not go through link.
    corvane().Disconnect(link.owner);
}

TEST_P(EngineTest, ActivityLedTogglesOnlyWithTransactions)
{
    terminal->addCommand("A", [](const std::string &) { return SimReply::ok("=1"); });
    // The state is 0 or 1. Reading it twice shows that the query itself changes nothing; one
    // finished transaction flips it, which first ^ 1 expresses for either starting value.
    const int first = corvane().GetActivityLEDState();
    EXPECT_EQ(corvane().GetActivityLEDState(), first);
    ASSERT_EQ(send("A", 1), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(corvane().GetActivityLEDState(), first ^ 1);
    EXPECT_EQ(corvane().GetActivityLEDState(), first ^ 1);
}

// Four workers with 40 commands each share one connection. Every worker waits for its answer
// before it sends again and receives it through its own thread message queue, so an answer sent to
// the wrong thread or out of turn is counted in wrong.
TEST_P(EngineTest, CommandsFromManyThreadsEachGetTheirOwnAnswer)
{
    terminal->addCommand("E", [](const std::string &c) { return SimReply::ok("=" + c.substr(1)); });
    constexpr int kThreads = 4;
    constexpr int kCommands = 40;
    std::atomic<int> finished{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the workers run; the counters
        // are shared by reference and are atomic.
        workers.emplace_back([&, t] {
            plat::ThreadMessageQueue queue;
            const UINT message = corvane().JQX4CIWindowMsg();
            for (int i = 0; i < kCommands; ++i) {
                // Worker 2 with i = 17 sends "E2.17" and must get "=2.17", so no two commands in
                // the test share an answer.
                const std::string tag = std::to_string(t) + "." + std::to_string(i);
                const std::string command = "E" + tag;
                int result;
                // A full queue is no failure here: the command was not taken, so it is tried again
                // after a short pause.
                while ((result = corvane().CICommandThread(queue.threadId(), i, command.c_str(), 3000, nullptr))
                       == CI_QUEUE_FULL)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                plat::Msg msg;
                // lParam brings back the user value, here i, so an answer that belongs to another
                // round is noticed.
                if (result != CI_SENT || !queue.getMessage(msg, 5000) || msg.message != message || msg.lParam != i) {
                    ++wrong;
                    continue;
                }
                std::string text;
                // wParam holds the atom in the bits of the mask and the flags in the others. The
                // receiver owns the atom: it reads the text first and then deletes it.
                plat::GlobalGetAtomName(ATOM(msg.wParam & CI_REPLY_ATOM_MASK), text);
                plat::GlobalDeleteAtom(ATOM(msg.wParam & CI_REPLY_ATOM_MASK));
                if (text != "=" + tag || (msg.wParam & ~CI_REPLY_ATOM_MASK) != 0)
                    ++wrong;
            }
            ++finished;
        });
    }
    // Datagrams are read on this thread, which keeps its loop running meanwhile.
    for (int i = 0; i < 3000 && finished < kThreads; ++i)
        pump(10);
    // Joining comes before the counters are checked and before the locals that the workers refer
    // to go out of scope.
    for (std::thread &w : workers)
        w.join();
    EXPECT_EQ(finished.load(), kThreads);
    EXPECT_EQ(wrong.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Lines, EngineTest, ::testing::Values(Line::Serial, Line::Udp), lineName);

TEST(EngineUdp, ControllerDatagramWithEchoCompletesWithTheAnswer)
{
    auto files = std::make_shared<qzvsim::SimFileSystem>();
    auto controller = std::make_shared<VjqControllerPersonality>(files);
    controller->addCommand("abc", [](const std::string &) { return SimReply::ok("=1"); });
    SimConnection link(controller, files);
    ASSERT_TRUE(link.connect(Line::Udp));
    ReplyWindow window;
    // The probe finds out that a controller answers; then commands go to port 992.
    const char probe[] = {0x14, 0};
    // The probe is the single byte 0x14; the zero after it just ends the string.
    ASSERT_EQ(corvane().CICommand(window.handle(), 0, probe, 1500, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].text, "VJQ V2.25");
    EXPECT_EQ(corvane().RemotePlatform(), REMOTE_VJQ);
    ASSERT_EQ(corvane().CICommand(window.handle(), 5, "abc", 2000, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(2));
    // The answer arrives without the echo that the controller's datagram carries.
    EXPECT_EQ(window.replies[1].text, "=1");
    EXPECT_EQ(window.replies[1].user, 5);
}

// No connection is made here. The library's state is shared by the whole process, so this also
// relies on the tests before it having disconnected.
TEST(EngineNotConnected, CommandsAreRefusedWithTwo)
{
    ReplyWindow window;
    EXPECT_EQ(corvane().CICommand(window.handle(), 0, "A", 100, nullptr), CI_NOT_CONNECTED);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_NOT_CONNECTED);
    EXPECT_EQ(corvane().CanTransferFiles(1), 0);
}

} // namespace
