/*
 * Answers questions about operand texts for the ladder side. A text is usually tried with
 * NormalizeOperandToString first and, if that refuses it, looked up as a symbol in the allocation
 * list; index forms lead to a recursion into their brackets, limited by a depth count. Calls of
 * modules are resolved by calledModule and handed to the hooks, which the application has to set
 * beforehand. Keywords are translated by finding their row in StlKeywordTable, where set 0 holds
 * the internal codes. Comments, paths and parameter lines are built as strings and cut to length
 * only when copied to a caller's buffer.
 */
#include "project/hostoperands.h"

#include "appservices/appsettings.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/alloclist.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/operand.h"
#include "ui/uimessagebox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Callers test the result for null before they look anything up.
CAllocList *allocList()
{
    return GetProject()->GetAllocList();
}

// OPERAND_TEXT_SIZE includes the terminator, so a longer text is cut to one character less. A null
// output is skipped, which lets callers leave out what they do not need.
void copyToCaller(char *out, const std::string &text)
{
    if (!out)
        return;
    const std::size_t n = std::min<std::size_t>(text.size(), OPERAND_TEXT_SIZE - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The inner text of a canonical index form ("MW[...]" as NormalizeOperand writes it), or empty.
std::string indexInner(const std::string &canonical)
{
    const std::size_t open = canonical.find('[');
    const std::size_t close = canonical.find(']');
    // Empty brackets also give an empty result, so callers treat them like a text without an
    // index. For "MW[MW10]" open is 2 and close is 7, which gives the 4 characters "MW10".
    if (open == std::string::npos || close == std::string::npos || close < open)
        return {};
    return canonical.substr(open + 1, close - open - 1);
}

// What an index form's inner part is tested as: a symbol without its ":" and ";", or the inner
// operand's display text.
std::string innerAsText(const std::string &inner)
{
    // ":Level;" becomes "Level". The marks have to go because the result is used again as typed
    // text and looked up by its bare symbol.
    if (!inner.empty() && inner.front() == ':') {
        std::string symbol = inner.substr(1);
        if (!symbol.empty() && symbol.back() == ';')
            symbol.pop_back();
        return symbol;
    }
    std::string display;
    ParseOperandToString(inner.c_str(), display, nullptr, nullptr, nullptr, nullptr);
    return display;
}

// Depth starts at 0 and grows by one for each pair of brackets entered.
int isWordOperand(const char *text, int depth)
{
    int type = -1;
    std::string canonical;
    if (NormalizeOperandToString(text, canonical, 1)) {
        const std::string inner = indexInner(canonical);
        // What stands in the brackets decides, not the operand around them. From depth 2 on the
        // form is no longer opened and is parsed as a whole, which bounds the recursion.
        if (!inner.empty() && depth < 2)
            return isWordOperand(innerAsText(inner).c_str(), depth + 1);
        ParseOperand(canonical.c_str(), nullptr, nullptr, nullptr, nullptr, &type, nullptr);
    } else if (const CAllocList *list = allocList()) {
        if (const AllocEntry *entry = list->FindBySymbol(text))
            type = entry->operandType;
    }
    // The listed types count as bits. An unknown text leaves type at -1 and falls to the default,
    // so it counts as a word.
    switch (type) {
    case OT_COUNTER:
    case OT_TIMER_ON:
    case OT_TIMER_OFF:
    case OT_TIMER:
    case OT_FI:
    case OT_PS:
    case OT_PROGRAM:
    case OT_FLAG:
    case OT_INPUT:
    case OT_OUTPUT:
        return 0;
    default:
        return 1;
    }
}

// Each level starts out again with the bare apostrophe, so a failed look-up leaves just that in
// the output.
int operandComment(const char *text, std::string &out, int depth)
{
    out = "'";
    const CAllocList *list = allocList();
    // The preference is read only for an entry found: it costs a look at the profile file.
    const auto autoComment = [] { return GetAutoHwComment() != 0; };
    const AllocEntry *entry = nullptr;
    std::string canonical;
    if (NormalizeOperandToString(text, canonical, 1)) {
        const std::string inner = indexInner(canonical);
        // An index form shows the comment of the operand in its brackets. Brackets still left at
        // depth 2 give no comment.
        if (!inner.empty())
            return depth < 2 ? operandComment(innerAsText(inner).c_str(), out, depth + 1) : 0;
        entry = list ? list->FindByOperand(canonical.c_str()) : nullptr;
        if (!entry)
            return 0;
        // The prefix is the name that was not typed: the symbol for an operand, the display
        // operand for a symbol. An operand with symbol PUMP and comment "Main pump" gives "'PUMP:
        // Main pump". The empty test comes first and spares the preference look-up.
        if (entry->symbol[0] && autoComment())
            out += std::string(entry->symbol) + ": ";
    } else {
        entry = list ? list->FindBySymbol(text) : nullptr;
        if (!entry)
            return 0;
        if (entry->displayOperand[0] && autoComment())
            out += std::string(entry->displayOperand) + ": ";
    }
    out += entry->comment;
    // The apostrophe is always there, so only a length above 1 means that there is something to
    // show.
    return out.size() > 1 ? 1 : 0;
}

// The project's module that a CMP or CFM call in display text names: of versions 1 to 9 the first
// one selected for download, else the highest one found. Null for other texts or no module.
ModuleEntry *calledModule(const char *text)
{
    std::string canonical;
    int word = -1, type = -1;
    if (!NormalizeOperandToString(text, canonical, 0)
        || !ParseOperand(canonical.c_str(), nullptr, &word, nullptr, nullptr, &type, nullptr))
        return nullptr;
    // The word number read by ParseOperand is the module number only for these two types; any
    // other operand ends here.
    if (type != OT_CFM_CALL && type != OT_CMP_CALL)
        return nullptr;
    const int kind = type == OT_CFM_CALL ? MK_CFM : MK_CMP;
    ModuleEntry *highest = nullptr;
    // Versions are tried in rising order, so the last one stored is the highest. With versions 2
    // and 5 present the result is 5, unless version 2 is selected for download; then the loop
    // stops there.
    for (int version = 1; version <= 9; ++version) {
        ModuleEntry *entry = GetProject()->FindModule(-1, kind, word, version);
        if (!entry)
            continue;
        if (entry->selectedForDownload)
            return entry;
        highest = entry;
    }
    return highest;
}

// Needed beside calledModule, whose null result does not tell a text that is no call from a call
// without a module. OpenOperandDefinition answers the two differently.
bool isCallText(const char *text)
{
    std::string canonical;
    int type = -1;
    return NormalizeOperandToString(text, canonical, 0)
        && ParseOperand(canonical.c_str(), nullptr, nullptr, nullptr, nullptr, &type, nullptr)
        && (type == OT_CFM_CALL || type == OT_CMP_CALL);
}

// Owns the new entry until the list takes it over. If the dialog does not open or is cancelled,
// the entry is destroyed on return and text still gets its symbol or display operand.
void offerEntry(std::unique_ptr<AllocEntry> entry, bool focusSymbol, std::string &text, bool fromSymbol)
{
    CAllocList *list = allocList();
    const OperandHostHooks &hooks = GetOperandHostHooks();
    // The order matters: the dialog opens only if there is a list to add to, the preference is on
    // and the hook is set.
    if (list && GetAutoAllocList() && hooks.editAllocEntry && hooks.editAllocEntry(*entry, focusSymbol)) {
        // Read after the dialog, which may have edited the entry, and before release(), which
        // leaves the pointer null.
        text = fromSymbol ? entry->symbol : entry->displayOperand;
        list->Add(entry.release());
        // A failed save is reported, but the entry is not taken out of the list again.
        if (!list->SaveAll())
            UiMessageBox("Could not write the allocation list " + list->GetIniPath() + ".", 0x10);
        return;
    }
    text = fromSymbol ? entry->symbol : entry->displayOperand;
}

// Brings text into its allocation-list form in place. A known operand or symbol only takes the
// list's spelling; an unknown one goes to offerEntry.
void allocateOperand(std::string &text, int depth)
{
    std::string canonical;
    if (NormalizeOperandToString(text.c_str(), canonical, 1)) {
        const std::string inner = indexInner(canonical);
        std::string display;
        const int valid = ParseOperandToString(canonical.c_str(), display, nullptr, nullptr, nullptr, nullptr);
        if (!inner.empty()) {
            if (depth < 2) {
                // A local copy: its new text is dropped, and the inner step takes effect through
                // the entry it may add to the list.
                std::string innerText = innerAsText(inner);
                allocateOperand(innerText, depth + 1);
            }
            // Re-read: a symbol the inner step just defined now shows in the brackets.
            if (ParseOperandToString(canonical.c_str(), display, nullptr, nullptr, nullptr, nullptr))
                text = display;
            return;
        }
        // An operand out of range gets no entry; the entry dialog would refuse it too.
        if (!valid)
            return;
        if (const CAllocList *list = allocList()) {
            if (const AllocEntry *entry = list->FindByOperand(canonical.c_str())) {
                text = entry->displayOperand;
                return;
            }
        }
        auto entry = std::make_unique<AllocEntry>();
        // The operand is set before its fields are parsed, and both steps have to precede the test
        // of operandType below.
        entry->SetOperand(canonical.c_str());
        entry->ParseOperandFields();
        entry->format = 0;
        // Constants are not offered for the list; they only take their display form.
        if (entry->operandType == OT_CONSTANT) {
            text = entry->displayOperand;
            return;
        }
        // The operand is already filled in, so the focus goes to the symbol. For a new symbol
        // below it is the other way round.
        offerEntry(std::move(entry), true, text, false);
        return;
    }
    if (const CAllocList *list = allocList()) {
        if (const AllocEntry *entry = list->FindBySymbol(text.c_str())) {
            text = entry->symbol;
            return;
        }
    }
    // Reached for a text that is neither an operand nor a symbol of the list; it is proposed as a
    // new symbol whose operand the user has to supply.
    auto entry = std::make_unique<AllocEntry>();
    entry->SetSymbol(text.c_str());
    entry->format = 0;
    offerEntry(std::move(entry), false, text, true);
}

// Parameter 0 gets number 32 and parameter 3 gets 35. The heading comes only with n == 0, so a
// list has to start there to have one. A null text leaves the place after the dash empty.
std::string paramLine(int n, const char *text, unsigned headingId)
{
    const char *mnemonic = OperandMnemonicTable[CurrentMnemonicSet()][OT_FUNCTION_UNIT];
    const std::string value = text ? text : "";
    char number[16];
    std::snprintf(number, sizeof number, "%d", n + 32);
    std::string line = " " + std::string(mnemonic) + number + " - " + value + "\r\n";
    if (n == 0)
        line = "\r\n" + plat::LoadString(headingId) + ":\r\n" + line;
    return line;
}

// With size 10, a line of 12 characters is cut to 9 plus the terminator, and 9 is returned. A null
// buffer or size 0 writes nothing and returns 0.
int copyLine(char *buffer, std::size_t size, const std::string &line)
{
    if (!buffer || size == 0)
        return 0;
    const std::size_t n = std::min(line.size(), size - 1);
    std::memcpy(buffer, line.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

} // namespace

OperandHostHooks &GetOperandHostHooks()
{
    static OperandHostHooks hooks;
    return hooks;
}

int IsDocumentOnline(const int *onlineFlag)
{
    // The value -1 is a mark and not an address, so it has to be caught before the pointer is
    // read.
    if (!onlineFlag || reinterpret_cast<std::intptr_t>(onlineFlag) == -1)
        return 0;
    return *onlineFlag;
}

int HostParseOperand(const char *text, char *displayOut, int *word, int *bit, int *subBit, int *type)
{
    return ParseOperand(text, displayOut, word, bit, subBit, type, nullptr);
}

int HostNormalizeOperand(const char *text, char *canonicalOut)
{
    return NormalizeOperand(text, canonicalOut, 1);
}

int IsWordOperand(const char *text)
{
    // A null text counts as a word, like a text of unknown type.
    return text ? isWordOperand(text, 0) : 1;
}

int GetOperandComment(const char *text, char *out)
{
    // Preset so that a null text also leaves the bare apostrophe in the output.
    std::string comment = "'";
    const int result = text ? operandComment(text, comment, 0) : 0;
    copyToCaller(out, comment);
    return result;
}

int IsKnownOperand(const char *text)
{
    if (!text)
        return 0;
    // Moves the pointer itself, so all three tests below see the text without the marks.
    while (*text == '@')
        ++text;
    std::string canonical;
    if (NormalizeOperandToString(text, canonical, 1))
        return 1;
    if (const CAllocList *list = allocList(); list && list->FindBySymbol(text))
        return 1;
    // A time literal: a whole or real number followed by nothing but "s" or "S".
    const char *p = text;
    const char *digits = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    // Digits on one side of the point are enough: "10s", "1.s" and ".5s" pass, ".s" does not.
    // Since the letter has to be the last character, "10sec" fails too.
    bool any = p != digits;
    if (*p == '.') {
        ++p;
        const char *fraction = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        any = any || p != fraction;
    }
    return any && (*p == 's' || *p == 'S') && p[1] == 0 ? 1 : 0;
}

int OpenOperandDefinition(const char *text)
{
    if (!text)
        return 0;
    const OperandHostHooks &hooks = GetOperandHostHooks();
    if (isCallText(text)) {
        const ModuleEntry *module = calledModule(text);
        if (!module)
            return 1;
        if (module->language == ML_IMPORTED) {
            const std::string comment = module->comment;
            // The help keyword is the comment's first word: "SORT: sorts words" gives "SORT". If
            // the comment starts with a separator, or the word has 20 characters or more, the
            // whole comment is used.
            const std::size_t end = comment.find_first_of(" ,:;#=/(");
            const std::string head = comment.substr(0, end);
            const std::string keyword = !head.empty() && head.size() < 20 ? head : comment;
            if (hooks.openHelp)
                hooks.openHelp(keyword);
        } else if (hooks.openDocument) {
            hooks.openDocument(GetProject()->GetModulePath(module));
        }
        return 0;
    }
    if (hooks.openHelp)
        hooks.openHelp(text);
    return 0;
}

int GetModuleInfoFile(const char *text, char *mfuPathOut, char *commentOut)
{
    if (!text)
        return 0;
    const ModuleEntry *module = calledModule(text);
    // On result 0 both outputs keep their old content, so callers have to test the result first.
    if (!module)
        return 0;
    copyToCaller(mfuPathOut, GetProject()->GetMfuPath(module));
    copyToCaller(commentOut, module->comment);
    return 1;
}

void AllocateOperandInEditStr(std::string &text)
{
    allocateOperand(text, 0);
}

std::string KeywordToDisplay(const char *internal)
{
    if (!internal || !*internal)
        return {};
    const std::string_view text(internal);
    if (text == "@COUNTER")
        return plat::LoadString(8952);
    if (text == "@TIMER")
        return plat::LoadString(8951);
    // Drops the first character without looking at it; callers have to pass the leading "@".
    const std::string_view code = text.substr(1);
    // Set 0 holds the internal codes, and the same row of the current set holds the user's word.
    // An unknown code comes back as it is, without the "@".
    for (int row = 0; row < STL_KEYWORD_COUNT; ++row) {
        if (code == StlKeywordTable[0][row])
            return StlKeywordTable[CurrentMnemonicSet()][row];
    }
    return std::string(code);
}

std::string KeywordFromDisplay(const char *display)
{
    if (!display)
        return "@";
    const std::string_view text(display);
    const std::string counter = plat::LoadString(8952);
    const std::string timer = plat::LoadString(8951);
    // An empty resource text is ruled out first, as it would equal an empty input.
    if (!counter.empty() && plat::equalNoCase(text, counter))
        return "@COUNTER";
    if (!timer.empty() && plat::equalNoCase(text, timer))
        return "@TIMER";
    const int set = CurrentMnemonicSet();
    for (int row = 0; row < STL_KEYWORD_COUNT; ++row) {
        const std::string_view keyword = StlKeywordTable[set][row];
        // Only as many characters as the keyword has are compared, so text behind it is ignored.
        // The first fitting row wins, which makes the table's order count where one keyword begins
        // another.
        if (plat::equalNoCase(text.substr(0, keyword.size()), keyword))
            return std::string("@") + StlKeywordTable[0][row];
    }
    // An unknown word just gets the "@", which KeywordToDisplay takes off again.
    return "@" + std::string(text);
}

std::string FormatInputParamLine(int n, const char *text)
{
    return paramLine(n, text, 8732);
}

std::string FormatOutputParamLine(int n, const char *text)
{
    return paramLine(n, text, 8733);
}

int FormatInputParamLine(char *buffer, std::size_t size, int n, const char *text)
{
    return copyLine(buffer, size, FormatInputParamLine(n, text));
}

int FormatOutputParamLine(char *buffer, std::size_t size, int n, const char *text)
{
    return copyLine(buffer, size, FormatOutputParamLine(n, text));
}

std::string LoadTempString(unsigned id)
{
    static constexpr unsigned kAllowed[] = {16017, 16018, 16090, 16198, 18905, 33900, 33901, 33902, 33903, 33904,
                                            33905, 33906, 33907, 33908, 34041, 34043, 34071};
    // Ids outside the list give an empty text without a look into the string table; a new id has
    // to be added above.
    if (std::find(std::begin(kAllowed), std::end(kAllowed), id) == std::end(kAllowed))
        return {};
    return plat::LoadString(id).substr(0, 299);
}

std::string GetLabelText()
{
    return plat::LoadString(18906).substr(0, 299);
}

const char *GetResourceLanguageCode()
{
    // Static so that the characters outlive the call. The next call overwrites them, so a caller
    // that keeps the code has to copy it.
    static std::string code;
    code = plat::LoadString(6002);
    return code.c_str();
}
