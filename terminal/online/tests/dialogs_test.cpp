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
#include <QPushButton>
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
