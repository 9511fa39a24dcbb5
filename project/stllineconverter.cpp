/*
 * Translates one statement-list line per call, in either direction, by cutting it into tokens from
 * left to right. Keywords are matched by table row: row numbers are the same in every mnemonic
 * set, set 0 holds the stored codes, and CurrentMnemonicSet() picks the user's words.
 * StlLineToDisplay places each token at its column and then asks the allocation list or the called
 * module for a comment, so GetProject() must not return null. StlLineFromDisplay drops that
 * comment again and may split one display line into several stored lines, which StoredWriter
 * decides from the kinds of neighbouring parts. Callers walk through a text by advancing by the
 * consumed count.
 */
#include "project/stllineconverter.h"

#include "platform/textfold.h"
#include "project/alloclist.h"
#include "project/hostoperands.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/operand.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isOperatorChar(char c)
{
    // The test for 0 is needed because strchr also finds the terminating zero of the sign list,
    // which would make a zero byte count as an operator.
    return c != 0 && std::strchr("<>=*+-/", c) != nullptr;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Pads to the column; a line already at or past it gets one separating blank.
void padTo(std::string &display, int column)
{
    // Columns count from 0. With 16 characters written and column 22, six blanks are added; with
    // 35 written and column 32, a single blank keeps the tokens apart and the rest of the line
    // shifts right.
    const std::size_t col = static_cast<std::size_t>(column);
    if (display.size() < col)
        display.append(col - display.size(), ' ');
    else if (!display.empty() && display.back() != ' ')
        display += ' ';
}

// Gives the column for the stored row, before displayKeyword swaps any word. The TO of a jump does
// not pass through here, since the jump writes it directly behind its own keyword.
int keywordColumn(int row)
{
    switch (row) {
    case KW_IF:
    case KW_THEN:
    case KW_OTHRW:
    case KW_ELSE:
        return STL_COL_IF;
    case KW_EXOR:
    case KW_SHIFT:
    case KW_AND:
    case KW_SET:
    case KW_RESET:
    case KW_RESET2:
    case KW_OR:
    case KW_LOAD:
    case KW_DEC:
    case KW_INC:
    case KW_CFM:
    case KW_CMP:
    case KW_JMP:
        return STL_COL_STATEMENT;
    case KW_N:
        return STL_COL_N;
    case KW_NOP:
        return STL_COL_OPERAND;
    case KW_STEP:
        return 0;
    default: // TO, WITH and rows 0 to 8
        return STL_COL_OPERATOR;
    }
}

// The keyword row whose internal code begins text; the codes stand in descending order, so the
// search ends once the text sorts above the code being compared.
int storedKeyword(std::string_view text)
{
    for (int row = 0; row < STL_KEYWORD_COUNT; ++row) {
        const std::string_view code = StlKeywordTable[0][row];
        // The prefix test has to come before the order test, because a text that continues behind
        // the code also sorts above it. The descending order also puts a longer code ahead of a
        // shorter one that it begins with, so the longer one wins.
        if (text.substr(0, code.size()) == code)
            return row;
        if (text > code)
            return -1;
    }
    return -1;
}

const char *displayKeyword(int row)
{
    // Two rows borrow the word of another row, so the user sees one word for both. Only the word
    // changes: the caller goes on using the original row for column and kind.
    if (row == KW_RESET2)
        row = KW_RESET;
    else if (row == KW_ELSE)
        row = KW_OTHRW;
    return StlKeywordTable[CurrentMnemonicSet()][row];
}

// The module of a CFM or CMP call for its automatic comment: of versions 1 to 9 the one selected
// for download, else the highest.
const ModuleEntry *callModule(int kind, int number)
{
    // Versions are tried upwards, so the last one found is the highest. With versions 1, 3 and 4
    // present, a selected 3 is returned at once; with none selected the result is 4. Null means
    // that none of the versions exists.
    const ModuleEntry *highest = nullptr;
    for (int version = 1; version <= 9; ++version) {
        const ModuleEntry *entry = GetProject()->FindModule(-1, kind, number, version);
        if (!entry)
            continue;
        if (entry->selectedForDownload)
            return entry;
        highest = entry;
    }
    return highest;
}

} // namespace

int StlLineToDisplay(std::string_view text, std::string &display, int *consumed, const char *commentPrefix,
                     const char *lineEnd, StlLineInfo *info)
{
    display.clear();
    StlLineInfo found;
    const std::string prefix = commentPrefix ? commentPrefix : "";
    std::size_t lineLength = 0;
    while (lineLength < text.size() && text[lineLength] != '\r' && text[lineLength] != '\n')
        ++lineLength;
    const std::string_view line = text.substr(0, lineLength);

    std::size_t pos = 0;
    // Leading 0x1A bytes are skipped like blanks, so a line made up of nothing else gives an empty
    // display and counts as converted.
    while (pos < line.size() && (isBlank(line[pos]) || line[pos] == 0x1A))
        ++pos;

    int result = 1;
    bool hasComment = false;
    int callKind = -1;
    int callNumber = -1;
    // A line stored raw by StlLineFromDisplay is shown without its mark and without columns.
    // Moving pos to the end skips the token loop, and as no operand or symbol is noted, no
    // automatic comment is added. The result stays 1.
    if (pos < line.size() && line[pos] == '?') {
        display.assign(line.substr(pos + 1));
        pos = line.size();
    }
    bool address = false;
    while (pos < line.size()) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        const std::string_view rest = line.substr(pos);
        const char c = rest[0];
        if (c == '"') {
            hasComment = true;
            // An empty comment ending the line is shown directly behind the last token, without
            // column or prefix. It still counts as a comment, so it keeps the automatic one away
            // and survives the way back through StlLineFromDisplay.
            if (rest == "\"\"") {
                display += rest;
            } else {
                padTo(display, STL_COL_COMMENT);
                display += prefix;
                display += rest;
            }
            pos = line.size();
            break;
        }
        // The sign is only remembered here, because the padding must come before it: "&:LAMP;" at
        // the start of a line becomes 22 blanks and "@LAMP". The next symbol or operand writes the
        // "@" and clears the flag.
        if (c == '&') {
            address = true;
            ++pos;
            continue;
        }
        if (c == ':') {
            const std::size_t end = rest.find(';');
            if (end == std::string_view::npos)
                goto unconverted;
            const std::string name(rest.substr(1, end - 1));
            const CAllocList *list = GetProject()->GetAllocList();
            // The entry's own spelling is preferred to the stored one. A symbol the list does not
            // know is still shown by its stored name and does not make the line fail.
            const AllocEntry *entry = list ? list->FindBySymbol(name.c_str()) : nullptr;
            padTo(display, STL_COL_OPERAND);
            if (address)
                display += '@';
            display += entry ? entry->symbol : name;
            found.symbol = entry ? entry->symbol : name;
            address = false;
            pos += end + 1;
            continue;
        }
        if (isOperatorChar(c)) {
            std::size_t end = 0;
            while (end < rest.size() && isOperatorChar(rest[end]))
                ++end;
            padTo(display, STL_COL_OPERATOR);
            display += rest.substr(0, end);
            pos += end;
            continue;
        }
        if (c == '(' || c == ')') {
            padTo(display, c == '(' ? STL_COL_OPEN : STL_COL_CLOSE);
            display += c;
            ++pos;
            continue;
        }
        if (isDigit(c) || c == '.') {
            std::size_t end = 0;
            while (end < rest.size() && (isDigit(rest[end]) || rest[end] == '.'))
                ++end;
            padTo(display, STL_COL_OPERAND);
            display += rest.substr(0, end);
            // The suffix marks a number stored without a constant code. On the way back "1.5s"
            // becomes "1.5" again, while a number typed without the suffix gets the constant code
            // in front.
            display += 's';
            pos += end;
            continue;
        }
        if (const int row = storedKeyword(rest); row >= 0) {
            pos += std::strlen(StlKeywordTable[0][row]);
            if (row == KW_STEP) {
                // The step opens the line.
                display += displayKeyword(row);
                const std::size_t end = line.find(';', pos);
                std::string label(line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
                display += ' ';
                display += label;
                // An empty label is reported as one blank, so that a caller can tell a step
                // without a name from a line that has no step.
                found.stepLabel = label.empty() ? " " : label;
                pos = end == std::string_view::npos ? line.size() : end + 1;
                continue;
            }
            padTo(display, keywordColumn(row));
            display += displayKeyword(row);
            if (row == KW_CFM || row == KW_CMP) {
                while (pos < line.size() && isBlank(line[pos]))
                    ++pos;
                const std::size_t start = pos;
                while (pos < line.size() && isDigit(line[pos]))
                    ++pos;
                display += ' ';
                display += line.substr(start, pos - start);
                // A call without digits keeps callKind at -1 and therefore looks up no module for
                // the comment.
                if (pos > start) {
                    callKind = row == KW_CFM ? MK_CFM : MK_CMP;
                    callNumber = std::atoi(std::string(line.substr(start, pos - start)).c_str());
                }
            } else if (row == KW_JMP) {
                while (pos < line.size() && isBlank(line[pos]))
                    ++pos;
                // The label runs to the semicolon and may contain blanks. Without a semicolon it
                // takes the rest of the line, and pos must then stop at the line's end instead of
                // one behind it.
                const std::size_t end = line.find(';', pos);
                const std::string label(
                    line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
                display += ' ';
                display += displayKeyword(KW_TO);
                display += ' ';
                display += label;
                found.jumpLabel = label;
                pos = end == std::string_view::npos ? line.size() : end + 1;
            }
            continue;
        }
        {
            // An operand: up to the next blank, operator, parenthesis or quote; an "@" form keeps
            // the sign behind it.
            std::size_t end = 0;
            // The sign after "@" has to be taken before the loop, which would otherwise end the
            // token there as an operator. Other delimiters cannot stand first, since the branches
            // above have handled them, so the token has at least one character and the outer loop
            // moves on.
            if (rest[0] == '@') {
                end = 1;
                if (end < rest.size() && (rest[end] == '+' || rest[end] == '-'))
                    ++end;
            }
            while (end < rest.size() && !isBlank(rest[end]) && !isOperatorChar(rest[end]) && rest[end] != '('
                   && rest[end] != ')' && rest[end] != '"')
                ++end;
            const std::string token(rest.substr(0, end));
            std::string shown;
            int type = -1;
            if (!ParseOperandToString(token.c_str(), shown, nullptr, nullptr, nullptr, &type))
                goto unconverted;
            padTo(display, STL_COL_OPERAND);
            if (address)
                display += '@';
            display += shown;
            found.operand = token;
            found.operandType = type;
            address = false;
            pos += end;
            continue;
        }
    unconverted:
        // The failing branches jump here before they advance pos, so the text shown starts with
        // the part that failed. Tokens already converted stay in front of it.
        display += " ????? ";
        display += line.substr(pos);
        pos = line.size();
        result = 0;
        break;
    }

    // The allocation list completes what the line names.
    const CAllocList *list = GetProject()->GetAllocList();
    std::string autoComment;
    // A symbol takes precedence over an operand. When the list has it, the entry supplies operand,
    // type and format; an operand alone supplies symbol and format. If nothing is found, the
    // values read from the line stay as they are.
    if (list && !found.symbol.empty()) {
        if (const AllocEntry *entry = list->FindBySymbol(found.symbol.c_str())) {
            found.operand = entry->operand;
            found.operandType = entry->operandType;
            found.format = entry->format;
        }
    } else if (list && !found.operand.empty()) {
        if (const AllocEntry *entry = list->FindByOperand(found.operand.c_str())) {
            found.symbol = entry->symbol;
            found.format = entry->format;
        }
    }
    // The line's own comment wins, and a line with an unconverted rest gets none. The apostrophe
    // put before a module's comment is what StlLineFromDisplay recognises as the start of text to
    // discard.
    if (!hasComment && result) {
        if (callKind >= 0) {
            if (const ModuleEntry *module = callModule(callKind, callNumber))
                autoComment = std::string("'") + module->comment;
        } else if (!found.symbol.empty() || !found.operand.empty()) {
            // The comment is looked up by symbol if there is one. Otherwise the stored operand is
            // first turned into its display form, as found.operand holds the stored text.
            std::string subject = found.symbol;
            if (subject.empty())
                ParseOperandToString(found.operand.c_str(), subject, nullptr, nullptr, nullptr, nullptr);
            char comment[OPERAND_TEXT_SIZE];
            if (GetOperandComment(subject.c_str(), comment))
                autoComment = comment;
        }
        if (!autoComment.empty()) {
            padTo(display, STL_COL_COMMENT);
            display += prefix;
            display += autoComment;
        }
    }

    std::size_t used = lineLength;
    // The break is counted separately from the text: "abc" with CR LF consumes 5 bytes, with LF
    // alone 4. At the end of the text there is no break, so lineEnd is not added. A lone CR
    // changes the result after the comment was chosen, so the comment remains.
    if (used < text.size()) {
        if (text[used] == '\r' && used + 1 < text.size() && text[used + 1] == '\n') {
            used += 2;
            display += lineEnd ? lineEnd : "";
        } else if (text[used] == '\n') {
            used += 1;
            display += lineEnd ? lineEnd : "";
        } else {
            // A CR without LF: the line is taken, but not as a whole line.
            used += 1;
            result = 0;
        }
    }
    if (consumed)
        *consumed = static_cast<int>(used);
    if (info)
        *info = std::move(found);
    return result;
}

namespace {

// The values are ranks, not mere labels: StoredWriter::part compares the rank of the previous part
// with a threshold of the new one. Renumbering them changes where stored lines break.
enum PartKind : int {
    PK_NONE = 0,
    PK_CONDITION = 1,
    PK_STATEMENT = 2,
    PK_OTHER = 3,
    PK_NOT = 4,
    PK_OPEN = 5,
    PK_OPERAND = 6,
    PK_CLOSE = 7,
    PK_CALL = 1000,
};

struct StoredWriter
{
    std::string out;
    std::string line;
    int lastKind = PK_NONE;
    bool anyPart = false;

    // threshold < 0: a new line whenever a part was written before.
    void part(const std::string &text, int kind, int threshold)
    {
        // With ranks 1, 6, 2, 6 for condition, operand, statement, operand, the first operand
        // joins (1 is not above 5), the statement breaks (6 is above 2) and the second operand
        // joins (2 is not above 5), giving two stored lines. endLine leaves lastKind alone, which
        // does no harm because an empty line is never ended here.
        const bool breakLine = threshold < 0 ? anyPart : lastKind > threshold;
        if (breakLine && !line.empty())
            endLine();
        if (!line.empty())
            line += ' ';
        line += text;
        lastKind = kind;
        anyPart = true;
    }
    void endLine()
    {
        out += line;
        out += "\r\n";
        line.clear();
    }
};

// Returns the first row whose word in the current set matches without regard to case, so when rows
// share a word the lowest one is stored.
int displayKeywordRow(std::string_view word)
{
    const int set = CurrentMnemonicSet();
    for (int row = 0; row < STL_KEYWORD_COUNT; ++row) {
        if (plat::equalNoCase(word, StlKeywordTable[set][row]))
            return row;
    }
    return -1;
}

// The threshold is the highest rank that may stand before the keyword on the same line. A
// condition with 0 opens a new line after any part, while a call with 1 may follow a condition.
// PK_CALL lies above all thresholds, so whatever part follows a call or a step starts a new line.
void keywordKind(int row, int &kind, int &threshold)
{
    switch (row) {
    case KW_IF:
    case KW_OTHRW:
    case KW_THEN:
    case KW_ELSE:
        kind = PK_CONDITION;
        threshold = 0;
        break;
    case KW_SHIFT:
    case KW_AND:
    case KW_SET:
    case KW_RESET:
    case KW_OR:
    case KW_LOAD:
    case KW_DEC:
    case KW_INC:
        kind = PK_STATEMENT;
        threshold = 2;
        break;
    case KW_N:
        kind = PK_NOT;
        threshold = 5;
        break;
    case KW_CFM:
    case KW_CMP:
    case KW_JMP:
        kind = PK_CALL;
        threshold = 1;
        break;
    case KW_STEP:
        kind = PK_CALL;
        threshold = -1;
        break;
    default:
        kind = PK_OTHER;
        threshold = 3;
        break;
    }
}

// Accepts digits and points with an optional "s". ".5s" gives "0.5", and "5" gives the constant's
// stored code followed by 5. A single point or any other ending is refused and leaves the word to
// the operand and symbol tests.
bool isNumberWord(std::string_view word, std::string &number)
{
    std::size_t end = 0;
    while (end < word.size() && (isDigit(word[end]) || word[end] == '.'))
        ++end;
    if (end == 0 || (end == 1 && word[0] == '.'))
        return false;
    const std::string_view rest = word.substr(end);
    if (!rest.empty() && !(rest.size() == 1 && (rest[0] == 's' || rest[0] == 'S')))
        return false;
    number.assign(word.substr(0, end));
    if (number[0] == '.')
        number.insert(0, "0");
    if (rest.empty())
        number.insert(0, OperandMnemonicTable[0][OT_CONSTANT]);
    return true;
}

// The canonical text of an operand word, or empty.
std::string canonicalOperand(const std::string &word)
{
    // Normalising alone is not enough: the result must also parse as an operand. Either failure
    // gives an empty text, which sends the caller on to try the word as a symbol.
    std::string canonical;
    if (!NormalizeOperandToString(word.c_str(), canonical, 1))
        return {};
    if (!ParseOperand(canonical.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        return {};
    return canonical;
}

} // namespace

int StlLineFromDisplay(std::string_view text, std::string &stored, int *consumed)
{
    std::size_t lineLength = 0;
    while (lineLength < text.size() && text[lineLength] != '\r' && text[lineLength] != '\n')
        ++lineLength;
    const std::string_view line = text.substr(0, lineLength);
    std::size_t used = lineLength;
    if (used < text.size()) {
        if (text[used] == '\r' && used + 1 < text.size() && text[used + 1] == '\n')
            used += 2;
        else
            used += 1;
    }
    if (consumed)
        *consumed = static_cast<int>(used);

    StoredWriter writer;
    int result = 1;
    std::size_t pos = 0;
    // Returns an empty word at the end of the line or in front of a quote. Operator signs form a
    // word of their own only where they begin it: "a = b" gives three words, "a=b" one. Each
    // parenthesis is a word by itself.
    const auto nextWord = [&]() {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        const std::size_t start = pos;
        if (pos < line.size() && (line[pos] == '(' || line[pos] == ')')) {
            ++pos;
        } else if (pos < line.size() && isOperatorChar(line[pos])) {
            while (pos < line.size() && isOperatorChar(line[pos]))
                ++pos;
        } else {
            while (pos < line.size() && !isBlank(line[pos]) && line[pos] != '(' && line[pos] != ')'
                   && line[pos] != '"' && line[pos] != '\'')
                ++pos;
        }
        return std::string(line.substr(start, pos - start));
    };

    while (true) {
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
        if (pos >= line.size())
            break;
        const std::size_t partStart = pos;
        const char c = line[pos];
        if (c == '"') {
            // The comment stays as it is, on the line of the last part.
            if (!writer.line.empty())
                writer.line += ' ';
            writer.line += line.substr(pos);
            break;
        }
        if (c == '\'')
            break; // the automatic comment is made anew on display
        const std::string word = nextWord();
        if (word == "(") {
            writer.part(word, PK_OPEN, 5);
            continue;
        }
        if (word == ")") {
            writer.part(word, PK_CLOSE, 7);
            continue;
        }
        if (isOperatorChar(word[0])) {
            writer.part(word, PK_OTHER, 3);
            continue;
        }
        if (const int row = displayKeywordRow(word); row >= 0) {
            int kind = 0, threshold = 0;
            keywordKind(row, kind, threshold);
            std::string code = StlKeywordTable[0][row];
            if (row == KW_CFM || row == KW_CMP) {
                // The number is appended to the code without a blank. If the next word is not
                // purely digits, pos goes back so that the main loop reads that word as a part of
                // its own.
                const std::size_t save = pos;
                const std::string number = nextWord();
                if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
                    code += number;
                else
                    pos = save;
            } else if (row == KW_JMP || row == KW_STEP) {
                // The TO after a jump is optional on input. The label is cut to nine characters
                // and closed by the semicolon at which StlLineToDisplay stops reading.
                std::string label = nextWord();
                if (row == KW_JMP && displayKeywordRow(label) == KW_TO)
                    label = nextWord();
                code += label.substr(0, 9) + ";";
            }
            writer.part(code, kind, threshold);
            continue;
        }
        std::string number;
        if (isNumberWord(word, number)) {
            writer.part(number, PK_OPERAND, 5);
            continue;
        }
        std::string operandWord = word;
        std::string addressMark;
        if (operandWord.size() > 1 && operandWord[0] == '@') {
            addressMark = "&";
            operandWord.erase(0, 1);
        }
        // The constant's word is taken from the user's set because canonicalOperand has yet to
        // read it. isNumberWord uses set 0 instead, as its result is written out directly.
        if (!operandWord.empty() && operandWord[0] == '$')
            operandWord.insert(0, OperandMnemonicTable[CurrentMnemonicSet()][OT_CONSTANT]);
        if (const std::string canonical = canonicalOperand(operandWord); !canonical.empty()) {
            writer.part(addressMark + canonical, PK_OPERAND, 5);
            continue;
        }
        // The spelling decides here, not the allocation list, so a symbol can be used before it
        // has an entry. The operand test comes first: a word that reads as an operand is never
        // stored as a symbol.
        if (operandWord.size() <= 9 && IsValidSymbol(operandWord.c_str())) {
            writer.part(addressMark + ":" + operandWord + ";", PK_OPERAND, 5);
            continue;
        }
        // Stored raw from here on, on a line of its own.
        if (!writer.line.empty())
            writer.endLine();
        // The raw text starts at the part that failed and includes any comment behind it. Parts
        // before it have already been ended as a line of their own, because StlLineToDisplay
        // recognises the "?" only at the start of a line.
        writer.line = "?" + std::string(line.substr(partStart));
        result = 0;
        break;
    }
    // An empty display line, or one with nothing but an automatic comment, still gives one empty
    // stored line, so no line disappears.
    if (!writer.line.empty() || writer.out.empty())
        writer.endLine();
    stored = std::move(writer.out);
    return result;
}
