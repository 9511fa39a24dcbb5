// The progress dialogs as the user sees them (offscreen), over the simulated terminal.
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvuploaddlg.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include "terminal/model/modulerecord.h"
#include "tests/simulator/qzvmodelterminal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadOnlineStrings();
        terminal = std::make_shared<qzvsim::QzvModelTerminal>();
        ASSERT_TRUE(terminal->loadConfiguration(WriteQzvFixture(FullTerminalModules())));
        port = std::make_unique<SimCommandPort>(terminal);
    }

    // Waits in the dialog's own loop until check() holds, then acts.
    static void whenShown(QDialog &dlg, const std::function<bool()> &check, const std::function<void()> &act)
    {
        auto *timer = new QTimer(&dlg);
        QObject::connect(timer, &QTimer::timeout, &dlg, [timer, check, act] {
            if (!check())
                return;
            timer->stop();
            act();
        });
        timer->start(10);
    }

    std::shared_ptr<qzvsim::QzvModelTerminal> terminal;
    std::unique_ptr<SimCommandPort> port;
};

TEST_F(DialogsTest, UploadStaysOpenAfterSuccessAndCancelDiscardsTheResult)
{
    CQZVUploadDlg dlg;
    dlg.Engine().SetPort(port.get());
    dlg.Engine().m_operationMask = QZVOp::Parameters;
    dlg.Engine().m_moduleIndex = 48;
    auto *ok = dlg.findChild<QPushButton *>("1");
    auto *cancel = dlg.findChild<QPushButton *>("2");
    EXPECT_EQ(dlg.windowTitle(), "Progress"); // the caption comes with the dialog's start
    bool okEnabled = false;
    whenShown(dlg, [&] { return dlg.Engine().Outcome() == 1 && ok->isEnabled(); },
              [&] {
                  okEnabled = ok->isVisible();
                  EXPECT_EQ(dlg.windowTitle(), "Upload");
                  EXPECT_EQ(cancel->text(), "Cancel");
                  cancel->click();
              });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(okEnabled);
    EXPECT_EQ(dlg.Engine().State(), 6098);
    for (ModuleRecord *rec : dlg.Engine().m_modules)
        EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(port->m_busy, 0);
}

TEST_F(DialogsTest, StatusAndProgressFollowOnATimerNotPerCommand)
{
    CQZVUploadDlg dlg;
    auto *bar = dlg.findChild<QProgressBar *>("1026");
    auto *status = dlg.findChild<QLabel *>("1018");
    CQZVSequencerView &view = dlg;
    // Many changes in one go reach the screen once, with the latest values.
    for (int i = 1; i <= 50; ++i) {
        view.SetProgress(i);
        view.SetStatusText("step " + std::to_string(i));
    }
    EXPECT_NE(bar->value(), 50);
    RunUntil([&] { return bar->value() == 50; }, 1000);
    EXPECT_EQ(bar->value(), 50);
    EXPECT_EQ(status->text(), "step 50");
}

TEST_F(DialogsTest, UploadClosingItselfKeepsTheResult)
{
    CQZVUploadDlg dlg;
    dlg.m_autoClose = 1;
    dlg.Engine().SetPort(port.get());
    dlg.Engine().m_operationMask = QZVOp::Parameters;
    dlg.Engine().m_moduleIndex = 3;
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    ASSERT_NE(dlg.Engine().m_modules[3], nullptr);
    EXPECT_EQ(dlg.findChild<QProgressBar *>("1026")->value(), 100);
    dlg.Engine().FreeResults();
}

// Counts the times a widget is shown.
class ShowCounter : public QObject
{
public:
    explicit ShowCounter(QWidget &widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Show;
        return false;
    }
    int count = 0;
};

// An upload that ends before its dialog would show puts no window on screen, and still ends with
// its result and the bar at its end.
TEST_F(DialogsTest, UploadEndingBeforeTheDialogShowsShowsNoWindow)
{
    CQZVUploadDlg dlg;
    dlg.m_autoClose = 1;
    dlg.m_showDelayMs = 60000;
    dlg.Engine().SetPort(port.get());
    dlg.Engine().m_operationMask = QZVOp::Parameters;
    dlg.Engine().m_moduleIndex = 3;
    ShowCounter shows(dlg);
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted);
    EXPECT_EQ(shows.count, 0);
    EXPECT_FALSE(dlg.isVisible());
    ASSERT_NE(dlg.Engine().m_modules[3], nullptr);
    EXPECT_EQ(dlg.findChild<QProgressBar *>("1026")->value(), 100);
    EXPECT_EQ(port->m_busy, 0);
    dlg.Engine().FreeResults();
}

// While the dialog waits to be shown the rest of the program takes no clicks or keys, as behind
// the shown modal dialog; once shown, its Cancel ends the job.
TEST_F(DialogsTest, UploadWaitingToShowHoldsInputBackAndCancelsOnceShown)
{
    SimCommandPort silent(nullptr); // the terminal never answers: the job runs until cancelled
    QWidget window;
    auto *button = new QPushButton(QStringLiteral("Refresh"), &window);
    auto *edit = new QLineEdit(&window);
    edit->move(0, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    CQZVUploadDlg dlg;
    dlg.m_showDelayMs = 300;
    dlg.Engine().SetPort(&silent);
    dlg.Engine().m_operationMask = QZVOp::Parameters;
    dlg.Engine().m_moduleIndex = 48;
    bool triedWhileWaiting = false, hiddenWhileWaiting = false;
    auto *timer = new QTimer(&dlg);
    QObject::connect(timer, &QTimer::timeout, &dlg, [&] {
        if (!triedWhileWaiting) {
            // The first tick comes before the dialog's own time to show.
            triedWhileWaiting = true;
            hiddenWhileWaiting = !dlg.isVisible();
            QTest::mouseClick(button, Qt::LeftButton);
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_X);
            return;
        }
        if (!dlg.isVisible())
            return;
        timer->stop();
        dlg.findChild<QPushButton *>("2")->click();
    });
    timer->start(5);
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_TRUE(triedWhileWaiting);
    EXPECT_TRUE(hiddenWhileWaiting);
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(dlg.Engine().State(), 6098);
    EXPECT_EQ(dlg.Engine().Outcome(), -1);
    EXPECT_EQ(silent.m_busy, 0);
    // Input reaches the program again.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(DialogsTest, DownloadShowsDoneAndOffersClose)
{
    CQZVDownloadDlg dlg;
    dlg.Engine().SetPort(port.get());
    dlg.Engine().m_operationMask = QZVOp::ForceMode;
    dlg.Engine().m_forceMode = 1;
    auto *ok = dlg.findChild<QPushButton *>("1");
    auto *cancel = dlg.findChild<QPushButton *>("2");
    whenShown(dlg, [&] { return dlg.Engine().Outcome() == 1; },
              [&] {
                  EXPECT_EQ(dlg.windowTitle(), "Download");
                  EXPECT_FALSE(ok->isVisible());
                  // The status line says how it went.
                  auto *status = dlg.findChild<QLabel *>("1018");
                  EXPECT_TRUE(status->isVisible());
                  EXPECT_EQ(status->text(), "Done!");
                  EXPECT_EQ(cancel->text(), "Close");
                  cancel->click();
              });
    dlg.DoModal();
    EXPECT_EQ(terminal->terminal().forceMode, 1);
    EXPECT_EQ(port->m_busy, 0);
}

} // namespace
