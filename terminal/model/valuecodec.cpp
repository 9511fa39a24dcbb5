/*
 * Reads numeric fields out of little-endian byte images and turns them into display text, from a
 * single value up to a module's channel list and diagnosis line. A value takes one path:
 * GetValueUnit finds its unit, ExtractImageValue reads the field as an integer scaled by that
 * unit, and FormatValue writes it in the wanted format, sets the decimal point and appends the
 * unit text. The last two must get the same unit, because the point set by one relies on the
 * scaling done by the other. Nothing is remembered here between calls; error texts are kept
 * through SetErrorText.
 */
#include "terminal/model/valuecodec.h"

#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvuploadjob.h"
#include "terminal/model/textscan.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Starts at the highest byte so that each shift makes room for the next lower one: the bytes 34 12
// (hex) give 0x1234. There is no bounds check here, so callers run inImage first, and n must not
// exceed 8 or the top bytes are shifted out.
std::uint64_t readLE(const std::uint8_t *p, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Flipping the sign bit and then subtracting it extends the sign without a branch. For 8 bits,
// 0xFE becomes 0x7E, and 0x7E - 0x80 is -2; 0x05 becomes 0x85 and comes back as 5.
std::int64_t signExtend(std::uint64_t v, int bits)
{
    if (bits >= 64)
        return std::int64_t(v);
    std::uint64_t sign = std::uint64_t(1) << (bits - 1);
    // Bits above the field would otherwise survive the subtraction and end up in the result.
    v &= (sign << 1) - 1;
    return std::int64_t((v ^ sign) - sign);
}

// The sum is made in long long, so an offset near the top of int's range fails the test instead of
// wrapping to a negative number that would pass.
bool inImage(int offset, int bytes, int imageSize)
{
    return offset >= 0 && bytes >= 0 && static_cast<long long>(offset) + bytes <= imageSize;
}

// The raw field at byte o, bitOffset, width w; false when it lies outside the image.
bool extractField(bool isSigned, int o, int bitOffset, int w, const std::uint8_t *image, int imageSize,
                  std::int64_t *out)
{
    // This also catches a split value of width 1, whose half is 0 bits wide.
    if (w < 1 || w > 64)
        return false;
    // For these widths bitOffset is ignored and the field starts on the byte. Widths 40 and 56 are
    // not in the list and take the bit-field path, where bitOffset counts.
    bool aligned = w == 64 || w == 8 || w == 16 || w == 24 || w == 32 || w == 48;
    if (aligned) {
        if (!inImage(o, w / 8, imageSize))
            return false;
        std::uint64_t v = readLE(image + o, w / 8);
        *out = isSigned ? signExtend(v, w) : std::int64_t(v);
        return true;
    }
    // A bit field: only the bytes it spans are read, so a field at the end of the image never
    // reaches past it.
    if (bitOffset < 0 || bitOffset > 7)
        return false;
    // Rounds up to whole bytes: 4 bits from bit 6 need (6 + 4 + 7) / 8 = 2 bytes.
    int bytes = (bitOffset + w + 7) / 8;
    if (!inImage(o, bytes, imageSize))
        return false;
    // A 63-bit field starting at bit 7 spans 9 bytes, more than 64 bits can hold before the shift
    // down.
    unsigned __int128 raw = 0;
    for (int i = bytes - 1; i >= 0; --i)
        raw = (raw << 8) | image[o + i];
    std::uint64_t v = std::uint64_t(raw >> bitOffset);
    if (w < 64)
        v &= (std::uint64_t(1) << w) - 1;
    *out = isSigned ? signExtend(v, w) : std::int64_t(v);
    return true;
}

// Stops at 10^18, the largest power of ten that fits in 64 signed bits. Zero or negative n gives
// 1, so a unit with negative decimals does not scale here.
std::int64_t pow10(int n)
{
    std::int64_t p = 1;
    for (int i = 0; i < n && i < 18; ++i)
        p *= 10;
    return p;
}

// Arithmetic on the scaled value wraps rather than overflowing.
std::int64_t wrapMul(std::int64_t a, std::int64_t b)
{
    return std::int64_t(std::uint64_t(a) * std::uint64_t(b));
}

std::int64_t wrapAdd(std::int64_t a, std::int64_t b)
{
    return std::int64_t(std::uint64_t(a) + std::uint64_t(b));
}

std::string formatNumbered(unsigned id, int number)
{
    return LoadMessageText(id, {std::to_string(number)});
}

// fmt must hold exactly one 64-bit conversion. The signed one may be used as well: it shows the
// same bits as a signed number.
std::string printf64(const char *fmt, std::uint64_t v)
{
    char buf[48];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

// Takes the text apart into sign, integer digits and fraction digits and drops every other
// character, so it has to run before a unit text is added. "-1234567.5" with 2 decimals becomes
// "-1 234 567.50".
std::string groupNumber(const std::string &text, int decimals)
{
    bool negative = false;
    std::string intPart, fracPart;
    bool inFraction = false;
    for (char ch : text) {
        if (ch == '-')
            negative = true;
        else if (ch == '.')
            inFraction = true;
        else if (ch >= '0' && ch <= '9')
            (inFraction ? fracPart : intPart) += ch;
    }
    // Leading zeros would otherwise be counted into the groups of three; a number made only of
    // zeros keeps one.
    std::size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    std::string grouped;
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += intPart[i];
    }
    if (decimals > 0) {
        // Pads a short fraction with zeros and cuts a longer one, without rounding.
        fracPart.resize(std::size_t(decimals), '0');
        grouped += '.' + fracPart;
    }
    return negative ? "-" + grouped : grouped;
}

// Lays the stored number out as little-endian bytes, the form the channel formatters read, so that
// listed channels go through the same unit and split handling as raw value bytes.
std::string valueBytesText(const ChannelEntry &e, const std::uint8_t *paramImage, bool bitForm)
{
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(std::uint64_t(e.value) >> (8 * i));
    return bitForm ? FormatChannelBitValue(&e, bytes, paramImage) : FormatChannelValue(&e, bytes, paramImage);
}

} // namespace

// With a split unit the field is two halves, integer and fraction, joined into one integer that
// carries unit->decimals decimal places. Only formats 1 and 11 are read as signed, and the sign
// belongs to the integer half alone. out is written only after every check has passed, so callers
// can preset a default.
int ExtractImageValue(int format, int byteOffset, int bitOffset, int width, const std::uint8_t *image,
                      const ValueUnit *unit, std::int64_t *out, int imageSize)
{
    if (!image || !out)
        return 0;
    bool isSigned = format == 1 || format == 11;
    int intOffset = byteOffset;
    int intWidth = width;
    std::uint64_t fraction = 0;
    int half = 0;
    // Any non-zero mode halves the width, but the fraction is joined only for a positive mode with
    // a scale from 0 to 5. Otherwise the integer half is returned unscaled.
    if (unit && unit->splitMode != 0) {
        half = width / 2;
        // The second half's offset, in a wider type: an offset near the end of int's range must
        // fail the image check, not wrap round.
        const long long upper = static_cast<long long>(byteOffset) + half / 8;
        if (upper > imageSize)
            return 0;
        int fracOffset = unit->splitMode == 1 ? int(upper) : byteOffset;
        intOffset = unit->splitMode == 1 ? byteOffset : int(upper);
        // For other half sizes the fraction stays 0 and only the integer half counts.
        if (half == 8 || half == 16 || half == 32) {
            if (!inImage(fracOffset, half / 8, imageSize))
                return 0;
            fraction = readLE(image + fracOffset, half / 8);
        }
        intWidth = half;
    }
    std::int64_t value = 0;
    if (!extractField(isSigned, intOffset, bitOffset, intWidth, image, imageSize, &value))
        return 0;
    // Decimal fraction: integer 12, fraction 345, scale 3 and decimals 2 give 12 * 1000 + 345 =
    // 12345, then one division by ten gives 1234, which FormatValue shows as 12.34.
    if (unit && unit->splitMode > 0 && unit->scale >= 0 && unit->scale < 5) {
        std::int64_t p = pow10(unit->scale);
        // The remainder keeps the fraction below one whole unit, so it cannot carry into the
        // integer part.
        std::int64_t r = std::int64_t(fraction % std::uint64_t(p));
        // The fraction moves the value away from zero: -12 with 345 must become -12345, not
        // -11655.
        value = value < 0 ? wrapAdd(wrapMul(value, p), -r) : wrapAdd(wrapMul(value, p), r);
        int k = unit->scale - unit->decimals;
        // Surplus places are cut off towards zero, not rounded.
        for (; k > 0; --k)
            value /= 10;
        for (; k < 0 && k > -19; ++k)
            value = wrapMul(value, 10);
    } else if (unit && unit->splitMode > 0 && unit->scale == 5) {
        std::int64_t p = pow10(unit->decimals);
        // Binary fraction: the half counts as fraction / 2^half. With 16 bits, 32768 and 2
        // decimals this is 100 * 32768 / 65536 = 50, so integer 12 becomes 1250. The product can
        // pass 64 bits, hence the wide type.
        std::int64_t t = std::int64_t((static_cast<unsigned __int128>(p) * fraction) >> half);
        value = value < 0 ? wrapAdd(wrapMul(value, p), -t) : wrapAdd(wrapMul(value, p), t);
    }
    *out = value;
    return 1;
}

// Looks up in two steps. The selector text gives five integers: the first names the unit entry,
// and the last three are byte offset, bit offset and width of a field in the parameter image whose
// value picks the variant. The entry text then gives split mode, scale, decimals and the quoted
// unit text. Text that does not parse in either step gives null, which the formatters take as "no
// unit".
std::unique_ptr<ValueUnit> GetValueUnit(int kind, int n, const std::uint8_t *paramImage)
{
    const std::string selectorText = GetUnitSelector(kind, n);
    TextScan sel(selectorText);
    int item[5];
    for (int i = 0; i < 5; ++i)
        if ((i > 0 && !sel.expect(',')) || !sel.readInt(item[i]))
            return nullptr;
    std::int64_t selector = 0;
    // No size is passed, so the default of 64 bytes applies and paramImage must be at least that
    // long. Without an image, or with a field outside it, variant 0 is used.
    if (paramImage && !ExtractImageValue(2, item[2], item[3], item[4], paramImage, nullptr, &selector))
        selector = 0;
    const std::string unitText = GetUnitEntryText(item[0], int(selector));
    TextScan s(unitText);
    auto unit = std::make_unique<ValueUnit>();
    std::string text;
    if (!s.readInt(unit->splitMode) || !s.expect(',') || !s.readInt(unit->scale) || !s.expect(',')
        || !s.readInt(unit->decimals) || !s.expect(',') || !s.readQuoted(text))
        return nullptr;
    // A 64-bit value has at most 20 digits; more decimal places (or more digits taken off) would
    // only pad it with zeros, and a catalogue value of two thousand million would take that much
    // memory and time.
    unit->decimals = std::clamp(unit->decimals, -kMaxUnitDecimals, kMaxUnitDecimals);
    // Copies at most 255 characters; the array starts out zeroed, so its last byte still ends the
    // string.
    std::strncpy(unit->unitText, text.c_str(), sizeof unit->unitText - 1);
    return unit;
}

// Works in a fixed order: range, text for the format, decimal point, digit groups, unit text. Each
// later step edits the text left by the one before, so they cannot be swapped freely.
std::string FormatValue(char channelLetter, int param, int format, int width, std::uint32_t low,
                        std::int32_t high, const ValueUnit *unit)
{
    const std::uint64_t value = (std::uint64_t(std::uint32_t(high)) << 32) | low;
    // Shifting a 32-bit one by 32 is undefined, so width 32 gets mask 0 and the percent format
    // sets its own upper limit.
    std::uint32_t mask = width >= 1 && width <= 31 ? (std::uint32_t(1) << width) - 1 : 0;
    std::uint32_t min = 0, max = 0;
    std::string range = GetParamRange(channelLetter, param);
    if (!range.empty() && width <= 32) {
        TextScan s(range);
        std::uint32_t unused = 0;
        // Like the scan it replaces, whatever was read before a mismatch stays.
        if (s.readUnsigned(unused) && s.readUnsigned(min) && s.expect('-'))
            s.readUnsigned(max);
    }
    // Equal bounds, as when no range was found, mean the whole field: 0 to 255 for 8 bits.
    if (min == max) {
        min = 0;
        max = mask;
    }
    std::uint32_t m = low;
    // For format 32 the lower bound serves as a bit mask: 0x37 with a bound of 0x0F looks up text
    // 7.
    if (format == 32 && min != 0)
        m = low & min;
    if (format == 0)
        format = width == 1 ? 16 : 2;

    std::string text;
    char buf[64];
    switch (format) {
    case 1:
    case 11:
        // The width is not looked at, so a negative value must arrive sign-extended to 64 bits, as
        // ExtractImageValue delivers it.
        text = printf64("%" PRId64, value);
        break;
    case 2:
    case 12:
        text = printf64("%" PRIu64, value);
        break;
    case 3:
    case 13:
        text = printf64("0%" PRIo64, value);
        break;
    case 4:
        text = printf64("$%" PRIx64, value);
        break;
    case 7:
        // The lowest byte comes first: 0x04030201 gives 1.2.3.4.
        std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", low & 0xFF, (low >> 8) & 0xFF, (low >> 16) & 0xFF, low >> 24);
        text = buf;
        break;
    case 8: {
        std::uint32_t lo = min, hi = max;
        if (lo == hi) {
            lo = 0;
            hi = width >= 32 ? 4294967295u : mask;
        }
        // Wide fields would overflow 32-bit arithmetic; a value below the range shows 0%.
        long long diff = static_cast<long long>(m) - lo;
        // The division truncates: 128 in the range 0 to 255 is 12800 / 255 = 50%. A value above
        // the range shows more than 100%.
        long long pct = diff <= 0 || hi == lo ? 0 : diff * 100 / (static_cast<long long>(hi) - lo);
        std::snprintf(buf, sizeof buf, "%lld%%", pct);
        text = buf;
        break;
    }
    case 14: {
        // Words are printed highest first and the width decides how many: 0x12345678 in 32 bits
        // gives "$1234 5678".
        unsigned w0 = unsigned(value & 0xFFFF), w1 = unsigned((value >> 16) & 0xFFFF);
        unsigned w2 = unsigned((value >> 32) & 0xFFFF), w3 = unsigned(value >> 48);
        if (width <= 16)
            std::snprintf(buf, sizeof buf, "$%04x", w0);
        else if (width <= 32)
            std::snprintf(buf, sizeof buf, "$%04x %04x", w1, w0);
        else if (width <= 48)
            std::snprintf(buf, sizeof buf, "$%04x %04x %04x", w2, w1, w0);
        else
            std::snprintf(buf, sizeof buf, "$%04x %04x %04x %04x", w3, w2, w1, w0);
        text = buf;
        break;
    }
    case 16:
        text = GetCatalogValue("PrmText0", "Text(" + std::to_string(m) + ")", "");
        if (text.empty())
            text = m == 0 ? "OFF" : "ON";
        break;
    case 20: {
        const unsigned b0 = low & 0xFF, b1 = (low >> 8) & 0xFF, b2 = (low >> 16) & 0xFF, b3 = low >> 24;
        const unsigned b4 = std::uint32_t(high) & 0xFF, b5 = (std::uint32_t(high) >> 8) & 0xFF;
        // Only widths 24 and 48 give text; any other leaves it empty.
        if (width == 24) {
            std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:xx:xx:xx", b0, b1, b2);
            text = buf;
        } else if (width == 48) {
            std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", b0, b1, b2, b5, b4, b3);
            text = buf;
        }
        break;
    }
    case 32:
        text = GetParamValueText(channelLetter, param, int(m));
        if (text.empty()) {
            std::snprintf(buf, sizeof buf, "-%u-", m);
            text = buf;
        }
        break;
    case 64:
        // Lists the texts of the set bits. A bit without text shows its number, and one whose text
        // is "#" is left out: value 5 with "A" for bit 0 and nothing for bit 2 gives "A, -2-".
        for (int i = 0; i < width && i < 32; ++i) {
            if (!(m & (std::uint32_t(1) << i)))
                continue;
            std::string t = GetParamValueText(channelLetter, param, i);
            if (t.empty())
                t = "-" + std::to_string(i) + "-";
            if (t.size() == 1 && t[0] == '#')
                continue;
            if (!text.empty())
                text += ", ";
            text += t;
        }
        break;
    case 66:
        break;
    default:
        std::snprintf(buf, sizeof buf, "%u", low);
        text = buf;
        break;
    }

    int decimals = unit ? unit->decimals : 0;
    // Sign and "$" are taken out first so that zeros and the point go among the digits only: "-5"
    // with 2 decimals becomes "005", "0.05" and then "-0.05". Negative decimals change nothing
    // here.
    if (decimals > 0) {
        bool minus = text.find('-') != std::string::npos;
        bool dollar = text.find('$') != std::string::npos;
        std::string digits;
        for (char ch : text)
            if (ch != '-' && ch != '$')
                digits += ch;
        while (int(digits.size()) <= decimals)
            digits.insert(digits.begin(), '0');
        digits.insert(digits.size() - std::size_t(decimals), ".");
        if (minus)
            digits.insert(digits.begin(), '-');
        if (dollar)
            digits.insert(digits.begin(), '$');
        text = digits;
    }
    if (format == 11 || format == 12 || format == 13) {
        std::string grouped = groupNumber(text, decimals > 0 ? decimals : 0);
        // groupNumber strips the leading zero that marks octal, so it is put back: "01234567"
        // becomes "1 234 567" and then "01 234 567". A plain zero stays "0".
        if (format == 13 && grouped.front() != '0')
            grouped.insert(grouped.begin(), '0');
        text = grouped;
    }
    if (unit && unit->unitText[0])
        text += std::string(" ") + unit->unitText;
    return text;
}

// valueBytes must hold 8 bytes, whatever the channel's width, since that is the size the
// extraction checks against.
std::string FormatChannelValue(const ChannelEntry *entry, const std::uint8_t *valueBytes,
                               const std::uint8_t *paramImage)
{
    if (!entry || !valueBytes)
        return {};
    std::unique_ptr<ValueUnit> unit = GetValueUnit(entry->number, entry->channelType, paramImage);
    std::int64_t v = 0;
    // The result is not checked: v stays 0 if the field cannot be read, and the channel shows as
    // zero.
    ExtractImageValue(entry->format, 0, 0, entry->bits, valueBytes, unit.get(), &v, 8);
    return FormatValue(0, 0, entry->format, entry->bits, v, unit.get());
}

// A one-bit channel of format 16 gives a bare digit here, where FormatChannelValue would give the
// catalogue text or ON/OFF.
std::string FormatChannelBitValue(const ChannelEntry *entry, const std::uint8_t *valueBytes,
                                  const std::uint8_t *paramImage)
{
    if (entry && valueBytes && entry->bits == 1 && entry->format == 16)
        return (valueBytes[0] & 1) ? "1" : "0";
    return FormatChannelValue(entry, valueBytes, paramImage);
}

// Picks one of three layouts: bits in groups of four, the line table of type 195, or a plain
// "name=value" list. out is cleared first, so it is empty on bad arguments.
void FormatChannelValues(const ModuleRecord *rec, const ChannelEntry *entries, int count, int nameStringId,
                         std::string &out)
{
    out.clear();
    if (!rec || !entries || count <= 0)
        return;
    const std::uint8_t *image = rec->paramImage;
    // The first entry decides the layout for the whole list. Six channels make the groups 0-3 and
    // 4-5, the last cut to the count.
    if (entries[0].bits == 1 && entries[0].format == 16) {
        for (int i = 0; i < count; i += 4) {
            int last = std::min(i + 3, count - 1);
            out += formatNumbered(unsigned(nameStringId), i) + "-" + std::to_string(last) + "=";
            for (int c = i; c <= last; ++c) {
                if (c > i)
                    out += '.';
                out += valueBytesText(entries[c], image, true);
            }
            out += "  ";
        }
        return;
    }
    if (rec->typeCode == 183)
        return;
    if (rec->typeCode == 195) {
        // Any id other than 4012 means inputs here, while FormatKvrChannelBits accepts only 4012
        // and 4013.
        bool outputs = nameStringId == 4012;
        for (int line = 0; line < count / 4 && line <= 3; ++line) {
            bool lineStarted = false;
            for (int pos = 0; pos < 4; ++pos) {
                const KvrEntry &e = rec->kvrTable[4 * line + pos];
                if (e.ident == 0 || (outputs ? e.outBytes : e.inBytes) == 0)
                    continue;
                // The heading waits for the first position in use, so a line without one leaves no
                // trace.
                if (!lineStarted) {
                    out += GetParamText(0, 512 + line) + ": ";
                    lineStarted = true;
                }
                // A range left at -1 fails the loop's c >= 0 test and prints no channels. The
                // upper end is cut to the count so that entries is not read past its end.
                int first = -1, last = -1;
                if (outputs)
                    GetKvrOutputRange(rec->kvrTable, &e, &first, &last);
                else
                    GetKvrInputRange(rec->kvrTable, &e, &first, &last);
                last = std::min(last, count - 1);
                for (int c = first; c >= 0 && c <= last; ++c) {
                    std::string v = valueBytesText(entries[c], image, true);
                    out += c == first ? "M" + std::to_string(pos) + "=" + v : "," + v;
                }
                out += "  ";
            }
        }
        return;
    }
    for (int i = 0; i < count; ++i)
        out += formatNumbered(unsigned(nameStringId), i) + "=" + valueBytesText(entries[i], image, true) + "  ";
}

// Shows the channels of one table position bit by bit, highest bit first: 5 gives
// "0.0.0.0.0.1.0.1". Only the low byte of each value is used. The entries must reach as far as the
// record's output or input count, because the range is cut to that.
void FormatKvrChannelBits(const ModuleRecord *rec, const ChannelEntry *entries, int line, int position,
                          int nameStringId, std::string &out)
{
    out.clear();
    if (!rec || !entries || line < 0 || line > 3 || position < 0 || position > 3)
        return;
    const KvrEntry &e = rec->kvrTable[4 * line + position];
    int first = -1, last = -1;
    if (nameStringId == 4012) {
        GetKvrOutputRange(rec->kvrTable, &e, &first, &last);
        last = std::min(last, rec->outputCount - 1);
    } else if (nameStringId == 4013) {
        GetKvrInputRange(rec->kvrTable, &e, &first, &last);
        last = std::min(last, rec->inputCount - 1);
    } else {
        return;
    }
    for (int c = first; c >= 0 && c <= last; ++c) {
        unsigned byte = unsigned(entries[c].value) & 0xFF;
        out += formatNumbered(unsigned(nameStringId), c) + "=";
        for (int bit = 7; bit >= 1; --bit)
            out += std::to_string((byte >> bit) & 1) + ".";
        out += (byte & 1) ? "1" : "0";
        out += ' ';
    }
}

// Builds "code - text [channel]; YKV:..." and leaves out the parts that do not apply. An unknown
// error text is fetched by an upload job, so a call can have the side effects of runUpload and
// SetErrorText.
std::string FormatModuleDiagnosis(const ModuleRecord *rec)
{
    if (!rec)
        return {};
    int code = rec->diagCode;
    int channel = rec->diagChannel;
    char ykv[64];
    std::snprintf(ykv, sizeof ykv, "YKV:%d,%d,%d", rec->ykvDiagnosis[0], rec->ykvDiagnosis[1], rec->ykvDiagnosis[2]);
    // Without a diagnosis there is no text to show, so the terminal is not asked for one (this
    // runs for every tool tip of a healthy module).
    if (code == 0)
        return rec->ykvDiagnosis[0] != 0 ? ykv : "";
    std::string text = GetErrorText(code);
    if (text.empty()) {
        CQZVDocServices &services = CQZVDocServices::instance();
        if (services.runUpload) {
            QZVUploadJob job;
            job.operationMask = kUploadErrorText;
            job.moduleIndex = -1;
            job.diagCode = code;
            // The answer is kept like the fall-back text below, so the terminal is asked once.
            if (services.runUpload(job) && !job.answerText.empty()) {
                text = job.answerText;
                SetErrorText(code, text.c_str());
            }
            // Modules handed back in the job are freed here whether or not the upload succeeded;
            // nothing else in this function takes them over.
            for (ModuleRecord *m : job.modules)
                FreeModule(m);
        }
    }
    if (text.empty()) {
        text = "Error " + std::to_string(code);
        SetErrorText(code, text.c_str());
    }
    std::string name;
    // Channels below 64 take their name from message 4012; from 128 on the count restarts for
    // message 4013, so 130 is number 2 there.
    if (channel < 64)
        name = formatNumbered(4012, channel);
    else if (channel >= 128)
        name = formatNumbered(4013, channel - 128);
    std::string result = std::to_string(code) + " - " + text;
    // Channel 64 stands for no particular channel, so no brackets are added.
    if (channel != 64) {
        std::string diag = GetChannelDiagText(GetModuleChannelType(rec->catalogIndex, channel));
        result += diag.empty() ? " [" + name + "]" : " [" + diag + " (" + name + ")]";
    }
    if (rec->ykvDiagnosis[0] != 0)
        result += std::string("; ") + ykv;
    return result;
}

// Reads the code from the highest byte down, as letters and digits until the first other byte and
// as hex from there on: 0x41420005 gives "AB $0005". It stops once only zero bytes remain, so
// 0x41420000 gives "AB" and 0 gives an empty string.
std::string FormatIdentCode(std::int32_t ident)
{
    std::string out;
    std::uint32_t remaining = std::uint32_t(ident);
    bool hex = false;
    for (int shift = 24; shift >= 0 && remaining != 0 && out.size() < 10; shift -= 8) {
        unsigned byte = (remaining >> shift) & 0xFF;
        bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
        // Once hex has begun, later letters and digits stay hex too, so the two parts cannot be
        // confused.
        if (!hex && alnum) {
            out += char(byte);
        } else {
            if (!hex) {
                out += out.empty() ? "$" : " $";
                hex = true;
            }
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02X", byte);
            out += buf;
        }
        // Clears the byte just written, so that the loop's test for zero sees only the bytes still
        // to come.
        remaining &= shift ? (std::uint32_t(1) << shift) - 1 : 0;
    }
    if (out.size() > 10)
        out.resize(10);
    return out;
}
