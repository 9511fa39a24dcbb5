/*
 * Exercises undo and redo through a network list and directly on the stack. The list tests compare
 * a text form of the whole list taken before and after an edit, so a network that is lost,
 * misplaced or altered shows up. Changes count as part of a transaction only once one has been
 * pushed, which is why each test fills its starting list before the first Push.
 */
#include "laddertestutil.h"

#include "ladder/ladderclipboard.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/network.h"
#include "ladder/paintparams.h"
#include "ladder/undoaction.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

Network *rung(const char *contact, const char *coil)
{
    return new Network(new LDAssign(coil, new LDContact(contact)));
}

} // namespace

TEST(Undo, AppendsAreUndoneAndRedone)
{
    UndoStack undo;
    NetworkListWindow list(&undo);
    list.AppendNetwork(rung("E0.0", "A0.0"));
    // The first rung was appended with no transaction on the stack, so it was not recorded and
    // undo goes back to 1 network, not 0.
    const std::string before = laddertest::TextForm(list);
    undo.Push(new UndoTransAction(0, "Add"));
    list.AppendNetwork(rung("E1.0", "A1.0"));
    list.AppendNetwork(rung("E2.0", "A2.0"));
    list.AppendNetwork(rung("E3.0", "A3.0"));
    const std::string after = laddertest::TextForm(list);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(laddertest::TextForm(list), before);
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(laddertest::TextForm(list), after);
    EXPECT_EQ(undo.GetNewest()->GetName().str(), "Add");
}

TEST(Undo, ModifiedNetworkComesBack)
{
    UndoStack undo;
    NetworkListWindow list(&undo);
    for (const char *name : {"E0.0", "E1.0", "E2.0"})
        list.AppendNetwork(rung(name, "A0.0"));
    const std::string before = laddertest::TextForm(list);
    undo.Push(new UndoTransAction(0, "Insert contact"));
    // The network must be fetched this way before the edit, since the state to return to is
    // recorded at this moment.
    Network *changed = list.GetNetworkForModify(2);
    auto *root = static_cast<LDAssign *>(changed->GetRoot());
    EditInfo info;
    root->GetInput()->FillEditInfo(info, 0, nullptr, root->GetInputLink());
    ASSERT_EQ(root->GetInput()->ExecuteCommand(CmdInsertContact, info), 1);
    const std::string after = laddertest::TextForm(list);
    ASSERT_NE(after, before);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(laddertest::TextForm(list), before);
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(laddertest::TextForm(list), after);
    // A second undo shows that the redo produced a working reverse of its own.
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(laddertest::TextForm(list), before);
}

TEST(Undo, DepthAndRedoList)
{
    UndoStack undo(2);
    undo.Push(new UndoTransAction(0, "one"));
    undo.Push(new UndoTransAction(0, "two"));
    undo.Push(new UndoTransAction(0, "three"));
    // The depth is 2, so the third push dropped "one".
    EXPECT_EQ(undo.GetDoneCount(), 2);
    EXPECT_EQ(undo.GetNewest()->GetName().str(), "three");
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(undo.GetUndoneCount(), 1);
    // A new command after an undo discards what could be redone, so the Redo below finds nothing.
    undo.Push(new UndoTransAction(0, "four"));
    EXPECT_EQ(undo.GetUndoneCount(), 0);
    EXPECT_FALSE(undo.Redo());
}

TEST(Undo, NothingRecordedWithoutManagerOrTransaction)
{
    NetworkListWindow plain;
    plain.AppendNetwork(rung("E0.0", "A0.0"));
    EXPECT_FALSE(plain.GetList().IsRecording());
    UndoStack undo;
    NetworkListWindow list(&undo);
    list.AppendNetwork(rung("E0.0", "A0.0"));
    // An append with a stack but no transaction still changes the list but creates nothing to
    // undo.
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(Undo, WindowTransactionSelectsItsNetwork)
{
    struct Editor : UndoSelectionTarget
    {
        void SelectNetwork(int number) override { selected = number; }
        int CurrentNetworkIndex() const override { return 4; }
        int selected = 0;
    } editor;
    UndoStack undo;
    undo.Push(new NWLWindowUndoTransAction(0, "Edit", &editor));
    ASSERT_TRUE(undo.Undo());
    // The transaction took index 4 when it was constructed, and networks are selected by number,
    // hence 5.
    EXPECT_EQ(editor.selected, 5);
    // Cleared so that the next check sees the selection made by Redo and not the one left from
    // Undo.
    editor.selected = 0;
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(editor.selected, 5);
}
