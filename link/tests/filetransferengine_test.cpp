// The per-file transfer engine against the simulated controller, on a pseudo-terminal and UDP.

#include "link/tests/transferfixture.h"

#include "link/transferreplies.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <thread>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

using qzvsim::SimTime;
using qzvsim::VjqControllerState;

namespace {

bool listHas(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Compares whole log entries, not prefixes: counting "FS" leaves out an entry that merely begins
// with those letters, so callers must pass the complete command text.
std::size_t countOf(const std::vector<std::string> &list, const std::string &item)
{
    return std::size_t(std::count(list.begin(), list.end(), item));
}

// A fixed modification time for a PC file; its local fields as the controller should keep them.
SimTime setModified(const std::string &path, std::time_t when)
{
    // The first field is the access time and the second the modification time. Both get the same
    // value, and only the second matters to the tests.
    utimbuf times{when, when};
    ::utime(path.c_str(), &times);
    std::tm local{};
    ::localtime_r(&when, &local);
    // tm_year counts from 1900 and tm_mon from 0, so for kSomeTime the fields 126 and 5 become
    // year 2026 and month 6.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

constexpr std::time_t kSomeTime = 1781000000; // June 2026

} // namespace

TEST(FileTransferReplies, AnswersAreReadAsTheControllerGivesThem)
{
    // Starts at 1 so that a parser which returned true without storing the size would fail the
    // check for 0.
    std::uint32_t size = 1;
    EXPECT_TRUE(ParseRemoteFileSize("=0,1.1.2026,0:00:00", &size));
    EXPECT_EQ(size, 0u); // an empty file is a file
    EXPECT_TRUE(ParseRemoteFileSize("=600,17.12.2026,11:05:09", &size));
    EXPECT_EQ(size, 600u);
    EXPECT_FALSE(ParseRemoteFileSize("=600", &size));
    // 99999999999 does not fit in 32 bits, whose largest value is 4294967295. It has to be
    // refused, not wrapped to some smaller size.
    EXPECT_FALSE(ParseRemoteFileSize("=99999999999,1.1.1,1:1:1", &size));
    EXPECT_FALSE(ParseRemoteFileSize(" ", &size));

    std::string bytes;
    // The last two digits are a check over the characters before them, not over the decoded bytes.
    // The codes of 0, 1, 0, 2, A, 0, F and F add up to 0x1C0, and the low byte C0 is what the
    // block carries.
    EXPECT_TRUE(DecodeHexBlock("0102A0FFC0", &bytes));
    EXPECT_EQ(bytes, std::string("\x01\x02\xA0\xFF", 4));
    EXPECT_FALSE(DecodeHexBlock("0102A0FFC1", &bytes)); // check digits
    EXPECT_FALSE(DecodeHexBlock("0102a0ffC0", &bytes)); // lower case does not decode
    // A block of nothing but check digits is valid: the sum of no characters is 00. It must leave
    // bytes empty, not holding what an earlier call put there. The encoder gives the same 00 for
    // no data on the next check.
    EXPECT_TRUE(DecodeHexBlock("00", &bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(EncodeHexBlock(nullptr, 0), "FXW00");

    const unsigned char data[3] = {0xFF, 0x01, 0x10};
    // The frame carries the count 3, then the first argument as two bytes with the low one first
    // (2, 0), then the data. The closing byte is the sum of everything before it modulo 256: 0x25
    // + 0x4C + 3 + 2 + 0 + 0xFF + 1 + 0x10 = 0x186, so 0x86.
    const auto last = BinaryWriteFrame(2, data, 3);
    EXPECT_EQ(last, (std::vector<unsigned char>{'%', 'L', 3, 2, 0, 0xFF, 0x01, 0x10, 0x86}));
    // The low byte comes first here too: 0x0102 goes out as 2, 1. The closing byte is 0x25 + 0x50
    // + 2 + 1 = 0x78.
    EXPECT_EQ(BinaryPositionFrame(0x0102), (std::vector<unsigned char>{'%', 'P', 2, 1, 0x78}));

    RemoteFileInfo info;
    ASSERT_TRUE(ParseRemoteFileInfo("=12,3.4.2026,5:06:07", &info));
    EXPECT_EQ(info.size, 12u);
    EXPECT_EQ(info.year, 2026u);
    EXPECT_EQ(info.second, 7u);
    int flag = -1;
    EXPECT_TRUE(ParseFlagAnswer("=1", &flag));
    // A flag is exactly one digit. Taking just the first digit of a longer number would read 10 as
    // 1.
    EXPECT_FALSE(ParseFlagAnswer("=10", &flag));
    std::string volume;
    EXPECT_TRUE(ParseVolumeAnswer("=A:\\PRJ", &volume));
    EXPECT_EQ(volume, "A:\\PRJ");
    // A drive with nothing after the colon is not accepted as a volume answer.
    EXPECT_FALSE(ParseVolumeAnswer("=A:", &volume));
}

TEST(FileTransferStart, RefusalsAreImmediateAndNeedNoController)
{
    LinkTestEnvironment env;
    CControllerLink::SetLibraryFolder(env.emptyFolder()); // no library: nothing is connected
    CControllerLink link(11, "COM1 9600");
    struct Case
    {
        const char *destination, *source;
        int fromController, result;
    };
    // The order of the checks shows in the third case: the PC file does not exist either, yet the
    // result is the missing connection, so the link is checked before the source file.
    for (const Case &c : {Case{"x", "", 1, FT_NO_SOURCE}, Case{"", "A:\\X", 1, FT_NO_DESTINATION},
                          Case{"A:\\X", "/no/such/file", 0, FT_NO_CONNECTION}}) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(StartFileTransfer(&link, c.destination, c.source, nullptr, 0, c.fromController, 0), c.result);
        // The refusal is both returned and kept for a later query, and it must not leave the
        // engine marked as busy.
        EXPECT_EQ(GetFileTransferResult(), c.result);
        EXPECT_EQ(IsFileTransferBusy(), 0);
    }
    // With no transfer running there is nothing to abort and the answer is 1. The tests that abort
    // a running transfer expect 0.
    EXPECT_EQ(AbortFileTransfer(), 1);
}

class FileTransferSerial : public TransferFixture
{};

TEST_F(FileTransferSerial, BinaryReadOf600BytesTakesThreeBlocksAndClosesTheFile)
{
    ASSERT_TRUE(connect(Line::Serial, true));
    const std::string data = pattern(600);
    files->put("A:\\P.BIN", data);
    const std::string pc = pcPath("p.bin");
    // The value 77 is the caller's own tag. It comes back unchanged as lParam of the completion
    // message, which lets a receiver tell its transfers apart.
    ASSERT_EQ(StartFileTransfer(link.get(), pc.c_str(), "A:\\P.BIN", window.handle(), 77, 1, 0), 0);
    EXPECT_EQ(window.waitForComplete(), FT_TRANSFERRED);
    EXPECT_EQ(window.posted[std::size_t(window.completeIndex())].lParam, 77);
    EXPECT_EQ(readFile(pc), data);
    // The size is asked before the file is opened, and the close follows the third block directly:
    // no further read is sent just to find the end of the file.
    EXPECT_EQ(commands(), (std::vector<std::string>{"L?", "FTA:\\P.BIN", "FOA:\\P.BIN", "%R", "%R", "%R", "FC"}));
    EXPECT_TRUE(controller->state().openFile.empty());
    const auto percent = window.progress();
    ASSERT_FALSE(percent.empty());
    EXPECT_EQ(percent.back(), 100u);
    // Progress may repeat a value but must not fall, and the last value reported has to be 100.
    EXPECT_TRUE(std::is_sorted(percent.begin(), percent.end()));
}

TEST_F(FileTransferSerial, WritesInHexOrBinaryBlocksThenCloseAndSetTheTime)
{
    struct Case
    {
        bool binary;
        std::size_t size;
        std::vector<std::string> blocks;
    };
    // Hex blocks carry up to 32 bytes and an empty block ends the file, so 40 bytes need 32, 8 and
    // 0, and an empty file needs just the last. Binary blocks carry 256, and %L marks the end: 600
    // is 256 + 256 + 88, while 512 is 256 + 256 + 0.
    const Case cases[] = {
        {false, 40, {"FXW", "FXW", "FXW"}}, // 32, 8 and the empty block
        {true, 600, {"%W", "%W", "%L"}},
        {true, 512, {"%W", "%W", "%L"}}, // a last block without data
        {false, 0, {"FXW"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Each case gets its own window, so a completion left from the case before cannot end the
        // wait.
        TransferWindow w;
        ASSERT_TRUE(connect(Line::Serial, c.binary));
        const std::string data = pattern(c.size, int(c.size));
        const std::string pc = pcPath("w.bin");
        writeFile(pc, data);
        // Must come after writeFile, since writing the file would set its modification time to
        // now.
        const SimTime expected = setModified(pc, kSomeTime);
        ASSERT_EQ(StartFileTransfer(link.get(), "A:\\W.BIN", pc.c_str(), w.handle(), 5, 0, 0), 0);
        EXPECT_EQ(w.waitForComplete(), FT_TRANSFERRED);
        EXPECT_EQ(files->get("A:\\W.BIN").value_or("missing"), data);
        EXPECT_EQ(files->time("A:\\W.BIN").value_or(SimTime{}), expected);
        std::vector<std::string> log = commands(3);
        // The commands up to the open are the same for both block formats and for an empty file;
        // just the blocks in the middle differ. The time is set after the close.
        std::vector<std::string> expectedLog = {"L?", "FVG", "FVC", "L_F", "FS", "FVC", "FOA"};
        expectedLog.insert(expectedLog.end(), c.blocks.begin(), c.blocks.end());
        expectedLog.push_back("FC");
        expectedLog.push_back("FTA");
        EXPECT_EQ(log, expectedLog);
        const auto full = controller->commandLog();
        char time[64];
        // The numbers go out without leading zeros: June is sent as 6, not 06.
        std::snprintf(time, sizeof time, "FTA:\\W.BIN,%d.%d.%d,%d:%d:%d", expected.day, expected.month, expected.year,
                      expected.hour, expected.minute, expected.second);
        EXPECT_EQ(full.back(), time);
        link.reset();
    }
}

TEST_F(FileTransferSerial, LowSpaceDeletesTheOldFileAndRunsTheFlashCheckWhenNeeded)
{
    struct Case
    {
        const char *name;
        bool flash;
        const char *checkAnswer;
        std::int64_t capacity;
        int result;
        bool checkRuns;
        std::size_t freeQueries;
    };
    // The old file takes 3000 of the drive; the new one needs 2000 + 768.
    const Case cases[] = {
        {"DeleteFreesRoom", false, "=0", 5000, FT_TRANSFERRED, false, 2},
        {"FlashCheckFreesRoom", true, "=0", 5000, FT_TRANSFERRED, true, 2},
        {"FlashCheckFails", true, "=1", 5000, FT_NO_ROOM, true, 1},
        {"NoRoomEvenEmpty", false, "=0", 2500, FT_NO_ROOM, false, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TransferWindow w;
        ASSERT_TRUE(connect(Line::Serial, true));
        // Flash mode stays off while the drive is emptied and the old file put back, and is set
        // only then, so each case starts from the same 3000 bytes in use.
        files->setFlash(false);
        files->remove("A:\\OLD.BIN");
        files->reclaim();
        files->setCapacity('A', c.capacity);
        files->put("A:\\OLD.BIN", pattern(3000));
        files->setFlash(c.flash);
        controller->withState([&](VjqControllerState &s) { s.flashCheckAnswer = c.checkAnswer; });
        const std::string data = pattern(2000, 3);
        const std::string pc = pcPath("new.bin");
        writeFile(pc, data);
        ASSERT_EQ(StartFileTransfer(link.get(), "A:\\OLD.BIN", pc.c_str(), w.handle(), 0, 0, 0), 0);
        EXPECT_EQ(w.waitForComplete(), c.result);
        const auto log = commands();
        // The delete is sent in all four cases, also in those that then end with FT_NO_ROOM.
        EXPECT_TRUE(listHas(log, "FDA:\\OLD.BIN"));
        // The check runs longer than a command's usual time-out, and is waited for.
        EXPECT_EQ(listHas(log, "LEA:\\CHKFFS.EXE /q /f"), c.checkRuns);
        EXPECT_EQ(countOf(log, "FS"), c.freeQueries);
        if (c.result == FT_TRANSFERRED)
            EXPECT_EQ(files->get("A:\\OLD.BIN").value_or("missing"), data);
        else
            EXPECT_FALSE(listHas(log, "FOA:\\OLD.BIN"));
        link.reset();
    }
}

TEST_F(FileTransferSerial, AFailedCloseOfAWriteIsAFailureAndSetsNoTime)
{
    ASSERT_TRUE(connect(Line::Serial, false));
    // The four failures match the number of times the engine sends the close before it gives up.
    controller->withState([](VjqControllerState &s) { s.failClose = 4; });
    const std::string pc = pcPath("w.bin");
    writeFile(pc, pattern(50));
    // A known time is set on the source so that the missing FTA at the end of the log is due to
    // the failed close.
    setModified(pc, kSomeTime);
    ASSERT_EQ(StartFileTransfer(link.get(), "A:\\W.BIN", pc.c_str(), window.handle(), 0, 0, 0), 0);
    EXPECT_EQ(window.waitForComplete(), FT_PROTOCOL_ERROR);
    const auto log = commands(3);
    EXPECT_EQ(countOf(log, "FC"), 4u);
    EXPECT_EQ(log.back(), "FC"); // no time was set on a file in doubt
}

TEST_F(FileTransferSerial, ASecondStartWhileBusyWaitsThenRefusesAndAbortEndsWithCancelled)
{
    ASSERT_TRUE(connect(Line::Serial, false));
    files->put("A:\\BIG.BIN", pattern(20000));
    sim.setReplyDelay(150); // a slow controller keeps the first transfer going
    const std::string pc = pcPath("big.bin");
    ASSERT_EQ(StartFileTransfer(link.get(), pc.c_str(), "A:\\BIG.BIN", window.handle(), 0, 1, 0), 0);
    EXPECT_EQ(IsFileTransferBusy(), 1);
    QElapsedTimer timer;
    timer.start();
    TransferWindow second;
    EXPECT_EQ(StartFileTransfer(link.get(), pcPath("other.bin").c_str(), "A:\\BIG.BIN", second.handle(), 0, 1, 0),
              FT_BUSY);
    // The second start does not refuse at once but first waits for the running transfer to end.
    // Only the lower bound is checked.
    EXPECT_GE(timer.elapsed(), 140);
    // The refusal replaces the stored result although the first transfer is still running, so this
    // value belongs to the latest start and not to the transfer in progress.
    EXPECT_EQ(GetFileTransferResult(), FT_BUSY);
    QTest::qWait(600);
    EXPECT_EQ(AbortFileTransfer(), 0);
    EXPECT_EQ(window.waitForComplete(), FT_CANCELLED);
    EXPECT_EQ(second.completeIndex(), -1); // the refused start got no completion
    // The completion message may arrive before the engine stops being busy, so the test waits for
    // that separately.
    EXPECT_TRUE(QTest::qWaitFor([] { return !IsFileTransferBusy(); }, 3000));
    sim.setReplyDelay(0);
    QTest::qWait(700);
}

TEST_F(FileTransferSerial, AMissingRemoteFileIsNoSource)
{
    ASSERT_TRUE(connect(Line::Serial, true));
    ASSERT_EQ(StartFileTransfer(link.get(), pcPath("x.bin").c_str(), "A:\\NONE.BIN", window.handle(), 0, 1, 0), 0);
    EXPECT_EQ(window.waitForComplete(), FT_NO_SOURCE);
    // The size query is sent three times before the file is taken as missing.
    EXPECT_EQ(countOf(commands(), "FTA:\\NONE.BIN"), 3u);
}

class FileTransferLines : public TransferFixture, public ::testing::WithParamInterface<Line>
{};

TEST_P(FileTransferLines, AnEmptyRemoteFileReadsAsAnEmptyFile)
{
    ASSERT_TRUE(connect(GetParam(), true));
    files->put("A:\\EMPTY.TXT", "");
    const std::string pc = pcPath("empty.txt");
    // The PC file starts with content, so a read that skipped writing because no data arrived
    // would leave the old text behind.
    writeFile(pc, "old content");
    ASSERT_EQ(StartFileTransfer(link.get(), pc.c_str(), "A:\\EMPTY.TXT", window.handle(), 0, 1, 0), 0);
    EXPECT_EQ(window.waitForComplete(), FT_TRANSFERRED);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(pc)));
    EXPECT_EQ(readFile(pc), "");
}

TEST_P(FileTransferLines, ReadAndWriteRoundTrip)
{
    ASSERT_TRUE(connect(GetParam(), true));
    const std::string data = pattern(1500, 9);
    files->put("A:\\R.BIN", data);
    const std::string pc = pcPath("r.bin");
    ASSERT_EQ(StartFileTransfer(link.get(), pc.c_str(), "A:\\R.BIN", window.handle(), 0, 1, 0), 0);
    ASSERT_EQ(window.waitForComplete(), FT_TRANSFERRED);
    EXPECT_EQ(readFile(pc), data);

    // Over UDP the old remote file goes first and the library sends by TFTP.
    files->put("A:\\W.BIN", "old");
    // The file just read serves as the source of the write, and its time is changed only now
    // because the read has written it.
    const SimTime expected = setModified(pc, kSomeTime);
    TransferWindow w;
    ASSERT_EQ(StartFileTransfer(link.get(), "A:\\W.BIN", pc.c_str(), w.handle(), 0, 0, 0), 0);
    ASSERT_EQ(w.waitForComplete(), FT_TRANSFERRED);
    EXPECT_EQ(files->get("A:\\W.BIN").value_or("missing"), data);
    EXPECT_EQ(files->time("A:\\W.BIN").value_or(SimTime{}), expected);
    // The delete before the write is checked on UDP alone; for the serial line this test makes no
    // statement about it.
    if (GetParam() == Line::Udp) {
        EXPECT_TRUE(listHas(commands(), "FDA:\\W.BIN"));
    }
    EXPECT_EQ(w.progress().back(), 100u);
}

// The last argument names the two instances Serial and Udp in place of the default index numbers.
INSTANTIATE_TEST_SUITE_P(Lines, FileTransferLines, ::testing::Values(Line::Serial, Line::Udp),
                         [](const auto &info) { return info.param == Line::Serial ? "Serial" : "Udp"; });

class FileTransferUdp : public TransferFixture
{};

TEST_F(FileTransferUdp, ATftpErrorEndsTheTransferWithAResult)
{
    ASSERT_TRUE(connect(Line::Udp));
    const std::string pc = pcPath("w.bin");
    writeFile(pc, pattern(700));
    // Code 2 is TFTP's access violation. The far end answers the write request with it, so no data
    // block is sent.
    sim.tftp().refuseWith(2, "Access violation");
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(StartFileTransfer(link.get(), "A:\\W.BIN", pc.c_str(), window.handle(), 0, 0, 0), 0);
    EXPECT_EQ(window.waitForComplete(), FT_PROTOCOL_ERROR);
    // The error answer itself must end the transfer; the limit catches an engine that goes on
    // waiting for an acknowledgement.
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_FALSE(files->exists("A:\\W.BIN"));
    sim.tftp().refuseWith(0, "");

    // A drive too small for the file and its reserve is refused before any data moves.
    files->setCapacity('A', 1000);
    TransferWindow w;
    ASSERT_EQ(StartFileTransfer(link.get(), "A:\\W.BIN", pc.c_str(), w.handle(), 0, 0, 0), 0);
    EXPECT_EQ(w.waitForComplete(), FT_NO_ROOM); // 700 + 768 > 1000
    // The counter covers both transfers, so 1 also shows that the refused request was not
    // repeated.
    EXPECT_EQ(sim.tftp().datagramsReceived(), 1); // only the refused request of the first try
}

TEST_F(FileTransferUdp, LateDuplicateDatagramsDoNotCorruptARead)
{
    ASSERT_TRUE(connect(Line::Udp));
    const std::string data = pattern(3000, 4);
    files->put("A:\\D.BIN", data);
    // A block that arrives twice must be recognised by its number. Storing it again would make the
    // file longer than 3000 bytes and shift all that follows.
    sim.tftp().sendLateDuplicates(4);
    const std::string pc = pcPath("d.bin");
    ASSERT_EQ(StartFileTransfer(link.get(), pc.c_str(), "A:\\D.BIN", window.handle(), 0, 1, 0), 0);
    EXPECT_EQ(window.waitForComplete(), FT_TRANSFERRED);
    EXPECT_EQ(readFile(pc), data);
}

TEST_F(FileTransferSerial, ASlowAnswerIsAskedAgainAndTheTransferGoesOn)
{
    ASSERT_TRUE(connect(Line::Serial, true));
    int asked = 0;
    // Replaces the simulator's FS answer to delay the first reply by 700 ms. The engine has to ask
    // again and then cope with two answers to one question.
    controller->addCommand("FS", [&](const std::string &) {
        // Busy with something else the first time: the answer comes after the command's time-out.
        if (++asked == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return qzvsim::SimReply::ok("=" + std::to_string(files->freeSpace('A')));
    });
    const std::string pc = pcPath("w.bin");
    writeFile(pc, pattern(300));
    ASSERT_EQ(StartFileTransfer(link.get(), "A:\\W.BIN", pc.c_str(), window.handle(), 0, 0, 0), 0);
    EXPECT_EQ(window.waitForComplete(), FT_TRANSFERRED);
    // At least one, not exactly one, because the late answer may cost further repeats.
    EXPECT_GE(GetFileTransferRetries(), 1);
    EXPECT_EQ(files->get("A:\\W.BIN").value_or("missing"), pattern(300));
}

TEST_F(FileTransferUdp, AbortDuringTheLibrarysTransferEndsWithCancelled)
{
    ASSERT_TRUE(connect(Line::Udp));
    files->put("A:\\BIG.BIN", pattern(400000));
    // A slow far end: the transfer cannot end on its own before the abort, however late that comes.
    sim.tftp().setAnswerDelay(100);
    const std::string pc = pcPath("big.bin");
    ASSERT_EQ(StartFileTransfer(link.get(), pc.c_str(), "A:\\BIG.BIN", window.handle(), 0, 1, 0), 0);
    // The first progress message proves that data is moving, so the abort hits a running transfer
    // and not its preparation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.progress().empty(); }, 10000));
    EXPECT_EQ(AbortFileTransfer(), 0);
    EXPECT_EQ(window.waitForComplete(), FT_CANCELLED);
    sim.tftp().setAnswerDelay(0);
}

TEST_F(FileTransferUdp, WithoutAWindowTheNotifyThreadHearsTheEnd)
{
    ASSERT_TRUE(connect(Line::Udp));
    files->put("A:\\T.BIN", pattern(100));
    std::vector<Posted> got;
    // Declared after got, so it is destroyed first and its handler cannot write into a vector that
    // is gone.
    plat::ThreadMessageQueue queue([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        got.push_back({message, wParam, lParam, {}});
        return 0;
    });
    // With no window handle the messages go to the given thread's queue, with the same wParam and
    // lParam as a window would get.
    ASSERT_EQ(StartFileTransfer(link.get(), pcPath("t.bin").c_str(), "A:\\T.BIN", nullptr, 9, 1, queue.threadId()), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::any_of(got.begin(), got.end(), [](const Posted &p) { return p.message == GetFtpCompleteMessage(); });
        },
        10000));
    // Progress messages may come before the completion, but nothing may follow it.
    EXPECT_EQ(got.back().message, GetFtpCompleteMessage());
    EXPECT_EQ(got.back().wParam, WPARAM(FT_TRANSFERRED));
    EXPECT_EQ(got.back().lParam, 9);
}

TEST_F(FileTransferSerial, AnswersSplitAcrossReadsStillMakeWholeBlocks)
{
    ASSERT_TRUE(connect(Line::Serial, true));
    // Answers arrive in pieces, so one read from the line may hold only part of a block. The
    // receiver has to collect until the block is whole, in the read and in the replies to the
    // write.
    sim.setSplitAnswers(60);
    const std::string data = pattern(700, 8);
    files->put("A:\\S.BIN", data);
    const std::string pc = pcPath("s.bin");
    ASSERT_EQ(StartFileTransfer(link.get(), pc.c_str(), "A:\\S.BIN", window.handle(), 0, 1, 0), 0);
    ASSERT_EQ(window.waitForComplete(), FT_TRANSFERRED);
    EXPECT_EQ(readFile(pc), data);
    TransferWindow w;
    ASSERT_EQ(StartFileTransfer(link.get(), "A:\\S2.BIN", pc.c_str(), w.handle(), 0, 0, 0), 0);
    EXPECT_EQ(w.waitForComplete(), FT_TRANSFERRED);
    EXPECT_EQ(files->get("A:\\S2.BIN").value_or("missing"), data);
    sim.setSplitAnswers(0);
}

TEST_F(FileTransferUdp, TheCompletionsReceiverCanStartTheNextFileAtOnce)
{
    ASSERT_TRUE(connect(Line::Udp));
    const std::vector<std::string> names = {"A:\\ONE.BIN", "A:\\TWO.BIN", "A:\\THREE.BIN"};
    for (std::size_t i = 0; i < names.size(); ++i)
        files->put(names[i], pattern(600 + i * 100, int(i)));
    std::vector<long> results;
    std::vector<int> starts;
    std::size_t next = 0;
    // The target's handler calls startNext, and startNext needs the target's handle. The pointer
    // is declared empty to break that circle and must be filled before the first start.
    std::unique_ptr<plat::MessageTarget> chain;
    auto startNext = [&] {
        const std::string pc = pcPath("chain" + std::to_string(next) + ".bin");
        starts.push_back(StartFileTransfer(link.get(), pc.c_str(), names[next].c_str(), chain->handle(), int(next), 1, 0));
        ++next;
    };
    chain = std::make_unique<plat::MessageTarget>([&](UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message != GetFtpCompleteMessage())
            return 0;
        results.push_back(long(wParam));
        // After the third completion next is 3, equal to the number of names, and the chain stops.
        if (next < names.size())
            startNext(); // from inside the completion: no wait, no refusal
        return 0;
    });
    startNext();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.size() == names.size(); }, 20000));
    // A start that found the previous transfer still busy after its wait would leave FT_BUSY here
    // instead of 0.
    EXPECT_EQ(starts, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(results, (std::vector<long>{0, 0, 0}));
    // The files differ in length, 600, 700 and 800 bytes, so data that ended up under the wrong
    // name would show.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(readFile(pcPath("chain" + std::to_string(i) + ".bin")), pattern(600 + i * 100, int(i)));
}
