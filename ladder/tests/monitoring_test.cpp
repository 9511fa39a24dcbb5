// Monitoring: the entries a program's elements create for their operands, what they draw with the
// live values, and the power flow that boxes pass on; the comment and head width of module boxes.
#include "laddertestutil.h"

#include "ladder/assignexpr.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/outputitem.h"
#include "ladder/paintparams.h"
#include "ladder/watchline.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// A host that knows module signatures and calls document 7 online while asked to.
class OnlineModuleHost : public laddertest::SignatureHost
{
public:
    int IsDocumentOnline(intptr_t document) const override { return online && document == 7 ? 1 : 0; }
    std::string GetModuleComment(std::string_view name) const override
    {
        return name == "FB" ? "Drives the pump" : "";
    }
    bool online = false;
};

class Monitoring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = Paint().gridUnit;
        Paint().gridUnit = 16;
    }
    void TearDown() override
    {
        PaintParams &p = Paint();
        p.gridUnit = m_saved;
        p.monitoringActive = false;
        p.boxCommentRows = 0;
        p.flowPens.Clear();
    }

private:
    int m_saved = 0;
};

void setLiveBit(WatchLine *line, int value)
{
    line->SetValue({static_cast<unsigned char>(value)}, true);
}

void setLiveWord(WatchLine *line, int value)
{
    line->SetValue({static_cast<unsigned char>(value & 0xFF), static_cast<unsigned char>((value >> 8) & 0xFF)}, true);
    line->SetValueText(std::to_string(value));
}

const char *watchName(const WatchLine *line)
{
    return static_cast<const NameVarDesc *>(line->GetDesc())->GetName();
}

} // namespace

// Every operand of a rung gets an entry, jump coils excepted; word operands over a WORD type.
TEST_F(Monitoring, ElementsCreateEntriesForTheirOperands)
{
    auto *box = new NewBoxExpr("+", nullptr, new OperandExpr("MW1"), false);
    box->ApplyFieldText("+", nullptr, nullptr);
    static_cast<OperandExpr *>(box->GetInput(1))->GetText().Assign("MW2");
    auto *series = new LDAnd();
    series->Append(new LDContact("E0.0"));
    series->Append(box);
    auto *rung = new LDAssign("A1.0", series);
    auto *jump = new OutputItem("L1");
    jump->SetAllFlags(OutputItem::Jump);
    rung->GetCoils().Append(jump);
    rung->GetRightElements().Append(new AssignExpr("MW9", new OperandExpr("MW3")));
    NetworkListWindow list;
    list.AppendNetwork(new Network(rung));
    WatchList watch;
    list.CreateWatchLines(watch);
    std::vector<std::string> names;
    for (int i = 0; i < watch.GetCount(); ++i)
        names.push_back(watchName(watch.GetAt(i)));
    EXPECT_EQ(names, (std::vector<std::string>{"A1.0", "E0.0", "MW1", "MW2", "MW9", "MW3"}));
    EXPECT_EQ(watch.GetAt(1)->GetType()->GetKind(), 0) << "a contact's input bit";
    EXPECT_TRUE(IsWordWatchLine(watch.GetAt(2)));
    EXPECT_TRUE(watch.GetAt(0)->HasFlag(WatchLine::Output));
    // The edit position names the entry: coil 1 of the rung end, the contact, output 1.
    EditInfo info;
    info.index = 1;
    EXPECT_EQ(rung->GetWatchLine(info), watch.GetAt(0));
    info.index = 2;
    EXPECT_EQ(rung->GetWatchLine(info), nullptr) << "the jump has none";
    info.index = 0;
    EXPECT_EQ(series->GetWatchLine(info), watch.GetAt(1)) << "a range of the first member alone";
    info.index = LDOperator::RangeCode(0, 1);
    EXPECT_EQ(series->GetWatchLine(info), nullptr);
    info.index = 1;
    EXPECT_EQ(rung->GetRightElements().GetAt(0)->GetWatchLine(info), watch.GetAt(4));
    // A clone is not bound to the entries.
    std::unique_ptr<ExprTree> copy(series->GetAt(0)->Clone());
    info.index = 0;
    EXPECT_EQ(copy->GetWatchLine(info), nullptr);
}

// Online, box inputs and assignment outputs show their values and word operands make room for
// them; offline the plain text.
TEST_F(Monitoring, OperandsShowTheirLiveValues)
{
    OnlineModuleHost host;
    AssignExpr assign("MW9", new OperandExpr("MW3"));
    assign.SetOwner(7);
    WatchList watch;
    assign.CreateWatchLines(watch);
    ASSERT_EQ(watch.GetCount(), 2);
    setLiveWord(watch.GetAt(0), 12);
    setLiveWord(watch.GetAt(1), 42);
    laddertest::FakeCanvas canvas;
    OperandExpr &input = *static_cast<OperandExpr *>(assign.GetInput());
    const int offline = input.MeasureWidth(canvas, 0);
    assign.MeasureWidth(canvas, 0);
    assign.Draw(canvas, 400, 0, nullptr, 1);
    EXPECT_EQ(canvas.TextsOf("MW3").size(), 1u);
    EXPECT_EQ(canvas.TextsOf("MW9").size(), 1u);
    host.online = true;
    EXPECT_EQ(input.MeasureWidth(canvas, 0), offline + 4 * 16);
    canvas.calls.clear();
    assign.MeasureWidth(canvas, 0);
    assign.Draw(canvas, 400, 0, nullptr, 1);
    EXPECT_EQ(canvas.TextsOf("MW3=42").size(), 1u);
    EXPECT_EQ(canvas.TextsOf("MW9=12").size(), 1u);
}

// A module call on the rung passes on its result: flow when the result bit is on (off when
// negated), undetermined while not monitored or without a value.
TEST_F(Monitoring, ModuleCallBoxPassesItsResultOn)
{
    OnlineModuleHost host;
    host.signatures["FB"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 2, 1);
    NewBoxExpr box("FB", "T1", nullptr, true);
    box.InsertInput(0, nullptr);
    WatchList watch;
    box.CreateWatchLines(watch);
    ASSERT_GE(watch.GetCount(), 1);
    EXPECT_STREQ(watchName(watch.GetAt(0)), "T1.O1");
    PaintParams &p = Paint();
    auto pushed = [&] {
        laddertest::FakeCanvas canvas;
        p.flowPens.Clear();
        p.flowPens.Push(LPen::Flow);
        box.MeasureWidth(canvas, 0);
        box.Draw(canvas, 500, 100, nullptr, 1);
        return p.flowPens.Top();
    };
    EXPECT_EQ(box.GetFlowPen(), LPen::Undetermined) << "not monitored";
    p.monitoringActive = true;
    EXPECT_EQ(pushed(), LPen::Undetermined) << "no value yet";
    setLiveBit(watch.GetAt(0), 1);
    EXPECT_EQ(pushed(), LPen::Flow);
    box.SetNegated(true);
    EXPECT_EQ(pushed(), LPen::NoFlow);
    setLiveBit(watch.GetAt(0), 0);
    EXPECT_EQ(pushed(), LPen::Flow);
    // The outputs after the first have entries of their own, named by the edit index -2 - k.
    host.signatures["FB2"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 1, 3);
    NewBoxExpr two("FB2", "T3", new OperandExpr("E0.0"), true);
    ASSERT_EQ(two.GetOutputs().GetCount(), 2);
    two.GetOutputs().GetAt(1)->GetName().Assign("MW5");
    WatchList outputs;
    two.CreateWatchLines(outputs);
    EditInfo info;
    info.index = -3;
    ASSERT_NE(two.GetWatchLine(info), nullptr);
    EXPECT_STREQ(watchName(two.GetWatchLine(info)), "MW5");
    info.index = -1;
    EXPECT_EQ(two.GetWatchLine(info), nullptr) << "the instance field";
    // A box with its first slot filled does not sit on the rung.
    NewBoxExpr fed("FB", "T2", new OperandExpr("E0.0"), true);
    EXPECT_EQ(fed.GetFlowPen(), LPen::Undetermined);
    NewBoxExpr plus("+", nullptr, new OperandExpr("MW1"), false);
    EXPECT_EQ(plus.GetFlowPen(), LPen::NoFlow);
}

TEST_F(Monitoring, CompareBoxComparesItsInputs)
{
    OnlineModuleHost host;
    Paint().monitoringActive = true;
    struct Case
    {
        const char *op;
        int a, b;
        LPen pen;
    };
    for (const Case &c : {Case{"<", 3, 5, LPen::Flow}, Case{"<", 5, 3, LPen::NoFlow}, Case{">=", 5, 5, LPen::Flow},
                          Case{"<>", -1, -1, LPen::NoFlow}, Case{">", -1, -2, LPen::Flow}}) {
        SCOPED_TRACE(testing::Message() << c.a << c.op << c.b);
        host.signatures[c.op] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 3, 1);
        NewBoxExpr box(c.op, nullptr, nullptr, false);
        box.AppendInput(nullptr);
        box.AppendInput(new OperandExpr("MW1"));
        box.AppendInput(new OperandExpr("MW2"));
        ASSERT_TRUE(box.IsModuleCall() && box.IsCompareBox());
        WatchList watch;
        box.CreateWatchLines(watch);
        ASSERT_GE(watch.GetCount(), 2);
        EXPECT_STREQ(watchName(watch.GetAt(0)), "MW1");
        EXPECT_EQ(box.GetFlowPen(), LPen::Undetermined) << "no values yet";
        setLiveWord(watch.GetAt(0), c.a);
        setLiveWord(watch.GetAt(1), c.b);
        EXPECT_EQ(box.GetFlowPen(), c.pen);
    }
}

// The comment above a module call: its own, unless empty or starting with an apostrophe; then
// the called module's comment after an apostrophe.
TEST_F(Monitoring, ModuleBoxShowsItsOrItsModulesComment)
{
    OnlineModuleHost host;
    host.signatures["FB"] = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 1, 1);
    host.signatures["PRG"] = laddertest::MakeSignature(ModuleSignature::Program, 1, 1);
    Paint().boxCommentRows = 2;
    Paint().gridUnit = 40;
    struct Case
    {
        const char *name;
        const char *comment;
        const char *shown;
    };
    for (const Case &c : {Case{"FB", "", "'Drives"}, Case{"FB", "'old", "'Drives"}, Case{"FB", "Mine", "Mine"},
                          Case{"PRG", "", nullptr}}) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.comment);
        NewBoxExpr box(c.name, "I1", nullptr, true);
        box.InsertInput(0, nullptr);
        box.GetComment().Assign(c.comment);
        laddertest::FakeCanvas canvas;
        box.MeasureWidth(canvas, 0);
        box.Draw(canvas, 600, 200, nullptr, 1);
        std::vector<std::string> green;
        for (const auto &call : canvas.calls)
            if (call.kind == "text" && call.colour == CommentColour)
                green.push_back(call.text);
        if (!c.shown) {
            EXPECT_TRUE(green.empty());
            continue;
        }
        ASSERT_FALSE(green.empty());
        EXPECT_EQ(green.front().rfind(c.shown, 0), 0u) << green.front();
    }
}

// An input-output parameter counts its name plus the text height towards the head's width.
TEST_F(Monitoring, InOutParametersWidenTheHead)
{
    OnlineModuleHost host;
    ModuleSignature sig = laddertest::MakeSignature(ModuleSignature::FunctionBlock, 1, 1);
    sig.inputs.push_back({"BUFFER", 0, 3});
    host.signatures["FB"] = sig;
    NewBoxExpr box("FB", "", nullptr, false);
    laddertest::FakeCanvas canvas;
    EXPECT_EQ(box.MeasureHeadWidth(canvas), 16 + 2 * (6 * 8 + 12));
}
