#pragma once
// Finding and replacing texts of a ladder program: a visitor passed through all networks and
// elements that matches and replaces every text field (the project-wide operand rewrite), and the
// read-only test whether a text occurs in a field.

#include "ladder/exprtree.h"
#include "ladder/outputitem.h"
#include "ladder/ptrlist.h"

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

// The editor side of an interactive search: its edit information (the current field), the
// selected network and the in-place edit control opened over the current field.
class FindEditor
{
public:
    virtual ~FindEditor() = default;
    virtual EditInfo &GetEditInfo() = 0;
    virtual int CurrentNetworkIndex() const = 0;
    virtual void SelectNetwork(int number) = 0;
    // Opens the edit control over the current field; false when the field may not be edited.
    virtual bool BeginEdit() = 0;
    virtual bool IsEditOpen() const = 0;
    virtual std::string EditText() const = 0;
    virtual bool IsEditModified() const = 0;
    virtual void SetEditSelection(int start, int end) = 0;
    virtual void ReplaceEditSelection(const std::string &text) = 0;
    // Commits and closes the open edit; the current field is forgotten.
    virtual void EndEdit() = 0;
};

// Found flag and replacement count of one search run.
struct FindState
{
    int found = 0;
    int count = 0;
};

// Searches the editor's current field; 1 when the search is to stop.
int FindReplaceInEditor(FindRequest &request, FindEditor &editor, FindState &state);
// Tests one field of an element (or, without element, of the network) in a search that runs on
// from the editor's current field: the current field itself is passed over (and, with option 8,
// not tested again), any other open field makes this one skipped. True on a match that stops.
bool FindInField(FindRequest &request, FindEditor &editor, FindState &state, ExprTree *element, int index,
                 String *field, ExprTree **slotRef);
// The items of a pin list in the request's direction; 1 when the search is to stop.
int PinListFindReplace(PtrList<OutputItem> &list, FindRequest &request, FindEditor &editor, FindState &state,
                       ExprTree *element, ExprTree **slotRef);
// Forward searches (options 1, 16 or 32) run through fields in their order, others backwards.
inline bool SearchesForward(const FindRequest &request) { return (request.options & 0x31) != 0; }

} // namespace ladder
