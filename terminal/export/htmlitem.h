#pragma once
// One element of a small HTML tree that is built in memory and written with indentation: tag,
// attributes, children (held by value, copied deeply) and a text written after the children.
// Texts and attribute values are written as stored; callers put entities in themselves.

#include "terminal/export/htmlattribute.h"

#include <string>
#include <vector>

class CHTMLItem
{
public:
    explicit CHTMLItem(std::string tag = {}) : m_tag(std::move(tag)) {}
    virtual ~CHTMLItem() = default;

    CHTMLAttribute *FindAttribute(const std::string &name);
    void SetAttribute(const std::string &name, const std::string &value);
    void SetWidth(const std::string &value) { SetAttribute("width", value); }
    void SetAlign(const std::string &value) { SetAttribute("align", value); }
    CHTMLItem *FindChild(const std::string &tag);
    CHTMLItem &GetChild(int index) { return m_children[std::size_t(index)]; }
    CHTMLItem &AddChild(const CHTMLItem &child);
    // Sets the href and text of the "a" child, or adds a link.
    void SetLink(const std::string &href, const std::string &text);
    // Appends the element at depth (tabs before a new line) to out; lines end with "\n".
    void Write(std::string &out, int depth) const;

    std::string m_tag;
    std::vector<CHTMLItem> m_children;
    std::string m_text;
    CHTMLAttributes m_attributes;
    bool m_newlineBefore = true;
    bool m_newlineAfter = false;
};
