#pragma once
// The small HTML elements of the report's tables: cell, row, column, column group and link.

#include "terminal/export/htmlitem.h"

class CHTMLCell : public CHTMLItem
{
public:
    explicit CHTMLCell(bool header = false) : CHTMLItem(header ? "th" : "td") {}
};

class CHTMLRow : public CHTMLItem
{
public:
    CHTMLRow() : CHTMLItem("tr") {}
    CHTMLRow(int cells, bool header);
};

class CHTMLCol : public CHTMLItem
{
public:
    CHTMLCol(const std::string &width, const std::string &align);
};

class CHTMLColGroup : public CHTMLItem
{
public:
    CHTMLColGroup() : CHTMLItem("colgroup") {}
    // Columns with an empty width and align "left".
    explicit CHTMLColGroup(int columns);
};

class CHTMLLink : public CHTMLItem
{
public:
    CHTMLLink(const std::string &href, const std::string &text);
};
