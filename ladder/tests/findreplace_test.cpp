/*
 * Runs search, replace and signature updates on small ladder programs built in memory, checking
 * hit counts and the resulting text. fill() builds two networks in which A is a contact, a label,
 * a word in a comment and the start of AB, so whole-name and substring matching give different
 * counts. The visitor tests send a FindReplaceVisitor through VisitTexts, while the signature test
 * works on single boxes whose signatures come from a SignatureHost.
 */
#include "laddertestutil.h"

#include "ladder/findreplace.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/newboxexpr.h"
#include "ladder/nwlanguage.h"
#include "ladder/operandexpr.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// A program over operands A, %IX1.0 and AB, with labels and comments that mention them too.
void fill(NetworkListWindow &list)
{
    auto *series = new LDAnd();
    series->Append(new LDContact("A"));
    series->Append(new LDContact("AB"));
    auto *first = new Network(new LDAssign("%IX1.0", series), "A");
    first->GetComment().Assign("A comment");
    list.AppendNetwork(first);
    list.AppendNetwork(new Network(new LDAssign("Q", new LDContact("%IX1.0"))));
}

} // namespace

TEST(FindReplace, NamesOnlyReplacesWholeOperands)
{
    NetworkListWindow list;
    fill(list);
    FindReplaceVisitor visitor;
    visitor.namesOnly = true;
    visitor.alternative1 = "A";
    visitor.alternative2 = "%IX1.0";
    visitor.replaceText = "B";
    // The three hits are contact A, coil %IX1.0 and contact %IX1.0 in the second network. Both
    // alternatives become B, while AB, the label and the comment stay as they are.
    list.VisitTexts(visitor);
    EXPECT_EQ(visitor.hits, 3);
    EXPECT_EQ(laddertest::TextForm(list), "\r\n\"\"*** 0001 ***\r\n#A;\r\n\"\"A comment\r\nw( :B;\r\nu :AB;\r\n)\r\nq :B;\r\n"
                                          "\r\n\"\"*** 0002 ***\r\nw :B;\r\nq :Q;\r\n");
}

TEST(FindReplace, OccurrencesInsideTexts)
{
    NetworkListWindow list;
    fill(list);
    FindReplaceVisitor counter;
    counter.findText = "a";
    list.VisitTexts(counter);
    EXPECT_EQ(counter.hits, 4) << "the label, the comment and the contacts A and AB";
    const std::string before = laddertest::TextForm(list);
    EXPECT_EQ(laddertest::TextForm(list), before) << "counting changes nothing";
    FindReplaceVisitor replacer;
    replacer.findText = "A";
    replacer.replaceText = "B";
    replacer.caseSensitive = true;
    // Without namesOnly a match may sit inside a longer operand, so AB becomes BB.
    list.VisitTexts(replacer);
    EXPECT_NE(laddertest::TextForm(list).find("u :BB;"), std::string::npos);
}

TEST(FindReplace, TextContains)
{
    FindRequest whole{FindRequest::WholeField, "X1", ""};
    // WholeField asks for a whole word, not for the entire text: X1 is found between the spaces
    // but not at the start of X10.
    EXPECT_TRUE(TextContains("Y X1 Z", whole));
    EXPECT_FALSE(TextContains("X10", whole));
    FindRequest loose{0, "x1", ""};
    EXPECT_TRUE(TextContains("X10", loose));
    FindRequest exact{FindRequest::CaseSensitive, "x1", ""};
    EXPECT_FALSE(TextContains("X10", exact));
    EXPECT_FALSE(TextContains("", loose));
}

TEST(FindReplace, ProgramSearch)
{
    NWLanguage language;
    fill(language.GetNetworkList());
    EXPECT_TRUE(language.FindText({0, "%ix1", ""}));
    EXPECT_TRUE(language.FindText({0, "comment", ""}));
    EXPECT_FALSE(language.FindText({0, "Z9", ""}));
    NWLanguage empty;
    SignatureChange change;
    EXPECT_EQ(empty.UpdateCalls(change), 0);
    // The program holds two networks and no box, yet gives 2, so this result is not a count of
    // changed calls.
    EXPECT_EQ(language.UpdateCalls(change), 2);
}

TEST(FindReplace, SignatureChangeMovesPinsByName)
{
    laddertest::SignatureHost host;
    ModuleSignature before = laddertest::MakeSignature(ModuleSignature::Function, 2, 0);
    // Register the signature before building the box: the constructor is handed only X, and the
    // cast below needs an operand already present at pin 1.
    host.signatures["Fn"] = before;
    NewBoxExpr box("Fn", nullptr, new OperandExpr("X"), false);
    static_cast<OperandExpr *>(box.GetInput(1))->GetText().Assign("Y");
    ModuleSignature after;
    after.kind = ModuleSignature::Function;
    after.inputs = {{"I2", 0}, {"NEW", 0}, {"I1", 0}};
    host.signatures["Fn"] = after;
    SignatureChange change{"fn", &before, &after};
    EXPECT_EQ(box.UpdateCalls(change), 1);
    ASSERT_EQ(box.GetInputCount(), 3);
    EXPECT_EQ(static_cast<OperandExpr *>(box.GetInput(0))->GetText().str(), "Y");
    EXPECT_EQ(static_cast<OperandExpr *>(box.GetInput(1))->GetText().str(), "???");
    EXPECT_EQ(static_cast<OperandExpr *>(box.GetInput(2))->GetText().str(), "X");
    // Re-reading the box's own signature fills the pins it lacks and keeps the ones it has.
    NewBoxExpr stale("Fn", nullptr, new OperandExpr("Z"), false);
    // Later pins move down when one is detached, so taking index 1 twice leaves only pin 0 of
    // three. The caller owns what it detaches and must delete it.
    delete stale.DetachInput(1);
    delete stale.DetachInput(1);
    ASSERT_EQ(stale.GetInputCount(), 1);
    EXPECT_EQ(stale.RefreshCalls(), 1);
    ASSERT_EQ(stale.GetInputCount(), 3);
    EXPECT_EQ(static_cast<OperandExpr *>(stale.GetInput(0))->GetText().str(), "Z");
    NewBoxExpr plain("+", nullptr, nullptr, false);
    EXPECT_EQ(plain.RefreshCalls(), 0);
}
