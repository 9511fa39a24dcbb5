#pragma once
// The header of one MODULE ... END_MODULE block of an L5K file: its name and its attributes
// (name := value, comma-separated in parentheses, possibly over several lines), read past quoted
// texts and (* *) comments, changed and written back.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The first position at or after start where find begins outside double quotes and outside
// (* *) comments; -1 when there is none or start lies outside the text.
int FindUnquoted(int start, const std::string &text, const std::string &find);

class L5kModule
{
public:
    // 1 when a header was read from the block whose MODULE line is lines[index]; 0 leaves the
    // record as it was.
    int Parse(const std::vector<std::string> &lines, int index);

    const std::string &GetName() const { return m_name; }
    std::string GetAttribute(const std::string &name) const;
    // A name not yet known is added to the map only, so WriteHeader does not write it.
    void SetAttribute(const std::string &name, const std::string &value);
    void SetAttributeInt(const std::string &name, int value);
    const std::vector<std::string> &GetNameList() const { return m_nameList; }

    int GetVendor() const { return number("Vendor"); }
    int GetProductType() const { return number("ProductType"); }
    int GetProductCode() const { return number("ProductCode"); }
    int GetPrimCxnInputSize() const { return number("PrimCxnInputSize"); }
    int GetPrimCxnOutputSize() const { return number("PrimCxnOutputSize"); }
    void SetPrimCxnInputSize(int size) { SetAttributeInt("PrimCxnInputSize", size); }
    void SetPrimCxnOutputSize(int size) { SetAttributeInt("PrimCxnOutputSize", size); }
    // The NodeAddress with its quotes removed, the first part in the lowest byte; 0 for none.
    std::uint32_t GetNodeAddress() const;

    // Appends "MODULE name (a := v, ...)" with five attributes a line; the first line gets
    // indentation tabs, the others one more.
    void WriteHeader(std::vector<std::string> &lines, int indentation) const;

private:
    int number(const std::string &name) const;

    std::string m_name;
    std::map<std::string, std::string> m_attributes;
    std::vector<std::string> m_nameList;
};
