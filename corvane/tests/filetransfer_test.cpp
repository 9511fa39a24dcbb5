// File transfers of the library: TFTP over UDP and command-interpreter file commands on a line.

#include "corvane/tests/simfixture.h"

#include "tests/simulator/tftpserver.h"

#include "platform/atoms.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using qzvsim::SimFileSystem;
using qzvsim::SimReply;
using qzvsim::TerminalSimulator;
using qzvsim::VjqControllerPersonality;
using qzvsim::VjqControllerState;

namespace {

// One posting as it came, with the atom bits still in wParam. The tests read wParam 0 as progress
// with a byte count in lParam, 1 as the end of the transfer, and CI_REPLY_ERROR or more as a
// failure.
struct Report
{
    WPARAM wParam;
    LPARAM lParam;
    std::string text;
};

// The caller's thread queue that the library reports to (dispatched on this test's thread).
class TransferReports
{
public:
    // The handler holds this, so the collector has to stay where it was built for as long as its
    // queue lives.
    TransferReports()
        : m_queue([this](UINT message, WPARAM wParam, LPARAM lParam) {
              if (message != corvane().JQX4CIWindowMsg())
                  return LRESULT(0);
              Report r{wParam, lParam, {}};
              const ATOM atom = ATOM(wParam & CI_REPLY_ATOM_MASK);
              // Values 0 and 1 are the progress and end reports, so their bits must not be taken
              // for an atom. Reading and deleting that atom would touch a string that belongs to
              // somebody else.
              if (wParam > 1 && atom) {
                  plat::GlobalGetAtomName(atom, r.text);
                  plat::GlobalDeleteAtom(atom);
              }
              reports.push_back(r);
              return LRESULT(0);
          })
    {}
    DWORD threadId() const { return m_queue.threadId(); }

    // Until the end report, a failure, or ms without either.
    void waitForEnd(int ms = 15000)
    {
        // Stops at the first end or failure report, or at the deadline without telling which it
        // was. The caller has to check the reports afterwards.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && !ended())
            pump(10);
        // On a serial line a failure report is followed by an end report, and ended() is already
        // true at the failure. The extra 100 ms let that second report come in before the test
        // looks at the list.
        pump(100);
    }
    // True for a failure as well as for a regular end; endedWell() tells them apart.
    bool ended() const
    {
        for (const Report &r : reports) {
            if (r.wParam == 1 || r.wParam >= CI_REPLY_ERROR)
                return true;
        }
        return false;
    }
    // One failure anywhere outweighs the end report. The list {CI_REPLY_ERROR, 1} has ended but
    // not well, {0, 0, 1} has ended well, and an empty list gives false.
    bool endedWell() const
    {
        bool end = false;
        for (const Report &r : reports) {
            if (r.wParam >= CI_REPLY_ERROR)
                return false;
            end = end || r.wParam == 1;
        }
        return end;
    }
    // Adds up the progress reports, which carry the bytes moved since the report before and not a
    // running total. Two reports of 512 and one of 1 make 1025.
    long progressBytes() const
    {
        long sum = 0;
        for (const Report &r : reports) {
            if (r.wParam == 0)
                sum += long(r.lParam);
        }
        return sum;
    }

    std::vector<Report> reports;

private:
    // Declared after reports, so it is destroyed first and its handler cannot run on a vector that
    // is already gone.
    plat::ThreadMessageQueue m_queue;
};

// Byte i is i * 7 plus the number of whole 256-byte stretches before it, cut to eight bits. Bytes
// 0, 1 and 2 are 0, 7 and 14, while byte 256 is 1 and byte 512 is 2. Since the pattern shifts by
// one in each stretch, a repeated, lost or swapped block shows up in a comparison.
std::string content(std::size_t size)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = char((i * 7 + i / 256) & 0xFF);
    return s;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string &path, const std::string &data)
{
    // The stream is a temporary, so the file is flushed and closed when this statement ends and a
    // transfer can open it right after.
    std::ofstream(path, std::ios::binary) << data;
}

// The pieces of one simulated far end. The order of the members matters: files is built first
// because the controller and the link share it, so a file put there is visible to the TFTP server
// and to the serial file commands alike.
struct Controller
{
    std::shared_ptr<SimFileSystem> files = std::make_shared<SimFileSystem>();
    std::shared_ptr<VjqControllerPersonality> controller = std::make_shared<VjqControllerPersonality>(files);
    SimConnection link{controller, files};
    QTemporaryDir dir;

    ::testing::AssertionResult connectAndLogIn(Line line)
    {
        auto r = link.connect(line);
        if (!r)
            return r;
        // Without a window and with the result message switched off, the return value is the one
        // sign of how the login went; 1 is success.
        const int login = corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE);
        if (login != 1)
            return ::testing::AssertionFailure() << "login gave " << login;
        return ::testing::AssertionSuccess();
    }
    std::string pcPath(const char *name) const { return dir.filePath(name).toStdString(); }
};

TEST(TftpTransfer, ReadsAndWritesFilesOfTheBorderSizes)
{
    Controller c;
    ASSERT_TRUE(c.connectAndLogIn(Line::Udp));
    // These sizes sit around TFTP's standard block of 512 bytes, where a block shorter than that
    // ends the file. 0 is one empty block, 511 one short block, 512 a full block and an empty one,
    // and 1025 is 512 + 512 + 1.
    for (std::size_t size : {0u, 511u, 512u, 1025u}) {
        SCOPED_TRACE(size);
        const std::string data = content(size);
        c.files->put("R.BIN", data);
        {
            // A thread has one queue: each transfer's reports are collected in turn.
            TransferReports read;
            const std::string pc = c.pcPath("r.bin");
            ASSERT_EQ(corvane().FileTransferStart(read.threadId(), pc.c_str(), "R.BIN", FILE_TRANSFER_READ), 0);
            read.waitForEnd();
            EXPECT_TRUE(read.endedWell());
            EXPECT_EQ(readFile(pc), data);
            EXPECT_EQ(read.progressBytes(), long(size));
        }

        const std::string source = c.pcPath("w.bin");
        writeFile(source, data);
        TransferReports write;
        ASSERT_EQ(corvane().FileTransferStart(write.threadId(), source.c_str(), "W.BIN", FILE_TRANSFER_WRITE), 0);
        write.waitForEnd();
        EXPECT_TRUE(write.endedWell());
        // The substitute text keeps the case of size 0 honest: a file that was never created gives
        // "missing" and not an empty string that would equal the data.
        EXPECT_EQ(c.files->get("W.BIN").value_or("missing"), data);
        EXPECT_EQ(write.progressBytes(), long(size));
    }
}

TEST(TftpTransfer, ReadAcknowledgesTheLastBlock)
{
    Controller c;
    ASSERT_TRUE(c.connectAndLogIn(Line::Udp));
    c.files->put("R.BIN", content(100));
    TransferReports r;
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), c.pcPath("r.bin").c_str(), "R.BIN", FILE_TRANSFER_READ), 0);
    r.waitForEnd();
    EXPECT_TRUE(r.endedWell());
    // The request and the acknowledgement of the one short block, so that the far end knows the
    // file arrived and need not send it again.
    QDeadlineTimer deadline(3000);
    // The end report can reach the test before the server has taken in the acknowledgement, so the
    // count is given up to three seconds to get to 2.
    while (c.link.sim.tftp().datagramsReceived() < 2 && !deadline.hasExpired())
        pump(10);
    EXPECT_EQ(c.link.sim.tftp().datagramsReceived(), 2);
}

TEST(TftpTransfer, LostDatagramsAreSentAgain)
{
    Controller c;
    ASSERT_TRUE(c.connectAndLogIn(Line::Udp));
    // 1500 bytes are three blocks of 512, 512 and 476, so the loss of the first one happens with
    // more of the file still to come.
    const std::string data = content(1500);
    c.files->put("R.BIN", data);
    c.link.sim.tftp().loseOutgoing(1); // the first DATA block
    const std::string pc = c.pcPath("r.bin");
    {
        TransferReports read;
        ASSERT_EQ(corvane().FileTransferStart(read.threadId(), pc.c_str(), "R.BIN", FILE_TRANSFER_READ), 0);
        read.waitForEnd();
        EXPECT_TRUE(read.endedWell());
        EXPECT_EQ(readFile(pc), data);
    }

    c.link.sim.tftp().loseIncoming(2); // the write request and its repetition
    TransferReports write;
    // The file just read is now the source of the write, so the last comparison covers both
    // directions.
    ASSERT_EQ(corvane().FileTransferStart(write.threadId(), pc.c_str(), "W.BIN", FILE_TRANSFER_WRITE), 0);
    write.waitForEnd();
    EXPECT_TRUE(write.endedWell());
    EXPECT_EQ(c.files->get("W.BIN").value_or("missing"), data);
}

TEST(TftpTransfer, ErrorPacketAndSilenceAreFailures)
{
    Controller c;
    ASSERT_TRUE(c.connectAndLogIn(Line::Udp));
    const std::string pc = c.pcPath("r.bin");
    {
        TransferReports missing;
        ASSERT_EQ(corvane().FileTransferStart(missing.threadId(), pc.c_str(), "NONE.BIN", FILE_TRANSFER_READ), 0);
        missing.waitForEnd();
        // Over UDP the failure stands alone, with no end report after it. The serial transfers
        // below send both.
        ASSERT_EQ(missing.reports.size(), 1u);
        // The failure carries its text in an atom, so the atom bits are masked off before the code
        // is compared.
        EXPECT_EQ(missing.reports[0].wParam & ~CI_REPLY_ATOM_MASK, CI_REPLY_ERROR);
        EXPECT_EQ(missing.reports[0].text, "File not found");
    }

    c.files->put("R.BIN", "x");
    // Far more losses than the transfer has tries, so the server stays silent until the library
    // gives up.
    c.link.sim.tftp().loseIncoming(100);
    TransferReports silent;
    ASSERT_EQ(corvane().FileTransferStart(silent.threadId(), pc.c_str(), "R.BIN", FILE_TRANSFER_READ), 0);
    silent.waitForEnd(20000);
    ASSERT_FALSE(silent.reports.empty());
    // A time-out has no text and so no atom bits, which is why the whole value can be compared
    // here.
    EXPECT_EQ(silent.reports.back().wParam, CI_REPLY_TIMEOUT);
    EXPECT_FALSE(silent.endedWell());
    // The request and five repetitions.
    // The first request, then the second with its five repetitions.
    EXPECT_EQ(c.link.sim.tftp().datagramsReceived(), 1 + 1 + 5);
}

TEST(FileTransferStart, RefusesWhatCannotWork)
{
    Controller c;
    TransferReports r;
    // Before there is a connection a start gives 4 and a cancel gives -2, whatever the names are.
    EXPECT_EQ(corvane().FileTransferStart(r.threadId(), "a", "b", FILE_TRANSFER_READ), 4);
    EXPECT_EQ(corvane().FileTransferCancel(), -2);
    ASSERT_TRUE(c.link.connect(Line::Udp));
    // 1 stands for a missing source name and 2 for a missing destination name, so the meaning of
    // the two arguments turns with the direction. An empty PC name is a missing destination when
    // reading (2) and a missing source when writing (1).
    EXPECT_EQ(corvane().FileTransferStart(r.threadId(), "", "b", FILE_TRANSFER_READ), 2);
    EXPECT_EQ(corvane().FileTransferStart(r.threadId(), "", "b", FILE_TRANSFER_WRITE), 1);
    EXPECT_EQ(corvane().FileTransferStart(r.threadId(), "a", "", FILE_TRANSFER_READ), 1);
    EXPECT_EQ(corvane().FileTransferStart(r.threadId(), "a", "", FILE_TRANSFER_WRITE), 2);
    // A PC file that cannot be opened is a failure with its text, and nothing is sent.
    const std::string missing = c.pcPath("no/such/folder/f.bin");
    // The start itself still succeeds with 0. The PC file is opened as part of the running
    // transfer, so the failure comes as a report.
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), missing.c_str(), "F.BIN", FILE_TRANSFER_WRITE), 0);
    r.waitForEnd();
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports[0].text, "Could not open PC file");
    EXPECT_EQ(r.reports[0].wParam & ~CI_REPLY_ATOM_MASK, CI_REPLY_ERROR);
    EXPECT_EQ(c.link.sim.tftp().datagramsReceived(), 0);
}

TEST(TftpTransfer, SecondStartWhileRunningGivesThreeAndCancelEndsSilently)
{
    Controller c;
    ASSERT_TRUE(c.connectAndLogIn(Line::Udp));
    c.files->put("R.BIN", content(3000));
    // With its first datagrams lost the transfer cannot finish before the second start and the
    // cancel reach it.
    c.link.sim.tftp().loseIncoming(3);
    TransferReports r;
    const std::string pc = c.pcPath("r.bin");
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "R.BIN", FILE_TRANSFER_READ), 0);
    EXPECT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "R.BIN", FILE_TRANSFER_READ), 3);
    EXPECT_EQ(corvane().FileTransferCancel(), 0);
    // Long enough for a late report to show itself. A cancelled UDP transfer must send none, not
    // even the end report.
    pump(1500);
    EXPECT_TRUE(r.reports.empty());
    // The cancel has to leave the library ready for another transfer. Losses that the cancelled
    // one did not use up fall on this one, which then gets through by repeating its request.
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "R.BIN", FILE_TRANSFER_READ), 0);
    r.waitForEnd();
    EXPECT_TRUE(r.endedWell());
}

// Tests of the file commands on a serial line. If the login in SetUp fails, the test body is
// skipped, so the tests can take a logged-in connection for granted.
class SerialTransfer : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(c.connectAndLogIn(Line::Serial)); }
    void setBinaryCommands(bool allowed)
    {
        // The two flag values differ in the single bit 0x0008. The controller is changed first and
        // the login is repeated so that the library learns of it, which the last check confirms.
        c.controller->withState([allowed](VjqControllerState &s) { s.flags = allowed ? 0x0908 : 0x0900; });
        ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
        ASSERT_EQ(corvane().MayUseBinaryFileCommands(), allowed ? 1 : 0);
    }
    std::vector<std::string> commandsSince(std::size_t from) const
    {
        // The log is copied once so that both iterators belong to the same vector. Cutting from to
        // the log's size gives an empty list instead of an iterator past the end.
        const auto log = c.controller->commandLog();
        return {log.begin() + std::ptrdiff_t(std::min(from, log.size())), log.end()};
    }

    Controller c;
};

TEST_F(SerialTransfer, BinaryReadEndsAfterAShortOrEmptyBlock)
{
    // Both sizes take three %R commands, which fits blocks of 256 bytes: 256 + 256 + 10 ends with
    // a short block, and 256 + 256 + 0 needs an empty one to show that the file is over.
    for (std::size_t size : {522u, 512u}) {
        SCOPED_TRACE(size);
        const std::string data = content(size);
        c.files->put("P.BIN", data);
        const std::size_t before = c.controller->commandLog().size();
        TransferReports r;
        const std::string pc = c.pcPath("p.bin");
        ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "P.BIN", FILE_TRANSFER_READ), 0);
        r.waitForEnd();
        EXPECT_TRUE(r.endedWell());
        EXPECT_EQ(readFile(pc), data);
        EXPECT_EQ(r.progressBytes(), long(size));
        EXPECT_EQ(commandsSince(before), (std::vector<std::string>{"FOP.BIN", "%R", "%R", "%R"}));
    }
}

TEST_F(SerialTransfer, HexReadRepositionsAfterABadBlock)
{
    setBinaryCommands(false);
    const std::string data = content(200);
    c.files->put("H.BIN", data);
    int answered = 0;
    // The second block arrives with wrong check digits once.
    c.controller->addCommand("FXR", [&](const std::string &) {
        const auto st = c.controller->state();
        // A position at or past the end gives an empty block. Without the test, substr would throw
        // for a position beyond the data.
        const std::string block = st.position < data.size() ? data.substr(st.position, 64) : "";
        // The position moves on even for the answer that is spoiled below. Reading on would
        // therefore skip 64 bytes, and the library has to set the position back.
        c.controller->withState([&](VjqControllerState &s) { s.position += block.size(); });
        std::string hex;
        for (char ch : block) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[static_cast<unsigned char>(ch) >> 4];
            hex += digits[static_cast<unsigned char>(ch) & 0xF];
        }
        // The check is taken over the hex text and not over the raw bytes. Byte 2 of the data is
        // 14, so it goes into the sum as the two characters 0 and E.
        unsigned check = VjqControllerPersonality::checksum(hex);
        // Flipping the lowest bit makes the check digits wrong for the second answer alone; the
        // repeated read gets a correct one.
        if (++answered == 2)
            check ^= 1;
        static const char digits[] = "0123456789ABCDEF";
        return SimReply::ok(hex + digits[(check >> 4) & 0xF] + digits[check & 0xF]);
    });
    const std::size_t before = c.controller->commandLog().size();
    TransferReports r;
    const std::string pc = c.pcPath("h.bin");
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "H.BIN", FILE_TRANSFER_READ), 0);
    r.waitForEnd();
    EXPECT_TRUE(r.endedWell());
    EXPECT_EQ(readFile(pc), data);
    const auto commands = commandsSince(before);
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[0], "FOH.BIN");
    // The commands before it are the open, the good first block and the bad second one. The second
    // block begins at byte 64, so that is the position asked for.
    EXPECT_EQ(commands[3], "FXS64");
}

TEST_F(SerialTransfer, WriteSendsHexBlocksAndTwoEmptyOnes)
{
    const std::string data = content(70);
    const std::string pc = c.pcPath("w.bin");
    writeFile(pc, data);
    const std::size_t before = c.controller->commandLog().size();
    TransferReports r;
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "W.BIN", FILE_TRANSFER_WRITE), 0);
    r.waitForEnd();
    EXPECT_TRUE(r.endedWell());
    EXPECT_EQ(c.files->get("W.BIN").value_or("missing"), data);
    const auto commands = commandsSince(before);
    // The 70 bytes fit blocks of 32 + 32 + 6. With one command to open the file, three data blocks
    // and two empty ones, that makes six.
    ASSERT_EQ(commands.size(), 6u);
    EXPECT_EQ(commands[4], "FXW00");
    EXPECT_EQ(commands[5], "FXW00");
    EXPECT_EQ(r.progressBytes(), 70);
}

TEST_F(SerialTransfer, RepeatedFailuresEndWithAFailureNeverLikeSuccess)
{
    c.files->put("P.BIN", content(600));
    struct Case
    {
        const char *name;
        TerminalSimulator::Fault fault;
        WPARAM expected;
    };
    // An answer that is cut off never becomes complete, so it is expected to end in a time-out
    // just like silence. An error answer from the far end keeps its own code.
    const Case cases[] = {
        {"FarEndErrors", TerminalSimulator::Fault::BelError, CI_REPLY_ERROR},
        {"Silence", TerminalSimulator::Fault::Silent, CI_REPLY_TIMEOUT},
        {"CutAnswers", TerminalSimulator::Fault::Cut, CI_REPLY_TIMEOUT},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        c.link.sim.setFault(k.fault);
        TransferReports r;
        const std::string pc = c.pcPath("p.bin");
        ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "P.BIN", FILE_TRANSFER_READ), 0);
        r.waitForEnd(30000);
        pump(200);
        // Taken back before the checks, so that the next round starts on a line that answers.
        c.link.sim.setFault(TerminalSimulator::Fault::None);
        ASSERT_GE(r.reports.size(), 2u);
        // The failure comes next to last and the end report last. A caller that looks at the end
        // report alone would take this for success, which is why the order is checked.
        EXPECT_EQ(r.reports[r.reports.size() - 2].wParam, k.expected);
        EXPECT_EQ(r.reports.back().wParam, 1u);
        EXPECT_FALSE(r.endedWell());
    }
    // A bad binary block counts as a failed try, and its failure is flagged too.
    c.controller->addCommand("%R", [](const std::string &) {
        std::string frame = VjqControllerPersonality::binaryFrame(5, std::string(10, 'a'));
        return SimReply::binary(frame);
    });
    TransferReports r;
    const std::string pc = c.pcPath("p.bin");
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "P.BIN", FILE_TRANSFER_READ), 0);
    r.waitForEnd(30000);
    pump(200);
    ASSERT_GE(r.reports.size(), 2u);
    EXPECT_EQ(r.reports[r.reports.size() - 2].wParam, CI_REPLY_ERROR);
    EXPECT_FALSE(r.endedWell());
}

TEST_F(SerialTransfer, CancelStillDeliversTheEndReport)
{
    c.files->put("P.BIN", content(600));
    c.link.sim.setReplyDelay(300);
    TransferReports r;
    const std::string pc = c.pcPath("p.bin");
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "P.BIN", FILE_TRANSFER_READ), 0);
    // The answer takes 300 ms, so after 100 ms the first command is still waiting when the cancel
    // arrives.
    pump(100);
    EXPECT_EQ(corvane().FileTransferCancel(), 0);
    r.waitForEnd();
    ASSERT_FALSE(r.reports.empty());
    // Unlike a cancelled UDP transfer, a cancelled serial one still reports its end.
    EXPECT_EQ(r.reports.back().wParam, 1u);
    c.link.sim.setReplyDelay(0);
    // Longer than the 300 ms delay, so an answer that is still under way comes in before the line
    // is taken down.
    pump(400);
}

TEST(SerialTransferEnd, HungUpLineOrDisconnectEndsWithAFailureReport)
{
    struct Case
    {
        const char *name;
        bool hangUp; // else the caller disconnects
    };
    for (const Case &k : {Case{"FarEndHangsUp", true}, Case{"CallerDisconnects", false}}) {
        SCOPED_TRACE(k.name);
        // The line is gone after each case, so each one gets a controller and a connection of its
        // own.
        Controller fresh;
        ASSERT_TRUE(fresh.connectAndLogIn(Line::Serial));
        fresh.files->put("P.BIN", content(4000));
        fresh.link.sim.setReplyDelay(300);
        TransferReports r;
        const std::string pc = fresh.pcPath("p.bin");
        ASSERT_EQ(corvane().FileTransferStart(r.threadId(), pc.c_str(), "P.BIN", FILE_TRANSFER_READ), 0);
        // The line is cut within the 300 ms reply delay, while a command of the transfer is
        // waiting for its answer.
        pump(100);
        if (k.hangUp)
            fresh.link.sim.vanish();
        else
            fresh.link.disconnect();
        r.waitForEnd(3000);
        pump(200);
        ASSERT_GE(r.reports.size(), 2u);
        EXPECT_EQ(r.reports[r.reports.size() - 2].wParam, CI_REPLY_CONNECTION_LOST);
        EXPECT_EQ(r.reports.back().wParam, 1u);
        fresh.link.disconnect();
    }
}

// A named pipe as the PC file, so that the test decides when the transfer's file operations
// can go on: a read from it waits for the bytes the test gives, a write waits for room.
class PipeFile
{
public:
    explicit PipeFile(const std::string &path) : m_path(path)
    {
        // Opening for reading and writing does not wait for a partner on Linux, and it keeps both
        // ends open: the library can open the pipe at once, and its reads wait instead of seeing
        // the end of the file. The non-blocking mode keeps give and take from stopping the test.
        // If either call fails, m_fd stays -1 and ok() is false.
        if (::mkfifo(path.c_str(), 0600) == 0)
            m_fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~PipeFile() { close(); }
    bool ok() const { return m_fd >= 0; }
    // May be called twice, as happens when a test closes the pipe and the destructor follows. Once
    // no writer is left, a reader sees the end of the file after the bytes still in the pipe.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool give(const std::string &bytes) { return ::write(m_fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }
    // Everything that waits in the pipe now.
    std::string take()
    {
        std::string out;
        char buffer[8192];
        ssize_t n;
        // The pipe's own descriptor is also a writer, so an empty pipe gives an error here and not
        // an end of file. Both would end the loop.
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
            out.append(buffer, std::size_t(n));
        return out;
    }
    // The kernel may round the size up and returns what it really set, so more than was asked for
    // is accepted. An error gives -1 and so false.
    bool shrinkTo(int bytes) { return ::fcntl(m_fd, F_SETPIPE_SZ, bytes) >= bytes; }

private:
    std::string m_path;
    int m_fd = -1;
};

TEST(SerialTransferEnd, HangUpBetweenTwoBlocksEndsTheTransfer)
{
    Controller c;
    ASSERT_TRUE(c.connectAndLogIn(Line::Serial));
    PipeFile pipe(c.pcPath("source"));
    ASSERT_TRUE(pipe.ok());
    // Exactly one block of the hex write, put in before the start so that the first block can go
    // out at once.
    ASSERT_TRUE(pipe.give(content(32)));
    TransferReports r;
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), c.pcPath("source").c_str(), "W.BIN", FILE_TRANSFER_WRITE), 0);
    // The first block is answered and the transfer waits for the next bytes of its file: no
    // command of it is waiting in the library when the line goes.
    QDeadlineTimer deadline(5000);
    while (r.progressBytes() < 32 && !deadline.hasExpired())
        pump(10);
    ASSERT_EQ(r.progressBytes(), 32);
    c.link.sim.vanish();
    // The owner's window hears of the loss first. Only after that does the test let the transfer's
    // read go on, so the transfer meets a line that is already known to be gone.
    ASSERT_TRUE(c.link.ownerWindow.waitFor(1, 3000));
    EXPECT_EQ(c.link.ownerWindow.replies[0].flags, CI_REPLY_CONNECTION_LOST);
    // These bytes wake the read that the transfer is waiting in, and closing the pipe then ends
    // its file.
    pipe.give(content(10));
    pipe.close();
    r.waitForEnd(3000);
    ASSERT_GE(r.reports.size(), 2u);
    EXPECT_EQ(r.reports[r.reports.size() - 2].wParam, CI_REPLY_CONNECTION_LOST);
    EXPECT_EQ(r.reports.back().wParam, 1u);
    c.link.disconnect();
}

TEST_F(SerialTransfer, RefusedFirstCommandEndsTheTransferWithAFailure)
{
    // Another window keeps the library's queue full behind a command the far end leaves unanswered.
    c.files->put("P.BIN", content(100));
    c.controller->addCommand("SLOW", [](const std::string &) { return SimReply::ok("=1"); });
    ReplyWindow other;
    // Just one command stays unanswered. It holds the line until its 4000 ms are over, and the
    // later ones are answered normally.
    c.link.sim.setFault(TerminalSimulator::Fault::Silent, 1);
    ASSERT_EQ(corvane().CICommand(other.handle(), 0, "SLOW", 4000, nullptr), CI_SENT);
    // One command is under way and fifty wait behind it, all of them accepted. That fills the
    // queue, so the transfer's first command finds no room.
    for (int i = 1; i <= 50; ++i)
        ASSERT_EQ(corvane().CICommand(other.handle(), i, "SLOW", 4000, nullptr), CI_SENT);
    const std::size_t before = c.controller->commandLog().size();
    TransferReports r;
    // The start still gives 0; the refusal shows up as a failure report followed by the end
    // report.
    ASSERT_EQ(corvane().FileTransferStart(r.threadId(), c.pcPath("p.bin").c_str(), "P.BIN", FILE_TRANSFER_READ), 0);
    r.waitForEnd(2000);
    ASSERT_EQ(r.reports.size(), 2u);
    EXPECT_EQ(r.reports[0].wParam, CI_REPLY_ERROR);
    EXPECT_EQ(r.reports[1].wParam, 1u);
    ASSERT_TRUE(other.waitFor(51, 15000));
    // The queue has run empty by now, so a file command that had been kept for later would be in
    // the log.
    for (const std::string &command : commandsSince(before))
        EXPECT_NE(command.substr(0, 2), "FO");
}

// The end report comes when the transfer is over: the PC file is closed and whole, and the next
// transfer may start at once. The PC file is a pipe with room for one page, so that closing it
// waits until the test takes what is in it.
TEST(TransferEnd, ReportedOnlyOnceTheFileIsClosedAndTheTransferIdle)
{
    for (Line line : {Line::Udp, Line::Serial}) {
        SCOPED_TRACE(line == Line::Udp ? "Udp" : "Serial");
        Controller c;
        ASSERT_TRUE(c.connectAndLogIn(line));
        // 100 bytes more than the pipe holds, so the transfer cannot get rid of the whole file
        // until the test takes something out.
        const std::string data = content(4096 + 100);
        c.files->put("P.BIN", data);
        const std::string path = c.pcPath("target");
        PipeFile pipe(path);
        ASSERT_TRUE(pipe.ok());
        ASSERT_TRUE(pipe.shrinkTo(4096));

        std::string received;
        int restart = -1;
        TransferReports r;
        ASSERT_EQ(corvane().FileTransferStart(r.threadId(), path.c_str(), "P.BIN", FILE_TRANSFER_READ), 0);
        // For the first 600 ms the pipe is left full. An end report in that time would be too
        // early, and the test would then find at most 4096 of the 4196 bytes.
        QDeadlineTimer untouched(600);
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            pump(10);
            if (r.ended()) {
                // What the end report finds: the transfer no longer running and the file whole.
                restart = corvane().FileTransferStart(r.threadId(), c.pcPath("again").c_str(), "P.BIN",
                                                      FILE_TRANSFER_READ);
                received += pipe.take();
                break;
            }
            if (untouched.hasExpired())
                received += pipe.take();
        }
        ASSERT_TRUE(r.endedWell());
        EXPECT_EQ(received.size(), data.size());
        EXPECT_TRUE(received == data);
        EXPECT_EQ(restart, 0);
        if (restart == 0) {
            // The second transfer's reports follow the first's.
            const std::size_t first = r.reports.size();
            QDeadlineTimer second(15000);
            // ended() is already true from the first transfer, so waitForEnd would return at once.
            // The loop needs a new report and an end report in last place.
            while (!second.hasExpired() && (r.reports.size() == first || r.reports.back().wParam != 1))
                pump(10);
            // Looks at the reports of both transfers, so a failure in either one shows.
            EXPECT_TRUE(r.endedWell());
            EXPECT_TRUE(readFile(c.pcPath("again")) == data);
        }
    }
}

} // namespace
