/*
 * Builds a table element whose column group and header row stay in front of the data rows, in
 * whatever order the setters and AddRow are called. Both are ordinary children found again by
 * position, with -1 for not set, so setting one again replaces the earlier child.
 */
#include "terminal/export/htmltable.h"

namespace {

CHTMLColGroup &sharedEmptyColGroup()
{
    static CHTMLColGroup group;
    return group;
}

} // namespace

CHTMLTable::CHTMLTable(const std::string &width, const std::string &border, const std::string &cellPadding,
                       const std::string &cellSpacing)
    : CHTMLItem("table")
{
    SetAttribute("width", width);
    SetAttribute("border", border);
    SetAttribute("cellpadding", cellPadding);
    SetAttribute("cellspacing", cellSpacing);
    m_newlineAfter = true;
}

void CHTMLTable::SetColGroup(const CHTMLColGroup &group)
{
    // A first group takes position 0 and pushes an existing header from 0 to 1. Without the
    // increment the next SetHeaderRow would erase the group instead.
    if (m_colGroupPos < 0) {
        m_colGroupPos = 0;
        if (m_headerPos >= 0)
            ++m_headerPos;
    } else {
        m_children.erase(m_children.begin() + m_colGroupPos);
    }
    m_children.insert(m_children.begin() + m_colGroupPos, group);
}

void CHTMLTable::SetHeaderRow(const CHTMLRow &row)
{
    if (m_headerPos < 0)
        m_headerPos = m_colGroupPos + 1;
    else
        m_children.erase(m_children.begin() + m_headerPos);
    m_children.insert(m_children.begin() + m_headerPos, row);
}

CHTMLItem &CHTMLTable::GetColGroup()
{
    return m_colGroupPos >= 0 ? m_children[std::size_t(m_colGroupPos)] : sharedEmptyColGroup();
}

CHTMLItem &CHTMLTable::AddRow(const CHTMLRow &row)
{
    return AddChild(row);
}
