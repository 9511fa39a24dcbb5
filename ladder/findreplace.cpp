/*
 * Finds and replaces text by two routes. The visitor route rewrites stored String fields directly,
 * or only counts hits when no replacement is set. The interactive route goes through the editor:
 * PinListFindReplace and FindInField choose a field and enter it in the editor's shared EditInfo,
 * then FindReplaceInEditor searches it and replaces through the edit control. A null info.field
 * means that no starting field is left to pass, so the next field may be tested. A result of 1
 * ends the run with the match still selected in the open edit.
 */
#include "ladder/findreplace.h"

#include "appservices/texthelpers.h"
#include "ladder/pinlist.h"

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
        // The first alternative that matches ends the loop, so the second one can neither
        // overwrite result nor add to the hits.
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
    // Whole field means a whole word here: the characters beside the occurrence must not be
    // letters or digits, so PUMP is accepted in PUMP.RUN but not in PUMP1. FindReplaceInEditor is
    // stricter and wants the occurrence to fill the field.
    if (request.options & FindRequest::WholeField) {
        if (at > 0 && isWordChar(haystack[at - 1]))
            return false;
        const size_t end = at + needle.size();
        if (end < haystack.size() && isWordChar(haystack[end]))
            return false;
    }
    return true;
}

int FindReplaceInEditor(FindRequest &request, FindEditor &editor, FindState &state)
{
    EditInfo &info = editor.GetEditInfo();
    if (!info.field)
        return 0;
    const bool exact = (request.options & FindRequest::CaseSensitive) != 0;
    const std::string text = exact ? std::string(info.field->str()) : upper(info.field->str());
    const std::string find = exact ? request.findText : upper(request.findText);
    const size_t n = find.size();
    bool matched = false;
    bool opened = false;
    bool stopped = false;
    // Matches are looked up in the text as it was before any replacement; shift converts their
    // positions to the edit control's changed text. With AB replaced by XYZ in "AB AB", the second
    // match at 3 is selected from 4 to 6.
    long shift = 0;
    for (size_t pos = 0; n > 0 && pos + n <= text.size(); ++pos) {
        if (text.compare(pos, n, find) != 0)
            continue;
        if ((request.options & FindRequest::WholeField) && !(pos == 0 && text.size() == n))
            continue;
        if (!opened) {
            editor.SelectNetwork(editor.CurrentNetworkIndex() + 1);
            if (info.element)
                info.element->FillEditInfo(info, info.index, info.field, info.slotRef);
            // A field that refuses editing counts as unmatched: found stays as it was and the
            // search goes on elsewhere.
            if (!editor.BeginEdit())
                break;
            opened = true;
        }
        // After one replacement the next occurrence is only shown.
        if (state.found)
            request.options &= ~FindRequest::ReplaceOne;
        // The flag lasts for the whole run, not for one field. After a replacement here, the first
        // match in a later field clears ReplaceOne in the caller's request, and without ReplaceAll
        // the search stops there.
        state.found = 1;
        matched = true;
        const int at = static_cast<int>(static_cast<long>(pos) + shift);
        editor.SetEditSelection(at, at + static_cast<int>(n));
        if (request.options & FindRequest::ReplaceOne) {
            editor.ReplaceEditSelection(request.replaceText);
            ++state.count;
            shift += static_cast<long>(request.replaceText.size()) - static_cast<long>(n);
            // With the loop's own ++pos this continues behind the occurrence, so AA is replaced
            // once in AAA.
            pos += n - 1;
            continue;
        }
        if (!(request.options & FindRequest::ReplaceAll)) {
            stopped = true;
            break;
        }
        editor.ReplaceEditSelection(request.replaceText);
        ++state.count;
        shift += static_cast<long>(request.replaceText.size()) - static_cast<long>(n);
        pos += n - 1;
    }
    if (!matched) {
        info.field = nullptr;
        return 0;
    }
    // The edit stays open and info.field stays set, so that the next search can resume from this
    // field.
    if (stopped)
        return 1;
    // Replaced one with no further occurrence here, or replaced all: commit and go on.
    if (editor.IsEditOpen())
        editor.EndEdit();
    info.field = nullptr;
    return 0;
}

bool FindInField(FindRequest &request, FindEditor &editor, FindState &state, ExprTree *element, int index,
                 String *field, ExprTree **slotRef)
{
    EditInfo &info = editor.GetEditInfo();
    if (info.field == field) {
        // The search moves past the field it starts from.
        if (editor.IsEditOpen())
            editor.EndEdit();
        info.field = nullptr;
        if (request.options & FindRequest::StartBehind)
            return false;
    } else if (info.field) {
        return false;
    }
    Network *network = info.network;
    info = EditInfo{};
    info.network = network;
    info.editorWords[0] = editor.CurrentNetworkIndex();
    info.field = field;
    info.index = index;
    if (element)
        element->FillEditInfo(info, index, field, slotRef);
    else
        info.styleBits = index == 1 ? 1 : 0;
    // Assigned again because FindReplaceInEditor searches info.field, whatever the element's
    // FillEditInfo has stored there.
    info.field = field;
    return FindReplaceInEditor(request, editor, state) == 1;
}

int PinListFindReplace(PtrList<OutputItem> &list, FindRequest &request, FindEditor &editor, FindState &state,
                       ExprTree *element, ExprTree **slotRef)
{
    const bool forward = SearchesForward(request);
    const int count = list.GetCount();
    for (int k = 0; k < count; ++k) {
        // Items count from 1: three outputs are visited as 1, 2, 3 forward and as 3, 2, 1
        // backwards.
        const int item = forward ? k + 1 : count - k;
        OutputItem *output = list.GetAt(item - 1);
        EditInfo &info = editor.GetEditInfo();
        if (info.field) {
            // Outputs are skipped until the current field is met; if it lies outside this list,
            // none is tested and the result is 0.
            if (info.field != &output->GetName())
                continue;
            if (editor.IsEditOpen())
                editor.EndEdit();
            info.field = nullptr;
            if (request.options & FindRequest::StartBehind)
                continue;
        }
        if (editor.IsEditOpen())
            editor.EndEdit();
        PinListGetEditField(list, info, item, &output->GetName(), slotRef, element);
        info.editorWords[0] = editor.CurrentNetworkIndex();
        if (FindReplaceInEditor(request, editor, state) == 1)
            return 1;
    }
    return 0;
}

} // namespace ladder
