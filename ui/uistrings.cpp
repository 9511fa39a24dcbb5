/*
 * Looks up a message text by id and fills its placeholders. An empty result from the string table
 * selects the English fallback, and an id unknown to both yields an empty string.
 */
#include "ui/uistrings.h"

#include "platform/stringtable.h"

std::string UiString(UINT id)
{
    std::string text = plat::LoadString(id);
    if (!text.empty())
        return text;
    switch (id) {
    case IDS_PROP_ENTER_INTEGER: return "Enter an integer.";
    case IDS_PROP_INTEGER_RANGE: return "Enter an integer between %1 and %2.";
    case IDS_PROP_NUMBER_RANGE: return "Enter a number between %1 and %2.";
    case IDS_PROP_MAX_CHARS: return "Enter no more than %1 characters.";
    case IDS_PROP_ENTER_POSITIVE: return "Enter a positive integer.";
    case IDS_PROP_INFINITE: return "Infinite";
    case IDS_PROP_ENTER_FLOAT: return "Please enter a float value or '+infinite' or '-infinite'!";
    default: return {};
    }
}

std::string FormatMessage2(std::string_view text, std::string_view arg1, std::string_view arg2)
{
    std::string out;
    out.reserve(text.size() + arg1.size() + arg2.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' at the end or before another character is copied as it stands. Inserted arguments
        // are not scanned again, so an argument "%2" stays literal.
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
