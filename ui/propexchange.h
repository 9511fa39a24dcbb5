#pragma once
// The value exchange of the property grid's in-place editors, one pair per editor kind: Format*
// turns a value member into the editor's text, Save* parses, range-checks and stores the text.
// A refused text leaves the value untouched and carries the message the grid shows.

#include "platform/wintypes.h"

#include <cstdint>
#include <string>

namespace PropExchange {

struct Result
{
    bool ok = true;
    std::string message; // Windows-1252; shown by the grid when !ok
    UINT type = 0;       // message-box flags
    UINT helpId = 0;
};

// A range is active only when min < max.

// Kind 1: text, at most maxChars characters when maxChars > 0.
Result SaveText(const std::string &text, int maxChars, std::string &value);

// Kind 5: signed integer with `decimals` implied decimal places.
std::string FormatSigned(std::int64_t value, int decimals);
Result SaveSigned(const std::string &text, int decimals, std::int64_t min, std::int64_t max,
                  std::int64_t &value);

// Kind 6: unsigned integer with implied decimals; the value member holds the bits.
std::string FormatUnsigned(std::uint64_t value, int decimals);
Result SaveUnsigned(const std::string &text, int decimals, std::uint64_t min, std::uint64_t max,
                    std::int64_t &value);

// Kind 7: octal, written with a leading zero ("0" for zero).
std::string FormatOctal(std::uint64_t value);
Result SaveOctal(const std::string &text, int decimals, std::uint64_t min, std::uint64_t max,
                 std::int64_t &value);

// Kind 8: hexadecimal, written with a leading "$".
std::string FormatHex(std::uint64_t value);
Result SaveHex(const std::string &text, int decimals, std::uint64_t min, std::uint64_t max,
               std::int64_t &value);

// Kind 9: percentage of the range min .. max. Equal bounds widen to 0 .. 4294967295 (in place,
// as the grid's members do).
void WidenPercentRange(std::uint64_t &min, std::uint64_t &max);
int PercentOf(std::int64_t value, std::uint64_t min, std::uint64_t max);
std::string FormatPercent(std::int64_t value, std::uint64_t min, std::uint64_t max);
Result SavePercent(const std::string &text, std::uint64_t min, std::uint64_t max, std::int64_t &value);

// Kind 12: float with the infinity words.
std::string FormatFloat(float value);
Result SaveFloat(const std::string &text, float min, float max, float &value);

} // namespace PropExchange
