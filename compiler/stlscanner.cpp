/*
 * Turns the source text into classified tokens and writes them out as they are read. scanRaw()
 * cuts the next token from a line that readLine() has prepared; pass1() uses this only to number
 * the step labels. In pass 2 the parser pulls tokens through next(): classify() settles the class,
 * replacing symbols and jump labels by operands and numbers, and writeClassified() sends the text
 * to the token file and operands to the cross reference. The calls must come as setSource(),
 * pass1(), beginPass2(), next(). Flags set before a next() change how that one token is read; a
 * failed write leaves by exception.
 */
#include "compiler/stlscanner.h"

#include "compiler/chars.h"

#include "appservices/msgwnd.h"
#include "platform/stringtable.h"
#include "project/alloclist.h"
#include "project/operand.h"

#include <charconv>
#include <cstring>

namespace {

using stlchars::isDigit;
using stlchars::isOneOf;

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Operand classes written to the cross-reference file.
bool isRecordedClass(int cls)
{
    // The range tests rest on the order of the SC_ constants: a class inserted between two end
    // points counts as recorded as well.
    return cls == SC_CFM || cls == SC_CMP || cls == SC_FLAG || cls == SC_OUTPUT || cls == SC_INPUT
        || (cls >= SC_TIMER && cls <= SC_PROGRAM) || (cls >= SC_O_WORD && cls <= SC_OUTPUT_WORD)
        || (cls >= SC_TIMER_PRESET && cls <= SC_S_BIT);
}

bool isAddressableClass(int cls)
{
    return (cls >= SC_O_WORD && cls <= SC_OUTPUT_WORD) || (cls >= SC_TIMER_PRESET && cls <= SC_FLAG_WORD);
}

struct Head
{
    const char *text;
    int cls;
};

// Operand heads of the canonical mnemonics; two-letter heads are tried first.
constexpr Head kTwoLetterHeads[] = {
    {"AW", SC_OUTPUT_WORD}, {"EW", SC_INPUT_WORD}, {"FW", SC_F_WORD}, {"MW", SC_FLAG_WORD},
    {"TW", SC_TIMER_WORD}, {"ZW", SC_COUNTER_WORD}, {"MD", SC_MD}, {"ED", SC_ED}, {"AD", SC_AD},
    {"TA", SC_TIMER}, {"TE", SC_TIMER}, {"TV", SC_TIMER_PRESET}, {"PS", SC_PS}, {"ZV", SC_COUNTER_PRESET},
};

// Case matters: lower-case c and g are the module calls, while the upper-case letters are
// operands.
int oneLetterHeadClass(char c)
{
    switch (c) {
    case '@': return SC_CONSTANT;
    case 'c': return SC_CMP;
    case 'g': return SC_CFM;
    case 'A': return SC_OUTPUT;
    case 'E': return SC_INPUT;
    case 'M': return SC_FLAG;
    case 'F': return SC_F_BIT;
    case 'O': return SC_O_WORD;
    case 'P': return SC_PROGRAM;
    case 'R': return SC_REGISTER;
    case 'S': return SC_S_BIT;
    case 'T': return SC_TIMER;
    case 'X': return SC_X;
    case 'Y': return SC_Y;
    case 'Z': return SC_COUNTER;
    default: return SC_NONE;
    }
}

// Heads that may carry an index: the word operands the back end reads in indexed form.
bool isIndexableHead(const char *head)
{
    // Leaves seven heads: AW, EW, MW, TW, ZW, TV and ZV.
    return isOneOf(head[0], "AEMTZ") && isOneOf(head[1], "VW") && !(head[0] == 'A' && head[1] == 'V')
        && !(head[0] == 'E' && head[1] == 'V') && !(head[0] == 'M' && head[1] == 'V');
}

// Returns the cross-reference context a keyword opens, which is the keyword's own token letter;
// null means the current context stays. After l, operands are recorded under "l" until, say, q
// changes it to "q".
const char *contextOf(int cls)
{
    switch (cls) {
    case SC_IF: return "w";
    case SC_SET: return "s";
    case SC_RESET: return "r";
    case SC_LOAD: return "l";
    case SC_TO: return "q";
    case SC_SHIFT: return "v";
    case SC_INC: return "i";
    case SC_DEC: return "j";
    case SC_WITH: return "m";
    default: return nullptr;
    }
}

void defaultPost(int value, const char *text)
{
    MsgWndPostEx(value, "%s", text);
}

// The message of a front-end error code and whether the token (or label) is appended.
struct ErrorText
{
    int code;
    unsigned stringId; // 0: the text below
    const char *ownText;
    bool appendToken;
};

constexpr ErrorText kFrontEndErrors[] = {
    {4, 5103, nullptr, true},
    {5, 5104, nullptr, false},
    {6, 5114, nullptr, true},
    {7, 5115, nullptr, true},
    {11, 5116, nullptr, false},
    {15, 5112, nullptr, false},
    {16, 5106, nullptr, false},
    {18, 5107, nullptr, false},
    {25, 5127, nullptr, false},
    {30, 5180, nullptr, false},
    {41, 5178, nullptr, false},
    {42, 5192, nullptr, false},
    {FE_INDEX_NOT_CLOSED, 0, "Invalid index operand", false},
    {FE_LINE_TOO_LONG, 0, " Line too long (more than 500 characters) ", false},
    {FE_TOKEN_TOO_LONG, 0, " Text too long (more than 255 characters) ", false},
    {FE_LABEL_TOO_LONG, 0, " Step label too long (more than 9 characters): ", true},
    {FE_NUL_CHARACTER, 0, " Invalid character NUL in column ", true},
};

// Cuts the text to size - 1 characters, terminates it and returns the length kept; size must not
// be 0, or size - 1 would wrap around.
std::size_t copyText(char *out, std::size_t size, const char *text)
{
    std::size_t n = std::strlen(text);
    if (n >= size)
        n = size - 1;
    std::memcpy(out, text, n);
    out[n] = '\0';
    return n;
}

std::string stripLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace

void FrontEndContext::postMessage(int value, const std::string &text) const
{
    (post ? post : defaultPost)(value, text.c_str());
}

StlScanner::StlScanner(FrontEndContext &context) : m_context(context) {}

void StlScanner::setSource(const char *text, std::size_t length)
{
    // Only the pointer is kept, so the caller's buffer must live until the last token is read.
    m_source = text;
    m_sourceLength = length;
    m_sourcePos = 0;
}

const char *StlScanner::label(int number) const
{
    return number >= 1 && number <= m_labelCount ? m_labels[number - 1] : nullptr;
}

// --- Lines -------------------------------------------------------------------------------------

bool StlScanner::readLine()
{
    // Goes round until a line with text is left, so callers see no empty lines; blank and
    // comment-only lines still count in m_lineNumber.
    for (;;) {
        if (m_sourcePos >= m_sourceLength)
            return false;
        const char *start = m_source + m_sourcePos;
        const std::size_t rest = m_sourceLength - m_sourcePos;
        const void *lf = std::memchr(start, '\n', rest);
        std::size_t length = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - start) : rest;
        // Moves past the whole source line before any cutting, so the excess of a long line is
        // dropped and not read as the next one. The last line may lack its line feed: "ab\ncd"
        // gives positions 3 and then 5.
        m_sourcePos += lf ? length + 1 : length;
        ++m_lineNumber;
        // The token file keeps the source's lines: one line end per line moved on.
        if (m_pass2 && !m_firstLine)
            writeTokenText("\n");
        m_firstLine = false;

        // A NUL byte is no text: a program cut off there would compile without its rest.
        const void *nul = std::memchr(start, '\0', length);
        const bool tooLong = length > kLineSize;
        if (tooLong)
            length = kLineSize;
        std::memcpy(m_line, start, length);
        m_line[length] = '\0';
        for (char *tab = static_cast<char *>(std::memchr(m_line, '\t', length)); tab;
             tab = static_cast<char *>(std::memchr(tab, '\t', length - static_cast<std::size_t>(tab - m_line))))
            *tab = ' ';
        if (nul) {
            for (std::size_t i = 0; i < length; ++i)
                if (m_line[i] == '\0')
                    m_line[i] = ' ';
        }
        m_lineLength = length;
        m_column = 0;
        if (tooLong && !m_skipping)
            frontEndError(FE_LINE_TOO_LONG);
        if (nul && !m_skipping) {
            const auto column = static_cast<const char *>(nul) - start + 1;
            frontEndError(FE_NUL_CHARACTER, std::to_string(column).c_str());
        }

        if (m_lineLength > 1 && m_line[1] == '?') {
            // Lines the editor could not turn into statements are marked this way.
            syntaxError(28);
        } else {
            // A double quote starts a comment that runs to the end of the line. Cutting it before
            // the trailing blanks lets a comment-only line shrink to nothing and be passed over.
            if (char *quote = static_cast<char *>(std::memchr(m_line, '"', m_lineLength))) {
                *quote = '\0';
                m_lineLength = static_cast<std::size_t>(quote - m_line);
            }
            while (m_lineLength > 0 && m_line[m_lineLength - 1] == ' ')
                m_line[--m_lineLength] = '\0';
        }
        if (m_lineLength > 0)
            return true;
    }
}

// --- Scanning ----------------------------------------------------------------------------------

void StlScanner::appendChar(char c)
{
    // Keeps one byte for the terminator. Overflow only sets a flag, so scanRaw() can report a long
    // token once instead of at each character.
    if (m_tokenLength + 1 < kTokenSize) {
        m_token[m_tokenLength++] = c;
        m_token[m_tokenLength] = '\0';
    } else {
        m_tokenTooLong = true;
    }
}

// The text from the column up to a semicolon (consumed) or the end of the line, upper-cased and
// without surrounding blanks.
void StlScanner::takeUntilSemicolon(char *out, std::size_t size, std::size_t *length)
{
    // For " start 1 ;d" this yields "START 1" and leaves the column on d. Characters that do not
    // fit are still consumed, or the rest of the name would be scanned as statements.
    while (m_column < m_lineLength && m_line[m_column] == ' ')
        ++m_column;
    std::size_t n = 0;
    while (m_column < m_lineLength && m_line[m_column] != ';') {
        if (n + 1 < size)
            out[n++] = upper(m_line[m_column]);
        else
            m_tokenTooLong = true;
        ++m_column;
    }
    if (m_column < m_lineLength)
        ++m_column; // the semicolon
    while (n > 0 && out[n - 1] == ' ')
        --n;
    out[n] = '\0';
    if (length)
        *length = n;
}

void StlScanner::scanOperandText(char first)
{
    appendChar(first);
    ++m_column;
    const char second = m_line[m_column];
    // The ladder text has no double words: MD3 is M, D and 3.
    if (!((m_context.ladder ? isOneOf(second, "AEWVS+-$") : isOneOf(second, "AEWVSD+-$")) || isDigit(second)))
        return; // the single letter
    appendChar(second);
    ++m_column;
    // Letters A to F, X and Y are accepted along with digits, so "@$1F" stays one token; whether
    // the text is a valid operand is left to classifyOperand().
    while (m_column < m_lineLength) {
        const char c = m_line[m_column];
        if (isDigit(c) || (c >= 'A' && c <= 'F') || c == '.' || c == 'X' || c == 'Y'
            || (m_context.ladder && (c == '[' || c == ']'))) {
            appendChar(c);
            ++m_column;
        } else {
            break;
        }
    }
    // An index opens here: "MW[R3]" is returned as "MW[" with the column on R. The flag stops a
    // second level and tells classifyOperand() to expect the bracket. Ladder text keeps the
    // brackets inside the token instead.
    if (m_column < m_lineLength && m_line[m_column] == '[' && !m_insideIndex && !m_context.ladder) {
        appendChar('[');
        ++m_column;
        m_insideIndex = true;
    }
}

// Cuts one token without judging it; both passes and the error recovery share it. It does not
// clear m_addressSeen, which the loop sets when it consumes an & ahead of the operand, so callers
// that use the flag reset it first.
bool StlScanner::scanRaw()
{
    m_tokenLength = 0;
    m_token[0] = '\0';
    m_tokenTooLong = false;
    m_timeValueFound = false;
    m_isOperand = false;
    m_class = SC_NONE;
    for (;;) {
        while (m_column < m_lineLength && m_line[m_column] == ' ')
            ++m_column;
        if (m_column < m_lineLength) {
            if (m_line[m_column] != '&')
                break;
            // The address operator marks the token that follows.
            m_addressSeen = true;
            ++m_column;
            continue;
        }
        if (!readLine()) {
            m_atEnd = true;
            return false;
        }
    }

    const char c = m_line[m_column];
    // Tested first because a label can begin with any character, even a digit or #, that would
    // otherwise choose another branch.
    if (m_labelFollows) {
        m_labelFollows = false;
        takeUntilSemicolon(m_token, kTokenSize, &m_tokenLength);
    } else if (m_timeValueWanted && (isDigit(c) || c == '.')) {
        m_timeValueWanted = false;
        while (m_column < m_lineLength && (isDigit(m_line[m_column]) || m_line[m_column] == '.'))
            appendChar(m_line[m_column++]);
        m_timeValueFound = true;
    } else {
        // The request covers just the next token, even when that is a word operand and no digits
        // came.
        m_timeValueWanted = false;
        if (c == '#') {
            appendChar('#');
            ++m_column;
            takeUntilSemicolon(m_label, kTokenSize, nullptr);
        } else if (c == ':') {
            ++m_column;
            // The colon is dropped and the name upper-cased, which keeps it from matching the
            // lower-case keyword letters.
            takeUntilSemicolon(m_token, kTokenSize, &m_tokenLength);
        } else if (c == '\'') {
            // Strings are not part of the language.
            if (!m_skipping)
                frontEndError(25);
            // The string is consumed up to its closing quote, or its contents would be scanned as
            // further tokens and raise more errors.
            appendChar(c);
            ++m_column;
            while (m_column < m_lineLength) {
                const char q = m_line[m_column++];
                appendChar(q);
                if (q == '\'')
                    break;
            }
        } else if (c == '<' || c == '>') {
            appendChar(c);
            ++m_column;
            // Blanks within a comparison are dropped: "< =" becomes "<=". Three signs in a row
            // also join, and no keyword matches the result.
            for (;;) {
                std::size_t k = m_column;
                while (k < m_lineLength && m_line[k] == ' ')
                    ++k;
                if (k < m_lineLength && isOneOf(m_line[k], "<=>")) {
                    appendChar(m_line[k]);
                    m_column = k + 1;
                } else {
                    break;
                }
            }
        } else if (isOneOf(c, "@AEFMOPRSTXYZ")) {
            scanOperandText(c);
        } else if (c == 'c' || c == 'g' || c == 'z') {
            appendChar(c);
            ++m_column;
            while (m_column < m_lineLength && isDigit(m_line[m_column]))
                appendChar(m_line[m_column++]);
        } else {
            appendChar(c);
            ++m_column;
            // The text after a jump is a free label; the flag lasts into the next call, even if
            // that has to read a new line.
            if (c == 'b')
                m_labelFollows = true;
        }
    }
    if (m_tokenTooLong && !m_skipping)
        frontEndError(FE_TOKEN_TOO_LONG);
    return true;
}

// --- Classifying -------------------------------------------------------------------------------

int StlScanner::keywordClass() const
{
    const char *t = m_token;
    if (m_tokenLength == 2) {
        if (t[0] == 'z' && t[1] >= '0' && t[1] <= '8') {
            static const int word[] = {SC_SWAP, SC_SWAP + 1, SC_SWAP + 2, SC_SWAP + 3, SC_ROR, SC_INV, SC_CPL, SC_BID, SC_DEB};
            return word[t[1] - '0'];
        }
        // The comparisons count up from SC_LT in the order <, <=, =, >=, >; only <> has a constant
        // of its own.
        if (t[0] == '<' && t[1] == '=')
            return SC_LT + 1;
        if (t[0] == '>' && t[1] == '=')
            return SC_LT + 3;
        if (t[0] == '<' && t[1] == '>')
            return SC_NE;
        return SC_NONE;
    }
    if (m_tokenLength != 1)
        return SC_NONE;
    switch (t[0]) {
    case '#': return SC_STEP;
    case 'w': return SC_IF;
    case 'd': return SC_THEN;
    case 'f': return SC_OTHRW;
    case 'b': return SC_JMP;
    case 's': return SC_SET;
    case 'r': return SC_RESET;
    case 'l': return SC_LOAD;
    case 'p': return SC_P;
    case ')': return SC_CLOSE;
    case '+': return SC_PLUS;
    case '-': return SC_PLUS + 1;
    case '*': return SC_PLUS + 2;
    case '/': return SC_DIV;
    case 'a': return SC_NOP;
    case '<': return SC_LT;
    case '=': return SC_LT + 2;
    case '>': return SC_LT + 4;
    case '(': return SC_OPEN;
    case 'u': return SC_AND;
    case 'o': return SC_OR;
    case 'x': return SC_EXOR;
    case 'q': return SC_TO;
    case 'v': return SC_SHIFT;
    case 'i': return SC_INC;
    case 'j': return SC_DEC;
    case 'm': return SC_WITH;
    case '\'': return SC_QUOTE;
    case 'n': return SC_N;
    default: return SC_NONE;
    }
}

namespace {

// The constant forms of the token file: "@" and decimal digits, "@-" and decimal digits, "@$" and
// hexadecimal digits.
bool isBackEndConstant(const char *text)
{
    // Skips the @ unchecked; the caller has established it. "@-12" and "@$1F" pass, "@$" and "@+5"
    // do not.
    const char *digits = text + 1;
    const bool hex = *digits == '$';
    if (hex || *digits == '-')
        ++digits;
    if (*digits == '\0')
        return false;
    for (; *digits; ++digits) {
        const char c = *digits;
        const bool digit = (c >= '0' && c <= '9') || (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
        if (!digit)
            return false;
    }
    return true;
}

} // namespace

int StlScanner::classifyOperand()
{
    m_isOperand = false;
    if (m_tokenLength == 0)
        return SC_NONE;
    int cls = SC_NONE;
    char head[3] = {m_token[0], '\0', '\0'};
    // An upper-case second letter makes a two-letter head that must be in the table: MW5 is a flag
    // word, M5 a flag, and MA5 nothing. A token of one character has its terminator in second
    // place.
    if (m_token[1] >= 'A' && m_token[1] <= 'Z') {
        head[1] = m_token[1];
        for (const Head &h : kTwoLetterHeads)
            if (h.text[0] == head[0] && h.text[1] == head[1])
                cls = h.cls;
    } else {
        cls = oneLetterHeadClass(m_token[0]);
    }
    // A symbol may still stand for a double word, which the ladder text does not have.
    if (cls == SC_NONE || (m_context.ladder && cls >= SC_MD && cls <= SC_AD))
        return SC_NONE;
    // Only the opening, such as "MW[", has been read so far; writeIndexed() fetches the index
    // afterwards, so there is no complete operand to parse yet.
    if (m_insideIndex && m_tokenLength == 3 && m_token[2] == '[')
        return isIndexableHead(head) ? SC_INDEXED : SC_NONE;

    const ParsedOperand *parsed = parseOperandCached();
    if (!parsed)
        return SC_NONE;
    // The operand check also takes a constant with a plus sign ("@+5"), which the back end's
    // lexer does not read: such a program would pass here and fail there without a line.
    if (cls == SC_CONSTANT && !isBackEndConstant(m_token))
        return SC_NONE;
    // Copied out at once, because a later call may empty the cache the entry lives in.
    copyText(m_display, sizeof m_display, parsed->display.c_str());
    m_word = parsed->word;
    m_bit = parsed->bit;
    m_subBit = parsed->subBit;
    m_operandType = parsed->type;
    m_isOperand = true;

    if (cls == SC_REGISTER || (cls == SC_COUNTER && m_counterWordsWanted)) {
        // The back end knows the register as a word, and INC and DEC count a counter's word.
        if (m_tokenLength + 1 < kTokenSize) {
            // R5 becomes RW5: two bytes, the 5 and the terminator, move up one place. A token that
            // fills the buffer is left as it is.
            std::memmove(m_token + 2, m_token + 1, m_tokenLength); // with the terminator
            m_token[1] = 'W';
            ++m_tokenLength;
        }
        if (cls == SC_COUNTER)
            cls = SC_COUNTER_WORD;
    }
    // The numbers of a bracketed ladder operand are its inner operand's, not a fieldbus word's.
    if ((cls == SC_INPUT_WORD || cls == SC_OUTPUT_WORD) && m_word >= 0 && m_bit >= 0 && m_subBit < 0
        && !std::memchr(m_token, '[', m_tokenLength))
        checkFieldbus();
    return cls;
}

// Programs use the same operands again and again; their parse does not change within a compile
// (the display set is fixed while it runs).
const StlScanner::ParsedOperand *StlScanner::parseOperandCached()
{
    // Failed parses are stored as well, so a repeated bad operand is not parsed again. At the
    // limit the whole cache is emptied, which invalidates pointers returned earlier.
    const std::string key(m_token, m_tokenLength);
    auto it = m_operandCache.find(key);
    if (it == m_operandCache.end()) {
        if (m_operandCache.size() >= kOperandCacheLimit)
            m_operandCache.clear();
        ParsedOperand parsed;
        parsed.valid = ParseOperandToString(m_token, parsed.display, &parsed.word, &parsed.bit, &parsed.subBit,
                                            &parsed.type) == 1;
        it = m_operandCache.emplace(key, std::move(parsed)).first;
    }
    return it->second.valid ? &it->second : nullptr;
}

// Loads the project's configuration at the first two-number input or output word of the pass.
// Without a configuration every such word is an error; one that fails to load is reported once,
// and later words go unchecked.
void StlScanner::checkFieldbus()
{
    switch (m_fieldbusState) {
    case FieldbusState::Unchecked:
        if (!FieldbusConfig::exists(m_context.projectFolder)) {
            m_fieldbusState = FieldbusState::Absent;
            frontEndError(7);
            return;
        }
        if (!m_fieldbus.load(m_context.projectFolder)) {
            m_fieldbusState = FieldbusState::Failed;
            frontEndError(11);
            return;
        }
        m_fieldbusState = FieldbusState::Loaded;
        break;
    case FieldbusState::Absent:
        frontEndError(7);
        return;
    case FieldbusState::Failed:
        return;
    case FieldbusState::Loaded:
        break;
    }
    const char head[3] = {m_token[0], m_token[1], '\0'};
    if (!m_fieldbus.isOperandConfigured(head, m_word, m_bit))
        frontEndError(7);
}

// The order decides: a jump target or time value is taken by position, then keywords win over
// operands, and only text that is neither is looked up as a symbol.
int StlScanner::classify()
{
    int cls = SC_NONE;
    if (m_jumpTargetExpected) {
        const int number = findLabel(m_token);
        if (number == 0) {
            cls = SC_UNKNOWN_TARGET;
        } else {
            // A label is replaced by its step number, so a jump to the third label is written as
            // 3. std::to_chars adds no terminator.
            m_tokenLength = static_cast<std::size_t>(std::to_chars(m_token, m_token + 16, number).ptr - m_token);
            m_token[m_tokenLength] = '\0';
            cls = SC_TARGET;
        }
    } else if (m_timeValueFound) {
        cls = SC_TIME;
    } else {
        cls = keywordClass();
        if (cls == SC_NONE)
            cls = classifyOperand();
        if (cls == SC_NONE && m_context.allocList && m_tokenLength > 0) {
            if (const AllocEntry *entry = m_context.allocList->FindBySymbol(m_token)) {
                const bool wasInIndex = m_insideIndex;
                m_tokenLength = copyText(m_token, sizeof m_token, entry->operand);
                m_insideIndex = false; // a symbol never opens an index
                cls = classifyOperand();
                m_insideIndex = wasInIndex;
            }
        }
    }
    if (m_addressSeen) {
        // The address of a word operand: its number as a constant. Two-number words (fieldbus)
        // have no single number to take, and nothing else has an address.
        if (!isAddressableClass(cls) || m_bit >= 0 || std::memchr(m_token, '[', m_tokenLength)) {
            frontEndError(42);
            return SC_NONE;
        }
        return cls;
    }
    if (cls == SC_NONE)
        frontEndError(6);
    return cls;
}

// --- Writing -----------------------------------------------------------------------------------

void StlScanner::writeTokenText(const char *text)
{
    const bool ok = text[0] == '\n' && text[1] == '\0' ? m_context.tokens.writeLineEnd()
                                                        : m_context.tokens.writeToken(text);
    if (!ok)
        throw FrontEndWriteFailure{};
}

void StlScanner::writeToken(const std::string &text)
{
    writeTokenText(text.c_str());
}

void StlScanner::writeXref(const char *operand)
{
    const int line = m_context.ladder ? m_lineNumber + 1 : m_lineNumber;
    if (!m_context.xref.write(operand, line, m_xrefContext))
        throw FrontEndWriteFailure{};
}

// For MW[R3] the token file receives "MW[", "RW3" and "]", and the cross reference R3 under "[]".
// The nested next() overwrites the current token, so the head is saved before it and put back
// after it.
void StlScanner::writeIndexed()
{
    writeTokenText(m_token);
    // The index operand is read by a nested call, recorded under the index context.
    char head[kTokenSize];
    std::memcpy(head, m_token, sizeof head);
    const char *outerContext = m_xrefContext;
    m_xrefContext = "[]";
    const int indexClass = next();
    // The bracket must follow the index directly; a blank before it counts as not closed.
    const bool closed = m_column < m_lineLength && m_line[m_column] == ']';
    if (closed) {
        ++m_column;
        writeTokenText("]");
        const bool validClass =
            indexClass == SC_REGISTER || indexClass == SC_INPUT_WORD || indexClass == SC_FLAG_WORD;
        // A two-number word (fieldbus) has no index form the back end can read.
        if (!validClass || (m_isOperand && m_bit >= 0))
            syntaxError(73);
    }
    m_xrefContext = outerContext;
    m_insideIndex = false;
    // Callers see the indexed operand as one token: the parser's target() examines the head's
    // first letter, and with m_isOperand false messages show the head instead of the index
    // operand.
    std::memcpy(m_token, head, sizeof head);
    m_tokenLength = std::strlen(m_token);
    m_isOperand = false;
    m_class = SC_INDEXED;
    if (!closed) {
        frontEndError(FE_INDEX_NOT_CLOSED);
        m_class = SC_NONE;
    }
}

void StlScanner::writeClassified()
{
    // STEP is withheld because the parser writes the number itself, and tokens without a class
    // have already been reported.
    const int cls = m_class;
    if (cls == SC_STEP || cls == SC_END || cls == SC_NONE)
        return;
    if (m_addressSeen) {
        // &MW5 is the constant 5; the cross reference keeps the operand.
        writeXref(m_token);
        const char *number = m_token + 1;
        while (*number >= 'A' && *number <= 'Z')
            ++number;
        const std::string constant = std::string("@") + number;
        writeTokenText(constant.c_str());
        m_tokenLength = copyText(m_token, sizeof m_token, constant.c_str());
        m_class = SC_CONSTANT;
        return;
    }
    if (cls == SC_INDEXED) {
        writeIndexed();
        return;
    }
    if (isRecordedClass(cls)) {
        if (cls == SC_REGISTER && !m_context.ladder) {
            const std::string shortName = std::string("R") + (m_token + 2);
            writeXref(shortName.c_str());
        } else {
            writeXref(m_token);
        }
    }
    writeTokenText(m_token);
    // Set after the keyword is written, so it governs the operands that follow.
    if (const char *context = contextOf(cls))
        m_xrefContext = context;
}

int StlScanner::next()
{
    m_addressSeen = false;
    if (!scanRaw()) {
        m_class = SC_END;
        m_tokenLength = 0;
        m_token[0] = '\0';
        return m_class;
    }
    if (!m_pass2) {
        m_class = keywordClass();
        return m_class;
    }
    m_class = classify();
    if (m_class != SC_INDEXED)
        m_insideIndex = false;
    if (m_addressSeen && m_class != SC_NONE) {
        const char *outer = m_xrefContext;
        // An addressed operand is listed under "@"; the surrounding context returns for the
        // operands after it.
        m_xrefContext = "@";
        writeClassified();
        m_xrefContext = outer;
    } else {
        writeClassified();
    }
    return m_class;
}

// --- Passes ------------------------------------------------------------------------------------

void StlScanner::pass1()
{
    // Scans the complete source for labels before any jump is resolved, so forward jumps work.
    // Operand errors are left to pass 2; only labels and malformed text are reported here.
    m_sourcePos = 0;
    m_lineNumber = 0;
    m_lineLength = 0;
    m_column = 0;
    m_labelCount = 0;
    m_labelFollows = m_timeValueWanted = m_jumpTargetExpected = m_addressSeen = false;
    m_insideIndex = m_counterWordsWanted = m_atEnd = false;
    m_firstLine = true;
    m_pass2 = false;
    m_skipping = false;
    while (scanRaw()) {
        m_class = keywordClass();
        if (m_class == SC_STEP)
            enterLabel();
        // Nothing reads the index in this pass, so the flag is dropped here, or later brackets
        // would not be taken as openings.
        m_insideIndex = false;
    }
    m_class = SC_END;
}

// A label's position in the table is its step number; a rejected label takes no slot. kLabelSize
// includes the terminator, so a label of exactly that length is already too long.
void StlScanner::enterLabel()
{
    if (std::strlen(m_label) >= kLabelSize) {
        frontEndError(FE_LABEL_TOO_LONG, m_label);
        return;
    }
    if (findLabel(m_label) != 0) {
        frontEndError(4, m_label);
        return;
    }
    if (m_labelCount >= kMaxSteps) {
        frontEndError(5);
        return;
    }
    std::memcpy(m_labels[m_labelCount], m_label, std::strlen(m_label) + 1);
    ++m_labelCount;
}

// An exact comparison is enough, because labels and jump targets were both upper-cased when
// scanned. Numbers start at 1, which leaves 0 for not found.
int StlScanner::findLabel(const char *text) const
{
    for (int i = 0; i < m_labelCount; ++i)
        if (std::strcmp(m_labels[i], text) == 0)
            return i + 1;
    return 0;
}

void StlScanner::beginPass2()
{
    // The label table is left alone, as jumps are resolved against it. The fieldbus state returns
    // to unchecked, so the configuration is read again when first needed.
    m_sourcePos = 0;
    m_lineNumber = 0;
    m_lineLength = 0;
    m_column = 0;
    m_labelFollows = m_timeValueWanted = m_timeValueFound = m_jumpTargetExpected = false;
    m_addressSeen = m_insideIndex = m_counterWordsWanted = m_atEnd = false;
    m_firstLine = true;
    m_pass2 = true;
    m_skipping = false;
    m_xrefContext = "";
    m_fieldbus.markMissing();
    m_fieldbusState = FieldbusState::Unchecked;
    m_class = SC_NONE;
}

namespace {

bool startsSentence(int tokenClass)
{
    return tokenClass == SC_STEP || tokenClass == SC_IF || tokenClass == SC_THEN || tokenClass == SC_OTHRW
        || tokenClass == SC_END;
}

} // namespace

void StlScanner::skipToSentence()
{
    if (startsSentence(m_class)) {
        // The flags are cleared even when nothing is skipped, or a request made for the faulty
        // statement would apply to the next one.
        m_jumpTargetExpected = m_timeValueWanted = m_counterWordsWanted = false;
        m_addressSeen = m_insideIndex = false;
        return;
    }
    skipPastToSentence();
}

// Moves on at least one token unless the source has ended. It works with scanRaw() and
// keywordClass(), so skipped operands are neither checked nor written, while readLine() goes on
// writing line ends and counting lines. The keyword it stops at is not written either.
void StlScanner::skipPastToSentence()
{
    m_skipping = true;
    m_jumpTargetExpected = m_timeValueWanted = m_counterWordsWanted = false;
    for (;;) {
        m_addressSeen = false;
        if (!scanRaw()) {
            m_class = SC_END;
            break;
        }
        m_class = keywordClass();
        m_insideIndex = false;
        if (m_class == SC_STEP || m_class == SC_IF || m_class == SC_THEN || m_class == SC_OTHRW)
            break;
    }
    m_skipping = false;
}

// --- Errors ------------------------------------------------------------------------------------

void StlScanner::logText(const char *text)
{
    if (!m_context.log)
        return;
    if (std::fputs(text, m_context.log) == EOF)
        throw FrontEndWriteFailure{true};
}

void StlScanner::reportPosition()
{
    // No line break is written here: reportMessage() completes the same log line, so the two calls
    // belong together.
    logText((plat::LoadString(5105) + " " + std::to_string(m_lineNumber)).c_str());
    m_context.postMessage(1, m_context.moduleName + (m_context.ladder ? ".OUT(" : ".AWL(") + std::to_string(m_lineNumber)
                                 + ")");
}

void StlScanner::reportMessage(const std::string &message)
{
    logText((message + "\n").c_str());
    m_context.postMessage(1, message);
    m_context.postMessage(1, "\r\n");
    ++m_context.errors;
}

std::string StlScanner::displayOfToken() const
{
    // An operand is shown as ParseOperandToString() rendered it, anything else as scanned.
    return m_isOperand ? std::string(m_display) : std::string(m_token);
}

void StlScanner::frontEndError(int code)
{
    frontEndError(code, nullptr);
}

void StlScanner::frontEndError(int code, const char *appended)
{
    reportPosition();
    std::string message;
    bool appendToken = false;
    for (const ErrorText &e : kFrontEndErrors) {
        if (e.code == code) {
            message = e.stringId ? stripLineEnd(plat::LoadString(e.stringId)) : std::string(e.ownText);
            appendToken = e.appendToken;
        }
    }
    if (message.empty())
        message = " Error " + std::to_string(code);
    // Text given by the caller takes precedence over the token, but is used only for codes whose
    // table entry asks for one.
    if (appendToken)
        message += appended ? std::string(appended) : displayOfToken();
    reportMessage(message);
}

void StlScanner::syntaxError(int code)
{
    reportPosition();
    // Texts are numbered from 5120: code 13 loads string 5133.
    std::string message = plat::LoadString(static_cast<unsigned>(5120 + code));
    if (message.empty())
        message = " Syntax error " + std::to_string(code);
    // Only classes numbered above 100 have their token added to the message, so the numeric values
    // of the SC_ constants matter here.
    if (m_class > 100)
        message += " " + plat::LoadString(5108) + displayOfToken();
    reportMessage(message);
}
