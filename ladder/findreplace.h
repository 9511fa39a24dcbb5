#pragma once
// Finding and replacing texts of a ladder program: a visitor passed through all networks and
// elements that matches and replaces every text field (the project-wide operand rewrite), and the
// read-only test whether a text occurs in a field.

#include "ladder/exprtree.h"

#include <optional>
#include <string>

namespace ladder {

class FindReplaceVisitor : public TextVisitor
{
public:
    std::string findText;
    // None: the visit only counts.
    std::optional<std::string> replaceText;
    bool caseSensitive = false;
    // Operand and name fields only, each compared as a whole with the two alternatives.
    bool namesOnly = false;
    std::string alternative1;
    std::string alternative2;
    int hits = 0;

    bool NamesOnly() const override { return namesOnly; }
    void VisitTextField(const char *fieldName, String &text) override;
};

// Matches (and replaces) one field; non-zero when it matched.
int VisitTextField(String &field, FindReplaceVisitor &visitor, const char *fieldName);

// The editor's search order: options 1 forward, 2 whole field, 4 case-sensitive, 8 start behind
// the field being edited, 16 replace the current occurrence, 32 replace all.
struct FindRequest
{
    enum Options { Forward = 1, WholeField = 2, CaseSensitive = 4, StartBehind = 8, ReplaceOne = 16, ReplaceAll = 32 };
    int options = 0;
    std::string findText;
    std::string replaceText;
};

bool TextContains(std::string_view text, const FindRequest &request);

} // namespace ladder
