// The grid paints itself as a property grid: categories, indented rows, expand marks, the
// selected row highlighted and read-only values greyed.
#include "ui/proplistctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QTest>
#include <QToolTip>

namespace {

// Adds a node below its parent's existing children and fills its value column, returning it so
// that a test can expand, select or locate it later. The item's text field is a mutable char
// pointer, hence the cast on the literal.
PropListNode *add(CPropListCtrl &grid, const char *name, PropListNode *parent, int kind, const char *value)
{
    LVITEMA item;
    item.pszText = const_cast<char *>(name);
    PropListNode *node = grid.InsertItem(&item, parent, TVI_LAST);
    node->editorKind = kind;
    grid.SetNodeText(node, 1, value);
    return node;
}

} // namespace

TEST(GridPainting, RendersRowsLikeAPropertyGrid)
{
    CPropListCtrl grid;
    grid.resize(360, 260);
    grid.InsertColumn(0, "Parameter", 170);
    grid.InsertColumn(1, "Value", 170);
    PropListNode *module = add(grid, "Module 3: 8DI", TVI_ROOT, PLE_NONE, "");
    PropListNode *channel = add(grid, "Channel 0", module, PLE_NONE, "");
    add(grid, "Input filter", channel, PLE_COMBO, "3 ms");
    add(grid, "Inverted", channel, PLE_CHECK, "No");
    add(grid, "Channel 1", module, PLE_NONE, "");
    PropListNode *system = add(grid, "System", TVI_ROOT, PLE_NONE, "");
    add(grid, "Serial number", system, PLE_NONE, "0012-4711");
    PropListNode *address = add(grid, "IP address", system, PLE_IPADDRESS, "192.168.0.20");
    add(grid, "Refresh (ms)", system, PLE_SIGNED, "500");
    add(grid, "Scale", system, PLE_FLOAT, "1.500000");
    // Nodes start collapsed, so these calls are what gives the children rows. With all three open
    // the order is module 0, Channel 0 at 1, its two settings at 2 and 3, Channel 1 at 4, System
    // at 5, and the selected IP address at 7.
    grid.Expand(module, TVE_EXPAND);
    grid.Expand(channel, TVE_EXPAND);
    grid.Expand(system, TVE_EXPAND);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.setFocus();
    grid.SelectItem(address);
    // Lets the event loop handle the focus and selection changes before the picture is taken.
    QTest::qWait(20);

    const QImage shot = grid.grab().toImage();
    // Kept for looking at by eye; the result of save() is ignored, so an unwritable directory does
    // not fail the test.
    shot.save(QDir::temp().filePath(QStringLiteral("proplistctrl.png")));

    const int row = grid.FindNodeRow(address);
    // The picture covers the whole grid, header included, while cell rectangles are in viewport
    // coordinates. Without this shift the samples would land too high.
    const QPoint viewportOrigin = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    const QRect name = grid.GetSubItemRect(row, 0, LVIR_LABEL).translated(viewportOrigin);
    // The selected row's name cell carries the highlight; a category row is shaded.
    const QColor highlight = grid.palette().color(QPalette::Highlight);
    // Sampled near the top right corner, away from where the name's text starts, to hit background
    // rather than a glyph.
    EXPECT_EQ(QColor(shot.pixel(name.right() - 3, name.top() + 2)), highlight);
    // The System row has an empty value, so text cannot account for a colour differing from the
    // base. Only the difference is required, not a particular shade.
    const QRect category = grid.GetSubItemRect(grid.FindNodeRow(system), 1, LVIR_LABEL).translated(viewportOrigin);
    EXPECT_NE(QColor(shot.pixel(category.right() - 3, category.top() + 2)), grid.palette().color(QPalette::Base));
    // The expand mark of an expanded node is drawn left of its name.
    const int systemRow = grid.FindNodeRow(system);
    const QRect mark = grid.GetSubItemRect(systemRow, 0, LVIR_ICON).translated(viewportOrigin);
    bool markDrawn = false;
    // Scans one pixel line at the row's mid-height, from the viewport's left edge up to the icon
    // rectangle. One pixel with lightness below 160 of 255 is enough, and the result stays true
    // once found.
    for (int x = viewportOrigin.x(); x < mark.left(); ++x)
        markDrawn |= QColor(shot.pixel(x, mark.center().y())).lightness() < 160;
    EXPECT_TRUE(markDrawn);
}

TEST(GridPainting, EmptyGridShowsItsText)
{
    CPropListCtrl grid;
    grid.resize(300, 200);
    grid.InsertColumn(0, "Name", 150);
    grid.InsertColumn(1, "Value", 150);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QImage blank = grid.viewport()->grab().toImage();
    // The text is the only thing changed between the two pictures, and both cover just the
    // viewport, so a change in the header would not satisfy the comparison.
    grid.SetWindowText("No module selected");
    const QImage withText = grid.viewport()->grab().toImage();
    EXPECT_NE(blank, withText);
}

// A text too wide for its cell is drawn cut short; hovering the cell shows it whole.
TEST(GridPainting, CutTextsShowWholeAsToolTip)
{
    CPropListCtrl grid;
    grid.resize(360, 200);
    grid.InsertColumn(0, "Module", 120);
    grid.InsertColumn(1, "Inputs", 120);
    const char *wide = "I0-3=0.1.0.1  I4-7=0.1.0.1  I8-11=1.1.1.1";
    PropListNode *cut = add(grid, "1", TVI_ROOT, PLE_NONE, wide);
    PropListNode *fits = add(grid, "2", TVI_ROOT, PLE_NONE, "I0=1");
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    auto hover = [&](PropListNode *node) {
        QToolTip::hideText();
        const QRect cell = grid.GetSubItemRect(grid.FindNodeRow(node), 1, LVIR_LABEL);
        // Sent straight to the viewport, which needs neither a real pointer nor the hover delay.
        // The event carries the same point twice, in viewport and in screen coordinates.
        QHelpEvent help(QEvent::ToolTip, cell.center(), grid.viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid.viewport(), &help);
        // A tip shown takes the event; without one it is left to others.
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // Checks the test's own premise: in a font narrow enough for the text to fit 120 pixels, no
    // tip would be due.
    EXPECT_GT(grid.fontMetrics().horizontalAdvance(QString::fromLatin1(wide)), 120);
    EXPECT_EQ(hover(cut), QString::fromLatin1(wide));
    EXPECT_EQ(hover(fits), QString()) << "a text that fits needs no tip";
    // Tool tips belong to the whole application, so the last one is dismissed before other tests
    // run.
    QToolTip::hideText();
}
