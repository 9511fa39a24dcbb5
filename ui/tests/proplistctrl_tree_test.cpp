// Row placement of the property grid's tree under insert, hide, collapse and delete.
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh two-column grid. Tests build a tree with add() and compare the complete
// row list from rows(), so a misplaced, missing or surplus row shows up as well as a wrong indent.
class GridTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        grid.resize(300, 200);
        grid.InsertColumn(0, "Name", 150);
        grid.InsertColumn(1, "Value", 120);
    }

    PropListNode *add(const char *name, PropListNode *parent = TVI_ROOT, PropListNode *after = TVI_LAST)
    {
        LVITEMA item;
        item.mask = LVIF_TEXT;
        item.pszText = const_cast<char *>(name);
        return grid.InsertItem(&item, parent, after);
    }

    // Each row as "<indent>name".
    std::vector<std::string> rows() const
    {
        std::vector<std::string> out;
        // Only nodes that have a row are listed; those hidden or under a collapsed parent are
        // absent. A top-level node has indent 0 and gets no dot, while a grandchild x at indent 2
        // reads "..x".
        for (int r = 0; r < grid.GetItemCount(); ++r)
            out.push_back(std::string(grid.GetIndent(r), '.') + grid.GetItemText(r, 0));
        return out;
    }

    using Rows = std::vector<std::string>;
    CPropListCtrl grid;
};

} // namespace

TEST_F(GridTree, InsertPlacesTopLevelNodesInSiblingOrder)
{
    // The list grows as A, then A C, then A B C because B is placed after a, and finally 0 A B C.
    PropListNode *a = add("A");
    add("C");
    add("B", TVI_ROOT, a);
    add("0", TVI_ROOT, TVI_FIRST);
    EXPECT_EQ(rows(), (Rows{"0", "A", "B", "C"}));
    EXPECT_EQ(grid.GetItemNode(1), a);
    EXPECT_EQ(grid.GetItemNode(-1), nullptr);
    // Defaults of a new node: collapsed even without children, visible, and opened or closed by a
    // double click.
    EXPECT_EQ(a->collapsed, 1);
    EXPECT_EQ(a->visible, 1);
    EXPECT_EQ(a->toggleOnDoubleClick, 1);
    EXPECT_EQ(a->editorKind, 0);
}

TEST_F(GridTree, ChildrenOfACollapsedParentHaveNoRowUntilExpanded)
{
    PropListNode *a = add("A");
    add("B");
    PropListNode *a1 = add("a1", a);
    add("a2", a);
    add("x", a1);
    EXPECT_EQ(rows(), (Rows{"A", "B"}));
    // The node exists in the tree, but without a row its lookup gives -1.
    EXPECT_EQ(grid.FindNodeRow(a1), -1);

    // Expand returns FALSE when it changed the node, the reverse of what a success flag would
    // suggest.
    EXPECT_EQ(grid.Expand(a, TVE_EXPAND), FALSE);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", ".a2", "B"}));
    EXPECT_EQ(grid.Expand(a1, TVE_TOGGLE), FALSE);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..x", ".a2", "B"}));
    // Collapsing hides the whole subtree; expanding again brings back what was expanded.
    EXPECT_EQ(grid.Expand(a, TVE_COLLAPSE), FALSE);
    EXPECT_EQ(rows(), (Rows{"A", "B"}));
    // Node a1 keeps its own expanded state while A is collapsed, so x comes back without another
    // call for a1.
    grid.Expand(a, TVE_TOGGLE);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..x", ".a2", "B"}));
}

// TRUE means nothing changed, either because the node has no children or because it is already in
// the requested state. The last toggle acts on an expanded node and so leaves it collapsed.
TEST_F(GridTree, ExpandResults)
{
    PropListNode *leaf = add("leaf");
    PropListNode *a = add("A");
    add("a1", a);
    EXPECT_EQ(grid.Expand(leaf, TVE_TOGGLE), TRUE); // no children
    EXPECT_EQ(grid.Expand(a, TVE_COLLAPSE), TRUE);  // already collapsed
    EXPECT_EQ(grid.Expand(a, TVE_EXPAND), FALSE);
    EXPECT_EQ(grid.Expand(a, TVE_EXPAND), TRUE);    // already expanded
    EXPECT_EQ(grid.Expand(a, TVE_TOGGLE), FALSE);
    EXPECT_EQ(a->collapsed, 1);
}

TEST_F(GridTree, HiddenNodesLeaveNoGapAndLaterSiblingsFollowTheLastShownRow)
{
    PropListNode *a = add("A");
    PropListNode *b = add("B");
    PropListNode *a1 = add("a1", a);
    add("a1x", a1);
    grid.Expand(a, TVE_EXPAND);
    grid.Expand(a1, TVE_EXPAND);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..a1x", "B"}));

    // A later child goes below the last displayed row of its previous sibling's subtree.
    PropListNode *a2 = add("a2", a);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..a1x", ".a2", "B"}));

    // The flag is set on the node first, then ShowNode brings the rows into line with it.
    b->visible = 0;
    grid.ShowNode(b, FALSE);
    // The previous sibling B has no row to follow, so C goes below the last shown row of A's
    // subtree, .a2 at row 3, and lands on row 4.
    add("C");
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..a1x", ".a2", "C"}));

    a2->visible = 0;
    grid.ShowNode(a2, FALSE);
    // With a2 hidden, the place is found from a1 instead: a3 goes below ..a1x, the last shown row
    // of that subtree.
    add("a3", a);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..a1x", ".a3", "C"}));

    // A hidden node stays hidden when its parent is collapsed and expanded again.
    grid.Expand(a, TVE_COLLAPSE);
    grid.Expand(a, TVE_EXPAND);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..a1x", ".a3", "C"}));

    b->visible = 1;
    // B returns to its sibling position before C, not to the end where a newly added node would
    // go.
    grid.ShowNode(b, TRUE);
    EXPECT_EQ(rows(), (Rows{"A", ".a1", "..a1x", ".a3", "B", "C"}));
}

TEST_F(GridTree, EnsureVisibleExpandsAncestorsAndScrolls)
{
    std::vector<PropListNode *> top;
    // Thirty rows are more than the 200 pixel high grid can show, so reaching row 27 requires
    // scrolling.
    for (int i = 0; i < 30; ++i)
        top.push_back(add(("n" + std::to_string(i)).c_str()));
    PropListNode *child = add("child", top[25]);
    PropListNode *deep = add("deep", child);
    EXPECT_EQ(grid.FindNodeRow(deep), -1);
    EXPECT_TRUE(grid.EnsureVisible(deep));
    const int row = grid.FindNodeRow(deep);
    // Rows 0 to 25 hold n0 to n25, then child takes 26 and deep 27 once both ancestors are open.
    // The range checks below rely on this row being valid, hence the assert.
    ASSERT_EQ(row, 27);
    EXPECT_EQ(top[25]->collapsed, 0);
    EXPECT_EQ(child->collapsed, 0);
    EXPECT_GE(row, grid.GetTopIndex());
    EXPECT_LT(row, grid.GetTopIndex() + grid.GetCountPerPage());
    EXPECT_GT(grid.GetTopIndex(), 0);
}

TEST_F(GridTree, DeleteRemovesSubtreesAndNullDeletesEverything)
{
    PropListNode *a = add("A");
    PropListNode *a1 = add("a1", a);
    add("x", a1);
    add("B");
    grid.Expand(a, TVE_EXPAND);
    grid.Expand(a1, TVE_EXPAND);
    grid.DeleteItem(a1);
    EXPECT_EQ(rows(), (Rows{"A", "B"}));
    // Deleting the only child also clears the parent's link to it, and x goes along with a1.
    EXPECT_EQ(a->firstChild, nullptr);

    EXPECT_TRUE(grid.DeleteAllItems());
    EXPECT_EQ(grid.GetItemCount(), 0);
    // The root node outlives the deletion, which is why a new node can be added right after.
    EXPECT_EQ(grid.GetRootNode()->firstChild, nullptr);
    add("again");
    EXPECT_EQ(rows(), (Rows{"again"}));
}

TEST_F(GridTree, SelectAndHitTest)
{
    PropListNode *a = add("A");
    PropListNode *b = add("B");
    PropListNode *a1 = add("a1", a);
    EXPECT_FALSE(grid.SelectItem(a1)); // no row
    EXPECT_TRUE(grid.SelectItem(b));
    EXPECT_EQ(grid.GetSelectedNode(), b);
    // A null node clears the selection and counts as success.
    EXPECT_TRUE(grid.SelectItem(nullptr));
    EXPECT_EQ(grid.GetSelectedNode(), nullptr);

    UINT flags = 0;
    // A is collapsed, so row 1 is B. The point lies in the value column, showing that a hit there
    // finds the node too.
    const QRect second = grid.GetSubItemRect(1, 1, LVIR_BOUNDS);
    EXPECT_EQ(grid.HitTestNode(second.center(), &flags), b);
    EXPECT_TRUE(flags & LVHT_ONITEM);
    // Ten row heights down is well below the two rows present.
    EXPECT_EQ(grid.HitTestNode(QPoint(5, grid.GetRowHeight() * 10), &flags), nullptr);
    EXPECT_EQ(flags, UINT(LVHT_NOWHERE));
}

TEST_F(GridTree, TextCallbackAsksTheOwner)
{
    LVITEMA item;
    item.pszText = LPSTR_TEXTCALLBACK;
    item.lParam = 7;
    PropListNode *node = grid.InsertItem(&item, TVI_ROOT, TVI_LAST);
    grid.SetItemText(0, 1, LPSTR_TEXTCALLBACK);
    grid.SetNotifyHandler([&](NMHDR *header) -> LRESULT {
        if (header->code != LVN_GETDISPINFOA)
            return 0;
        auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
        // The request carries the node's address in lParam, not the 7 stored with the item; the
        // owner's own value stays on the node, as checked at the end.
        EXPECT_EQ(reinterpret_cast<PropListNode *>(info->item.lParam), node);
        // The owner writes into the buffer supplied with the request, limited to cchTextMax
        // characters.
        std::snprintf(info->item.pszText, info->item.cchTextMax, "col%d", info->item.iSubItem);
        return 0;
    });
    EXPECT_EQ(grid.GetItemText(0, 0), "col0");
    EXPECT_EQ(grid.GetItemText(0, 1), "col1");
    EXPECT_EQ(node->item.lParam, 7);
}

TEST(GridCreate, ChildControlNamedByItsId)
{
    QWidget page;
    auto *grid = new CPropListCtrl;
    // Without a parent the creation is refused, and the same object can still be created
    // afterwards.
    EXPECT_FALSE(grid->Create(0, QRect(0, 0, 10, 10), nullptr, 2018));
    ASSERT_TRUE(grid->Create(0, QRect(5, 6, 200, 100), &page, 2018));
    EXPECT_EQ(grid->parentWidget(), &page);
    EXPECT_EQ(grid->geometry(), QRect(5, 6, 200, 100));
    EXPECT_EQ(grid->GetDlgCtrlID(), 2018u);
    // The id in decimal serves as the object name, so a page can look up its control by it.
    EXPECT_EQ(page.findChild<CPropListCtrl *>(QStringLiteral("2018")), grid);
}

TEST_F(GridTree, RowsFollowTheFont)
{
    add("A");
    add("B");
    const int before = grid.GetRowHeight();
    QFont big = grid.font();
    big.setPointSize(big.pointSize() * 3);
    grid.setFont(big);
    EXPECT_GT(grid.GetRowHeight(), before);
    // Row 1 starts exactly one new row height down, so existing rows must be laid out again, not
    // just those added later.
    EXPECT_EQ(grid.GetSubItemRect(1, 0, LVIR_BOUNDS).top(), grid.GetRowHeight());
}

TEST_F(GridTree, DividerDoubleClickFitsTheColumnToItsTexts)
{
    PropListNode *a = add("A rather long parameter name that does not fit");
    add("child", a);
    grid.SetColumnWidth(0, 60);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    auto *header = grid.findChild<QHeaderView *>();
    ASSERT_NE(header, nullptr);
    // One pixel left of where section 1 begins is still inside section 0, on the divider's grip: x
    // is 59 for the 60 pixel column.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) - 1, 5));
    const int fitted = grid.GetColumnWidth(0);
    // More than the bare text width is required, as the column also needs room around the name;
    // the upper bound catches a runaway width.
    EXPECT_GT(fitted, grid.fontMetrics().horizontalAdvance(QStringLiteral("A rather long parameter name that does not fit")));
    EXPECT_LT(fitted, 600);
}
