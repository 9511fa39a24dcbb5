#pragma once
// An HTML table with an optional column group and header row kept in front of its data rows.

#include "terminal/export/htmlelements.h"

class CHTMLTable : public CHTMLItem
{
public:
    CHTMLTable(const std::string &width, const std::string &border, const std::string &cellPadding,
               const std::string &cellSpacing);

    void SetColGroup(const CHTMLColGroup &group);
    void SetHeaderRow(const CHTMLRow &row);
    // The column group child, or the shared empty one.
    CHTMLItem &GetColGroup();
    // The stored copy; valid until the next row is added.
    CHTMLItem &AddRow(const CHTMLRow &row);

private:
    int m_colGroupPos = -1;
    int m_headerPos = -1;
};
