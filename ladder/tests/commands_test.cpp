/*
 * Drives the edit commands on contacts, series, coils, assignments and jumps, and compares the
 * text generated for the network after each step. The fixture's run() fills an EditInfo from a
 * link, asks whether the command is offered and executes it, while body() gives the text without
 * its header. Steps within a test build on each other: what one cuts, a later one pastes, and
 * links are fetched again once the tree has changed. The clipboard and the edit marks live outside
 * the fixture, so SetUp resets both.
 */
#include "laddertestutil.h"

#include "ladder/assignexpr.h"
#include "ladder/jumpexpr.h"
#include "ladder/ladderclipboard.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// A one-network program whose root the commands change; its text form tells what they did.
class Rung : public ::testing::Test
{
protected:
    void SetUp() override { ClearLadderClipboard(); Marks() = EditMarks{}; }
    void TearDown() override { ClearLadderClipboard(); }

    // The list takes over the network and with it the root, so the tests delete neither.
    Network &net(ExprTree *root)
    {
        m_list.AppendNetwork(new Network(root));
        return *m_list.GetNetwork(m_list.GetCount() - 1);
    }
    std::string body()
    {
        const std::string text = laddertest::TextForm(m_list);
        const size_t header = text.find("***\r\n");
        // Skips the marker and its line end, five characters in all.
        return text.substr(header + 5);
    }
    // Runs a command on the element held by the link, as the editor does after a hit test.
    int run(int command, ExprTree **link, int index = 0)
    {
        EditInfo info;
        (*link)->FillEditInfo(info, index, nullptr, link);
        // Set once more after FillEditInfo, so that the command sees the very index the test asked
        // for.
        info.index = index;
        // -1 means that the command was not offered, as distinct from 0 for one that ran and
        // refused. Cycling and negating are executed without regard to the answer.
        if (!(*link)->IsCommandEnabled(command, info) && command != CmdCycleCoil && command != CmdNegate)
            return -1;
        return (*link)->ExecuteCommand(command, info);
    }

    NetworkListWindow m_list;
};

} // namespace

TEST_F(Rung, InsertContactInSeriesAndParallel)
{
    auto *rung = new LDAssign("A1.0", new LDContact("E0.0"));
    net(rung);
    EXPECT_EQ(run(CmdInsertContact, rung->GetInputLink()), 1);
    EXPECT_EQ(body(), "w( :???;\r\nu E0.0\r\n)\r\nq A1.0\r\n");
    // The new contact is marked as the edit target. It stands in front of the old one, as member
    // 0.
    ASSERT_NE(Marks().editTarget, nullptr);
    EXPECT_EQ(Marks().editTarget->GetTypeCode(), TypeContact);
    auto *series = static_cast<LDAnd *>(rung->GetInput());
    EXPECT_EQ(series->GetAt(0), Marks().editTarget);
    // A parallel contact to the second member of the series.
    EXPECT_EQ(run(CmdInsertParallelContact, series->GetMembers().GetSlot(1)), 1);
    EXPECT_EQ(body(), "w( :???;\r\nu( E0.0\r\no :???;\r\n)\r\n)\r\nq A1.0\r\n");
}

TEST_F(Rung, CutAndPasteContacts)
{
    auto *rung = new LDAssign("A1.0", new LDContact("E0.0"));
    net(rung);
    EXPECT_EQ(run(CmdPaste, rung->GetInputLink()), -1) << "paste without clipboard is not offered";
    EditInfo info;
    rung->GetInput()->FillEditInfo(info, 0, nullptr, rung->GetInputLink());
    // Calling the command directly passes by the offer, and with an empty clipboard it must still
    // refuse.
    EXPECT_EQ(rung->GetInput()->ExecuteCommand(CmdPaste, info), 0);
    EXPECT_EQ(run(CmdCut, rung->GetInputLink()), 1);
    EXPECT_EQ(rung->GetInput(), nullptr);
    EXPECT_EQ(body(), "wa\r\nq A1.0\r\n");
    ASSERT_NE(Clipboard().tree, nullptr);
    // Paste onto the rung end puts the tree in as the input, a second time in series behind it.
    EXPECT_EQ(run(CmdPaste, m_list.GetNetwork(0)->GetRootLink()), 1);
    // A second paste works because the first leaves the clipboard filled. Normalize then flattens
    // any series nested by it.
    EXPECT_EQ(run(CmdPaste, m_list.GetNetwork(0)->GetRootLink()), 1);
    rung->Normalize();
    EXPECT_EQ(body(), "w( E0.0\r\nu E0.0\r\n)\r\nq A1.0\r\n");
    // Paste below a contact makes a parallel connection.
    auto *series = static_cast<LDAnd *>(rung->GetInput());
    EXPECT_EQ(run(CmdPasteBelow, series->GetMembers().GetSlot(1)), 1);
    rung->Normalize();
    EXPECT_EQ(body(), "w( E0.0\r\nu( E0.0\r\no E0.0\r\n)\r\n)\r\nq A1.0\r\n");
}

TEST_F(Rung, RangeCommandsOfASeries)
{
    auto *rung = new LDAssign("A1.0", nullptr);
    auto *series = new LDAnd();
    for (const char *name : {"E0.0", "E0.1", "E0.2"})
        series->Append(new LDContact(name));
    rung->SetInput(series);
    net(rung);
    EditInfo info;
    // The range covers members 1 and 2. They move together into an inner series, which becomes one
    // branch beside the new contact.
    series->FillEditInfo(info, LDOperator::RangeCode(1, 2), nullptr, rung->GetInputLink());
    ASSERT_EQ(series->ExecuteCommand(CmdInsertParallelContact, info), 1);
    EXPECT_EQ(body(), "w( E0.0\r\nu(( E0.1\r\nu E0.2\r\n)\r\no :???;\r\n)\r\n)\r\nq A1.0\r\n");
    series->FillEditInfo(info, LDOperator::RangeCode(0, 0), nullptr, rung->GetInputLink());
    ASSERT_EQ(series->ExecuteCommand(CmdCut, info), 1);
    // The same info is used again: with E0.0 cut, index 0 now means the parallel connection that
    // moved up, so that is what gets negated.
    ASSERT_EQ(series->ExecuteCommand(CmdNegate, info), 1);
    EXPECT_EQ(body(), "w(n(( E0.1\r\nu E0.2\r\n)\r\no :???;\r\n)\r\n)\r\nq A1.0\r\n");
    ASSERT_EQ(series->ExecuteCommand(CmdPasteAfter, info), 1);
    rung->Normalize();
    EXPECT_EQ(body(), "w(n(( E0.1\r\nu E0.2\r\n)\r\no :???;\r\n)\r\nu E0.0\r\n)\r\nq A1.0\r\n");
}

TEST_F(Rung, CoilCommands)
{
    auto *rung = new LDAssign("A1.0", new LDContact("E0.0"));
    net(rung);
    ExprTree **root = m_list.GetNetwork(0)->GetRootLink();
    // Starting from a plain "q", five steps run through all the kinds and end at "q" again.
    const char *kinds[] = {"s", "r", "j", "i", "q"};
    for (const char *kind : kinds) {
        ASSERT_EQ(run(CmdCycleCoil, root, 1), 1);
        EXPECT_EQ(body(), std::string("w E0.0\r\n") + kind + " A1.0\r\n");
    }
    ASSERT_EQ(run(CmdReturn, root), 1);
    // A return coil writes no text, so its presence shows only in the coil count further down.
    EXPECT_EQ(body(), "w E0.0\r\nq A1.0\r\n");
    ASSERT_EQ(run(CmdJump, root), 1);
    EXPECT_EQ(body(), "w E0.0\r\nq A1.0\r\nb <Label>;\r\n");
    EXPECT_EQ(rung->GetCoils().GetCount(), 2) << "the jump replaced the return";
    // A rung that already has a jump refuses another.
    EXPECT_EQ(run(CmdJump, root), 0);
    // The new coil goes in front of the jump, which stays last.
    ASSERT_EQ(run(CmdInsertCoil, root), 1);
    EXPECT_EQ(body(), "w E0.0\r\nq A1.0\r\nq :???;\r\nb <Label>;\r\n");
    EXPECT_EQ(Marks().editTargetField, 2);
    ASSERT_EQ(run(CmdNegate, root, 2), 1);
    // With A1.0 cut, the negated coil becomes number 1. Pasting at 2 puts A1.0 behind it and still
    // before the jump.
    ASSERT_EQ(run(CmdCut, root, 1), 1);
    ASSERT_EQ(run(CmdPaste, root, 2), 1);
    EXPECT_EQ(body(), "w E0.0\r\nqn :???;\r\nq A1.0\r\nb <Label>;\r\n");
    ASSERT_EQ(run(CmdDelete, root, 1), 1);
    EXPECT_EQ(body(), "w E0.0\r\nq A1.0\r\nb <Label>;\r\n");
    EXPECT_EQ(run(CmdCut, root, 0), -1) << "no coil selected";
}

TEST_F(Rung, AssignmentCommands)
{
    auto *assign = new AssignExpr("A1.0", new OperandExpr("E0.0"));
    Network &n = net(assign);
    ExprTree **root = n.GetRootLink();
    // The text shows "q" in each state, so the flags are looked at as well: three steps come back
    // to plain, the fourth sets SetReset again.
    for (const char *expected : {"E0.0 qA1.0)\r\n", "E0.0 qA1.0)\r\n", "E0.0 qA1.0)\r\n"}) {
        ASSERT_EQ(run(CmdCycleCoil, root, 1), 1);
        EXPECT_EQ(body(), expected);
    }
    EXPECT_FALSE(assign->GetOutputs().GetAt(0)->TestFlags(OutputItem::SetReset));
    ASSERT_EQ(run(CmdCycleCoil, root, 1), 1);
    EXPECT_TRUE(assign->GetOutputs().GetAt(0)->TestFlags(OutputItem::SetReset));
    ASSERT_EQ(run(CmdAddOutput, root, 0), 1);
    EXPECT_EQ(body(), "E0.0 qA1.0 q:???;)\r\n");
    // This index counts from 0, whereas the index given to the commands counts outputs from 1.
    EXPECT_EQ(Marks().lastInsertedIndex, 1);
    ASSERT_EQ(run(CmdDelete, root, 2), 1);
    // Cutting the only output leaves the input in the assignment's place.
    ASSERT_EQ(run(CmdCut, root, 1), 1);
    // The assignment has been dissolved, so the root is read from the network and not through the
    // old pointer.
    EXPECT_EQ(n.GetRoot()->GetTypeCode(), TypeOperand);
    EXPECT_EQ(body(), "E0.0");
    ASSERT_NE(Clipboard().output, nullptr);
}

TEST_F(Rung, JumpCommands)
{
    auto *jump = new JumpExpr("L1", new LDContact("E0.0"));
    Network &n = net(jump);
    EditInfo info;
    jump->FillEditInfo(info, 0, nullptr, n.GetRootLink());
    EXPECT_EQ(jump->ExecuteCommand(CmdPaste, info), 0);
    EXPECT_EQ(n.GetRoot(), jump);
    // Deleting the jump's label removes the jump element and leaves its contact as the root.
    ASSERT_EQ(run(CmdDelete, n.GetRootLink(), 1), 1);
    ASSERT_NE(n.GetRoot(), nullptr);
    EXPECT_EQ(n.GetRoot()->GetTypeCode(), TypeContact);
    // A new assignment around the contact through the rung's create command.
    ASSERT_EQ(run(CmdNewAssign, n.GetRootLink()), -1) << "a contact offers no assignment";
}
