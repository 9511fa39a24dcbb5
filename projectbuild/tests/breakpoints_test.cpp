// Breakpoints: the table reply, the edit dialog's flags and commands, and the polling window
// against the simulated controller (set, poll, delete, clear).

#include "projectbuild/breakpoints.h"
#include "projectbuild/dialogs/breakpointdlg.h"
#include "projectbuild/dialogs/breakpointsdlg.h"
#include "projectbuild/tests/simulatedcontroller.h"

#include "link/controllerlink.h"
#include "platform/messages.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(BreakpointTableTest, RepliesIntoTheTable)
{
    BreakpointTable table{};
    std::string twenty = "=20";
    for (int i = 0; i < 20; ++i)
        twenty += "\n" + std::to_string(i) + "," + std::to_string(i) + "," + std::to_string(i + 1) + ",2";
    ASSERT_TRUE(ParseBreakpointReply(twenty, table));
    EXPECT_EQ(table[15].program, 15);
    EXPECT_EQ(table[15].step, 16);

    // Entries are placed by their order in the reply, not by the leading number: the line that
    // starts with 9 lands in table[0]. 65538 is 0x10002, which leaves 2, and 32769 is 0x8001.
    ASSERT_TRUE(ParseBreakpointReply("=2\n9,3,10,65538\n1,4,0,32769", table));
    EXPECT_EQ(table[0].program, 3);
    EXPECT_EQ(table[0].step, 10);
    EXPECT_EQ(table[0].flags, 2); // the low 16 bits only
    EXPECT_EQ(table[1].flags, 0x8001);
    // The earlier reply had filled this entry, so a shorter reply must also clear what it does not
    // cover.
    EXPECT_EQ(table[2].flags, 0);

    // A line without four numbers ends the table there.
    ASSERT_TRUE(ParseBreakpointReply("=3\n1,2,3,4\n1,2,3\n1,2,3,4", table));
    EXPECT_EQ(table[0].flags, 4);
    EXPECT_EQ(table[1].flags, 0);

    ASSERT_TRUE(ParseBreakpointReply("=0", table));
    EXPECT_EQ(table[0].flags, 0);

    // A marker value: a reply that is refused must leave the table as it was.
    table[0].flags = 7;
    for (const char *bad : {"", " ", "ERROR", "=", "=x\n1,2,3,4"})
        EXPECT_FALSE(ParseBreakpointReply(bad, table)) << bad;
    EXPECT_EQ(table[0].flags, 7);
}

TEST(BreakpointTableTest, ShownEntriesAndTypeTexts)
{
    // The second argument hides temporary entries. 0x0100 alone disappears with it, while 0x8102
    // stays because of its 0x0002 bit. 0x8000 alone is not shown even without hiding.
    EXPECT_FALSE(IsBreakpointShown(0x8000, false));
    EXPECT_TRUE(IsBreakpointShown(0x0100, false));
    EXPECT_FALSE(IsBreakpointShown(0x0100, true));
    EXPECT_TRUE(IsBreakpointShown(0x8102, true));
    EXPECT_EQ(BreakpointTypeText(0x0102, true), "Breakpoint (Enter)");
    EXPECT_EQ(BreakpointTypeText(0x0102, false), "Breakpoint (Enter), Run To Here");
    EXPECT_EQ(BreakpointTypeText(0x0605, false),
              "Break after Each Cycle, Breakpoint (Leave), Run Single, Run This Step");
}

// The dialog starts from a program, step and flags, and accept() turns the difference from that
// start into BRD (delete) and BRS (set) commands with decimal numbers.
TEST(BreakpointTableTest, EditDialogMakesTheCommand)
{
    {
        // Only the step changes: delete the old one and set the new one in one command.
        CBreakpointDlg dialog(nullptr, {1, 3, 2});
        dialog.StepEdit()->setValue(4);
        dialog.accept();
        EXPECT_EQ(dialog.Command(), "BRD1,3,2;BRS1,4,2");
    }
    {
        CBreakpointDlg dialog(nullptr, {2, 7, 0x8002});
        EXPECT_TRUE(dialog.Check(6)->isChecked());
        dialog.ClearAllButton()->click();
        EXPECT_FALSE(dialog.Check(6)->isEnabled());
        dialog.accept();
        // With all types cleared only the delete remains, and it carries the original flags:
        // 0x8002 is 32770.
        EXPECT_EQ(dialog.Command(), "BRD2,7,32770");
    }
    {
        // Step 0: enter and leave are not offered, and "all programs" alone is no breakpoint.
        CBreakpointDlg dialog(nullptr);
        EXPECT_FALSE(dialog.Check(1)->isEnabled());
        EXPECT_FALSE(dialog.Check(6)->isEnabled());
        dialog.Check(4)->click();
        EXPECT_TRUE(dialog.Check(6)->isEnabled());
        dialog.Check(6)->click();
        // Box 4 gives 0x0200 and box 6 adds 0x8000. Taking box 4 away must clear box 6 as well, or
        // 0x8000 would stay behind alone.
        EXPECT_EQ(dialog.Flags(), 0x8200);
        dialog.Check(4)->click();
        EXPECT_EQ(dialog.Flags(), 0);
        EXPECT_FALSE(dialog.Check(6)->isChecked());
        dialog.ProgramEdit()->setValue(9);
        dialog.accept();
        // No breakpoint existed before and no type is set, so the changed program alone makes no
        // command.
        EXPECT_EQ(dialog.Command(), "");
    }
    {
        CBreakpointDlg dialog(nullptr);
        dialog.ProgramEdit()->setValue(63);
        // The step must be set before box 1 is clicked, because that box is disabled at step 0.
        // Boxes 1 and 5 give 0x0002 + 0x0400 = 1026, and with no old breakpoint there is no BRD
        // part.
        dialog.StepEdit()->setValue(255);
        dialog.Check(1)->click();
        dialog.Check(5)->click();
        dialog.accept();
        EXPECT_EQ(dialog.Command(), "BRS63,255,1026");
    }
}

// Gives each test a running simulated controller and windows connected to it. Tests change the
// controller's state through withState() and compare the rows shown with the entries the
// controller holds.
class BreakpointWindowTest : public ::testing::Test, public SimulatedController
{
public:
    void SetUp() override
    {
        // The table is shared by the windows and outlives them, so entries of an earlier test must
        // be emptied first.
        GetBreakpointTable() = {};
        // Differs from the flags in the last test only in bit 0x0400, without which the window
        // reports that breakpoints are not supported.
        controller->withState([](qzvsim::VjqControllerState &s) { s.flags = 0x0D08; });
        ASSERT_TRUE(startSimulator());
    }
    std::unique_ptr<CBreakpointsDlg> window()
    {
        auto w = std::make_unique<CBreakpointsDlg>(nullptr, sim.ipConnection().c_str(), 50,
                                                   int(reinterpret_cast<std::intptr_t>(owner.handle())));
        w->show();
        return w;
    }
    // Joins the four columns of each row: program, step, type text, and yes or no for the 0x8000
    // flag.
    static std::vector<std::string> rows(const QTreeWidget *list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list->topLevelItem(i);
            const QString row = item->text(0) + "/" + item->text(1) + "/" + item->text(2) + "/" + item->text(3);
            out.push_back(row.toStdString());
        }
        return out;
    }
    std::size_t controllerEntries() const { return controller->state().breakpoints.size(); }
};

TEST_F(BreakpointWindowTest, SetPollDeleteAndClearAgainstTheController)
{
    controller->withState([](qzvsim::VjqControllerState &s) {
        s.breakpoints = {{12, 4, 0x0002}, {3, 0, 0x8001}, {5, 9, 0x8000}};
    });
    auto w = window();
    EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("[ONLINE TCPIP")));
    // The table arrives by polling; flags 0x8000 alone are not shown; sorted by program.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->List()->topLevelItemCount() == 2; }, 5000));
    EXPECT_EQ(rows(w->List()), (std::vector<std::string>{"3/0/Break after Each Cycle/yes",
                                                         "12/4/Breakpoint (Enter)/no"}));
    EXPECT_TRUE(w->Poller()->isPolling());
    if (const char *shots = std::getenv("QZV_SCREENSHOTS"))
        w->grab().save(QString::fromLocal8Bit(shots) + "/breakpoints.png");

    // 258 is 0x0102, a breakpoint on enter that also has the temporary bit. The test does not wait
    // before the next call, so this command is still pending when the second is refused.
    ASSERT_TRUE(w->QueueCommand("BRS7,20,258"));
    // A second change while one waits is refused with the busy text.
    EXPECT_FALSE(w->QueueCommand("BRC"));
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_NE(env.messages[0].text.find("still busy"), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->List()->topLevelItemCount() == 3; }, 5000));
    // Four entries against three rows: the one with flags 0x8000 alone is held by the controller
    // but not shown.
    EXPECT_EQ(controllerEntries(), 4u);

    w->HideTemporaryBox()->click();
    // Row 1 by program order, between 3 and 12. It stays because of its 0x0002 bit and loses only
    // the Run To Here text.
    EXPECT_EQ(rows(w->List())[1], "7/20/Breakpoint (Enter)/no");

    // Delete the selected entry (program 12).
    w->List()->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(w->DeleteButton()->isEnabled());
    EXPECT_TRUE(w->SettingsButton()->isEnabled());
    w->OnDelete();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->List()->topLevelItemCount() == 2; }, 5000));
    EXPECT_EQ(controllerEntries(), 3u);

    w->OnClearAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->List()->topLevelItemCount() == 0; }, 5000));
    // Clearing also removes the 0x8000 entry that was never listed.
    EXPECT_EQ(controllerEntries(), 0u);
    EXPECT_EQ(env.messages.size(), 1u);
}

TEST_F(BreakpointWindowTest, AFullTableArrivesInPiecesAndIsReadWhole)
{
    // Twenty entries make a list reply well over one piece (255 characters); the window keeps 16.
    controller->withState([](qzvsim::VjqControllerState &s) {
        for (int i = 0; i < 20; ++i)
            s.breakpoints.push_back({40 + i, 200 + i, 0x0002});
    });
    auto w = window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->List()->topLevelItemCount() == 16; }, 5000));
    std::vector<std::string> expected;
    for (int i = 0; i < 16; ++i)
        expected.push_back(std::to_string(40 + i) + "/" + std::to_string(200 + i) + "/Breakpoint (Enter)/no");
    EXPECT_EQ(rows(w->List()), expected);

    // The list's later pieces are not taken for the answer to a change.
    ASSERT_TRUE(w->QueueCommand("BRD40,200,2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Poller()->pending().empty(); }, 5000));
    // One of twenty is gone; the row count cannot show this, since it stays at 16.
    EXPECT_EQ(controllerEntries(), 19u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(w->List()).front().rfind("41/201/", 0) == 0; }, 5000));
    EXPECT_EQ(w->List()->topLevelItemCount(), 16);
    // The seventeenth entry, 56/216, moves up into the last row once 40/200 is deleted.
    EXPECT_EQ(rows(w->List()).back().rfind("56/216/", 0), 0u);
    EXPECT_TRUE(env.messages.empty());
}

TEST_F(BreakpointWindowTest, RefusedCommandIsReportedAndDropped)
{
    auto w = window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->Poller()->state() == BreakpointPoller::Idle; }, 5000));
    // The controller has no such breakpoint to delete.
    ASSERT_TRUE(w->QueueCommand("BRD1,1,2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !env.messages.empty(); }, 5000));
    EXPECT_EQ(env.messages[0].text, "Your request has returned \"ACCESS ERROR\".");
    EXPECT_TRUE(w->Poller()->pending().empty());
    // Polling goes on.
    controller->withState([](qzvsim::VjqControllerState &s) { s.breakpoints = {{1, 1, 2}}; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->List()->topLevelItemCount() == 1; }, 5000));
}

TEST_F(BreakpointWindowTest, SecondWindowShowsTheTableWithoutPolling)
{
    controller->withState([](qzvsim::VjqControllerState &s) { s.breakpoints = {{1, 2, 2}}; });
    auto first = window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->List()->topLevelItemCount() == 1; }, 5000));
    auto second = window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->List()->topLevelItemCount() == 1; }, 5000));
    EXPECT_TRUE(first->Poller()->isPolling());
    // Both windows show the shared table, so the second has the row without asking the controller
    // itself.
    EXPECT_FALSE(second->Poller()->isPolling());
    // When the polling window goes, the other one takes over.
    first.reset();
    // Added only after the first window is gone, so the new row can come only from the second
    // window's own polling.
    controller->withState([](qzvsim::VjqControllerState &s) { s.breakpoints.push_back({4, 5, 4}); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return second->List()->topLevelItemCount() == 2; }, 5000));
    EXPECT_TRUE(second->Poller()->isPolling());
}

TEST_F(BreakpointWindowTest, ControllerWithoutBreakpointsClosesTheWindow)
{
    controller->withState([](qzvsim::VjqControllerState &s) { s.flags = 0x0908; });
    auto w = window();
    // The window closes itself but the object lives on in w, so its poller can still be checked
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->isVisible(); }, 5000));
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0].text, "Sorry, this controller does not support breakpoints.");
    EXPECT_FALSE(w->Poller()->isPolling());
}

} // namespace
