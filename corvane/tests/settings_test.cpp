// The settings file "jqx.ini" is read from the current folder when the library starts, so each
// case runs this test program again in a folder of its own.

#include "corvane/tests/simfixture.h"

#include "platform/atoms.h"
#include "platform/namedmutex.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>

namespace {

// Runs in the child: a silent far end, a command with a long time-out of its own; with user
// time-outs the short time-out of the settings file wins.
TEST(LibrarySettingsChild, CommandTimesOutAfterTheSettingsShortTimeOut)
{
    const QByteArray waitMs = qgetenv("CORVANE_TEST_CHILD_WAIT");
    if (waitMs.isEmpty())
        GTEST_SKIP() << "runs only as the child of LibrarySettings";
    SimConnection link(std::make_shared<qzvsim::QzvTerminalPersonality>());
    ASSERT_TRUE(link.connect(Line::Udp));
    link.sim.setFault(qzvsim::TerminalSimulator::Fault::Silent);
    ReplyWindow window;
    ASSERT_EQ(corvane().CICommand(window.handle(), 1, "A", 60000, nullptr), CI_SENT);
    pump(waitMs.toInt());
    const bool expectTimeout = qgetenv("CORVANE_TEST_CHILD_TIMEOUT") == "1";
    ASSERT_EQ(window.replies.size(), expectTimeout ? 1u : 0u);
    if (expectTimeout) {
        EXPECT_EQ(window.replies[0].flags, CI_REPLY_TIMEOUT);
    }
}

TEST(LibrarySettings, UserTimeOutsComeFromJqxIni)
{
    struct Case
    {
        const char *name;
        const char *ini;
        int waitMs; // longer than the short time-out in force, far below the caller's 60 s
        bool timesOut;
    };
    const Case cases[] = {
        {"OnlyTheSwitch", "[CORVANE]\r\nusertimeouts=1\r\n", 1500, true},
        {"OwnShortTimeOut", "[corvane]\r\nUserTimeouts=1\r\ntimeout short=100\r\n", 600, true},
        {"SwitchOff", "[CORVANE]\r\nusertimeouts=0\r\ntimeout short=100\r\n", 600, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        std::ofstream(dir.filePath("jqx.ini").toStdString(), std::ios::binary) << c.ini;
        QProcess child;
        child.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CORVANE_TEST_CHILD_WAIT", QString::number(c.waitMs));
        env.insert("CORVANE_TEST_CHILD_TIMEOUT", c.timesOut ? "1" : "0");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=LibrarySettingsChild.*", "--gtest_brief=1"});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }
}

} // namespace

namespace {

// Runs in a child of its own, where nothing else holds the library: it must unload and load
// again with a working connection each time, as the program does when its last binding goes.
TEST(LibraryLifecycleChild, UnloadsAndLoadsAgain)
{
    if (qgetenv("CORVANE_TEST_CHILD_LIFECYCLE") != "1")
        GTEST_SKIP() << "runs only as the child of LibraryLifecycle";
    qzvsim::TerminalSimulator sim(std::make_shared<qzvsim::QzvTerminalPersonality>());
    sim.personality().addCommand("A", [](const std::string &) { return qzvsim::SimReply::ok("=1"); });
    ASSERT_TRUE(sim.start());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QLibrary library(QString::fromStdString(corvaneLibraryPath()));
        ASSERT_TRUE(library.load());
        const CorvaneApi api = resolveCorvane(library);
        ASSERT_TRUE(api.missing.empty());
        const UINT message = api.JQX4CIWindowMsg();
        std::vector<std::string> texts;
        plat::MessageTarget window([&](UINT msg, WPARAM wParam, LPARAM) {
            if (msg == message) {
                std::string text;
                plat::GlobalGetAtomName(ATOM(wParam & CI_REPLY_ATOM_MASK), text);
                plat::GlobalDeleteAtom(ATOM(wParam & CI_REPLY_ATOM_MASK));
                texts.push_back(text);
            }
            return LRESULT(0);
        });
        for (const std::string &connection : {sim.ipConnection(), sim.serialConnection(9600)}) {
            texts.clear();
            ASSERT_EQ(api.Connect(9, connection.c_str()), CORVANE_CONNECTED);
            ASSERT_EQ(api.CICommand(window.handle(), 1, "A", 2000, nullptr), CI_SENT);
            for (int i = 0; i < 200 && texts.empty(); ++i)
                pump(10);
            api.Disconnect(9);
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], "=1");
        }
        ASSERT_TRUE(library.unload());
        // Unloading gives back the library's process-wide state: its engine mutex and its tick
        // queue's mutex no longer exist, so a load starts afresh instead of growing each time.
        for (const char *name : {"JQX_4_00_CI_MUTEX", "JQXVJQDTimerMutex 1"}) {
            const plat::NamedMutex mutex(name);
            EXPECT_FALSE(mutex.alreadyExisted()) << name;
        }
    }
}

TEST(LibraryLifecycle, UnloadsAndLoadsAgain)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVANE_TEST_CHILD_LIFECYCLE", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LibraryLifecycleChild.*"});
    ASSERT_TRUE(child.waitForFinished(30000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

} // namespace
