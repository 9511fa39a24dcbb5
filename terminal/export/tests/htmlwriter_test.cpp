// The HTML element writer.
#include "terminal/export/htmltable.h"

#include <gtest/gtest.h>

TEST(HtmlWriter, WritesTheTableExample)
{
    // The arguments are width, border, cell padding and cell spacing, in that order. Attributes
    // set later are written after them.
    CHTMLTable table("720", "1", "2", "2");
    table.SetAttribute("style", "margin-left:30px");
    table.SetColGroup(CHTMLColGroup(2));
    // GetColGroup returns the group stored in the table, so a width set after SetColGroup still
    // reaches the output. The second column has none and is written with an empty width.
    table.GetColGroup().GetChild(0).SetWidth("70");
    CHTMLRow row(2, false);
    row.GetChild(0).m_text = "a";
    row.GetChild(1).m_text = "b";
    table.AddRow(row);
    std::string out;
    table.Write(out, 0);
    // An element starts with a line feed and one tab for each level, so nothing follows its own
    // end tag. The table alone adds a closing line feed.
    EXPECT_EQ(out, "\n<table width=\"720\" border=\"1\" cellpadding=\"2\" cellspacing=\"2\" style=\"margin-left:30px\">"
                   "\n\t<colgroup>\n\t\t<col width=\"70\" align=\"left\"/>\n\t\t<col width=\"\" align=\"left\"/>"
                   "\n\t</colgroup>\n\t<tr>\n\t\t<td>a</td>\n\t\t<td>b</td>\n\t</tr>\n</table>\n");
}

TEST(HtmlWriter, HeaderRowAndColumnGroupKeepTheirPlaces)
{
    CHTMLTable table("1", "0", "0", "0");
    EXPECT_EQ(table.GetColGroup().m_tag, "colgroup"); // the shared empty one
    EXPECT_TRUE(table.GetColGroup().m_children.empty());
    CHTMLRow header(1, true);
    header.GetChild(0).m_text = "h";
    table.SetHeaderRow(header);
    // The group is set after the header and still becomes the first child, because its place does
    // not depend on the order of the calls.
    table.SetColGroup(CHTMLColGroup(1));
    CHTMLRow data(1, false);
    data.GetChild(0).m_text = "d";
    // AddRow stores a copy and returns a reference to it. The later change to data is not written,
    // while the link set through stored is.
    CHTMLItem &stored = table.AddRow(data);
    data.GetChild(0).m_text = "changed";  // the caller's copy
    stored.GetChild(0).SetLink("#M1", "#1");
    CHTMLRow header2(1, true);
    header2.GetChild(0).m_text = "h2";
    table.SetHeaderRow(header2); // replaces the header in place
    ASSERT_EQ(table.m_children.size(), 3u);
    EXPECT_EQ(table.m_children[0].m_tag, "colgroup");
    EXPECT_EQ(table.m_children[1].GetChild(0).m_text, "h2");
    std::string out;
    table.m_children[2].Write(out, 0);
    // The link is put in front of the cell's text and does not replace it. Written on its own at
    // level 0, the row begins without a tab.
    EXPECT_EQ(out, "\n<tr>\n\t<td><a href=\"#M1\">#1</a>d</td>\n</tr>");
}

TEST(HtmlWriter, EmptyElementsAndAttributes)
{
    CHTMLItem item("br");
    item.SetAttribute("class", "x");
    std::string out;
    item.Write(out, 2);
    // With neither text nor children the element closes itself, and level 2 gives the two tabs.
    EXPECT_EQ(out, "\n\t\t<br class=\"x\"/>");
    CHTMLCol col("10", "left");
    // A new width replaces the value where it stands, so width is still written before align and
    // does not appear twice.
    col.SetWidth("20");
    out.clear();
    col.m_attributes.Write(out);
    EXPECT_EQ(out, " width=\"20\" align=\"left\"");
    // Attribute names are compared with regard to case, so "Width" does not find width and the
    // result is null.
    EXPECT_EQ(col.FindAttribute("Width"), nullptr);
}
