#include "projectbuild/scriptmacros.h"

namespace {

// Far beyond any value a script needs; stops values that expand into each other from eating memory.
constexpr std::size_t kMaxExpandedLength = 8192;

} // namespace

void ScriptMacroTable::add(std::string_view key, std::string value)
{
    m_pairs.emplace_back("<<<" + std::string(key) + ">>>", std::move(value));
}

std::string UnquoteScriptValue(std::string_view value)
{
    if (!value.empty() && (value.front() == '\'' || value.front() == '"')) {
        const std::size_t end = value.find(value.front(), 1);
        return std::string(value.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
    }
    return std::string(value);
}

bool ReplaceScriptMacros(std::string &text, const ScriptMacroTable &table)
{
    // Each pair replaces one occurrence per pass, so a name defined twice gives its first
    // definition at its first occurrence and its second definition at the next one.
    for (std::size_t pass = 0; pass < table.pairs().size(); ++pass) {
        bool replaced = false;
        for (const auto &[name, value] : table.pairs()) {
            const std::size_t at = text.find(name);
            if (at == std::string::npos)
                continue;
            if (text.size() - name.size() + value.size() > kMaxExpandedLength)
                return false;
            text.replace(at, name.size(), value);
            replaced = true;
        }
        if (!replaced)
            break;
    }
    return text.find("<<<") == std::string::npos && text.find(">>>") == std::string::npos;
}
