#include "ladder/findreplace.h"

#include "app/core/texthelpers.h"

#include <cctype>

namespace ladder {

namespace {

constexpr size_t ResultSize = 1024;

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool isWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

} // namespace

int VisitTextField(String &field, FindReplaceVisitor &visitor, const char *)
{
    char result[ResultSize] = {};
    const char *replacement = visitor.replaceText ? visitor.replaceText->c_str() : nullptr;
    bool matched = false;
    if (visitor.namesOnly) {
        for (const std::string *alternative : {&visitor.alternative1, &visitor.alternative2}) {
            if (alternative->empty())
                continue;
            if (FindReplaceText(result, sizeof result, field.str(), *alternative, replacement, visitor.caseSensitive,
                                true, &visitor.hits)) {
                matched = true;
                break;
            }
        }
    } else if (!visitor.findText.empty()) {
        matched = FindReplaceText(result, sizeof result, field.str(), visitor.findText, replacement,
                                  visitor.caseSensitive, false, &visitor.hits) != 0;
    }
    if (!matched)
        return 0;
    if (replacement)
        field.Assign(result);
    return 1;
}

void FindReplaceVisitor::VisitTextField(const char *fieldName, String &text)
{
    ladder::VisitTextField(text, *this, fieldName);
}

bool TextContains(std::string_view text, const FindRequest &request)
{
    if (text.empty() || request.findText.empty())
        return false;
    const bool exact = (request.options & FindRequest::CaseSensitive) != 0;
    const std::string haystack = exact ? std::string(text) : upper(text);
    const std::string needle = exact ? request.findText : upper(request.findText);
    const size_t at = haystack.find(needle);
    if (at == std::string::npos)
        return false;
    if (request.options & FindRequest::WholeField) {
        if (at > 0 && isWordChar(haystack[at - 1]))
            return false;
        const size_t end = at + needle.size();
        if (end < haystack.size() && isWordChar(haystack[end]))
            return false;
    }
    return true;
}

} // namespace ladder
