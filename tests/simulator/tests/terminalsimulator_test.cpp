// The simulator itself: its own loopback address per instance, and the standalone program.

#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/terminalsimulator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

// Both simulators run at the same time, so an address drawn twice would fail to bind and be drawn
// again. Sharing one personality is fine here, as no command is sent.
TEST(TerminalSimulator, EachInstanceHasItsOwnLoopbackAddressAndLine)
{
    auto personality = std::make_shared<qzvsim::QzvTerminalPersonality>();
    qzvsim::TerminalSimulator a(personality);
    qzvsim::TerminalSimulator b(personality);
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    EXPECT_NE(a.address(), b.address());
    EXPECT_NE(a.ptyPath(), b.ptyPath());
    for (const qzvsim::TerminalSimulator *s : {&a, &b}) {
        in_addr address{};
        ASSERT_EQ(inet_pton(AF_INET, s->address().c_str(), &address), 1);
        // In host byte order the first octet is the top byte, so shifting right by 24 bits leaves
        // the 127 of the loopback network.
        EXPECT_EQ(ntohl(address.s_addr) >> 24, 127u);
        EXPECT_NE(s->address(), "127.0.0.1");
        struct stat st{};
        EXPECT_EQ(::stat(s->ptyPath().c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST(QzvModelTerminal, WritesAnswerWithThePromptAloneUnlessTheValueIsAsked)
{
    qzvsim::QzvModelTerminal terminal;
    // Both reply styles run against the same terminal. "FE=1" must give an empty text in the first
    // pass and "=1" in the second, and "FEC" counts as a write although it has no equals sign.
    for (bool withValue : {false, true}) {
        terminal.withTerminal([withValue](qzvsim::QzvSimTerminal &t) { t.writeRepliesValue = withValue; });
        struct Case
        {
            const char *command, *value;
        };
        for (const Case &c : {Case{"FE=1", "=1"}, Case{"TM=2", "=2"}, Case{"BS=0", "=0"}, Case{"BS=1", "=1"},
                              Case{"PG2.6=0", "=0"}, Case{"FEC", "=0"}}) {
            SCOPED_TRACE(c.command);
            const qzvsim::SimReply reply = terminal.handle(c.command);
            EXPECT_EQ(reply.kind, qzvsim::SimReply::Text);
            EXPECT_EQ(reply.text, withValue ? c.value : "");
        }
        // Reads and the password check always answer with their value.
        EXPECT_EQ(terminal.handle("FE").text, "=1");
        EXPECT_EQ(terminal.handle("PW=7391").text, "=1");
    }
    // A refused write is an error, whichever way accepted ones are answered.
    terminal.withTerminal([](qzvsim::QzvSimTerminal &t) { t.refuseWrites = true; });
    EXPECT_EQ(terminal.handle("FE=0").kind, qzvsim::SimReply::Error);
}

// Sends one command over the simulator's line and returns the milliseconds to the prompt.
long long roundTripOnTheLine(qzvsim::TerminalSimulator &sim)
{
    // A result of -1 stands for any failure, be it opening the line or a prompt that never came,
    // so callers check for a value of at least 0 before comparing times.
    const int fd = ::open(sim.ptyPath().c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    // Taken before the write, so the time the command itself needs on a paced line is part of the
    // result.
    const auto start = std::chrono::steady_clock::now();
    [[maybe_unused]] const ssize_t n = ::write(fd, "A\r", 2);
    std::string got;
    // The answer may arrive in several reads, so it is collected until the last byte of the
    // prompt, 0x11, turns up. Each wait is limited to three seconds, which keeps a silent
    // simulator from hanging the test.
    while (got.find('\x11') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            break;
        char buffer[512];
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r <= 0)
            break;
        got.append(buffer, std::size_t(r));
    }
    ::close(fd);
    if (got.find('\x11') == std::string::npos)
        return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(TerminalSimulator, LineCanBePacedAtItsBaudRate)
{
    auto personality = std::make_shared<qzvsim::QzvTerminalPersonality>();
    personality->addCommand("A", [](const std::string &) { return qzvsim::SimReply::ok("=" + std::string(300, 'x')); });
    qzvsim::TerminalSimulator sim(personality);
    ASSERT_TRUE(sim.start());
    // Measured before the pace is set, as the setting stays in force. It shows that the delay in
    // the second run comes from pacing and not from the simulator itself.
    const long long fast = roundTripOnTheLine(sim);
    ASSERT_GE(fast, 0);
    // About 310 bytes come back and 2 go out: at 9600 baud (10 bits a byte) that is 325 ms.
    sim.setLinePace(9600);
    const long long paced = roundTripOnTheLine(sim);
    ASSERT_GE(paced, 0);
    // The answer is 1 byte of echo, 301 of text and 4 of prompt. These 306 bytes take 318.75 ms
    // and the two command bytes 2.08 ms, together 320.83 ms, so the limit is met only if both
    // directions are paced.
    EXPECT_GE(paced, 320);
    EXPECT_LT(fast, 320);
}

TEST(QzvSimProgram, HelpNamesItsOptionsAndARunPrintsWhereToConnect)
{
    const QString program = QCoreApplication::applicationDirPath() + "/qzv-sim";
    QProcess help;
    help.start(program, {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const char *option : {"--controller", "--password", "--baud", "--file", "--fault", "--delay"})
        EXPECT_TRUE(text.contains(option)) << option;

    QProcess run;
    run.start(program, {"--controller", "--fault", "silent"});
    ASSERT_TRUE(run.waitForStarted(10000));
    QString output;
    // Waits up to about ten seconds in steps of 100 ms, because the output can come in pieces. The
    // serial line is checked after the loop, so it has to be printed no later than the address.
    for (int i = 0; i < 100 && !output.contains("ip: TCPIP 127."); ++i) {
        run.waitForReadyRead(100);
        output += QString::fromUtf8(run.readAllStandardOutput());
    }
    EXPECT_TRUE(output.contains("serial: /dev/pts/")) << output.toStdString();
    EXPECT_TRUE(output.contains("ip: TCPIP 127.")) << output.toStdString();
    // On Unix this sends SIGTERM, so an exit code of 0 means that the program catches the signal
    // and ends in an orderly way.
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0);

    QProcess bad;
    bad.start(program, {"--no-such-option"});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);
}

// Sends one command over a raw line to the simulator and returns its answer without echo and prompt
// ("?" when no prompt came).
std::string askOnTheLine(int fd, const std::string &command)
{
    const std::string out = command + "\r";
    if (::write(fd, out.data(), out.size()) != ssize_t(out.size()))
        return "?";
    std::string got;
    while (got.find('\x11') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0)
            return "?";
        char buffer[512];
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r <= 0)
            return "?";
        got.append(buffer, std::size_t(r));
    }
    // From "FE=1\r\n>\x11" the prompt is found at 4 and the echo is 2 long, so the result is the 2
    // characters "=1". A wrong echo also gives "?", which shows up answers that belong to another
    // command.
    const std::size_t prompt = got.find("\r\n>\x11");
    if (got.compare(0, command.size(), command) != 0 || prompt == std::string::npos)
        return "?";
    return got.substr(command.size(), prompt - command.size());
}

// Run as the README tells a user to, the program must answer every read the tool's first upload
// makes before the modules with a value a terminal may give: without a configuration, and with
// one the tool saves for a front-end controller module, whose catalogue defaults put 3 into the
// idle-mode bits of system data byte 2 (a mode no terminal has).
TEST(QzvSimProgram, AnswersTheFirstUploadsTerminalReadsWithAndWithoutAConfiguration)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.path() + "/ykv.qzv";
    {
        std::ofstream file(config.toStdString(), std::ios::binary);
        // Two values matter to the checks below. IO_0 and IO_1 make two modules, and byte 2 of
        // SYS_DATA, counted from 0, is hexadecimal 31, which is 49 in decimal and has 3 in bits 4
        // and 5.
        file << "[YKVX_IO]\r\nIO_0=208,1,8,0,0,0,-1,\"\"\r\nPARAM_0=01 02 03 04\r\nIDLE_0=\r\nFAIL_0=\r\n"
                "REV_0=0,0\r\nIO_1=130,4,16,0,0,1,-1,\"\"\r\nPARAM_1=00\r\nREV_1=0,0\r\nTimestamp=0\r\n"
                "SYS_DATA=10 20 31 40 50 60 70 80\r\nTRACE_PARAMS=08 07 06 05 04 03 02 01\r\n";
    }
    struct Case
    {
        QStringList arguments;
        const char *moduleCount, *systemByte2;
    };
    // Without a configuration the module count and the system byte are both 0. With one they must
    // come from the file, as 2 and 49.
    for (const Case &c : {Case{{}, "=0", "=0"}, Case{{"--config", config}, "=2", "=49"}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess run;
        run.start(QCoreApplication::applicationDirPath() + "/qzv-sim", c.arguments);
        ASSERT_TRUE(run.waitForStarted(10000));
        QString output;
        for (int i = 0; i < 100 && !output.contains("ip: "); ++i) {
            run.waitForReadyRead(100);
            output += QString::fromUtf8(run.readAllStandardOutput());
        }
        const qsizetype at = output.indexOf("serial: ");
        ASSERT_GE(at, 0) << output.toStdString();
        // The device path runs from behind the eight characters of "serial: " to the end of that
        // line. Waiting for "ip: " first relies on the serial line being complete by then.
        const QString line = output.mid(at + 8, output.indexOf('\n', at) - at - 8);
        const int fd = ::open(line.toStdString().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0) << line.toStdString();
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        // The values are free, only their form is checked: askOnTheLine() gives "?" on a failure
        // and a refusal starts with BEL, so neither passes.
        for (const char *command : {"DL", "DS", "PC", "DO0", "FE"})
            EXPECT_EQ(askOnTheLine(fd, command).substr(0, 1), "=") << command;
        // The raw byte is reported as it was saved, while the two mode reads below must still stay
        // within 0 to 2 although its mode bits hold 3.
        EXPECT_EQ(askOnTheLine(fd, "DO4402"), c.systemByte2);
        for (const char *command : {"FI", "FS"}) {
            const std::string mode = askOnTheLine(fd, command);
            EXPECT_TRUE(mode == "=0" || mode == "=1" || mode == "=2") << command << " answered " << mode;
        }
        EXPECT_EQ(askOnTheLine(fd, "DM"), c.moduleCount);
        ::close(fd);
        run.terminate();
        ASSERT_TRUE(run.waitForFinished(10000));
    }
}

} // namespace
