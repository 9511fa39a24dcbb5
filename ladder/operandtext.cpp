/*
 * Converts operand texts between file and display form, asking the host for the canonical
 * spelling, and packs or unpacks the comment stored in front of an operand. A text the host does
 * not accept is wrapped in ":" and ";", which ToDisplayText strips again. The comment functions
 * are not symmetric: JoinCommentedText converts the operand to file form itself, whereas
 * SplitCommentedText returns it unconverted.
 */
#include "ladder/operandtext.h"

#include "ladder/ladderhost.h"
#include "ladder/ladderstring.h"

namespace ladder {

std::string ToFileText(std::string_view display)
{
    std::string result;
    // The "@" is taken off before the host sees the text. If the host rejects "foo", "@foo" is
    // stored as "&:foo;".
    if (!display.empty() && display.front() == '@') {
        result = "&";
        display.remove_prefix(1);
    }
    std::string canonical;
    if (Host().HostNormalizeOperand(display, &canonical))
        result += canonical;
    else
        result += ":" + std::string(display) + ";";
    return result;
}

std::string ToDisplayText(std::string_view file)
{
    if (file.empty())
        return {};
    std::string result;
    if (file.front() == '&') {
        result = "@";
        file.remove_prefix(1);
    }
    if (file.size() >= 2 && file.front() == ':' && file.back() == ';') {
        result += file.substr(1, file.size() - 2);
        return result;
    }
    std::string display;
    // A text the host cannot parse is shown as stored.
    if (Host().HostParseOperand(file, &display, nullptr, nullptr, nullptr, nullptr))
        result += display;
    else
        result += file;
    return result;
}

std::string GetDisplayComment(const String &operand, const String &comment)
{
    if (!comment.IsEmpty() && comment.GetText()[0] != '\'')
        return comment.str();
    std::string out;
    // A host comment of a single character counts as none.
    if (Host().GetOperandComment(operand.str(), &out) && out.size() > 1)
        return out;
    return {};
}

void SplitCommentedText(std::string_view stored, std::string &comment, std::string &operand)
{
    comment.clear();
    size_t pos = 0;
    while (pos < stored.size() && (stored[pos] == ' ' || stored[pos] == '\t' || stored[pos] == '\n'
                                   || stored[pos] == '\r'))
        ++pos;
    if (stored.substr(pos, 2) == "(*") {
        int depth = 1;
        size_t i = pos + 2;
        // Counting depth finds the matching end: "(*a(*b*)c*) X" gives the comment "a(*b*)c" and
        // the operand "X".
        while (i < stored.size() && depth > 0) {
            if (stored.substr(i, 2) == "(*") {
                ++depth;
                i += 2;
            } else if (stored.substr(i, 2) == "*)") {
                --depth;
                i += 2;
            } else {
                ++i;
            }
        }
        // A comment that is never closed falls through, and the whole text, leading white space
        // included, becomes the operand.
        if (depth == 0) {
            comment.assign(stored.substr(pos + 2, i - 2 - (pos + 2)));
            while (i < stored.size() && (stored[i] == ' ' || stored[i] == '\t'))
                ++i;
            operand.assign(stored.substr(i));
            return;
        }
    }
    operand.assign(stored);
}

std::string JoinCommentedText(std::string_view comment, std::string_view display)
{
    std::string text;
    if (!comment.empty())
        text = "(*" + std::string(comment) + "*)";
    text += ToFileText(display);
    return text;
}

} // namespace ladder
