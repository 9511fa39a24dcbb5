/*
 * Edits a tree of HTML elements held by value and writes it recursively. SetAttribute and SetLink
 * look for an existing entry first, so a second call changes it instead of adding another. Write
 * goes one level deeper for each child, which gives a child on a new line one tab more than its
 * parent.
 */
#include "terminal/export/htmlitem.h"

#include "terminal/export/htmlelements.h"

#include <algorithm>

CHTMLAttribute *CHTMLItem::FindAttribute(const std::string &name)
{
    for (CHTMLAttribute &attribute : m_attributes.m_items)
        if (attribute.m_name == name)
            return &attribute;
    return nullptr;
}

void CHTMLItem::SetAttribute(const std::string &name, const std::string &value)
{
    if (CHTMLAttribute *attribute = FindAttribute(name))
        attribute->m_value = value;
    else
        m_attributes.Add(CHTMLAttribute(name, value));
}

CHTMLItem *CHTMLItem::FindChild(const std::string &tag)
{
    for (CHTMLItem &child : m_children)
        if (child.m_tag == tag)
            return &child;
    return nullptr;
}

// The reference, like a pointer from FindChild, can dangle once m_children grows again.
CHTMLItem &CHTMLItem::AddChild(const CHTMLItem &child)
{
    m_children.push_back(child);
    return m_children.back();
}

void CHTMLItem::SetLink(const std::string &href, const std::string &text)
{
    if (CHTMLItem *link = FindChild("a")) {
        link->SetAttribute("href", href);
        link->m_text = text;
    } else {
        AddChild(CHTMLLink(href, text));
    }
}

void CHTMLItem::Write(std::string &out, int depth) const
{
    if (m_newlineBefore) {
        out += '\n';
        out.append(std::size_t(std::max(depth, 0)), '\t');
    }
    out += '<';
    out += m_tag;
    m_attributes.Write(out);
    if (!m_children.empty()) {
        out += '>';
        // After a child on a new line, the closing tag gets its own line at this element's depth.
        // With inline children such as links it follows directly.
        bool broken = false;
        for (const CHTMLItem &child : m_children) {
            child.Write(out, depth + 1);
            broken = broken || child.m_newlineBefore;
        }
        if (broken) {
            out += '\n';
            out.append(std::size_t(std::max(depth, 0)), '\t');
        }
        out += m_text + "</" + m_tag + ">";
    } else if (!m_text.empty()) {
        out += ">" + m_text + "</" + m_tag + ">";
    } else {
        out += "/>";
    }
    if (m_newlineAfter)
        out += '\n';
}
