// Dragging an element over a rung: the drop markers the elements draw, which of them light up
// under the mouse, and what a drop on a lit marker does to the tree.
#include "laddertestutil.h"

#include "ladder/dragstate.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"
#include "ladder/rungdraw.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

constexpr LColour Hot = 0x00FF00;

class DragDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_grid = Paint().gridUnit;
        Paint().gridUnit = 10;
        auto *series = new LDAnd();
        series->Append(new LDContact("E0.0"));
        series->Append(new LDContact("E0.1"));
        m_rung = new LDAssign("A1.0", series);
        m_network = new Network(m_rung);
    }
    void TearDown() override
    {
        Drag() = DragInfo{};
        delete m_network;
        Paint().gridUnit = m_grid;
    }
    LDAnd *series() const { return static_cast<LDAnd *>(m_rung->GetInput()); }
    // Draws the rung as the network does and returns the drop markers in drawing order.
    std::vector<laddertest::FakeCanvas::Call> draw()
    {
        laddertest::FakeCanvas canvas;
        const int w = m_rung->MeasureWidth(canvas, 1);
        m_rung->Draw(canvas, w + 1, 0, m_network, 1);
        std::vector<laddertest::FakeCanvas::Call> markers;
        for (const auto &call : canvas.calls)
            if (call.kind == "rect" && call.rect.Width() == 8 && call.rect.Height() == 14)
                markers.push_back(call);
        return markers;
    }
    void dragOver(ExprTree *element, LPoint point, bool copy = false)
    {
        DragInfo &drag = Drag();
        drag.element = element;
        drag.state = DragInfo::Dragging;
        drag.network = m_network;
        drag.point = point;
        drag.copy = copy;
    }
    static LPoint centre(const LRect &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    LDAssign *m_rung = nullptr;
    Network *m_network = nullptr;

private:
    int m_grid = 0;
};

} // namespace

TEST_F(DragDrop, NoMarkersOutsideADrag)
{
    LDContact dragged("E9.9");
    EXPECT_TRUE(draw().empty());
    EXPECT_FALSE(CanDropOn(series()->GetAt(0), m_network, 0)) << "nothing is dragged";
    dragOver(&dragged, {0, 0});
    Drag().state = DragInfo::Idle;
    EXPECT_TRUE(draw().empty()) << "not while the drag is not under way";
    Drag().state = DragInfo::Dragging;
    Drag().network = nullptr;
    EXPECT_TRUE(draw().empty()) << "only in the network under the mouse";
}

// A contact goes in front of or behind another contact, never onto the rung end; a lit marker
// in front of E0.1 puts the dropped copy there.
TEST_F(DragDrop, ContactDroppedInFrontOfAContact)
{
    LDContact dragged("E9.9");
    dragOver(&dragged, {-100, -100});
    const auto markers = draw();
    ASSERT_EQ(markers.size(), 4u) << "in front of and behind each contact, none at the coils";
    for (const auto &m : markers)
        EXPECT_NE(m.colour, Hot);
    EXPECT_FALSE(m_rung->CanAcceptDrop(Drag()));

    Drag().point = centre(markers[2].rect);
    const auto lit = draw();
    ASSERT_EQ(lit.size(), 4u);
    EXPECT_EQ(lit[2].colour, Hot);
    EXPECT_NE(lit[3].colour, Hot);
    EXPECT_TRUE(series()->GetAt(1)->TestStateBits(1));
    ASSERT_TRUE(m_rung->CanAcceptDrop(Drag()));
    m_rung->Drop(Drag());
    auto *joined = series()->GetAt(1);
    ASSERT_EQ(joined->GetTypeCode(), TypeSeries);
    auto *inner = static_cast<LDAnd *>(joined);
    ASSERT_EQ(inner->GetCount(), 2);
    EXPECT_EQ(static_cast<LDContact *>(inner->GetAt(0))->GetOperand().str(), "E9.9");
    EXPECT_EQ(static_cast<LDContact *>(inner->GetAt(1))->GetOperand().str(), "E0.1");
    EXPECT_NE(inner->GetAt(0), &dragged) << "a copy is inserted";
}

// Moving a contact onto its own markers is refused; with Control held (a copy) it is not.
TEST_F(DragDrop, ContactIsNotDroppedOnItself)
{
    LDContact *own = static_cast<LDContact *>(series()->GetAt(0));
    dragOver(own, {-100, -100});
    EXPECT_EQ(draw().size(), 2u) << "only the other contact offers markers";
    EXPECT_FALSE(CanDropOn(own, m_network, 0));
    Drag().copy = true;
    const auto markers = draw();
    ASSERT_EQ(markers.size(), 4u);
    Drag().copy = false;
    Drag().point = centre(markers[0].rect);
    draw();
    EXPECT_FALSE(m_rung->CanAcceptDrop(Drag())) << "no marker lit on the dragged contact";
}

// A box is refused by the contacts and accepted at the coils: it becomes a right-hand element.
TEST_F(DragDrop, BoxDroppedAtTheCoils)
{
    NewBoxExpr box("+", nullptr, new OperandExpr("MW1"), false);
    dragOver(&box, {-100, -100});
    const auto markers = draw();
    ASSERT_EQ(markers.size(), 2u) << "above the first coil and behind it";
    EXPECT_FALSE(CanDropOn(series()->GetAt(0), m_network, 0));
    EXPECT_TRUE(CanDropOn(m_rung, m_network, -1));
    Drag().point = centre(markers[0].rect);
    draw();
    EXPECT_TRUE(m_rung->TestStateBits(4));
    ASSERT_TRUE(m_rung->CanAcceptDrop(Drag()));
    m_rung->Drop(Drag());
    ASSERT_EQ(m_rung->GetRightElements().GetCount(), 1);
    EXPECT_TRUE(m_rung->GetRightElements().GetAt(0)->IsBox());
    EXPECT_EQ(series()->GetCount(), 2) << "the contacts are untouched";
}

// A coil dragged from another rung is inserted behind the coil whose marker is lit.
TEST_F(DragDrop, CoilDroppedBehindACoil)
{
    LDAssign source("A7.7", nullptr);
    dragOver(&source, {-100, -100});
    Drag().range = 1; // coil 0 + 1
    const auto markers = draw();
    ASSERT_EQ(markers.size(), 2u);
    Drag().point = centre(markers[1].rect);
    draw();
    ASSERT_TRUE(m_rung->CanAcceptDrop(Drag()));
    m_rung->Drop(Drag());
    ASSERT_EQ(m_rung->GetCoils().GetCount(), 2);
    EXPECT_EQ(m_rung->GetCoils().GetAt(0)->GetName().str(), "A1.0");
    EXPECT_EQ(m_rung->GetCoils().GetAt(1)->GetName().str(), "A7.7");
}
