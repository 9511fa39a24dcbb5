/*
 * Parses absolute operands in canonical notation and supplies the answers the library falls back
 * on when no host is installed. The operand checks go through ParseCanonicalOperand: -1 means the
 * text is no operand, and another result is the row of the matched head, which doubles as the
 * operand's type. Questions about modules look the name up in the process-wide POU list instead.
 * Host() chooses between the installed host and the static base at each call, so a change made by
 * SetLadderHost takes effect at once.
 */
#include "ladder/ladderhost.h"

#include "ladder/ladderstring.h"
#include "ladder/modulepou.h"
#include "ladder/pou.h"
#include "ladder/signature.h"
#include "platform/textformat.h"

#include <cctype>

namespace ladder {

// The parser stops at the first head that fits: if "Z" stood before "ZW", the text "ZW3" would
// leave "W3" where a number is expected. The row numbers are also used as operand types, so moving
// an entry changes what isBitType tests.
const char *const CanonicalOperandHeads[25] = {"g",  "c",  "ZW", "ZV", "Z",  "TW", "TV", "TE", "TA",
                                               "T",  "S",  "R",  "PS", "P",  "O",  "MW", "MD", "M",
                                               "FW", "F",  "EW", "E",  "AW", "A",  "@"};

namespace {

LadderHost g_baseHost;
LadderHost *g_host = nullptr;

// Operand types of the bit operands (counters, timers, FI, PS, program, flag, input, output).
bool isBitType(int type)
{
    // These are rows of CanonicalOperandHeads: 4 is "Z", 7 to 9 are "TE", "TA" and "T", 10 is "S",
    // 12 and 13 are "PS" and "P", then come "M", "E" and "A".
    switch (type) {
    case 4: case 7: case 8: case 9: case 10: case 12: case 13: case 17: case 21: case 23:
        return true;
    default:
        return false;
    }
}

} // namespace

int ParseCanonicalOperand(std::string_view text, int *word, int *bit, int *subBit)
{
    int row = -1;
    size_t headLength = 0;
    for (int i = 0; i < 25; ++i) {
        const std::string_view head = CanonicalOperandHeads[i];
        if (text.substr(0, head.size()) == head) {
            row = i;
            headLength = head.size();
            break;
        }
    }
    if (row < 0)
        return -1;
    std::string_view rest = text.substr(headLength);
    int numbers[3] = {-1, -1, -1};
    int count = 0;
    const bool constant = row == 24;
    size_t pos = 0;
    // The count test makes the loop run once even for a bare head such as "M", which then fails
    // because no digit follows.
    while (pos < rest.size() || count == 0) {
        if (count == 3)
            return -1;
        bool negative = false;
        int base = 10;
        // A sign, and "$" after it, are accepted before the first number of a constant and nowhere
        // else: "@-$1F" gives -31, while "M-1" is refused.
        if (constant && count == 0 && pos < rest.size() && (rest[pos] == '-' || rest[pos] == '+')) {
            negative = rest[pos] == '-';
            ++pos;
        }
        if (constant && count == 0 && pos < rest.size() && rest[pos] == '$') {
            base = 16;
            ++pos;
        }
        const size_t start = pos;
        long long value = 0;
        while (pos < rest.size() && (base == 16 ? std::isxdigit(static_cast<unsigned char>(rest[pos]))
                                                : std::isdigit(static_cast<unsigned char>(rest[pos])))) {
            const int digit = std::isdigit(static_cast<unsigned char>(rest[pos]))
                                  ? rest[pos] - '0'
                                  : std::toupper(static_cast<unsigned char>(rest[pos])) - 'A' + 10;
            value = value * base + digit;
            // Tested after each digit, so the 64-bit value cannot overflow however long the digit
            // string is.
            if (value > 0xFFFFFFFFLL)
                return -1;
            ++pos;
        }
        if (pos == start)
            return -1;
        numbers[count++] = static_cast<int>(negative ? -value : value);
        if (pos == rest.size())
            break;
        if (rest[pos] != '.')
            return -1;
        ++pos;
        // A point must be followed by another number: "E1." is refused, while "E1.2" gives word 1
        // and bit 2.
        if (pos == rest.size())
            return -1;
    }
    // The results are written on success alone, so a failed parse leaves the caller's variables as
    // they were. Numbers the text lacks come back as -1: "M5" gives 5, -1, -1.
    if (word)
        *word = numbers[0];
    if (bit)
        *bit = numbers[1];
    if (subBit)
        *subBit = numbers[2];
    return row;
}

int LadderHost::IsDocumentOnline(intptr_t) const
{
    return 0;
}

int LadderHost::HostParseOperand(std::string_view canonical, std::string *display, int *word, int *bit, int *subBit,
                                 int *type) const
{
    const int row = ParseCanonicalOperand(canonical, word, bit, subBit);
    if (row < 0)
        return 0;
    if (display)
        display->assign(canonical);
    if (type)
        *type = row;
    return 1;
}

int LadderHost::HostNormalizeOperand(std::string_view text, std::string *canonical) const
{
    if (ParseCanonicalOperand(text) < 0)
        return 0;
    if (canonical)
        canonical->assign(text);
    return 1;
}

int LadderHost::IsWordOperand(std::string_view text) const
{
    const int row = ParseCanonicalOperand(text);
    // Text that does not parse, such as a symbolic name, counts as a word operand too.
    return row >= 0 && isBitType(row) ? 0 : 1;
}

int LadderHost::IsKnownOperand(std::string_view text) const
{
    // Leading "@" characters are dropped first, so "@M1" is checked as "M1".
    while (!text.empty() && text.front() == '@')
        text.remove_prefix(1);
    return ParseCanonicalOperand(text) >= 0 ? 1 : 0;
}

int LadderHost::GetOperandComment(std::string_view, std::string *out) const
{
    if (out)
        *out = "'";
    return 0;
}

std::string LadderHost::KeywordToDisplay(std::string_view internal) const
{
    if (CompareNames(internal, "@COUNTER") == 0)
        return "Counter";
    if (CompareNames(internal, "@TIMER") == 0)
        return "Timer";
    // Other keywords lose their first character, which KeywordFromDisplay puts back as "@".
    return std::string(internal.empty() ? internal : internal.substr(1));
}

std::string LadderHost::KeywordFromDisplay(std::string_view display) const
{
    if (CompareNames(display, "Counter") == 0)
        return "@COUNTER";
    if (CompareNames(display, "Timer") == 0)
        return "@TIMER";
    return "@" + std::string(display);
}

std::string LadderHost::LoadTempString(int) const
{
    return {};
}

std::string LadderHost::GetLabelText() const
{
    return "<Label>";
}

const ModuleSignature *LadderHost::FindModuleSignature(std::string_view name) const
{
    POU *pou = FindModulePOU(ModulePOUs(), name);
    if (!pou || !pou->GetInterface().GetSignature())
        return nullptr;
    return &pou->GetInterface().GetSignature()->GetModuleSignature();
}

std::string LadderHost::GetModuleComment(std::string_view name) const
{
    POU *pou = FindModulePOU(ModulePOUs(), name);
    return pou ? pou->GetComment().str() : std::string();
}

int LadderHost::GetModuleInfoFile(std::string_view, std::string *, std::string *) const
{
    return 0;
}

std::string LadderHost::GetResourceLanguageCode() const
{
    return "GB";
}

std::string LadderHost::FormatInputParamLine(int n, std::string_view text) const
{
    // n counts from zero and the printed number from 32, so the first line reads " FU32 - " and
    // the text, with the heading before it.
    const std::string line = plat::format(" %s%d - %s\r\n", "FU", n + 32, std::string(text).c_str());
    return n > 0 ? line : "\r\nInput Parameters:\r\n" + line;
}

std::string LadderHost::FormatOutputParamLine(int n, std::string_view text) const
{
    const std::string line = plat::format(" %s%d - %s\r\n", "FU", n + 32, std::string(text).c_str());
    return n > 0 ? line : "\r\nOutput Parameters:\r\n" + line;
}

std::vector<std::string> LadderHost::GetBitmapFolders() const
{
    return {"./"};
}

const LBitmap *LadderHost::FindModuleBitmap(std::string_view name) const
{
    POU *pou = FindModulePOU(ModulePOUs(), name);
    if (!pou || !pou->GetInterface().GetSignature())
        return nullptr;
    const BitmapHolder *holder = pou->GetInterface().GetBitmap();
    return holder && holder->bitmap ? &*holder->bitmap : nullptr;
}

bool LadderHost::GetPrintablePageSize(int &width, int &height) const
{
    // An A4 page less 10 mm margins at 96 dots per inch.
    width = 718;
    // The height is 277 mm / 25.4 * 96 = 1046.9, rounded to 1047; the width is 190 mm, which gives
    // 718.1.
    height = 1047;
    return true;
}

int ReleaseWatchLine(LadderHost &host, WatchLine *line)
{
    MonitoringWindow *window = host.GetMonitoringWindow();
    if (!window || !window->SendMessage(ReleaseWatchLineMessage, line))
        return 0;
    host.SetMonitoringWindow(nullptr);
    return 1;
}

LadderHost &Host()
{
    return g_host ? *g_host : g_baseHost;
}

void SetLadderHost(LadderHost *host)
{
    g_host = host;
}

} // namespace ladder
