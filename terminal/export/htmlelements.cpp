/*
 * Builds table parts and links with their cells, columns or attributes already filled in, ready to
 * be copied into a parent element.
 */
#include "terminal/export/htmlelements.h"

CHTMLRow::CHTMLRow(int cells, bool header)
    : CHTMLItem("tr")
{
    for (int i = 0; i < cells; ++i)
        AddChild(CHTMLCell(header));
}

CHTMLCol::CHTMLCol(const std::string &width, const std::string &align)
    : CHTMLItem("col")
{
    SetWidth(width);
    SetAlign(align);
}

CHTMLColGroup::CHTMLColGroup(int columns)
    : CHTMLItem("colgroup")
{
    for (int i = 0; i < columns; ++i)
        AddChild(CHTMLCol("", "left"));
}

CHTMLLink::CHTMLLink(const std::string &href, const std::string &text)
    : CHTMLItem("a")
{
    SetAttribute("href", href);
    m_text = text;
    // Keeps the link on the line of its cell.
    m_newlineBefore = false;
    m_newlineAfter = false;
}
