// The login against a simulated terminal and controller, with its dialogs driven offscreen.

#include "corvane/tests/simfixture.h"

#include <QElapsedTimer>
#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using qzvsim::QzvTerminalPersonality;
using qzvsim::SimFileSystem;
using qzvsim::SimReply;
using qzvsim::TerminalSimulator;
using qzvsim::VjqControllerPersonality;
using qzvsim::VjqControllerState;

namespace {

// Plays a list of steps against whatever modal dialog is up, one step at a time.
class ModalDriver
{
public:
    using Step = std::function<bool(QWidget *)>;

    // Every 20 ms the current step is tried on the active modal dialog. A step that returns false
    // is tried again on the next tick, and true moves on to the next one. The ticks come from the
    // event loop that the dialog runs inside StartLogin, so the driver has to be made before that
    // call.
    explicit ModalDriver(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (w && m_next < m_steps.size() && m_steps[m_next](w))
                ++m_next;
        });
        m_timer.start(20);
    }
    // The number of steps that have finished. Comparing it with the length of the list shows that
    // the dialogs really came up in the expected order.
    std::size_t done() const { return m_next; }

private:
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    QTimer m_timer;
};

ModalDriver::Step typePassword(const QString &password)
{
    // Waits for the dialog named "137" and answers false to others, so the step can be queued
    // while the login dialog is still searching. It also checks that the field hides what is
    // typed, and Return submits it.
    return [password](QWidget *w) {
        if (w->objectName() != "137")
            return false;
        auto *edit = w->findChild<QLineEdit *>("1026");
        if (!edit)
            return false;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->setText(password);
        QTest::keyClick(edit, Qt::Key_Return);
        return true;
    };
}

ModalDriver::Step acceptWarning(QString *text = nullptr)
{
    // The text is copied before accept() closes the box. A string passed in has to outlive the
    // driver.
    return [text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!box)
            return false;
        if (text)
            *text = box->text();
        box->accept();
        return true;
    };
}

// Presses Close on the login dialog once the condition holds.
ModalDriver::Step closeLoginWhen(std::function<bool(QWidget *)> condition)
{
    return [condition](QWidget *w) {
        // The name is tested first, so the condition is only asked about a login dialog.
        // Conditions may therefore read its fields, and several tests use them to note values on
        // the way.
        if ((w->objectName() != "129" && w->objectName() != "130") || !condition(w))
            return false;
        QTest::mouseClick(w->findChild<QPushButton *>("2"), Qt::LeftButton);
        return true;
    };
}

QString field(QWidget *dialog, int id)
{
    auto *edit = dialog->findChild<QLineEdit *>(QString::number(id));
    // A missing field gives the same empty string as an empty one.
    return edit ? edit->text() : QString();
}

std::string queryText(int (*query)(char *))
{
    // The one buffer serves the text queries for the result, platform, project and run file, so it
    // must be large enough for the longest. It starts zeroed, so a query that writes nothing gives
    // an empty string.
    char buffer[CORVANE_RUN_FILE_SIZE] = {};
    query(buffer);
    return buffer;
}

class TerminalLogin : public ::testing::TestWithParam<Line>
{};

TEST_P(TerminalLogin, BannerEndsTheLogin)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(GetParam(), 57600));
    ReplyWindow caller;
    const int result = corvane().StartLogin(caller.handle(), 0, LOGIN_TERMINAL | LOGIN_CLOSE_ON_SUCCESS);
    EXPECT_EQ(result, 1);
    // The login counts as active only while its dialog runs, and StartLogin returns after that.
    EXPECT_EQ(corvane().IsActive(), 0);
    // The result is posted, so it is seen only when the event loop runs again after StartLogin has
    // returned.
    ASSERT_TRUE(caller.waitFor(1));
    EXPECT_EQ(caller.replies[0].text, "QZV V1.20 CI 3");
    EXPECT_EQ(caller.replies[0].flags, 0u);
    EXPECT_EQ(corvane().RemotePlatform(), REMOTE_QZV);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_READY);
    EXPECT_EQ(queryText(corvane().LoginResult), "QZV V1.20 CI 3");
    char version[CORVANE_NAME_SIZE] = {};
    int number = -1;
    corvane().RemoteKernelVersion(version, &number);
    EXPECT_STREQ(version, "V1.20");
}

TEST_P(TerminalLogin, ElevenTimeOutsInARowMeanTheConnectionIsLost)
{
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    // The platform is taken from the banner: this one gives REMOTE_QZV_M, where "QZV V1.20 CI 3"
    // above gives REMOTE_QZV.
    terminal->setBanner("QZV M V1.00");
    SimConnection link(terminal);
    ASSERT_TRUE(link.connect(GetParam(), 57600));
    ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_TERMINAL | LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
    EXPECT_EQ(corvane().RemotePlatform(), REMOTE_QZV_M);
    ASSERT_EQ(corvane().RemoteCIState(), CI_STATE_READY);

    link.sim.setFault(TerminalSimulator::Fault::Silent);
    ReplyWindow window;
    // The commands are queued at once, but their time-outs of 100 ms run one after the other, so
    // the last reply comes after a little over a second.
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(corvane().CICommand(window.handle(), i, "A", 100, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(11, 10000));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(window.replies[i].flags, CI_REPLY_TIMEOUT) << i;
    // The eleventh reply names the loss instead of another time-out. It still belongs to its own
    // command, as the user value 10 shows.
    EXPECT_EQ(window.replies[10].flags, CI_REPLY_CONNECTION_LOST);
    EXPECT_EQ(window.replies[10].user, 10);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_NOT_LOGGED_IN);

    // A command without a target reports the loss to the connection's owner.
    link.sim.setFault(TerminalSimulator::Fault::None);
    // The loss has ended the login, so a new one on the same connection comes before the second
    // round.
    ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_TERMINAL | LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
    link.sim.setFault(TerminalSimulator::Fault::Silent);
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(corvane().CICommand(nullptr, i, "A", 60, nullptr), CI_SENT);
    ASSERT_TRUE(link.ownerWindow.waitFor(1, 10000));
    // The loss is the first thing the owner's window gets: the ten time-outs before it had no
    // target and were not sent here instead. The user value is 0 because the report concerns the
    // connection and not one command.
    EXPECT_EQ(link.ownerWindow.replies[0].flags, CI_REPLY_CONNECTION_LOST);
    EXPECT_EQ(link.ownerWindow.replies[0].user, 0);
}

// Runs the TEST_P cases of this suite once on each line, including those defined further down in
// the file.
INSTANTIATE_TEST_SUITE_P(Lines, TerminalLogin, ::testing::Values(Line::Serial, Line::Udp), lineName);

TEST(Login, NotConnectedGivesMinusOneAndTheFailureText)
{
    ReplyWindow caller;
    // Without a connection no dialog opens, so no driver is needed. The caller still gets the
    // failure text, unless it switches the message off as in the second call.
    EXPECT_EQ(corvane().StartLogin(caller.handle(), 0, 0), -1);
    ASSERT_TRUE(caller.waitFor(1));
    EXPECT_EQ(caller.replies[0].text, "login failed\r\n");
    EXPECT_EQ(corvane().p_StartLogin(caller.handle(), LOGIN_NO_RESULT_MESSAGE), -1);
    // Gives an unwanted second posting time to arrive before the count is checked.
    pump(50);
    EXPECT_EQ(caller.replies.size(), 1u);
}

// files comes first because the controller and the link are both built from it.
struct ControllerSetup
{
    std::shared_ptr<SimFileSystem> files = std::make_shared<SimFileSystem>();
    std::shared_ptr<VjqControllerPersonality> controller = std::make_shared<VjqControllerPersonality>(files);
    SimConnection link{controller, files};
};

class ControllerLogin : public ::testing::TestWithParam<Line>
{};

TEST_P(ControllerLogin, StateQueryFillsTheQueries)
{
    ControllerSetup s;
    ASSERT_TRUE(s.link.connect(GetParam(), 57600));
    ReplyWindow caller;
    ASSERT_EQ(corvane().StartLogin(caller.handle(), 0, LOGIN_CLOSE_ON_SUCCESS), 1);
    ASSERT_TRUE(caller.waitFor(1));
    EXPECT_EQ(caller.replies[0].text, "VALTARO VJQ V2.25, YKV, PROJ");
    EXPECT_EQ(queryText(corvane().RemoteKernelPlatform), "YKV");
    EXPECT_EQ(queryText(corvane().RemoteKernelProject), "PROJ");
    EXPECT_EQ(queryText(corvane().RemoteKernelRunFile), "RUN.RUN");
    int number = 0;
    // The text buffer may be left out. V2.25 becomes 0x219: the major number 2 in the high byte
    // and 25, which is 0x19, in the low byte.
    EXPECT_EQ(corvane().RemoteKernelVersion(nullptr, &number), 0x219);
    EXPECT_EQ(number, 0x219);
    EXPECT_EQ(corvane().RemoteProjectBuildDate(), 20261217u);
    EXPECT_EQ(corvane().PasswordUsed(), 0);
    EXPECT_EQ(corvane().IsLockedByPassword(), 0);
    EXPECT_EQ(corvane().CanForceOperands(), 1);
    EXPECT_EQ(corvane().CanDoBreakPoints(), 0);
    EXPECT_EQ(corvane().IsInIOMode(), 1);
    // The controller is the same in both runs, so the line alone decides this: binary file
    // commands are for the serial one.
    EXPECT_EQ(corvane().MayUseBinaryFileCommands(), GetParam() == Line::Serial ? 1 : 0);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_READY);
    const auto log = s.controller->commandLog();
    // A single LB in the log shows that the queries above are answered from what the login stored
    // and do not send it again.
    EXPECT_EQ(std::count(log.begin(), log.end(), "LB"), 1);
}

TEST_P(ControllerLogin, WrongPasswordThenRightUnlocks)
{
    ControllerSetup s;
    s.controller->withState([](VjqControllerState &st) { st.password = "s3cret"; });
    ASSERT_TRUE(s.link.connect(GetParam(), 57600));
    // The second step finds the password dialog up again after the wrong try.
    ModalDriver driver({typePassword("wrong"), typePassword("s3cret")});
    ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
    EXPECT_EQ(driver.done(), 2u);
    // PasswordUsed stays 1 after the right password because the controller does have one, while
    // IsLockedByPassword goes back to 0.
    EXPECT_EQ(corvane().PasswordUsed(), 1);
    EXPECT_EQ(corvane().IsLockedByPassword(), 0);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_READY);
    EXPECT_EQ(s.controller->state().passwordAttempts, 2);
    const auto log = s.controller->commandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "LB"), 1);
}

TEST_P(ControllerLogin, ThreeWrongPasswordsWarnAndLeaveItLocked)
{
    ControllerSetup s;
    s.controller->withState([](VjqControllerState &st) { st.password = "s3cret"; });
    ASSERT_TRUE(s.link.connect(GetParam(), 57600));
    QString warning;
    // The third wrong password is the last try: the warning follows, not another question.
    ModalDriver driver({typePassword("a"), typePassword("b"), typePassword("c"), acceptWarning(&warning)});
    // Running out of tries does not fail the login. It gives 1, but the connection is left in the
    // locked state.
    ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
    EXPECT_EQ(driver.done(), 4u);
    EXPECT_EQ(warning, "Password missing.\nNo Operands can be modified.");
    EXPECT_EQ(corvane().IsLockedByPassword(), 1);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_LOCKED);
    EXPECT_EQ(s.controller->state().passwordAttempts, 3);
}

TEST_P(ControllerLogin, ControllerInFrontOfATerminalForwardsPrefixedCommands)
{
    ControllerSetup s;
    auto terminal = std::make_shared<QzvTerminalPersonality>();
    terminal->addCommand("ASK", [](const std::string &) { return SimReply::ok("=terminal"); });
    s.controller->setTerminal(terminal);
    ASSERT_TRUE(s.link.connect(GetParam(), 57600));
    // A terminal login that meets a controller falls back to the controller's banner.
    ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_TERMINAL | LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
    EXPECT_EQ(corvane().RemotePlatform(), REMOTE_VJQ);
    ReplyWindow window;
    // The controller strips the prefix !49 and passes on the rest, so the terminal's log shows ASK
    // alone.
    ASSERT_EQ(corvane().CICommand(window.handle(), 9, "!49ASK", 2000, nullptr), CI_SENT);
    ASSERT_TRUE(window.waitFor(1));
    EXPECT_EQ(window.replies[0].text, "=terminal");
    const auto log = terminal->commandLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "ASK");
}

INSTANTIATE_TEST_SUITE_P(Lines, ControllerLogin, ::testing::Values(Line::Serial, Line::Udp), lineName);

TEST(ControllerLoginSerial, SpeedChangeFollowsTheController)
{
    ControllerSetup s;
    s.controller->setLineBaud(9600); // the controller starts at 9600
    // The connection asks for 57600 while the controller still listens at 9600, so the login has
    // to bring both to the same speed.
    ASSERT_TRUE(s.link.connect(Line::Serial, 57600));
    ASSERT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
    const auto log = s.controller->commandLog();
    ASSERT_FALSE(log.empty());
    // The speed change is the first command of the log. It names 56000, and the line is expected
    // to run at 57600 afterwards.
    EXPECT_EQ(log[0], "MV=56000");
    EXPECT_EQ(s.link.sim.slaveBaud(), 57600);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_READY);
}

TEST(ControllerLoginUdp, OldKernelIsRefusedAndTheProbeRepeats)
{
    ControllerSetup s;
    s.controller->withState([](VjqControllerState &st) { st.banner = "VJQ V2.15"; });
    ASSERT_TRUE(s.link.connect(Line::Udp));
    // The question mark in field 1023 is what the dialog shows for a kernel it does not accept, so
    // closing waits for it.
    ModalDriver driver({closeLoginWhen([](QWidget *w) { return field(w, 1023) == "?"; })});
    EXPECT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_NO_RESULT_MESSAGE), 0);
    EXPECT_EQ(driver.done(), 1u);
    // The banner is enough for the refusal, so no command may have reached the controller.
    EXPECT_EQ(s.controller->commandLog().size(), 0u);
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_NOT_LOGGED_IN);
}

TEST(ControllerLoginSerial, UnsupportedKernelIsProbedAgainOnlyAtTheProbeInterval)
{
    ControllerSetup s;
    s.controller->withState([](VjqControllerState &st) { st.banner = "VJQ V2.15"; });
    ASSERT_TRUE(s.link.connect(Line::Serial));
    QElapsedTimer since;
    // Asked every 20 ms. The first question mark starts the clock, and the dialog is left open for
    // two more seconds so that repeated probes can add up in the input.
    ModalDriver driver({closeLoginWhen([&](QWidget *w) {
        if (field(w, 1023) != "?")
            return false;
        if (!since.isValid())
            since.start();
        return since.elapsed() > 2000;
    })});
    EXPECT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_NO_RESULT_MESSAGE), 0);
    // The byte 0x14 is counted as the mark of a probe in what the simulator received.
    const std::string line = s.link.sim.serialInput();
    // Over two seconds two or three probes (a break stands for every other one), not thousands.
    EXPECT_LE(std::count(line.begin(), line.end(), '\x14'), 4);
    EXPECT_EQ(s.controller->commandLog().size(), 0u);
}

TEST_P(TerminalLogin, FirstCommandAfterAFailedLoginGetsItsOwnAnswer)
{
    auto terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    terminal->addCommand("QV", [](const std::string &) { return qzvsim::SimReply::ok("=7"); });
    SimConnection link(terminal);
    link.sim.setFault(TerminalSimulator::Fault::Silent);
    ASSERT_TRUE(link.connect(GetParam()));
    // Closed while the probe is still waiting for its banner.
    ModalDriver driver({closeLoginWhen([](QWidget *w) { return !field(w, 1025).isEmpty(); })});
    EXPECT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_TERMINAL | LOGIN_NO_RESULT_MESSAGE), 0);
    // The simulator answers again from here on, so the next command can get a reply although the
    // login failed.
    link.sim.setFault(TerminalSimulator::Fault::None);
    ReplyWindow caller;
    // The command goes out without a completed login. The user value 5 and the text =7 show that
    // the reply is its own and not something left over from the probe.
    ASSERT_EQ(corvane().CICommand(caller.handle(), 5, "QV", 1000, nullptr), CI_SENT);
    ASSERT_TRUE(caller.waitFor(1, 3000));
    EXPECT_EQ(caller.replies[0].flags, 0u);
    EXPECT_EQ(caller.replies[0].text, "=7");
    EXPECT_EQ(caller.replies[0].user, 5);
}

TEST_P(TerminalLogin, FirstCommandAfterALoginThatFailedCompletelyGetsItsOwnAnswer)
{
    auto terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    terminal->addCommand("QV", [](const std::string &) { return qzvsim::SimReply::ok("=7"); });
    SimConnection link(terminal);
    link.sim.setFault(TerminalSimulator::Fault::Silent);
    ASSERT_TRUE(link.connect(GetParam()));
    // Five search cycles without a banner: the login has given up and waits for Retry or Close.
    ModalDriver driver({closeLoginWhen([](QWidget *w) {
        // Retry is disabled while the search runs, so finding it enabled marks the moment the
        // login gave up.
        auto *retry = w->findChild<QPushButton *>("1");
        return retry && retry->isEnabled();
    })});
    EXPECT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_TERMINAL | LOGIN_NO_RESULT_MESSAGE), 0);
    EXPECT_EQ(driver.done(), 1u);
    link.sim.setFault(TerminalSimulator::Fault::None);
    ReplyWindow caller;
    ASSERT_EQ(corvane().CICommand(caller.handle(), 5, "QV", 1000, nullptr), CI_SENT);
    ASSERT_TRUE(caller.waitFor(1, 3000));
    EXPECT_EQ(caller.replies[0].flags, 0u);
    EXPECT_EQ(caller.replies[0].text, "=7");
}

TEST_P(TerminalLogin, BannerArrivingAfterTheLoginClosedIsNotTheNextCommandsAnswer)
{
    // Every answer comes 300 ms late: the probe's banner arrives while the next command waits.
    auto terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    terminal->addCommand("QV", [](const std::string &) { return qzvsim::SimReply::ok("=7"); });
    SimConnection link(terminal);
    link.sim.setReplyDelay(300);
    ASSERT_TRUE(link.connect(GetParam()));
    ModalDriver driver({closeLoginWhen([](QWidget *w) { return !field(w, 1025).isEmpty(); })});
    EXPECT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_TERMINAL | LOGIN_NO_RESULT_MESSAGE), 0);
    ReplyWindow caller;
    // The 2000 ms leave room for the late banner and then for the command's own answer, each 300
    // ms after its request. The banner comes first and has to be dropped.
    ASSERT_EQ(corvane().CICommand(caller.handle(), 5, "QV", 2000, nullptr), CI_SENT);
    ASSERT_TRUE(caller.waitFor(1, 4000));
    EXPECT_EQ(caller.replies[0].flags, 0u);
    EXPECT_EQ(caller.replies[0].text, "=7");
}

// A line that goes away under the login (hung up, or closed by the caller's own Disconnect) ends
// the search as a failed cycle at once: no answer and no time-out can come for it any more.
TEST(LoginCut, LineGoneDuringTheSearchEndsTheCycleAndTellsTheCaller)
{
    enum class Cut { HangUp, Disconnect };
    struct Case
    {
        const char *name;
        Line line;
        Cut cut;
    };
    // The hang-up is tried on the serial line only, since UDP has no connection that the far end
    // could close.
    const Case cases[] = {
        {"SerialHangUp", Line::Serial, Cut::HangUp},
        {"SerialDisconnect", Line::Serial, Cut::Disconnect},
        {"UdpDisconnect", Line::Udp, Cut::Disconnect},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerSetup s;
        s.link.sim.setFault(TerminalSimulator::Fault::Silent);
        ASSERT_TRUE(s.link.connect(c.line, 57600));
        ReplyWindow caller;
        QString status;
        bool cutDone = false;
        bool retryEnabled = false;
        ModalDriver driver({
            [&](QWidget *w) {
                // A filled status field shows that the search is running, so the cut falls in the
                // middle of it.
                if (w->objectName() != "129" || field(w, 1025).isEmpty())
                    return false;
                if (c.cut == Cut::HangUp) {
                    s.link.sim.vanish();
                } else {
                    corvane().Disconnect(s.link.owner);
                    // Disconnect was called directly on the library, so the fixture's own mark has
                    // to be brought in line with it.
                    s.link.connected = false;
                }
                cutDone = true;
                return true;
            },
            [&](QWidget *w) {
                auto *retry = w->findChild<QPushButton *>("1");
                // The name is tested before the button is used: the button is looked up first and
                // may be null in another dialog.
                if (w->objectName() != "129" || !retry->isEnabled())
                    return false;
                // Read before the click, because Retry may change the field.
                status = field(w, 1025);
                // Retry on a line that is still gone fails at once as well.
                QTest::mouseClick(retry, Qt::LeftButton);
                // The click is handled before mouseClick returns. An enabled button right after it
                // means that the retried cycle has already failed, or that none was started.
                retryEnabled = retry->isEnabled();
                QTest::mouseClick(w->findChild<QPushButton *>("2"), Qt::LeftButton);
                return true;
            },
        });
        // Only a safety net for the fault: a login that never ends is closed after a while.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget *w = QApplication::activeModalWidget())
                w->close();
        });
        guard.start(20000);
        EXPECT_EQ(corvane().StartLogin(caller.handle(), 0, 0), 0);
        EXPECT_TRUE(cutDone);
        EXPECT_TRUE(retryEnabled);
        EXPECT_EQ(status.trimmed(), "login failed");
        // After a hang-up the connection is still referenced and Retry runs a new cycle, which
        // fails again; after the Disconnect it has nothing to run on and is ignored.
        const std::size_t expected = c.cut == Cut::HangUp ? 2 : 1;
        // Returns as soon as the expected replies are there. The pump after it catches one too
        // many, and the exact count is checked next.
        caller.waitFor(expected, 1000);
        pump(50);
        EXPECT_EQ(caller.replies.size(), expected);
        for (const CiReply &r : caller.replies) {
            EXPECT_EQ(r.text, "login failed\r\n");
            EXPECT_EQ(r.flags, 0u);
        }
        EXPECT_EQ(queryText(corvane().LoginResult), "login failed\r\n");
    }
}

// The line goes while the password is asked for: the login fails once, and the password typed
// afterwards has nothing to go to.
TEST(LoginCut, HangUpWhileThePasswordIsAskedForFailsOnce)
{
    ControllerSetup s;
    s.controller->withState([](VjqControllerState &st) { st.password = "s3cret"; });
    ASSERT_TRUE(s.link.connect(Line::Serial, 57600));
    ReplyWindow caller;
    // The password dialog is the active modal one at that time, so the login dialog beneath it has
    // to be looked for among the top-level windows.
    const auto loginRetryEnabled = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "129" && w->isVisible())
                return w->findChild<QPushButton *>("1")->isEnabled();
        }
        return false;
    };
    // Three steps in a fixed order: cut the line as soon as the password is asked for, type the
    // password only once the login beneath has failed, and then close the login.
    ModalDriver driver({
        [&](QWidget *w) {
            if (w->objectName() != "137")
                return false;
            s.link.sim.vanish();
            return true;
        },
        [&](QWidget *w) { return loginRetryEnabled() && typePassword("s3cret")(w); },
        closeLoginWhen([](QWidget *) { return true; }),
    });
    EXPECT_EQ(corvane().StartLogin(caller.handle(), 0, 0), 0);
    EXPECT_EQ(driver.done(), 3u);
    // Leaves time for a second failure report, which the typed password must not cause.
    pump(100);
    ASSERT_EQ(caller.replies.size(), 1u);
    EXPECT_EQ(caller.replies[0].text, "login failed\r\n");
}

TEST(ControllerLoginUdp, ThreeUnansweredProbesStartANewSearchCycle)
{
    ControllerSetup s;
    s.link.sim.setFault(TerminalSimulator::Fault::Silent);
    ASSERT_TRUE(s.link.connect(Line::Udp));
    ReplyWindow caller;
    QString status;
    // The status is noted on every try, so after the close it holds the text that met the
    // condition. The number in brackets appears once a cycle has failed.
    ModalDriver driver({closeLoginWhen([&](QWidget *w) {
        status = field(w, 1025);
        return status.endsWith("(1)");
    })});
    EXPECT_EQ(corvane().StartLogin(caller.handle(), 0, 0), 0);
    EXPECT_EQ(status, "Searching controller... (1)");
    EXPECT_EQ(corvane().RemoteCIState(), CI_STATE_NOT_LOGGED_IN);
    pump(50);
    EXPECT_TRUE(caller.replies.empty()); // no result before five failed cycles
}

TEST(LoginDialog, ShowsItsTextsInTheApplicationsLanguage)
{
    struct Case
    {
        QLocale::Language language;
        QString title;
        QString searching;
    };
    const Case cases[] = {
        {QLocale::English, "JQX Login to VJQ", "Searching controller... "},
        {QLocale::German, "JQX Anmeldung an VJQ", "Suche Steuerung... "},
        {QLocale::French, QString::fromUtf8("JQX Connexion à VJQ"), QString::fromUtf8("Recherche de l'automate... ")},
    };
    ControllerSetup s;
    s.link.sim.setFault(TerminalSimulator::Fault::Silent);
    ASSERT_TRUE(s.link.connect(Line::Udp));
    // Holds the default language from before the loop. The loop uses EXPECT and not ASSERT, so the
    // line that restores it is always reached; an early return would leave French set for later
    // tests.
    const QLocale saved;
    for (const Case &c : cases) {
        // Set before StartLogin, which picks the texts when it builds the dialog. The same
        // connection serves all three languages.
        QLocale::setDefault(QLocale(c.language));
        QString title;
        QString status;
        bool retryEnabled = true;
        int active = 0;
        int statusRoom = 0, statusWidth = 0;
        ModalDriver driver({closeLoginWhen([&](QWidget *w) {
            // Read while the dialog is up, when it must be 1. After StartLogin has returned it
            // must be 0 again.
            active = corvane().IsActive();
            title = w->windowTitle();
            status = field(w, 1025);
            // The longest status the search shows fits its field whole.
            auto *edit = w->findChild<QLineEdit *>("1025");
            statusRoom = edit->width();
            // Measured in the dialog's own font with the counter (3) added and 8 pixels to spare,
            // so a longer translation that no longer fits is noticed.
            statusWidth = edit->fontMetrics().horizontalAdvance(c.searching + "(3)") + 8;
            retryEnabled = w->findChild<QPushButton *>("1")->isEnabled();
            return !status.isEmpty();
        })});
        EXPECT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_NO_RESULT_MESSAGE), 0);
        // The title names the address being tried.
        EXPECT_EQ(title, c.title + " - " + QString::fromStdString(s.link.sim.address()));
        // No number follows the text yet, so the dialog was read during the first cycle.
        EXPECT_EQ(status, c.searching);
        EXPECT_FALSE(retryEnabled);
        EXPECT_GE(statusRoom, statusWidth);
        EXPECT_EQ(active, 1);
        EXPECT_EQ(corvane().IsActive(), 0);
    }
    QLocale::setDefault(saved);
}

// The window active when the login starts may close itself and go while the login runs (the
// start-up splash does, a few seconds after start).
TEST(LoginDialog, OutlivesTheWindowThatWasActiveWhenItOpened)
{
    auto terminal = std::make_shared<qzvsim::QzvTerminalPersonality>();
    SimConnection link(terminal);
    link.sim.setFault(TerminalSimulator::Fault::Silent);
    ASSERT_TRUE(link.connect(Line::Udp));
    // The QPointer becomes null when the widget is deleted, which lets the test see that the
    // window is really gone.
    QPointer<QWidget> splash = new QWidget(nullptr, Qt::SplashScreen);
    // Closing must also delete the window. A login dialog that was its child would be deleted
    // along with it.
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->resize(200, 100);
    splash->show();
    QApplication::setActiveWindow(splash);
    // The test means something only if the splash really is the active window when the login
    // starts.
    ASSERT_EQ(QApplication::activeWindow(), splash.data());
    // Fires inside the event loop of the login dialog, since StartLogin is called before the 300
    // ms are over.
    QTimer::singleShot(300, splash.data(), &QWidget::close);
    // Closes the login only after the splash has been deleted and while the dialog is still
    // visible, so a finished step proves that it outlived the window.
    ModalDriver driver({closeLoginWhen([&splash](QWidget *w) { return splash.isNull() && w->isVisible(); })});
    EXPECT_EQ(corvane().StartLogin(nullptr, 0, LOGIN_TERMINAL | LOGIN_NO_RESULT_MESSAGE), 0);
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(driver.done(), 1u);
}

TEST(LoginDialog, EveryLanguageHasEveryText)
{
    corvane(); // the library's resources come with it
    std::set<QString> english;
    for (const char *language : {"en", "de", "fr"}) {
        QFile file(QStringLiteral(":/corvane/strings_%1.txt").arg(QLatin1String(language)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language;
        std::set<QString> ids;
        // A line holds an id, a tab and the text. Empty lines and those starting with # are passed
        // over, and just the ids are compared.
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty() && line[0] != '#')
                ids.insert(QString::fromUtf8(line.left(line.indexOf('\t'))));
        }
        // The first language of the list fills the reference set, so "en" has to stay in front.
        // Comparing whole sets finds missing ids as well as extra ones.
        if (english.empty())
            english = ids;
        EXPECT_EQ(ids, english) << language;
    }
    // Three files without any ids would also be equal, so two known ids make sure that something
    // was read.
    EXPECT_TRUE(english.count("2001") && english.count("13710"));
}

} // namespace
