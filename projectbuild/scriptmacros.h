#pragma once
// Macros of driver scripts: key names enclosed in "<<<" and ">>>", replaced in a value by the
// texts of an ordered table.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class ScriptMacroTable
{
public:
    // Adds the pair ("<<<" + key + ">>>", value) behind the others.
    void add(std::string_view key, std::string value);
    const std::vector<std::pair<std::string, std::string>> &pairs() const { return m_pairs; }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

// A CONST or DEFAULT value: 'text' or "text" gives the text between the quotes (up to the end
// when the closing quote is missing); any other value stays as it is.
std::string UnquoteScriptValue(std::string_view value);

// Expands the macros of one value in passes; false when "<<<" or ">>>" remains or the expansion
// grows beyond any sensible length (the text is then left as expanded so far).
bool ReplaceScriptMacros(std::string &text, const ScriptMacroTable &table);
