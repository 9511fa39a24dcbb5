/*
 * Appends an element's attributes to a page in the order they were added.
 */
#include "terminal/export/htmlattribute.h"

void CHTMLAttribute::Write(std::string &out) const
{
    out += ' ';
    out += m_name;
    out += "=\"";
    out += m_value;
    out += '"';
}

// The reference can dangle after the next Add, which may reallocate.
CHTMLAttribute &CHTMLAttributes::Add(const CHTMLAttribute &attribute)
{
    m_items.push_back(attribute);
    return m_items.back();
}

void CHTMLAttributes::Write(std::string &out) const
{
    for (const CHTMLAttribute &attribute : m_items)
        attribute.Write(out);
}
