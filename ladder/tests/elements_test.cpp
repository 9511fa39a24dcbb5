/*
 * Checks the ladder elements one class at a time: their records in the file, the compiler text
 * they generate, numbering, normalisation, power flow and heights. Most tests build a small tree,
 * then compare the exact bytes or text that saved() and text() return; loaded() goes the other way
 * and reads a record at a chosen file version. That version is shared state, so loaded() sets it
 * for the read and puts the current one back. Boxes that call a module look up their signature
 * while being built or loaded, so a SignatureHost has to be filled first.
 */
#include "laddertestutil.h"

#include "ladder/assignexpr.h"
#include "ladder/jumpexpr.h"
#include "ladder/ladderfile.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/operandtext.h"
#include "ladder/paintparams.h"
#include "ladder/pinlist.h"
#include "ladder/returnexpr.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ladder;
using laddertest::Bytes;

namespace {

// The flag last marks the final element of a list, which is stored in the type byte.
std::string saved(ExprTree &element, bool last = false)
{
    MEMSERDEV d;
    EXPECT_TRUE(element.Save(d, last));
    return d.GetBytes();
}

// Reads one element record (type byte first) at the given file version.
std::unique_ptr<ExprTree> loaded(const std::string &bytes, int version = CurrentLadderFileVersion)
{
    // The version is global to the loader. It is restored before returning, so a test of an old
    // version does not affect the next one.
    SetLadderFileVersion(version);
    MEMSERDEV d(bytes);
    uint8_t typeByte = 0;
    ExprTree *element = nullptr;
    const bool ok = ReadByte(d, typeByte) && ReadAndLoadElement(typeByte, d, element);
    SetLadderFileVersion(CurrentLadderFileVersion);
    // A successful load must have used up every byte. A failed one gives null, and how far it read
    // does not matter.
    if (ok) {
        EXPECT_EQ(d.Remaining(), 0) << "record not read to its end";
    }
    return std::unique_ptr<ExprTree>(ok ? element : nullptr);
}

std::string text(ExprTree &element, int atRoot = 1)
{
    MEMSERDEV d;
    element.GenerateText(d, 0, atRoot);
    return d.GetBytes();
}

// The series takes over its members, and a null member is kept as an empty slot.
LDAnd *series(std::initializer_list<ExprTree *> members)
{
    auto *s = new LDAnd();
    for (ExprTree *m : members)
        s->Append(m);
    return s;
}

LDOr *parallel(std::initializer_list<ExprTree *> members)
{
    auto *p = new LDOr();
    for (ExprTree *m : members)
        p->Append(m);
    return p;
}

// The caller owns the contact until a parent element or a smart pointer takes it.
LDContact *contact(const char *operand, bool negated = false)
{
    auto *c = new LDContact(operand);
    c->SetNegated(negated);
    return c;
}

} // namespace

TEST(ExprTree, NewElementsAndTypeBytes)
{
    OperandExpr operand("A1.0");
    // -1 stands for no owner and no number yet.
    EXPECT_EQ(operand.GetOwner(), -1);
    EXPECT_EQ(operand.GetNumber(), -1);
    EXPECT_FALSE(operand.IsNegated());
    operand.SetNegated(true);
    MEMSERDEV d;
    EXPECT_TRUE(operand.WriteTypeByte(d, TypeOperand, true));
    AssignExpr assign(nullptr, nullptr);
    EXPECT_TRUE(assign.WriteTypeByte(d, TypeAssign, false));
    // The first byte is type 1 with 0x40 for the last element and 0x80 for negated: 0xC1. The
    // second is the bare type 3.
    EXPECT_EQ(d.GetBytes(), "\xC1\x03");
    EXPECT_FALSE(operand.Contains(&assign));
}

TEST(ExprTree, Factories)
{
    // The bit above the low byte does not affect the choice: 0x105 makes the same kind of element
    // as 5.
    std::unique_ptr<ExprTree> box(CreateExprElement(0x105));
    ASSERT_TRUE(box && box->IsBox());
    // Code 8, the rung end, belongs to the other factory.
    EXPECT_EQ(CreateExprElement(8), nullptr);
    std::unique_ptr<ExprTree> parallel(CreateLDElement(0x10A));
    ASSERT_TRUE(parallel);
    EXPECT_EQ(parallel->GetTypeCode(), TypeParallel);
    EXPECT_EQ(CreateLDElement(12), nullptr);
    for (int code = 1; code <= 11; ++code) {
        ExprTree *created = CreateExprElement(code);
        // Each code from 1 to 11 is known to one of the two factories. The second is asked when
        // the first returns null.
        std::unique_ptr<ExprTree> e(created ? created : CreateLDElement(code));
        ASSERT_TRUE(e) << code;
    }
}

TEST(ExprTree, BaseLoadReadsTheOldNegation)
{
    // A version-0 operand record: int16 negation, then the text in the long form.
    auto element = loaded(Bytes().b({0x01}).b({0xFF, 0xFF}).longStr("E1.0").data, 0);
    ASSERT_TRUE(element);
    // The bytes FF FF are -1, and the record below has 1; both count as negated, so the test is
    // for a value other than zero.
    EXPECT_TRUE(element->IsNegated());
    auto positive = loaded(Bytes().b({0x01}).i16(1).longStr("E1.0").data, 0);
    ASSERT_TRUE(positive);
    EXPECT_TRUE(positive->IsNegated());
}

TEST(OperandExpr, CompilerText)
{
    // The final "s" is dropped only after plain digits: "10s" gives "10", but "A10s" is a symbol
    // and keeps it. Symbols are put between ":" and ";", even an empty one, while an address such
    // as A1.0 stays as it is.
    const std::pair<const char *, const char *> cases[] = {
        {"K100", "@100"}, {"V7", "@7"}, {"10s", "10"}, {"10S", "10"},
        {"s", ":s;"},     {"A10s", ":A10s;"}, {"", ":;"}, {"A1.0", "A1.0"}, {"Motor", ":Motor;"},
    };
    for (const auto &[input, expected] : cases) {
        OperandExpr operand(input);
        EXPECT_EQ(text(operand), expected) << input;
    }
}

TEST(OperandExpr, EmptyTextIsNotNumberedAndMeasuresOneUnit)
{
    Paint().gridUnit = 10;
    laddertest::FakeCanvas canvas;
    OperandExpr empty("");
    int counter = 4;
    empty.Number(counter);
    // An operand without text takes no number and leaves the counter for the next one.
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(empty.GetNumber(), -1);
    // One grid unit of 10 plus 1, even with nothing to show.
    EXPECT_EQ(empty.MeasureWidth(canvas, 0), 11);
    OperandExpr full("E1");
    full.Number(counter);
    EXPECT_EQ(full.GetNumber(), 4);
    EXPECT_EQ(counter, 5);
}

TEST(OperandText, FileAndDisplayForms)
{
    // A leading "@" becomes "&" in the file, and the name after it is wrapped like any symbol. The
    // display form undoes both.
    EXPECT_EQ(ToFileText("@TIMER"), "&:TIMER;");
    EXPECT_EQ(ToDisplayText("&:TIMER;"), "@TIMER");
    EXPECT_EQ(ToFileText("Pump_On"), ":Pump_On;");
    EXPECT_EQ(ToDisplayText(":Pump_On;"), "Pump_On");
    EXPECT_EQ(ToDisplayText(""), "");
    EXPECT_EQ(ToFileText("A1.0"), "A1.0");
    EXPECT_EQ(ToDisplayText("A1.0"), "A1.0");
    EXPECT_EQ(ToFileText("@$1F"), "&:$1F;");
}

TEST(OperandText, CommentedTexts)
{
    std::string comment;
    std::string operand;
    SplitCommentedText("(*Motor on*)E1.0", comment, operand);
    EXPECT_EQ(comment, "Motor on");
    EXPECT_EQ(operand, "E1.0");
    // Nested comments are counted, so the comment ends at the closing mark that matches the first
    // one. Blanks before it and in front of the operand are dropped.
    SplitCommentedText(" (*a (*nested*) b*)  E2.0", comment, operand);
    EXPECT_EQ(comment, "a (*nested*) b");
    EXPECT_EQ(operand, "E2.0");
    // A comment that is never closed is no comment: the whole text becomes the operand, and the
    // comment left from the call before is cleared.
    SplitCommentedText("(*open E1.0", comment, operand);
    EXPECT_EQ(comment, "");
    EXPECT_EQ(operand, "(*open E1.0");
    SplitCommentedText("E3.0", comment, operand);
    EXPECT_EQ(comment, "");
    EXPECT_EQ(operand, "E3.0");
}

// Every element class writes its record, reads it back and writes the same bytes again.
TEST(Records, RoundTripOfEveryElement)
{
    // FB7 must be known both when the box is built and when it is loaded. Without the signature it
    // would become a named box with no outputs.
    laddertest::SignatureHost host;
    host.signatures["FB7"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 2, 3);
    // The vector holds plain pointers, and each element is deleted at the end of its turn in the
    // loop.
    std::vector<std::pair<const char *, ExprTree *>> cases;
    cases.push_back({"operand", new OperandExpr("A1.0")});
    cases.push_back({"negated operand", [] { auto *o = new OperandExpr("Sym"); o->SetNegated(true); return o; }()});
    auto *assign = new AssignExpr("A2.0", contact("E0.0"));
    assign->GetOutputs().Append(new OutputItem("A2.1"));
    assign->GetOutputs().GetAt(1)->SetAllFlags(OutputItem::SetReset);
    cases.push_back({"assignment", assign});
    cases.push_back({"jump", new JumpExpr("NEXT", new OperandExpr("E0.1"))});
    cases.push_back({"return", new ReturnExpr(series({contact("E0.2"), contact("E0.3", true)}))});
    auto *coil = new LDAssign("A3.0", parallel({contact("E1.0"), series({contact("E1.1"), contact("E1.2")})}));
    coil->GetCoils().GetAt(0)->GetComment().Assign("Lamp");
    auto *jumpCoil = new OutputItem("L1");
    jumpCoil->SetAllFlags(OutputItem::Jump);
    coil->GetCoils().Append(jumpCoil);
    cases.push_back({"coil rung end", coil});
    auto *withContact = contact("E4.0", true);
    withContact->GetComment().Assign("Start");
    cases.push_back({"contact with comment", withContact});
    auto *box = new NewBoxExpr("+", nullptr, new OperandExpr("MW1"), false);
    box->ApplyFieldText("+", nullptr, nullptr);
    cases.push_back({"operator box", box});
    auto *module = new NewBoxExpr("FB7", "MW20", new OperandExpr("E5.0"), true);
    module->GetOutputs().GetAt(0)->GetName().Assign("A5.1");
    module->GetComment().Assign("call");
    cases.push_back({"module box", module});
    auto *holes = new LDAnd();
    holes->Append(contact("E6.0"));
    holes->Append(nullptr);
    holes->Append(contact("E6.1"));
    cases.push_back({"series with an empty slot", holes});
    cases.push_back({"empty series", new LDAnd()});
    for (auto &[name, element] : cases) {
        SCOPED_TRACE(name);
        const std::string first = saved(*element);
        auto back = loaded(first);
        ASSERT_TRUE(back);
        // Comparing bytes covers each stored field at once, without a comparison for every class.
        EXPECT_EQ(saved(*back), first);
        std::unique_ptr<ExprTree> clone(element->Clone());
        EXPECT_EQ(saved(*clone), first);
        // The clone is also compared by its generated text, in addition to its record.
        EXPECT_EQ(text(*clone), text(*element));
        delete element;
    }
}

TEST(Records, ListForms)
{
    LDAnd empty;
    // 0x09 is the series, and 0xFF in place of a first member says that the list is empty.
    EXPECT_EQ(saved(empty), "\x09\xFF");
    LDAnd holes;
    holes.Append(contact("A"));
    holes.Append(nullptr);
    holes.Append(contact("B"));
    // 0x0B is a contact, 0x00 the empty slot, and 0x4B a contact with the last mark 0x40. The list
    // carries no count, so this mark is what ends it.
    EXPECT_EQ(saved(holes), Bytes().b({0x09, 0x0B}).shortStr(":A;").b({0x00, 0x4B}).shortStr(":B;").data);
    auto back = loaded(saved(holes));
    ASSERT_TRUE(back);
    auto *members = static_cast<LDAnd *>(back.get());
    ASSERT_EQ(members->GetCount(), 3);
    EXPECT_EQ(members->GetAt(1), nullptr);
    // A rung end without coils and right-hand elements, without input.
    LDAssign bare(nullptr, nullptr);
    // In order: type 8, no right-hand elements, no input, and a coil count of zero in two bytes.
    // The length is given because the literal contains zero bytes.
    EXPECT_EQ(saved(bare), std::string("\x08\xFF\x00\x00\x00", 5));
}

TEST(Records, VersionRules)
{
    // Version 13: no right-hand list in the rung end record.
    auto coil13 = loaded(Bytes().b({0x08, 0x0B}).shortStr("E0.0").b({1, 0}).shortStr("A0.0").data, 13);
    // In the pair 1, 0 the first byte is the number of coils and the second the flags of the only
    // coil.
    ASSERT_TRUE(coil13);
    EXPECT_EQ(text(*coil13), "w E0.0\r\nq A0.0\r\n");
    // Version 61: the pin list count is one byte.
    auto coil61 = loaded(Bytes().b({0x08, 0xFF, 0x0B}).shortStr("E0.0").b({1, 0}).shortStr("A0.0").data, 61);
    // The 0xFF after the type is the empty right-hand list, which version 13 did not have.
    ASSERT_TRUE(coil61);
    EXPECT_EQ(text(*coil61), "w E0.0\r\nq A0.0\r\n");
    // Version 0 jump: the label in the long form; written back in the short form.
    auto jump = loaded(Bytes().b({0x06}).longStr("L1").b({0x01}).i16(0).longStr("E1.0").data, 0);
    ASSERT_TRUE(jump);
    // The int16 0 in the old operand means not negated, so the new type byte carries no mark for
    // it.
    EXPECT_EQ(saved(*jump), Bytes().b({0x06}).shortStr("L1").b({0x01}).shortStr("E1.0").data);
    // Version 27: keyword boxes were stored with type code 4; the name tells the kind.
    auto keywordBox = loaded(Bytes().b({0x04, 0x01}).shortStr("A").b({0x41}).shortStr("B").shortStr("@+").data, 27);
    ASSERT_TRUE(keywordBox);
    // The name "@+" makes it an operator box despite the stored code 4, and saving writes code 2.
    EXPECT_EQ(keywordBox->GetTypeCode(), TypeOperatorBox);
    EXPECT_EQ(saved(*keywordBox).substr(0, 1), "\x02");
    // Version 0 assignment: the negation sits between the input and the outputs.
    auto assign = loaded(Bytes().b({0x03, 0x01}).i16(0).longStr("E1.0").i16(1).i16(1).i16(1).shortStr("A1.0").data, 0);
    ASSERT_TRUE(assign);
    // The operand's own negation is 0 here, so the 1 that follows the operand belongs to the
    // assignment.
    EXPECT_TRUE(assign->IsNegated());
    EXPECT_TRUE(static_cast<AssignExpr *>(assign.get())->GetOutputs().GetAt(0)->TestFlags(OutputItem::Inverted));
}

TEST(Records, TruncatedRecordsFail)
{
    laddertest::SignatureHost host;
    host.signatures["FB7"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 2, 3);
    auto *module = new NewBoxExpr("FB7", "MW20", new OperandExpr("E5.0"), true);
    // The tree mixes series, parallel, assignment and module box, so that the cuts below fall
    // inside many kinds of record.
    LDAssign rung("A1.0", series({contact("E1.0"), parallel({contact("E1.1"), contact("E1.2")})}));
    rung.GetRightElements().Append(new AssignExpr("A2.0", module));
    module->SetEnableInput(1);
    const std::string full = saved(rung);
    // The full record must load first; otherwise the failures of the shortened ones would prove
    // nothing.
    ASSERT_TRUE(loaded(full));
    // Every proper prefix is tried, starting with the type byte alone.
    for (size_t n = 1; n < full.size(); ++n)
        EXPECT_FALSE(loaded(full.substr(0, n))) << n;
}

TEST(Records, DeepNestingIsRefused)
{
    std::string bytes;
    for (int i = 0; i < 5000; ++i)
        bytes += "\x07";
    // The operand at the end makes the record complete, so it is the 5000 levels that are refused
    // and not missing data. Without a limit, the depth of the recursion would be set by the file.
    bytes += Bytes().b({0x01}).shortStr("E0.0").data;
    EXPECT_FALSE(loaded(bytes));
}

TEST(AssignExpr, CompilerText)
{
    AssignExpr two("A1.0", new OperandExpr("E0.0"));
    two.GetOutputs().Append(new OutputItem("A1.1"));
    EXPECT_EQ(text(two), "E0.0 qA1.0 qA1.1)\r\n");
    AssignExpr gap("A1.0", new OperandExpr("E0.0"));
    gap.GetOutputs().Append(new OutputItem(""));
    gap.GetOutputs().Append(new OutputItem("A1.2"));
    // An empty output ends the list: A1.2 behind it is not written.
    EXPECT_EQ(text(gap), "E0.0 qA1.0)\r\n");
    laddertest::SignatureHost host;
    host.signatures["Counter"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 1, 1);
    host.signatures["FB2"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 1, 3);
    AssignExpr counter("A1.0", new NewBoxExpr("Counter", "Z3", new OperandExpr("E0.0"), false));
    // The counter call writes its instance and its input, but nothing for the assignment's output.
    EXPECT_EQ(text(counter), "sZ3\r\nmE0.0\r\n");
    host.signatures[">"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 3, 1);
    auto *relation = new NewBoxExpr(">", nullptr, nullptr, false);
    // The first of the three inputs is left empty; the two compared values follow it.
    relation->AppendInput(nullptr);
    relation->AppendInput(new OperandExpr("MW1"));
    relation->AppendInput(new OperandExpr("MW2"));
    AssignExpr compare("M1.0", relation);
    EXPECT_EQ(text(compare), "(MW1>MW2 qM1.0)\r\n");
    AssignExpr call("A1.0", new NewBoxExpr("FB2", "MW4", new OperandExpr("E0.0"), false));
    call.GetOutputs().Append(new OutputItem("A1.1"));
    // Outputs are fetched by position from O32 on: A1.0 gets O32 and A1.1 gets O33.
    EXPECT_EQ(text(call), ":FB2;\r\nmE0.0\r\nl(O32 qA1.0)\r\nl(O33 qA1.1)\r\n");
}

TEST(JumpAndReturn, WriteNoStatements)
{
    JumpExpr jump("L1", contact("E0.0"));
    ReturnExpr ret(contact("E0.0"));
    // Neither element writes anything, not even the contact at its input.
    EXPECT_EQ(text(jump), "");
    EXPECT_EQ(text(ret), "");
}

TEST(LDContact, CompilerText)
{
    EXPECT_EQ(text(*std::unique_ptr<ExprTree>(contact("NOP"))), "a\r\n");
    // NOP gives the same text negated or not.
    EXPECT_EQ(text(*std::unique_ptr<ExprTree>(contact("NOP", true))), "a\r\n");
    LDContact start("E0.0");
    start.SetNegated(true);
    start.GetComment().Assign("Start");
    // The negation comes before the operand, and the comment follows it after a quotation mark.
    EXPECT_EQ(text(start), "n E0.0 \"Start\r\n");
    auto back = loaded(Bytes().b({0x0B}).shortStr("(*Start*)E0.0").data);
    ASSERT_TRUE(back);
    // The file keeps comment and operand in one text, which loading splits again.
    EXPECT_EQ(static_cast<LDContact *>(back.get())->GetComment().str(), "Start");
    EXPECT_EQ(static_cast<LDContact *>(back.get())->GetOperand().str(), "E0.0");
}

TEST(LDOperator, CompilerTextAndRanges)
{
    std::unique_ptr<ExprTree> s(series({contact("A1.0"), contact("B", true)}));
    // The first member has no "u"; the others do, with "n" added when negated.
    EXPECT_EQ(text(*s), "( A1.0\r\nun :B;\r\n)\r\n");
    std::unique_ptr<ExprTree> p(parallel({contact("E0.0"), nullptr, contact("E0.1")}));
    // The empty slot leaves no trace in the text, not even an "o".
    EXPECT_EQ(text(*p), "( E0.0\r\no E0.1\r\n)\r\n");
    EXPECT_EQ(LDOperator::RangeFirst(258), 2);
    EXPECT_EQ(LDOperator::RangeLast(258), 2);
    // A code can hold a last member that lies before the first, so code that walks a range must
    // cope with an empty one.
    EXPECT_LT(LDOperator::RangeLast(130), LDOperator::RangeFirst(130));
}

TEST(LDOperator, NormalizeFlattens)
{
    LDAssign rung(nullptr, series({series({contact("A"), contact("B")})}));
    // The inner series is dissolved into the outer one, so its two contacts become direct members.
    rung.Normalize();
    ASSERT_EQ(rung.GetInput()->GetTypeCode(), TypeSeries);
    auto *flat = static_cast<LDAnd *>(rung.GetInput());
    ASSERT_EQ(flat->GetCount(), 2);
    EXPECT_EQ(flat->GetAt(0)->GetTypeCode(), TypeContact);
    LDAnd outer;
    outer.Append(contact("X"));
    outer.Append(parallel({contact("Y")}));
    outer.Append(new LDOr());
    outer.Normalize();
    // A parallel connection with one member is replaced by that member, and an empty one
    // disappears: three members become two.
    ASSERT_EQ(outer.GetCount(), 2);
    EXPECT_EQ(outer.GetAt(1)->GetTypeCode(), TypeContact);
    // The contact was lifted out of its parallel connection, and its owner is back at -1.
    EXPECT_EQ(outer.GetAt(1)->GetOwner(), -1);
}

namespace {

// A contact that reports a pen chosen by the test, so that the rules for combining pens can be
// tried without any live values.
struct FixedPen : LDContact
{
    explicit FixedPen(LPen pen) : LDContact("X"), pen(pen) {}
    LPen GetFlowPen() override { return pen; }
    ExprTree *Clone() const override { return new FixedPen(pen); }
    LPen pen;
};

} // namespace

TEST(LDOperator, PowerFlow)
{
    LDOr undetermined;
    undetermined.Append(new FixedPen(LPen::NoFlow));
    undetermined.Append(new FixedPen(LPen::Undetermined));
    // In a parallel connection, Undetermined outweighs NoFlow, and Flow outweighs both.
    EXPECT_EQ(undetermined.GetFlowPen(), LPen::Undetermined);
    undetermined.Append(new FixedPen(LPen::Flow));
    EXPECT_EQ(undetermined.GetFlowPen(), LPen::Flow);
    LDOr none;
    none.Append(new FixedPen(LPen::NoFlow));
    EXPECT_EQ(none.GetFlowPen(), LPen::NoFlow);
    LDAnd chain;
    chain.Append(new FixedPen(LPen::Flow));
    chain.Append(new FixedPen(LPen::NoFlow));
    // The pen stack is shared with the painting code. Asking for the flow must leave it as deep as
    // before, or later pens would be taken from the wrong level.
    const int depth = Paint().flowPens.GetDepth();
    EXPECT_EQ(chain.GetFlowPen(), LPen::NoFlow);
    EXPECT_EQ(Paint().flowPens.GetDepth(), depth);
}

TEST(LDAssign, CompilerText)
{
    LDAssign bare(nullptr, nullptr);
    // An open rung without input still writes "wa", as the start of a statement.
    EXPECT_EQ(text(bare), "wa\r\n");
    LDAssign rung("A1.0", contact("E0.0"));
    // Appends a further coil to the rung, which then owns it; the first coil, A1.0, comes from the
    // constructor.
    auto add = [&](const char *name, int flags, const char *comment = "") {
        auto *item = new OutputItem(name);
        item->SetAllFlags(flags);
        item->GetComment().Assign(comment);
        rung.GetCoils().Append(item);
    };
    add("A1.1", OutputItem::Inverted);
    add("A1.2", OutputItem::SetReset, "on");
    add("A1.3", OutputItem::SetReset | OutputItem::Inverted);
    add("Z1", OutputItem::IncDec);
    add("Z2", OutputItem::IncDec | OutputItem::Inverted);
    add("L1", OutputItem::Jump);
    // Inverted changes the letter or adds to it: "q" becomes "qn", "s" becomes "r" and "j" becomes
    // "i". A jump writes "b" and closes its label with a semicolon.
    EXPECT_EQ(text(rung), "w E0.0\r\nq A1.0\r\nqn A1.1\r\ns A1.2 \"on\r\nr A1.3\r\nj Z1\r\ni Z2\r\nb L1;\r\n");
    // The jump, as the last coil, is taken out and deleted so that a return can take its place.
    // The return writes nothing.
    rung.GetCoils().RemoveAndDelete(rung.GetCoils().GetCount() - 1);
    add("", OutputItem::Return);
    EXPECT_EQ(text(rung), "w E0.0\r\nq A1.0\r\nqn A1.1\r\ns A1.2 \"on\r\nr A1.3\r\nj Z1\r\ni Z2\r\n");
}

TEST(LDAssign, Heights)
{
    const int r = Paint().textRows;
    LDAssign one("A1.0", nullptr);
    // With 0 as argument the single coil takes 2 * (r + 2) rows, twice what a rung end without
    // coils takes. With 1 both take r + 2.
    EXPECT_EQ(one.MeasureHeight(0), 2 * r + 4);
    EXPECT_EQ(one.MeasureHeight(1), r + 2);
    LDAssign none(nullptr, nullptr);
    EXPECT_EQ(none.MeasureHeight(0), r + 2);
    EXPECT_EQ(none.MeasureHeight(1), r + 2);
}

TEST(LDAssign, RemoveNonBoxesKeepsBoxesWithEnable)
{
    LDAssign rung("A1.0", contact("E0.0"));
    auto &right = rung.GetRightElements();
    auto *enabled = new NewBoxExpr("+", nullptr, nullptr, false);
    enabled->SetEnableInput(1);
    right.Append(enabled);
    right.Append(new NewBoxExpr("+", nullptr, nullptr, false));
    auto *boxInput = new NewBoxExpr("-", nullptr, nullptr, false);
    right.Append(new AssignExpr("A2.0", boxInput));
    right.Append(new AssignExpr("A2.1", contact("E1.0")));
    right.Append(nullptr);
    right.Append(contact("E2.0"));
    // Six elements go in. The box without an enable input, the assignment fed by a contact and the
    // bare contact are removed. The empty slot stays.
    rung.Normalize();
    ASSERT_EQ(right.GetCount(), 3);
    EXPECT_EQ(right.GetAt(0), enabled);
    EXPECT_EQ(right.GetAt(1)->GetTypeCode(), TypeAssign);
    // The box behind the assignment had no enable input; it was kept and given one.
    EXPECT_TRUE(boxInput->HasEnableInput());
    EXPECT_EQ(right.GetAt(2), nullptr);
}

TEST(PinList, ItemRecordsAndCounts)
{
    OutputItem item("E1.0");
    item.GetComment().Assign("Motor on");
    MEMSERDEV d;
    ASSERT_TRUE(item.Write(d));
    // The flags byte comes first, then comment and name joined in one text.
    EXPECT_EQ(d.GetBytes(), Bytes().b({0}).shortStr("(*Motor on*)E1.0").data);
    OutputItem back("");
    MEMSERDEV in(d.GetBytes());
    ASSERT_TRUE(back.Read(in));
    EXPECT_EQ(back.GetComment().str(), "Motor on");
    EXPECT_EQ(back.GetName().str(), "E1.0");
    MEMSERDEV blank(Bytes().b({0}).shortStr(" (*c*)A1.0").data);
    // Reading replaces the item's earlier texts, and a blank before the comment does no harm.
    ASSERT_TRUE(back.Read(blank));
    EXPECT_EQ(back.GetComment().str(), "c");

    PinList many;
    for (int i = 0; i < 300; ++i)
        many.Append(new OutputItem("A1.0"));
    MEMSERDEV out;
    ASSERT_TRUE(PinListWrite(many, out));
    // 300 is 0x012C, written low byte first. It does not fit in one byte, which is why the number
    // was chosen above 255.
    EXPECT_EQ(out.GetBytes().substr(0, 2), "\x2C\x01");
    PinList readBack;
    MEMSERDEV in2(out.GetBytes());
    ASSERT_TRUE(PinListRead(readBack, in2));
    EXPECT_EQ(readBack.GetCount(), 300);
    // Passing true deletes the items along with emptying the list.
    many.RemoveAll(true);
    readBack.RemoveAll(true);
    // A count that the remaining bytes cannot hold is damage.
    PinList damaged;
    MEMSERDEV lying(Bytes().i16(30000).b({0}).shortStr("A").data);
    EXPECT_FALSE(PinListRead(damaged, lying));
    // Items read before the damage was noticed are released here.
    damaged.RemoveAll(true);
}

TEST(PinList, EditFieldsNumbersAndVisits)
{
    PinList list;
    list.Append(new OutputItem("A"));
    list.Append(new OutputItem(""));
    list.Append(new OutputItem("B"));
    list.GetAt(2)->SetAllFlags(OutputItem::Jump);
    EditInfo info;
    info.index = 77;
    // There is no field 0, so the call returns 0 and must leave the info alone; 77 would show any
    // change.
    EXPECT_EQ(PinListGetEditField(list, info, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(info.index, 77);
    int counter = 5;
    PinListNumber(list, counter);
    EXPECT_EQ(list.GetAt(0)->GetNumber(), 5);
    // The empty item is passed over without using up a number: the others get 5 and 6, and the
    // counter ends at 7.
    EXPECT_EQ(list.GetAt(1)->GetNumber(), -1);
    EXPECT_EQ(list.GetAt(2)->GetNumber(), 6);
    EXPECT_EQ(counter, 7);
    // Collects the texts in the order of the visit. With NamesOnly the jump's label is left out,
    // while the empty name is still visited.
    struct Names : TextVisitor
    {
        bool NamesOnly() const override { return true; }
        void VisitTextField(const char *, String &text) override { seen.push_back(text.str()); }
        std::vector<std::string> seen;
    } names;
    PinListVisitTexts(list, names);
    EXPECT_EQ(names.seen, (std::vector<std::string>{"A", ""}));
    list.RemoveAll(true);
}

TEST(NewBoxExpr, RecordsAndPins)
{
    NewBoxExpr noInputs("+", nullptr, nullptr, false);
    // 0xFF stands for no inputs, "@+" is the file form of the operator name, and the final 0 is
    // the empty comment.
    EXPECT_EQ(saved(noInputs), Bytes().b({0x02, 0xFF}).shortStr("@+").b({0}).data);
    // A stored "+" box with three inputs keeps two; one with one input gets a "???".
    const std::string three = Bytes().b({0x02, 0x01}).shortStr("A").b({0x01}).shortStr("B").b({0x41}).shortStr("C")
                                  .shortStr("@+").b({0}).data;
    auto box3 = loaded(three);
    ASSERT_TRUE(box3);
    // The surplus third input is dropped on loading, so C does not appear in the text either.
    EXPECT_EQ(static_cast<NewBoxExpr *>(box3.get())->GetInputCount(), 2);
    EXPECT_EQ(text(*box3), "l(:A;+:B;");
    auto box1 = loaded(Bytes().b({0x02, 0x41}).shortStr("A").shortStr("@+").b({0}).data);
    ASSERT_TRUE(box1);
    auto *b1 = static_cast<NewBoxExpr *>(box1.get());
    ASSERT_EQ(b1->GetInputCount(), 2);
    EXPECT_EQ(static_cast<OperandExpr *>(b1->GetInput(1))->GetText().str(), "???");
    // Version 140: no comment in a box record.
    auto old = loaded(Bytes().b({0x04, 0xFF}).shortStr("Fn").data, 140);
    ASSERT_TRUE(old);
    // The record ends right after the name, and loading must not look for a comment behind it.
    EXPECT_EQ(old->GetTypeCode(), TypeNamedBox);
}

TEST(NewBoxExpr, ModuleCallRecordVersions)
{
    laddertest::SignatureHost host;
    host.signatures["FB1"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 1, 2);
    // Version 53: no int32 after the output list.
    const std::string v53 = Bytes().b({0x05}).shortStr("MW1").b({0x41}).shortStr("E0.0").shortStr(":FB1;").b({1})
                                .b({0}).shortStr("A1.0").data;
    auto box = loaded(v53, 53);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->GetTypeCode(), TypeModuleBox);
    // The single listed output is fetched from O33, because O32 is the output that the list does
    // not contain.
    EXPECT_EQ(text(*box), ":FB1;\r\nmE0.0\r\nl(O33 qA1.0)\r\n");
    // A module-call name without signature makes a named box without instance or outputs.
    NewBoxExpr named("FB9", "MW2", new OperandExpr("E0.0"), false);
    EXPECT_EQ(named.GetTypeCode(), TypeNamedBox);
    // Without a signature the instance MW2 is dropped and is not saved.
    EXPECT_EQ(saved(named), Bytes().b({0x04, 0x41}).shortStr("E0.0").shortStr(":FB9;").b({0}).data);
}

TEST(NewBoxExpr, CompilerTextOfModuleCalls)
{
    laddertest::SignatureHost host;
    host.signatures["FB3"] = laddertest::MakeSignature(ModuleSignature::Program, 3, 4);
    host.signatures[">"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 3, 1);
    host.signatures["Timer"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 2, 1);
    NewBoxExpr call("FB3", "MW1", new OperandExpr("A"), false);
    // The inputs are set up anew, with a gap in the middle, to see how empty pins are written.
    call.GetInputs().RemoveAll(true);
    call.AppendInput(new OperandExpr("A"));
    call.AppendInput(nullptr);
    call.AppendInput(new OperandExpr("C"));
    call.GetOutputs().RemoveAll(true);
    for (const char *out : {"Q1", "", "Q3"})
        call.GetOutputs().Append(new OutputItem(out));
    // The gap at input 1 is filled with O33, that is 32 plus its position, so that C stays third.
    // The empty output is skipped but keeps its number: Q1 is O33 and Q3 is O35.
    EXPECT_EQ(text(call), ":FB3;\r\nm:A;\r\nmO33\r\nm:C;\r\nl(O33 q:Q1;)\r\nl(O35 q:Q3;)\r\n");
    // With C gone there are empty inputs at the end only, and these write nothing.
    call.GetInputs().RemoveAndDelete(2);
    call.AppendInput(nullptr);
    call.GetOutputs().RemoveAll(true);
    EXPECT_EQ(text(call), ":FB3;\r\nm:A;\r\n");
    NewBoxExpr compare(">", nullptr, nullptr, false);
    compare.AppendInput(nullptr);
    compare.AppendInput(new OperandExpr("MW1"));
    compare.AppendInput(new OperandExpr("MW2"));
    // Outside an assignment the comparison closes its bracket by itself.
    EXPECT_EQ(text(compare), "(MW1>MW2)\r\n");
    NewBoxExpr timer("Timer", "T1", new OperandExpr("E1.0"), false);
    EXPECT_EQ(text(timer), "sT1\r\nmE1.0\r\n");
    static_cast<OperandExpr *>(timer.GetInput(0))->GetText().Clear();
    // The cleared input leaves an empty line where its "m" statement was.
    EXPECT_EQ(text(timer), "sT1\r\n\r\n");
}

TEST(NewBoxExpr, CompareBoxKeepsItsName)
{
    laddertest::SignatureHost host;
    host.signatures[">"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 3, 1);
    NewBoxExpr compare(">", nullptr, nullptr, false);
    EditInfo info;
    info.element = &compare;
    String edit("Motor");
    // The call returns 1 although the new name is not accepted, and it writes ">" back into the
    // edited text.
    EXPECT_EQ(compare.ApplyFieldText("Motor", &info, &edit), 1);
    EXPECT_EQ(edit.str(), ">");
    EXPECT_EQ(compare.GetNameText().str(), ">");
}

TEST(NewBoxExpr, CloneKeepsEmptySlots)
{
    NewBoxExpr box("Fn", nullptr, nullptr, false);
    box.AppendInput(new OperandExpr("A"));
    box.AppendInput(nullptr);
    std::unique_ptr<ExprTree> clone(box.Clone());
    auto *c = static_cast<NewBoxExpr *>(clone.get());
    // The empty slot must survive cloning, otherwise later inputs would move to other pins.
    ASSERT_EQ(c->GetInputCount(), 2);
    EXPECT_EQ(c->GetInput(1), nullptr);
}
