#pragma once
// Reading the terminal's replies: numbers as "$" and hexadecimal digits or an optional "-" and
// decimal digits, several-value lists, "=" segments and 16-bit word groups. A reply that lacks the
// number a state expects is malformed, never a zero.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QZVReply {

// Reads a number at pos; false when no digit follows. pos moves behind the number.
bool ReadNumber(std::string_view text, std::size_t &pos, std::int64_t &value);
// The number from the character after the first one (the reply's "=").
bool FirstNumber(std::string_view reply, std::int64_t &value);
// The same, within 0..max.
bool FirstNumberInRange(std::string_view reply, int max, int &value);
// The number behind the first "=".
bool NumberAfterEquals(std::string_view reply, std::int64_t &value);
// n numbers, each introduced by the next "=" (or by the next "," when no "=" follows); false
// when fewer are found or one lies outside 0..max.
bool ReadIntroducedNumbers(std::string_view reply, int n, int max, int *out);
// Numbers after the first character separated by "," and blanks, as the formats "%d, %d, ..."
// read them; returns how many were read (at most n).
int ReadNumberList(std::string_view reply, int n, std::int64_t *out);
// The texts between one "=" and the next.
std::vector<std::string_view> Segments(std::string_view reply);
// Up to four comma-separated numbers as 16-bit words w0 + w1 * 2^16 + ...; false when the segment
// holds no number.
bool ReadWords(std::string_view segment, std::int64_t &value);
// The 16-bit words of a value.
unsigned Word(std::int64_t value, int index);

} // namespace QZVReply
