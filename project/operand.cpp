/*
 * Translates operand texts between a canonical notation and the English or German one, and checks
 * their numbers. In the mnemonic table row 0 is canonical, rows 1 and 2 are the display sets, and
 * the column is the operand type. NormalizeOperand reads display text and writes canonical text,
 * checking form but not number ranges. ParseOperand reads canonical text, checks the ranges and
 * gives display text and numbers, and FormatOperand builds on it. The global MnemonicSet selects
 * the display set at the time of each call.
 */
#include "project/operand.h"

#include "appservices/texthelpers.h"
#include "project/alloclist.h"
#include "project/jqxproject.h"
#include "platform/textfold.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// Read it through CurrentMnemonicSet, which turns every value but 2 into 1, so that the canonical
// row 0 is never used for display.
int MnemonicSet = 1;

// The order of columns matters: matching takes the first mnemonic that begins the text, so a
// longer one must stand before its own prefix, as "ZW" and "ZV" before "Z", or "TOFF" before "T".
// A column must also mean the same operand type in all three rows.
const char *const OperandMnemonicTable[3][OPERAND_TYPE_COUNT] = {
    {"g", "c", "ZW", "ZV", "Z", "TW", "TV", "TE", "TA", "T", "S", "R", "PS", "P", "O", "MW", "MD", "M", "FW", "F",
     "EW", "E", "AW", "A", "@"},
    {"CFM", "CMP", "CW", "CP", "C", "TW", "TP", "TON", "TOFF", "T", "FI", "R", "PS", "P", "FU", "FW", "FD", "F", "EW",
     "E", "IW", "I", "OW", "O", "V"},
    {"BAF", "BAP", "ZW", "ZV", "Z", "TW", "TV", "TE", "TA", "T", "MI", "R", "PS", "P", "FE", "MW", "MD", "M", "FW",
     "F", "EW", "E", "AW", "A", "K"},
};

// The last two columns repeat the canonical "f" and "r" of earlier ones, which leaves room for a
// second spelling: "ELSE" beside "OTHRW", and in German "LÖSCHE" beside "RESET". A search by
// canonical letter from the front finds the earlier column.
const char *const StlKeywordTable[3][STL_KEYWORD_COUNT] = {
    {"z8", "z7", "z6", "z5", "z4", "z3", "z2", "z1", "z0", "x", "w", "v", "u", "s", "r", "q",
     "o", "n", "m", "l", "j", "i", "g", "f", "d", "c", "b", "a", "#", "f", "r"},
    {"DEB", "BID", "CPL", "INV", "ROR", "ROL", "SHR", "SHL", "SWAP", "EXOR", "IF", "SHIFT", "AND", "SET", "RESET",
     "TO", "OR", "N", "WITH", "LOAD", "DEC", "INC", "CFM", "OTHRW", "THEN", "CMP", "JMP", "NOP", "STEP", "ELSE",
     "RESET"},
    {"DED", "DUD", "KPL", "INV", "ROR", "ROL", "SHR", "SHL", "SWAP", "EXOR", "WENN", "SCHIEBE", "UND", "SETZE",
     "RESET", "NACH", "ODER", "N", "MIT", "LADE", "ZR", "ZV", "BAF", "SONST", "DANN", "BAP", "SP", "NOP", "SCHRITT",
     "SONST", "L\xD6SCHE"},
};

// A null marks a type that FormatOperand refuses. It tests row 0 alone, so the three rows must
// have their nulls in the same columns. In the German row the letter after a hex escape must be no
// hex digit, or the escape would swallow it.
const char *const OperandNameTable[3][OPERAND_TYPE_COUNT] = {
    {nullptr, nullptr, "CW", "CP", "C", "TW", "TP", nullptr, nullptr, "T", nullptr, "R", nullptr, nullptr, "FU", "FW",
     nullptr, "F", nullptr, nullptr, "IW", "I", "OW", "O", nullptr},
    {nullptr, nullptr, "CouterData", "CounterPreselect", "CounterStatus", "TimerData", "TimerPreselect", nullptr,
     nullptr, "TimerStatus", nullptr, "Register", nullptr, nullptr, "FunctionUnit", "Flagword", nullptr, "Flag",
     nullptr, nullptr, "Inputword", "Input", "Outputword", "Output", nullptr},
    {nullptr, nullptr, "Z\xE4hlerwert", "Z\xE4hlervorwahl", "Z\xE4hlerstatus", "Timerwert", "Timervorwahl", nullptr,
     nullptr, "Timerstatus", nullptr, "Register", nullptr, nullptr, "Funktionseinheit", "Merkerwort", nullptr,
     "Merker", nullptr, nullptr, "Eingangswort", "Eingang", "Ausgangswort", "Ausgang", nullptr},
};

namespace {

constexpr std::size_t kMaxText = OPERAND_TEXT_SIZE - 1;

bool isWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && isWhite(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s)
{
    s = trimLeft(s);
    while (!s.empty() && isWhite(s.back()))
        s.remove_suffix(1);
    return s;
}

// A null target is skipped, which lets callers leave out outputs; a longer text is cut to fit a
// buffer of OPERAND_TEXT_SIZE.
void copyOut(char *out, std::string_view text)
{
    if (!out)
        return;
    const std::size_t n = std::min(text.size(), kMaxText);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The mnemonic row that begins text: canonical set case-sensitively, a display set without regard
// to case; -1 when none does.
int matchMnemonic(std::string_view text, int set)
{
    // With the English set "fw5" finds "FW" in column 15 before the search gets to "F".
    for (int type = 0; type < OPERAND_TYPE_COUNT; ++type) {
        const std::string_view mnemonic = OperandMnemonicTable[set][type];
        if (set == 0 ? text.substr(0, mnemonic.size()) == mnemonic : startsWithNoCase(text, mnemonic))
            return type;
    }
    return -1;
}

// The position of the index form's "[" in rest (text after the mnemonic), or npos when rest is
// no index form: it holds a "[", its first "]" stands after it, and only blanks precede the "[".
std::size_t indexOpen(std::string_view rest)
{
    const std::size_t open = rest.find('[');
    if (open == std::string_view::npos)
        return open;
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close < open)
        return std::string_view::npos;
    for (std::size_t i = 0; i < open; ++i) {
        if (rest[i] != ' ' && rest[i] != '\t')
            return std::string_view::npos;
    }
    return open;
}

// The number texts of a plain operand.
struct NumberTexts
{
    std::string word;
    std::string bit;
    std::string subBit;
    bool hasBit = false; // a "." stood after the word
    bool hasSubBit = false;
};

std::size_t spanOf(std::string_view text, std::size_t from, const char *set)
{
    std::size_t end = from;
    // strchr also finds the terminator of set, so a zero byte in the text has to be ruled out
    // first.
    while (end < text.size() && text[end] != 0 && std::strchr(set, text[end]))
        ++end;
    return end;
}

// Splits rest into word, bit and sub-bit texts; false when anything is left over.
bool splitNumbers(std::string_view rest, int type, NumberTexts &out)
{
    std::size_t pos = 0;
    // For constants the character sets are wider than a number: "$1$2" or "+-" gets through here,
    // and constantValid refuses it when parsing.
    if (type == OT_CONSTANT && !rest.empty() && rest[0] == '$') {
        pos = spanOf(rest, 0, "1234567890$ABCDEFabcdef");
        out.word.assign(rest.substr(0, pos));
        for (char &c : out.word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else {
        pos = spanOf(rest, 0, type == OT_CONSTANT ? "+-1234567890" : "1234567890");
        out.word.assign(rest.substr(0, pos));
    }
    // "1.2.3" splits into 1, 2 and 3. The flags record the dots, so "1." has hasBit set with an
    // empty bit, which numbersValid can tell from a plain "1".
    if (pos < rest.size() && rest[pos] == '.') {
        out.hasBit = true;
        const std::size_t end = spanOf(rest, pos + 1, "1234567890");
        out.bit.assign(rest.substr(pos + 1, end - pos - 1));
        pos = end;
        if (pos < rest.size() && rest[pos] == '.') {
            out.hasSubBit = true;
            const std::size_t subEnd = spanOf(rest, pos + 1, "1234567890");
            out.subBit.assign(rest.substr(pos + 1, subEnd - pos - 1));
            pos = subEnd;
        }
    }
    return pos == rest.size();
}

std::string joinNumbers(std::string_view mnemonic, const NumberTexts &n)
{
    std::string text(mnemonic);
    text += n.word;
    if (n.hasBit) {
        text += '.';
        text += n.bit;
        if (n.hasSubBit) {
            text += '.';
            text += n.subBit;
        }
    }
    return text;
}

// The value the callers see: ParseNumber's reading ("$" hex, or "-" and decimal; a "+" is skipped).
int numberValue(const std::string &text, bool present)
{
    // The constant "@-1" also yields -1, so -1 alone does not prove that a number is missing.
    if (!present || text.empty())
        return -1;
    const char *p = text.c_str();
    if (*p == '+')
        ++p;
    unsigned value = 0;
    ParseNumber(&value, p);
    return static_cast<int>(value);
}

// A decimal digit run as a range-checkable value: -1 when absent or empty, a value above any range
// when it has too many digits to be meant.
long long rangeValue(const std::string &digits, bool present)
{
    if (!present || digits.empty())
        return -1;
    long long value = 0;
    // Stopping above 1000000 keeps long digit runs from overflowing; the largest limit checked is
    // 9999, so the capped value fails all the same.
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > 1000000)
            return 1000000;
    }
    return value;
}

// Both ends count. A missing number is -1 and fails too, as the lower ends used here are 0 or 1.
bool inRange(long long v, long long low, long long high)
{
    return v >= low && v <= high;
}

// True for an empty text, so constantValid makes sure first that at least one character is left
// after "$" or a sign.
bool onlyDigits(std::string_view s, bool hex)
{
    for (char c : s) {
        if (hex ? plat::hexDigit(c) < 0 : !(c >= '0' && c <= '9'))
            return false;
    }
    return true;
}

bool constantValid(std::string_view given, const NumberTexts &n)
{
    if (n.hasBit || n.hasSubBit)
        return false;
    const std::string &w = n.word;
    bool form = false;
    if (!w.empty() && w[0] == '$')
        form = w.size() > 1 && onlyDigits(std::string_view(w).substr(1), true);
    else if (!w.empty() && (w[0] == '+' || w[0] == '-'))
        form = w.size() > 1 && onlyDigits(std::string_view(w).substr(1), false);
    else
        form = !w.empty() && onlyDigits(w, false);
    if (!form)
        return false;
    // "@", a sign and 10 digits, or "@$" and 8 hexadecimal digits.
    const char second = given.size() > 1 ? given[1] : 0;
    // The lengths count the "@": "@-2147483648" has 12 characters, "@2147483647" has 11 and
    // "@$FFFFFFFF" has 10.
    if (given.size() > 12)
        return false;
    if (second != '-' && given.size() > 11)
        return false;
    if (second == '$' && given.size() > 10)
        return false;
    return true;
}

bool numbersValid(int type, std::string_view given, const NumberTexts &n)
{
    if (type == OT_CONSTANT)
        return constantValid(given, n);
    const bool hasWord = !n.word.empty();
    // A "." without digits behind it is no number.
    if ((n.hasBit && n.bit.empty()) || (n.hasSubBit && n.subBit.empty()))
        return false;
    const long long w = rangeValue(n.word, hasWord);
    const long long b = rangeValue(n.bit, n.hasBit);
    const long long s = rangeValue(n.subBit, n.hasSubBit);
    const bool noBit = b < 0 && s < 0;
    switch (type) {
    case OT_CFM_CALL:
    case OT_CMP_CALL:
        return inRange(w, 0, 99) && noBit;
    case OT_COUNTER_WORD:
    case OT_COUNTER_PRESET:
    case OT_COUNTER:
    case OT_TIMER_WORD:
    case OT_TIMER_PRESET:
    case OT_TIMER_ON:
    case OT_TIMER_OFF:
    case OT_TIMER:
    case OT_REGISTER:
    case OT_FUNCTION_UNIT:
        return inRange(w, 0, 255) && noBit;
    case OT_FI:
    case OT_ERROR_WORD:
    case OT_ERROR:
        return w < 0 && noBit;
    case OT_PS:
    case OT_PROGRAM:
        return inRange(w, 0, 63) && noBit;
    case OT_FLAG_WORD:
        return inRange(w, 0, 9999) && noBit;
    case OT_FLAG_DWORD:
        // Just even numbers pass, so "MD10" is valid and "MD11" is not.
        return inRange(w, 0, 9998) && w % 2 == 0 && noBit;
    case OT_FLAG:
        return inRange(w, 0, 9999) && inRange(b, 0, 15) && s < 0;
    case OT_INPUT_WORD:
    case OT_OUTPUT_WORD:
        if (s >= 0)
            return false;
        // A plain word runs from 0 to 255, but with a second part the first starts at 1: "EW0" and
        // "EW1.3" pass, "EW0.3" does not.
        return b < 0 ? inRange(w, 0, 255) : inRange(w, 1, 99) && inRange(b, 0, 15);
    case OT_INPUT:
    case OT_OUTPUT:
        // A third number narrows the first one's range from 0-255 to 1-99: "E200.3" passes,
        // "E200.3.1" does not.
        if (s < 0)
            return inRange(w, 0, 255) && inRange(b, 0, 15);
        return inRange(w, 1, 99) && inRange(b, 0, 15) && inRange(s, 0, 15);
    default:
        return false;
    }
}

const char *displayMnemonic(int type)
{
    return OperandMnemonicTable[CurrentMnemonicSet()][type];
}

struct ParseResult
{
    std::string display;
    std::string qualifier;
};

// Returns 1 for a valid operand. The outputs are filled before the range check, so a text of the
// right form with a number out of range returns 0 but still sets them. An index form reports the
// numbers and type of the operand in its brackets: "EW[MW5]" gives word 5 and the type of MW, with
// the English display "IW[FW5]" and the qualifier "MW5".
int parseOperand(std::string_view given, ParseResult *result, int *word, int *bit, int *subBit, int *type)
{
    if (given.size() > kMaxText)
        return 0;
    const std::string_view text = trimLeft(given);
    if (text.empty())
        return 0;
    const int found = matchMnemonic(text, 0);
    if (found < 0)
        return 0;
    const std::string_view rest = text.substr(std::strlen(OperandMnemonicTable[0][found]));

    const std::size_t open = indexOpen(rest);
    if (open != std::string_view::npos) {
        const std::size_t close = rest.find(']');
        const std::string_view inner = trim(rest.substr(open + 1, close - open - 1));
        // A symbol is written ":name;" and is not an operand, so the numbers and type stay unset
        // here. A name that the allocation list does not hold still counts as valid and shows as
        // empty brackets after the mnemonic.
        if (!inner.empty() && inner.front() == ':') {
            if (inner.size() < 2 || inner.back() != ';')
                return 0;
            const std::string symbol(inner.substr(1, inner.size() - 2));
            const CAllocList *list = GetProject()->GetAllocList();
            const AllocEntry *entry = list ? list->FindBySymbol(symbol.c_str()) : nullptr;
            if (result) {
                result->display = std::string(displayMnemonic(found)) + "[" + (entry ? entry->symbol : "") + "]";
                result->qualifier.assign(inner);
            }
            return 1;
        }
        ParseResult innerResult;
        // The recursion ends because the inner text is shorter each time.
        if (!parseOperand(inner, result ? &innerResult : nullptr, word, bit, subBit, type))
            return 0;
        if (result) {
            result->display = std::string(displayMnemonic(found)) + "[" + innerResult.display + "]";
            result->qualifier.assign(inner);
        }
        return 1;
    }

    NumberTexts numbers;
    if (!splitNumbers(rest, found, numbers))
        return 0;
    if (result) {
        result->display = joinNumbers(displayMnemonic(found), numbers);
        result->qualifier.clear();
    }
    if (word)
        *word = numberValue(numbers.word, !numbers.word.empty());
    if (bit)
        *bit = numberValue(numbers.bit, numbers.hasBit);
    if (subBit)
        *subBit = numberValue(numbers.subBit, numbers.hasSubBit);
    if (type)
        *type = found;
    return numbersValid(found, given, numbers) ? 1 : 0;
}

int normalizeOperand(std::string_view given, std::string &out, bool allowIndex)
{
    if (given.size() > kMaxText)
        return 0;
    std::string_view text = trimLeft(given);
    const int set = CurrentMnemonicSet();
    const int found = matchMnemonic(text, set);
    if (found < 0)
        return 0;
    std::string_view rest = text.substr(std::strlen(OperandMnemonicTable[set][found]));
    // Blanks between mnemonic and number are accepted for the two call types alone: "CFM 5"
    // becomes "g5", but "FW 5" is refused, since splitNumbers finds the blank left over.
    if (found == OT_CFM_CALL || found == OT_CMP_CALL)
        rest = trimLeft(rest);
    const std::string canonical = OperandMnemonicTable[0][found];

    const std::size_t open = indexOpen(rest);
    if (open != std::string_view::npos) {
        if (!allowIndex)
            return 0;
        const std::size_t close = rest.find(']');
        const std::string_view inner = trim(rest.substr(open + 1, close - open - 1));
        if (inner.empty() || !trim(rest.substr(close + 1)).empty())
            return 0;
        std::string innerCanonical;
        // The text in brackets is tried as an operand first, with index forms switched off so that
        // brackets cannot nest. In the English set "IW[FW5]" becomes "EW[MW5]", while "IW[speed]"
        // holds no operand and becomes the symbol form "EW[:speed;]". An operand reading wins over
        // a symbol of the same name.
        if (normalizeOperand(inner, innerCanonical, false))
            out = canonical + "[" + innerCanonical + "]";
        else
            out = canonical + "[:" + std::string(inner) + ";]";
        return 1;
    }

    NumberTexts numbers;
    if (!splitNumbers(rest, found, numbers))
        return 0;
    // The English "F12.99" becomes "M12.99" here; it is ParseOperand that refuses bit 99.
    out = joinNumbers(canonical, numbers);
    return 1;
}

} // namespace

int CurrentMnemonicSet()
{
    return MnemonicSet == 2 ? 2 : 1;
}

int ParseOperand(const char *text, char *displayOut, int *word, int *bit, int *subBit, int *type, char *qualifierOut)
{
    if (!text)
        return 0;
    ParseResult result;
    const bool wantText = displayOut || qualifierOut;
    int w = -1, b = -1, s = -1, t = -1;
    const int valid = parseOperand(text, wantText ? &result : nullptr, &w, &b, &s, &t);
    // Outputs stay untouched when the text was no operand at all; the parse above marks that by
    // leaving the type unset.
    if (t >= 0) {
        if (word)
            *word = w;
        if (bit)
            *bit = b;
        if (subBit)
            *subBit = s;
        if (type)
            *type = t;
    }
    // A symbol index form is valid with t still -1, so it writes the texts but no numbers. In the
    // opposite case, as with "MW10000", the texts and numbers are written although the result is
    // 0.
    if (valid || t >= 0) {
        copyOut(displayOut, result.display);
        copyOut(qualifierOut, result.qualifier);
    }
    return valid;
}

int ParseOperandToString(const char *text, std::string &displayOut, int *word, int *bit, int *subBit, int *type,
                         std::string *qualifierOut)
{
    // The buffers start empty, so displayOut and qualifierOut are replaced by empty texts when
    // ParseOperand writes nothing.
    char display[OPERAND_TEXT_SIZE] = {};
    char qualifier[OPERAND_TEXT_SIZE] = {};
    const int valid = ParseOperand(text, display, word, bit, subBit, type, qualifier);
    displayOut = display;
    if (qualifierOut)
        *qualifierOut = qualifier;
    return valid;
}

int NormalizeOperand(const char *text, char *canonicalOut, int allowIndex)
{
    if (!text)
        return 0;
    std::string out;
    if (!normalizeOperand(text, out, allowIndex != 0))
        return 0;
    copyOut(canonicalOut, out);
    return 1;
}

int NormalizeOperandToString(const char *text, std::string &canonicalOut, int allowIndex)
{
    // NormalizeOperand leaves its buffer alone on failure, so canonicalOut then becomes empty.
    char out[OPERAND_TEXT_SIZE] = {};
    const int ok = NormalizeOperand(text, out, allowIndex);
    canonicalOut = out;
    return ok;
}

bool IsBitOperandKind(int type)
{
    switch (type) {
    case OT_COUNTER:
    case OT_TIMER_ON:
    case OT_TIMER_OFF:
    case OT_TIMER:
    case OT_FI:
    case OT_PS:
    case OT_PROGRAM:
    case OT_FLAG:
    case OT_ERROR:
    case OT_INPUT:
    case OT_OUTPUT:
        return true;
    default:
        return false;
    }
}

int FormatOperand(const char *canonical, char *operandOut, char *kindOut, char *identOut)
{
    int word = -1, bit = -1, subBit = -1, type = -1;
    char qualifier[OPERAND_TEXT_SIZE] = {};
    if (!ParseOperand(canonical, nullptr, &word, &bit, &subBit, &type, qualifier))
        return 0;
    // A symbol index form leaves the type unset.
    if (type < 0 || type >= OPERAND_TYPE_COUNT || !OperandNameTable[0][type])
        return 0;
    // In English "E1.5" gives the operand "I1.05" and the identifier "Input1_05"; "E1.2.3" gives
    // "I1.02.03" and "Input1_02_03". The first number that is -1 ends the text.
    const auto format = [&](const char *name, const char *two, const char *three) {
        char buffer[OPERAND_TEXT_SIZE];
        if (word < 0)
            std::snprintf(buffer, sizeof buffer, "%s", name);
        else if (bit < 0)
            std::snprintf(buffer, sizeof buffer, "%s%d", name, word);
        else if (subBit < 0)
            std::snprintf(buffer, sizeof buffer, two, name, word, bit);
        else
            std::snprintf(buffer, sizeof buffer, three, name, word, bit, subBit);
        return std::string(buffer);
    };
    copyOut(operandOut, format(OperandNameTable[0][type], "%s%d.%02d", "%s%d.%02d.%02d"));
    copyOut(kindOut, IsBitOperandKind(type) ? "BIT" : "WORD(Bin)");
    copyOut(identOut, format(OperandNameTable[CurrentMnemonicSet()][type], "%s%d_%02d", "%s%d_%02d_%02d"));
    return 1;
}

int IsValidSymbol(const char *text)
{
    // Windows-1252 letters with accents and marks that a symbol may hold.
    static constexpr unsigned char kAccented[] = {0xD1, 0xF1, 0xFA, 0xF3, 0xED, 0xE1, 0x83, 0xD7, 0xD8, 0xA3,
                                                  0xF8, 0xDC, 0xD6, 0xFF, 0xF9, 0xFB, 0xF2, 0xF6, 0xF4, 0xC6,
                                                  0xE6, 0xC9, 0xC5, 0xC4, 0xEC, 0xEE, 0xEF, 0xE8, 0xEB, 0xEA,
                                                  0xE7, 0xE5, 0xE0, 0xE4, 0xE2, 0xE9, 0xFC, 0xC7};
    if (!text || !*text)
        return 0;
    const auto isFirst = [](unsigned char c) {
        if ((c >= 'A' && c <= 'Z') || c == '_')
            return true;
        return std::memchr(kAccented, c, sizeof kAccented) != nullptr;
    };
    for (const char *p = text; *p; ++p) {
        // Just a to z are folded, so isFirst needs the capitals alone; an accented letter must
        // stand in kAccented in each case that is allowed. The unsigned cast keeps bytes from 0x80
        // up from turning negative.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'a' && c <= 'z')
            c = static_cast<unsigned char>(c - 'a' + 'A');
        // Digits and "." may follow but not begin: "_a.1" passes, "1a" does not.
        const bool ok = p == text ? isFirst(c) : isFirst(c) || (c >= '0' && c <= '9') || c == '.';
        if (!ok)
            return 0;
    }
    return 1;
}

// Counter and timer words get -1 like the bit operands; 0 goes just to registers and to flag,
// input and output words.
int GetDefaultOperandFormat(int type)
{
    switch (type) {
    case OT_REGISTER:
    case OT_FLAG_WORD:
    case OT_FLAG_DWORD:
    case OT_INPUT_WORD:
    case OT_OUTPUT_WORD:
        return 0;
    default:
        return -1;
    }
}
