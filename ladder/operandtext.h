#pragma once
// Operand texts between the form kept in the ladder file and the text form (file form: canonical
// operands, anything else between ":" and ";", "&" for a keyword's "@") and the form the user
// types and sees (display form); and the "(*comment*)operand" text of contacts and coils.

#include <string>
#include <string_view>

namespace ladder {

class String;

std::string ToFileText(std::string_view display);
std::string ToDisplayText(std::string_view file);
// The element's own comment unless it is empty or begins with an apostrophe; otherwise the
// allocation list's comment of the operand, or "".
std::string GetDisplayComment(const String &operand, const String &comment);

// Splits a stored text: when it begins (after white space) with a comment "(* ... *)" (comments
// nest), the comment's text and the text behind it (blanks skipped); otherwise no comment and the
// whole text.
void SplitCommentedText(std::string_view stored, std::string &comment, std::string &operand);
// The stored text of an operand with a comment: "(*" comment "*)" and the operand's file form.
std::string JoinCommentedText(std::string_view comment, std::string_view display);

} // namespace ladder
