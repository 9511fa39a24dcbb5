/*
 * Checks the geometry of networks: how wide and high elements measure, where they are drawn and
 * which element a point hits. Most tests build an expression tree, measure and draw it on a canvas
 * that records its calls, then compare the recorded rectangles with each other or with the fields
 * found by hit testing. Measuring has to come before drawing, and drawing before hit testing,
 * because the later steps work from what the earlier ones left in the tree. One test paints into a
 * real image instead.
 */
#include "laddertestutil.h"

#include "ladder/flowpens.h"
#include "ladder/jumpexpr.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"
#include "ladder/rungdraw.h"

#include <QImage>
#include <QPainter>

#include "ladder/qpaintercanvas.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// Paint() is shared by the whole program, so the fixture saves the grid unit and puts it back. A
// unit of 10 makes expected pixels easy to read: they are rows or columns times ten. Comment
// fields are switched on again for tests that turn them off.
class Layout : public ::testing::Test
{
protected:
    void SetUp() override { m_saved = Paint().gridUnit; Paint().gridUnit = 10; }
    void TearDown() override
    {
        Paint().gridUnit = m_saved;
        Paint().commentFields = true;
    }
    int m_saved = 0;
};

// Records each visited text as field=value in visiting order. The flag given to the constructor is
// what NamesOnly answers, and with it the traversal decides whether labels and comments are
// visited too.
struct Collect : TextVisitor
{
    explicit Collect(bool names) : names(names) {}
    bool NamesOnly() const override { return names; }
    void VisitTextField(const char *field, String &text) override { seen.push_back(std::string(field) + "=" + text.str()); }
    bool names;
    std::vector<std::string> seen;
};

} // namespace

TEST_F(Layout, PinRectAndArrowHead)
{
    EXPECT_EQ(PinRect({0, 0, 30, 10}, false), (LRect{7, 9, 25, 28}));
    // With true the pin lies left of the field at the same height, from one grid unit before its
    // edge (100 - 10 = 90) to half a unit before it (95).
    EXPECT_EQ(PinRect({100, 20, 160, 30}, true), (LRect{90, 20, 95, 30}));
    laddertest::FakeCanvas canvas;
    DrawArrowHead(canvas, {0, 0}, {100, 0}, 6, 50);
    ASSERT_EQ(canvas.calls.size(), 1u);
    // The canvas records just the first corner of the triangle, which lies half the size of 6
    // before position 50, at 47.
    EXPECT_EQ(canvas.calls[0].rect.left, 47);
}

TEST(FlowPens, GrowsByFifty)
{
    FlowPens pens;
    for (int i = 0; i < 50; ++i)
        pens.Push(LPen::Flow);
    EXPECT_EQ(pens.GetCapacity(), 50);
    // Push returns the index of the new entry. The fifty-first gets index 50 and makes the
    // capacity grow from 50 to 100.
    EXPECT_EQ(pens.Push(LPen::NoFlow), 50);
    EXPECT_EQ(pens.GetCapacity(), 100);
    EXPECT_EQ(pens.Top(), LPen::NoFlow);
    pens.SetDepth(0);
    // With nothing on the stack Top answers Flow.
    EXPECT_EQ(pens.Top(), LPen::Flow);
}

TEST_F(Layout, ContactWidths)
{
    laddertest::FakeCanvas canvas;
    canvas.charWidth = 10;
    LDContact contact("ABCDE");
    // Five letters of 10 pixels are 50 pixels of text. With comment fields on they get 50, without
    // them 100.
    EXPECT_EQ(contact.MeasureWidth(canvas, 1), 50);
    Paint().commentFields = false;
    EXPECT_EQ(contact.MeasureWidth(canvas, 1), 100);
    LDContact shortText("AB");
    // AB needs just 20 pixels but gets five grid units, the same 50 as an empty parallel below.
    EXPECT_EQ(shortText.MeasureWidth(canvas, 1), 50);
    LDOr emptyParallel;
    EXPECT_EQ(emptyParallel.MeasureWidth(canvas, 1), 50);
    LDAnd emptySeries;
    // Heights are counted in grid rows, not in pixels like widths.
    EXPECT_EQ(emptySeries.MeasureHeight(1), 3);
}

TEST_F(Layout, HitTestsFollowTheLastDrawing)
{
    laddertest::FakeCanvas canvas;
    auto *series = new LDAnd();
    auto *first = new LDContact("E0.0");
    auto *second = new LDContact("E0.1");
    series->Append(first);
    series->Append(second);
    Network network(new LDAssign("A1.0", series));
    const LRect clip{0, 0, 2000, 2000};
    // Painting must come first, since HitTest gets no layout and answers from the positions of the
    // last drawing.
    network.Paint(canvas, 0, 0, true, clip);
    ASSERT_FALSE(canvas.TextsOf("E0.1").empty());
    const LRect operandText = canvas.TextsOf("E0.1")[0].rect;
    ExprTree *root = network.GetRoot();
    EditInfo info;
    // The point is one pixel inside the text, so it cannot fall on a border shared with a
    // neighbour.
    ASSERT_TRUE(root->HitTest(operandText.left + 1, operandText.top + 1, info, network.GetRootLink()));
    EXPECT_EQ(info.element, second);
    EXPECT_EQ(info.field, &second->GetOperand());
    // The slot reference points to the place in the series that holds the contact, here the second
    // member.
    EXPECT_EQ(info.slotRef, series->GetMembers().GetSlot(1));
    // The symbol square below the field selects the contact itself.
    const LRect symbol = PinRect(info.rect, false);
    EditInfo onSymbol;
    ASSERT_TRUE(root->HitTest((symbol.left + symbol.right) / 2, (symbol.top + symbol.bottom) / 2, onSymbol,
                              network.GetRootLink()));
    EXPECT_EQ(onSymbol.element, second);
    EXPECT_EQ(onSymbol.field, nullptr);
    // The coil's operand field is index 1 of the rung end.
    const LRect coilText = canvas.TextsOf("A1.0")[0].rect;
    EditInfo onCoil;
    ASSERT_TRUE(root->HitTest(coilText.left + 1, coilText.top + 1, onCoil, network.GetRootLink()));
    EXPECT_EQ(onCoil.element, root);
    EXPECT_EQ(onCoil.index, 1);
    EXPECT_EQ(onCoil.styleBits & 1u, 1u);
    // Contacts come left to right in series order, the coil to the right of both.
    EXPECT_LT(canvas.TextsOf("E0.0")[0].rect.left, operandText.left);
    EXPECT_LT(operandText.right, coilText.left);
    EditInfo nothing;
    EXPECT_FALSE(root->HitTest(-50, -50, nothing, network.GetRootLink()));
}

TEST_F(Layout, ParallelBranchesStackDownwards)
{
    laddertest::FakeCanvas canvas;
    auto *parallel = new LDOr();
    parallel->Append(new LDContact("E1.0"));
    parallel->Append(new LDContact("E1.1"));
    LDAssign rung("A1.0", parallel);
    // The branches stand directly below each other without a spare row: two contacts of textRows +
    // 2 rows each.
    EXPECT_EQ(rung.MeasureHeight(1), 2 * (Paint().textRows + 2));
    // The result is dropped, but the call is needed because Draw is given a position and no width.
    rung.MeasureWidth(canvas, 1);
    rung.Draw(canvas, 400, 0, nullptr, 1);
    const LRect a = canvas.TextsOf("E1.0")[0].rect;
    const LRect b = canvas.TextsOf("E1.1")[0].rect;
    EXPECT_EQ(a.left, b.left);
    // The distance is one branch height in rows times the grid unit of 10.
    EXPECT_EQ(b.top - a.top, (Paint().textRows + 2) * 10);
}

TEST_F(Layout, JumpLabelIsAtLeastOneUnitWide)
{
    laddertest::FakeCanvas canvas;
    // The label L is 8 pixels wide, less than the unit of 10, so its field has to be widened.
    JumpExpr jump("L", new OperandExpr("E0.0"));
    jump.MeasureWidth(canvas, 1);
    jump.Draw(canvas, 200, 0, nullptr, 1);
    LRect label;
    jump.GetFieldRect(0, label);
    EXPECT_GE(label.Width(), 10);
}

TEST_F(Layout, NetworkHeightsAndCopies)
{
    Paint().gridUnit = 12;
    Network empty;
    empty.GetComment().Assign("one\r\ntwo");
    // The comment was changed directly in its string, so the rows are counted anew before the
    // height is read.
    empty.RecalcRows();
    // The height is five rows of 12 pixels plus one pixel.
    EXPECT_EQ(empty.GetHeight(), 61);
    Network seven;
    seven.GetComment().Assign("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7");
    // A long comment is limited to four rows, here for seven lines.
    EXPECT_EQ(seven.CommentRows(), 4);
    Network original(new LDAssign("A1.0", new LDContact("E0.0")), "L1");
    original.GetComment().Assign("comment");
    std::unique_ptr<Network> copy(original.Clone());
    // Clone copies the texts as well, so a change to the copy must not reach the original.
    copy->GetComment().Assign("changed");
    EXPECT_EQ(original.GetComment().str(), "comment");
    Collect all(false);
    original.VisitTexts(all);
    // The network's own texts come first, then the output, then the contact. Empty comments are
    // visited too.
    EXPECT_EQ(all.seen, (std::vector<std::string>{"Network::stLabel=L1", "Network::stComment=comment",
                                                 "OutputItem::stName=A1.0", "OutputItem::stComment=",
                                                 "LDContact::operand=E0.0", "LDContact::comment="}));
    Collect names(true);
    original.VisitTexts(names);
    EXPECT_EQ(names.seen, (std::vector<std::string>{"OutputItem::stName=A1.0", "LDContact::operand=E0.0"}));
}

// A rung drawn on a real painter: the picture is not blank and holds the rails and symbols.
TEST_F(Layout, PainterCanvasDraws)
{
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        // The real font decides the line height, so the unit is taken from it with one pixel to
        // spare. TearDown restores the old unit.
        Paint().gridUnit = canvas.TextHeight() + 1;
        auto *parallel = new LDOr();
        parallel->Append(new LDContact("E0.0"));
        parallel->Append(new LDContact("E0.1"));
        Network network(new LDAssign("A1.0", parallel), "START");
        network.Paint(canvas, 0, 0, true, {0, 0, 600, 200});
    }
    // The number of dark pixels depends on the font, so 200 is only a rough limit that tells a
    // drawing from a blank image.
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100)
                ++dark;
    EXPECT_GT(dark, 200);
}

TEST(SyntaxColours, TokensByClass)
{
    laddertest::FakeCanvas canvas;
    const int width = DrawSyntaxColoured(canvas, 0, 0, "and x (* c *) T#1s");
    // Spaces and the comment count as well: 18 characters of 8 pixels make 144.
    EXPECT_EQ(width, static_cast<int>(std::string("and x (* c *) T#1s").size()) * 8);
    ASSERT_FALSE(canvas.TextsOf("AND").empty()) << "a keyword is drawn in upper case";
    // Ten pixels of 24 bits are 240 bits, rounded up to 32 bytes a row, and two rows make 64.
    EXPECT_EQ(DibImageSize(24, 10, 2), 64);
}
