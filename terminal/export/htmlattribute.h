#pragma once
// An attribute of an HTML element and the ordered list of an element's attributes.

#include <string>
#include <vector>

class CHTMLAttribute
{
public:
    CHTMLAttribute() = default;
    CHTMLAttribute(std::string name, std::string value) : m_name(std::move(name)), m_value(std::move(value)) {}
    virtual ~CHTMLAttribute() = default;

    // ' name="value"', the value as stored.
    void Write(std::string &out) const;

    std::string m_name;
    std::string m_value;
};

class CHTMLAttributes
{
public:
    virtual ~CHTMLAttributes() = default;

    CHTMLAttribute &Add(const CHTMLAttribute &attribute);
    void Write(std::string &out) const;

    std::vector<CHTMLAttribute> m_items;
};
