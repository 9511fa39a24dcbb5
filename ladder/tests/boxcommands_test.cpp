/*
 * Runs edit commands on boxes and checks the tree, the clipboard and the generated text
 * afterwards, then the layout and hit testing of a box. Each command gets an EditInfo that names
 * the element, the link holding it and a pin index, and a command may replace the element through
 * that link. The tests therefore go on with the link's new value rather than the old pointer. The
 * clipboard and the paint settings are shared by the whole process, so tests that depend on them
 * clear or restore them.
 */
#include "laddertestutil.h"

#include "ladder/assignexpr.h"
#include "ladder/ladderclipboard.h"
#include "ladder/ldassign.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// Takes the address of the pointer that holds the element, so that a command can put another
// element there. Index 0 means the box itself, 1 and up its inputs, and -2 and down its outputs.
EditInfo at(ExprTree **link, int index)
{
    EditInfo info;
    info.element = *link;
    info.slotRef = link;
    info.index = index;
    return info;
}

// The constructor takes just the first operand. After ApplyFieldText there is a second operand
// too, whose text is then overwritten with b. The caller owns the box.
NewBoxExpr *plusBox(const char *a, const char *b)
{
    auto *box = new NewBoxExpr("+", nullptr, new OperandExpr(a), false);
    box->ApplyFieldText("+", nullptr, nullptr);
    static_cast<OperandExpr *>(box->GetInput(1))->GetText().Assign(b);
    return box;
}

} // namespace

TEST(BoxCommands, OperatorKeepsTheInputsItNeeds)
{
    ClearLadderClipboard();
    ExprTree *root = plusBox("MW1", "MW2");
    EditInfo pin = at(&root, 1);
    // The refusal is checked twice, since ExecuteCommand must hold the rule even when nobody asked
    // IsCommandEnabled first.
    EXPECT_EQ(root->IsCommandEnabled(CmdCut, pin), 0);
    EXPECT_EQ(root->ExecuteCommand(CmdCut, pin), 0);
    EXPECT_EQ(static_cast<NewBoxExpr *>(root)->GetInputCount(), 2);
    EXPECT_EQ(root->IsCommandEnabled(CmdCopy, pin), 1);
    ASSERT_EQ(root->ExecuteCommand(CmdCopy, pin), 1);
    ASSERT_NE(Clipboard().element, nullptr);
    EditInfo second = at(&root, 2);
    // Pasting onto an occupied pin replaces its operand, so MW2 gives way to the copied MW1.
    ASSERT_EQ(root->ExecuteCommand(CmdPaste, second), 1);
    laddertest::FakeCanvas canvas;
    MEMSERDEV text;
    root->GenerateText(text, 0, 1);
    EXPECT_EQ(text.GetBytes(), "l(MW1+MW1");
    // Deleting the box itself leaves its first input in its place.
    EditInfo whole = at(&root, 0);
    // The box is gone after this and root points to the operand, which the test must delete in its
    // stead.
    ASSERT_EQ(root->ExecuteCommand(CmdDelete, whole), 1);
    ASSERT_EQ(root->GetTypeCode(), TypeOperand);
    EXPECT_EQ(static_cast<OperandExpr *>(root)->GetText().str(), "MW1");
    delete root;
    ClearLadderClipboard();
}

TEST(BoxCommands, DeletedBoxWithEmptyFirstSlot)
{
    auto *box = new NewBoxExpr("Fn", nullptr, nullptr, false);
    box->AppendInput(nullptr);
    ExprTree *root = box;
    EditInfo whole = at(&root, 0);
    ASSERT_EQ(root->ExecuteCommand(CmdDelete, whole), 1);
    ASSERT_EQ(root->GetTypeCode(), TypeOperand);
    EXPECT_EQ(static_cast<OperandExpr *>(root)->GetText().str(), "???");
    delete root;
}

TEST(BoxCommands, ModuleCallOutputs)
{
    ClearLadderClipboard();
    laddertest::SignatureHost host;
    host.signatures["FB1"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 1, 3);
    ExprTree *root = new NewBoxExpr("FB1", "MW9", new OperandExpr("E0.0"), true);
    auto *box = static_cast<NewBoxExpr *>(root);
    // The signature has three outputs but the list holds two: the first output, O32 in the
    // generated text, is not part of it.
    ASSERT_EQ(box->GetOutputs().GetCount(), 2);
    box->GetOutputs().GetAt(0)->GetName().Assign("A1.0");
    box->GetOutputs().GetAt(1)->GetName().Assign("A1.1");
    // Output i has the index -2 - i, so -2 is the first in the list and -3 the second.
    EditInfo out0 = at(&root, -2);
    EditInfo out1 = at(&root, -3);
    ASSERT_EQ(root->ExecuteCommand(CmdCopy, out0), 1);
    ASSERT_EQ(root->IsCommandEnabled(CmdPaste, out1), 1);
    ASSERT_EQ(root->ExecuteCommand(CmdPaste, out1), 1);
    EXPECT_EQ(box->GetOutputs().GetAt(1)->GetName().str(), "A1.0");
    // The coil goes from plain to set, to reset and back to plain. The cast gives all three list
    // entries the type int, as the braces require.
    for (int flags : {int(OutputItem::SetReset), OutputItem::SetReset | OutputItem::Inverted, 0}) {
        ASSERT_EQ(root->ExecuteCommand(CmdCycleCoil, out0), 1);
        EXPECT_EQ(box->GetOutputs().GetAt(0)->GetFlags() & 3, flags);
    }
    EXPECT_EQ(root->IsCommandEnabled(CmdDelete, out0), 0);
    EXPECT_EQ(root->ExecuteCommand(CmdDelete, out0), 0);
    // A contact in front of the box: a series of the new contact and the box takes its place.
    EditInfo whole = at(&root, 0);
    ASSERT_EQ(root->ExecuteCommand(CmdInsertContact, whole), 1);
    ASSERT_EQ(root->GetTypeCode(), TypeSeries);
    // The box is moved into the series, not copied, so deleting root frees it too.
    EXPECT_EQ(static_cast<LDAnd *>(root)->GetAt(1), box);
    delete root;
    ClearLadderClipboard();
}

TEST(BoxCommands, NewAssignmentAroundAPin)
{
    ExprTree *root = plusBox("MW1", "MW2");
    EditInfo pin = at(&root, 2);
    ASSERT_EQ(root->ExecuteCommand(CmdNewAssign, pin), 1);
    auto *box = static_cast<NewBoxExpr *>(root);
    // Pin index 2 is input 1, because pins count from 1 and inputs from 0.
    EXPECT_EQ(box->GetInput(1)->GetTypeCode(), TypeAssign);
    delete root;
}

TEST(BoxLayout, RowsHeadsAndHits)
{
    const int saved = Paint().gridUnit;
    Paint().gridUnit = 10;
    laddertest::FakeCanvas canvas;
    NewBoxExpr three("Fn", nullptr, nullptr, false);
    for (const char *name : {"A", "B", "C"})
        three.AppendInput(new OperandExpr(name));
    // Three inputs need 5 rows, and the enable input adds one more.
    EXPECT_EQ(three.MeasureHeight(1), 5);
    three.SetEnableInput(1);
    EXPECT_EQ(three.MeasureHeight(1), 6);
    NewBoxExpr shortName("ABC", nullptr, nullptr, false);
    // The canvas counts 8 per letter and the head adds 6: 3 * 8 + 6 = 30, and 38 for four letters.
    EXPECT_EQ(shortName.MeasureHeadWidth(canvas), 30);
    NewBoxExpr longName("ABCD", nullptr, nullptr, false);
    EXPECT_EQ(longName.MeasureHeadWidth(canvas), 4 * 8 + 6);

    ExprTree *root = plusBox("MW1", "MW2");
    // Measuring and drawing come first, because the field rectangles and hit tests below refer to
    // the drawn position.
    root->MeasureWidth(canvas, 1);
    root->Draw(canvas, 300, 0, nullptr, 1);
    LRect name;
    root->GetFieldRect(0, name);
    EditInfo onName;
    ASSERT_TRUE(root->HitTest(name.left + 2, name.top + 2, onName, &root));
    EXPECT_EQ(onName.index, 0);
    EXPECT_NE(onName.field, nullptr);
    EXPECT_EQ(onName.relayout, 1);
    EXPECT_EQ(onName.fieldFlags, FieldFlagsBoxName);
    LRect pin;
    root->GetFieldRect(2, pin);
    EditInfo onPin;
    ASSERT_TRUE(root->HitTest(pin.left + 1, pin.top + 2, onPin, &root));
    EXPECT_EQ(onPin.index, 2);
    // The pin has no text of its own to edit; that belongs to the operand connected to it.
    EXPECT_EQ(onPin.field, nullptr);
    // The operand of the second input answers for itself.
    const std::vector<laddertest::FakeCanvas::Call> mw2 = canvas.TextsOf("MW2");
    ASSERT_FALSE(mw2.empty());
    EditInfo onOperand;
    ASSERT_TRUE(root->HitTest(mw2[0].rect.left + 1, mw2[0].rect.top + 1, onOperand, &root));
    EXPECT_EQ(onOperand.element, static_cast<NewBoxExpr *>(root)->GetInput(1));
    delete root;
    Paint().gridUnit = saved;
}

TEST(BoxCommands, CopyOfAnEnabledBoxTakesItsAssignment)
{
    ClearLadderClipboard();
    auto *box = plusBox("MW1", "MW2");
    box->SetEnableInput(1);
    auto *rung = new LDAssign("A1.0", new OperandExpr("E0.0"));
    rung->GetRightElements().Append(new AssignExpr("MW3", box));
    // The network owns the rung, the rung its assignment and that one the box, so nothing is
    // deleted by hand here.
    Network network(rung);
    ExprTree *link = box;
    EditInfo whole = at(&link, 0);
    // Through the network the copy command can find the assignment around the box.
    whole.network = &network;
    ASSERT_EQ(box->ExecuteCommand(CmdCopy, whole), 1);
    ExprTree *copied = Clipboard().rungElement;
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->GetTypeCode(), TypeAssign);
    auto *assign = static_cast<AssignExpr *>(copied);
    EXPECT_NE(assign->GetInput(), box) << "a clone, not the rung's own box";
    ASSERT_NE(assign->GetInput(), nullptr);
    EXPECT_EQ(assign->GetInput()->GetTypeCode(), box->GetTypeCode());
    EXPECT_EQ(assign->GetOutputs().GetAt(0)->GetName().str(), "MW3");
    EXPECT_EQ(Clipboard().wrapper, nullptr);
    // Without a network that holds it in an assignment, the box alone is copied.
    EditInfo alone = at(&link, 0);
    ASSERT_EQ(box->ExecuteCommand(CmdCopy, alone), 1);
    ASSERT_NE(Clipboard().rungElement, nullptr);
    EXPECT_EQ(Clipboard().rungElement->GetTypeCode(), box->GetTypeCode());
    // The box copied alone still keeps its enable input.
    EXPECT_EQ(Clipboard().rungElement->HasEnableInput(), 1);
    ClearLadderClipboard();
}
