// The simulator itself: its own loopback address per instance, and the standalone program.

#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/terminalsimulator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <arpa/inet.h>
#include <sys/stat.h>

namespace {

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
        EXPECT_EQ(ntohl(address.s_addr) >> 24, 127u);
        EXPECT_NE(s->address(), "127.0.0.1");
        struct stat st{};
        EXPECT_EQ(::stat(s->ptyPath().c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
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
    for (int i = 0; i < 100 && !output.contains("ip: TCPIP 127."); ++i) {
        run.waitForReadyRead(100);
        output += QString::fromUtf8(run.readAllStandardOutput());
    }
    EXPECT_TRUE(output.contains("serial: /dev/pts/")) << output.toStdString();
    EXPECT_TRUE(output.contains("ip: TCPIP 127.")) << output.toStdString();
    run.terminate();
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0);

    QProcess bad;
    bad.start(program, {"--no-such-option"});
    ASSERT_TRUE(bad.waitForFinished(10000));
    EXPECT_EQ(bad.exitCode(), 2);
}

} // namespace
