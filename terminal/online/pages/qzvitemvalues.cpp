/*
 * Moves numbers between packed byte images and the property grid's in-place editor. For an item or
 * channel, a format is chosen first and gives the editor kind; the Begin function then decodes the
 * value into the grid's fields with its limits, and the End function encodes what the grid holds
 * afterwards. Those grid fields are the state shared by the two calls, so both need the same entry
 * and the same editor kind. Values with a split unit pass through QZVSplitScaledValue, which turns
 * one scaled number into an integer and a fraction half. Channel values use the same byte routines
 * after their 64-bit field is unpacked into eight bytes.
 */
#include "terminal/online/pages/qzvitemvalues.h"

#include "platform/codepage.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/valuecodec.h"
#include "ui/inplacecombo.h"
#include "ui/proplistctrl.h"

#include <QVariant>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

int QZVItemFormat(char letter, const ParamItem &item)
{
    const int format = GetParamFormat(letter, item.number);
    if (format == 0)
        return item.bitWidth == 1 ? 16 : 2;
    return format;
}

namespace {

// The editor of a format that items and channels share; unsigned for any other.
int numberEditorKind(int format)
{
    switch (format) {
    case 1:
    case 11:
        return PLE_SIGNED;
    case 3:
    case 13:
        return PLE_OCTAL;
    case 4:
    case 14:
    case 20:
        return PLE_HEX;
    case 8:
        return PLE_PERCENT;
    case 16:
        return PLE_COMBO;
    default:
        return PLE_UNSIGNED;
    }
}

} // namespace

// Handles the formats that have a meaning for items alone and leaves the rest to the shared table.
// A channel with format 7 or 32 therefore gets the unsigned editor, not the address or list
// editor.
int QZVEditorKind(int format)
{
    switch (format) {
    case 7:
        return PLE_IPADDRESS;
    case 32:
        return PLE_COMBO;
    case 64:
        return PLE_TRIGGER;
    case 65:
    case 66:
        return PLE_NONE;
    default:
        return numberEditorKind(format);
    }
}

QZVItemRange QZVParseRange(const std::string &text, int width)
{
    QZVItemRange r;
    long long first = 0, smin = 0, smax = 0;
    unsigned long long ufirst = 0, umin = 0, umax = 0;
    if (!text.empty() && width <= 32) {
        // present needs all three numbers. "10 0-100" gives default 10 and bounds 0 to 100; a bare
        // "10" leaves both bounds 0, which the equal-bounds rule below turns into the full range.
        if (std::sscanf(text.c_str(), "%lld %lld-%lld", &first, &smin, &smax) == 3)
            r.present = true;
        // The same text is scanned a second time so that bounds above the signed 64-bit maximum
        // are also read correctly for unsigned editors.
        std::sscanf(text.c_str(), "%llu %llu-%llu", &ufirst, &umin, &umax);
        r.signedMin = smin;
        r.signedMax = smax;
        r.unsignedMin = umin;
        r.unsignedMax = umax;
    }
    // Keeps the shift counts below within what the language defines, even for a width of 0.
    // Shifting by 64 is undefined, hence the separate branches for 64 bits.
    const int w = std::clamp(width, 1, 64);
    // Signed and unsigned bounds are judged separately. For width 8 the replacements are 0 to 255
    // here and -128 to 127 below.
    if (r.unsignedMax == r.unsignedMin) {
        r.unsignedMin = 0;
        r.unsignedMax = w >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << w) - 1;
    }
    if (r.signedMax == r.signedMin) {
        r.signedMin = w >= 64 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t(1) << (w - 1));
        r.signedMax = w >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t(1) << (w - 1)) - 1;
    }
    return r;
}

bool QZVRangeDefault(const std::string &text, std::int64_t *value)
{
    long long v = 0;
    // The first number is enough: "7 0-10" yields 7. On failure *value keeps its old content.
    if (text.empty() || std::sscanf(text.c_str(), "%lld", &v) != 1)
        return false;
    *value = v;
    return true;
}

bool QZVStoreImageValue(std::uint8_t *image, int imageSize, int byteOffset, int bitOffset, int width,
                        std::uint64_t value)
{
    if (!image || width < 1 || width > 64 || byteOffset < 0)
        return false;
    // Drops the bits above the width, so that the bit-field branch cannot spill into its
    // neighbours. It also cuts a sign-extended negative number to its two's-complement bits. At 64
    // bits there is nothing to cut, and the shift would be undefined.
    if (width < 64)
        value &= (std::uint64_t(1) << width) - 1;
    const bool aligned = width == 8 || width == 16 || width == 24 || width == 32 || width == 48 || width == 64;
    // These widths start on a byte boundary and ignore bitOffset. A 16-bit 0x1234 at byte 2 puts
    // 0x34 in byte 2 and 0x12 in byte 3.
    if (aligned) {
        if (byteOffset + width / 8 > imageSize)
            return false;
        for (int i = 0; i < width / 8; ++i)
            image[byteOffset + i] = std::uint8_t(value >> (8 * i));
        return true;
    }
    if (bitOffset < 0 || bitOffset > 7)
        return false;
    // Number of bytes the field touches: 5 bits from bit 6 give (6 + 5 + 7) / 8 = 2. The bounds
    // check follows before any write, so a refused store leaves the image unchanged.
    const int bytes = (bitOffset + width + 7) / 8;
    if (byteOffset + bytes > imageSize)
        return false;
    // 63 bits starting at bit 7 span 70 bits, more than a 64-bit integer can hold.
    unsigned __int128 raw = 0;
    for (int i = bytes - 1; i >= 0; --i)
        raw = (raw << 8) | image[byteOffset + i];
    // Clears the field's old bits while keeping the neighbours. For 3 bits at bit 2 the mask is 7
    // << 2 = 0x1C; storing 5 into a byte of 0xFF gives (0xFF & ~0x1C) | 0x14 = 0xF7.
    const unsigned __int128 mask = ((unsigned __int128)((width < 64 ? (std::uint64_t(1) << width) : 0) - 1)) << bitOffset;
    raw = (raw & ~mask) | ((unsigned __int128)value << bitOffset);
    for (int i = 0; i < bytes; ++i)
        image[byteOffset + i] = std::uint8_t(raw >> (8 * i));
    return true;
}

bool QZVSplitScaledValue(std::int64_t value, int decimals, int scale, int halfWidth, std::int64_t *integer,
                         std::uint64_t *fraction)
{
    // Powers beyond 10^18 do not fit 64 bits; no 64-bit value has more digits anyway.
    auto power = [](int n) {
        std::int64_t p = 1;
        for (int i = 0; i < n && i < 18; ++i)
            p *= 10;
        return p;
    };
    // From scale 5 up the fraction is binary, counted in steps of 1 / 2^halfWidth. Below that it
    // is decimal with scale digits.
    if (scale >= 5) {
        // Value 1250 with 2 decimals and 16-bit halves gives integer 12 and remainder 50, and the
        // fraction becomes 50 * 65536 / 100 = 32768, which is one half.
        const std::int64_t p = power(decimals);
        *integer = value / p;
        const std::uint64_t remainder = std::uint64_t(value % p < 0 ? -(value % p) : value % p);
        // The division rounds up so that a truncating conversion back finds the same digits. For
        // 0.01 in 8 bits, 256 / 100 rounds up to 3, and 3 * 100 / 256 gives 1 again; a fraction of
        // 2 would give 0. The 128-bit type leaves room for the shift.
        const unsigned __int128 scaled = (unsigned __int128)remainder << std::clamp(halfWidth, 0, 64);
        *fraction = remainder == 0 ? 0 : std::uint64_t((scaled + std::uint64_t(p) - 1) / std::uint64_t(p));
    } else {
        std::int64_t v = value;
        // Brings the value from decimals to scale digits: 125 with 1 decimal and scale 2 becomes
        // 1250, which splits into 12 and 50. A value that overflows on the way is refused before
        // the outputs are written.
        for (int k = decimals; k < scale; ++k) {
            if (__builtin_mul_overflow(v, 10, &v))
                return false;
        }
        // Surplus digits are cut, not rounded: 12345 with 3 decimals and scale 2 becomes 1234,
        // which splits into 12 and 34.
        for (int k = decimals; k > scale; --k)
            v /= 10;
        const std::int64_t q = power(scale);
        *integer = v / q;
        *fraction = std::uint64_t(v % q < 0 ? -(v % q) : v % q);
    }
    // With halves of 64 bits both parts fit, and the shifts below would be undefined. A half
    // without bits can hold nothing and is refused.
    if (halfWidth < 1 || halfWidth >= 64)
        return halfWidth >= 64;
    const std::uint64_t halfRange = std::uint64_t(1) << halfWidth;
    // Rounding up can reach the full range when the half has fewer steps than the decimals. With 4
    // decimals and 8 bits, 9999 * 256 / 10000 rounds up to 256, so the fraction becomes 0 and the
    // integer moves one away from zero.
    if (scale >= 5 && *fraction >= halfRange) {
        // Rounded up to the next whole number.
        *fraction = 0;
        *integer += value < 0 ? -1 : 1;
    }
    // Both parts must fit their halves (the integer read back signed or unsigned): a fraction
    // cut to its half would store another number.
    if (*fraction >= halfRange)
        return false;
    // The limits join the signed and the unsigned reading: 16 bits allow -32768 to 65535. A caller
    // that knows the sign has to narrow this itself, as QZVStoreScaledValue does.
    const std::int64_t low = -(std::int64_t(1) << (halfWidth - 1));
    const std::int64_t high = std::int64_t(halfRange - 1);
    return *integer >= low && *integer <= high;
}

int QZVCheckParamFile(const std::string &data, int typeCode, int subcode, std::size_t size)
{
    // The header must be complete before field() indexes into it.
    if (data.size() < 8)
        return 267;
    auto field = [&data](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | std::uint8_t(data[at + std::size_t(i)]);
        return std::int32_t(v);
    };
    // Tested before the total length, so a file for another module reports 270 even if its size
    // differs as well.
    if (field(0) != typeCode || field(4) != subcode)
        return 270;
    if (data.size() != 8 + size)
        return 267;
    return 0;
}

namespace {

std::unique_ptr<ValueUnit> unitOf(const QZVItemEdit &edit)
{
    // A separate unitImage takes precedence for the unit's selector; without one the selector is
    // read from the image that holds the value.
    return GetValueUnit(edit.unitKind, edit.item->number, edit.unitImage ? edit.unitImage : edit.image);
}

bool readValue(const QZVItemEdit &edit, int format, const ValueUnit *unit, std::int64_t *value)
{
    const ParamItem &i = *edit.item;
    return ExtractImageValue(format, i.byteOffset, i.bitOffset, i.bitWidth, edit.image, unit, value, edit.imageSize) != 0;
}

} // namespace

std::string QZVItemText(const QZVItemEdit &edit)
{
    if (!edit.item)
        return {};
    const int format = QZVItemFormat(edit.letter, *edit.item);
    if (format == 65)
        return {};
    const auto unit = unitOf(edit);
    std::int64_t value = 0;
    if (!readValue(edit, format, unit.get(), &value))
        return {};
    int width = edit.item->bitWidth;
    // The serial's low 24 bits are placed above a value that fills the lower 24. Serial 0x123456
    // and value 0xABCDEF show as 0x123456ABCDEF, hence the width of 48 for the text. The image
    // itself is not changed.
    if (format == 20 && edit.serialNumber != 0) {
        value += std::int64_t(std::uint64_t(edit.serialNumber & 0xFFFFFF) << 24);
        width = 48;
    }
    return FormatValue(edit.letter, edit.item->number, format, width, value, unit.get());
}

bool QZVBeginItemEdit(CPropListCtrl *grid, const QZVItemEdit &edit, int kind)
{
    if (!edit.item || edit.item->readOnly)
        return false;
    const ParamItem &item = *edit.item;
    const int format = QZVItemFormat(edit.letter, item);
    const auto unit = unitOf(edit);
    std::int64_t value = 0;
    if (!readValue(edit, format, unit.get(), &value))
        return false;
    const int w = item.bitWidth;
    QZVItemRange range = QZVParseRange(GetParamRange(edit.letter, item.number), w);
    // Set for items without a unit too, so that the decimals of the previous edit do not carry
    // over.
    grid->m_nDecimals = unit ? unit->decimals : 0;
    // The editor works on one scaled number, so the limits of the integer half are extended by the
    // decimals. With 32 bits, 2 decimals and scale 2, the unsigned limit 65535 grows to 655359 and
    // then 6553599, shown as 65535.99.
    if (unit && unit->splitMode > 0) {
        const int half = w / 2;
        range.unsignedMin = 0;
        range.unsignedMax = w >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << half) - 1;
        range.signedMin = -(std::int64_t(1) << ((w - 1) / 2));
        range.signedMax = (std::int64_t(1) << ((w - 1) / 2)) - 1;
        for (int d = 0; d < unit->decimals; ++d) {
            range.unsignedMax = range.unsignedMax * 10;
            range.signedMax *= 10;
            range.signedMin *= 10;
            if (unit->scale >= 5 || d + 1 > unit->decimals - unit->scale) {
                range.unsignedMax += 9;
                range.signedMax += 9;
                range.signedMin -= 9;
            }
        }
    }
    // For this format the lower bound doubles as a bit mask, as in the list built below. Bits
    // outside it are removed so that the current value can match an entry: with mask 0x0C, 0x1D
    // becomes 0x0C.
    if (format == 32 && range.unsignedMin != 0 && !(range.unsignedMax == 0))
        value &= std::int64_t(range.unsignedMin);
    grid->m_nValue = value;
    switch (kind) {
    case PLE_COMBO: {
        CInplaceCombo *combo = grid->GetComboBox();
        if (!combo)
            return false;
        combo->clear();
        // Stays -1 if the current value is not among the entries offered.
        grid->m_nSelIndex = -1;
        const std::string rangeText = GetParamRange(edit.letter, item.number);
        std::uint64_t mask = 0;
        unsigned long long first = 0, umin = 0, umax = 0;
        // The mask is scanned from the text again because QZVParseRange replaces a lower bound
        // equal to the upper one with 0: "0 4-4" gives mask 4 here but unsignedMin 0 there.
        if (std::sscanf(rangeText.c_str(), "%llu %llu-%llu", &first, &umin, &umax) == 3)
            mask = umin;
        // Each value of the width is tried, so the loop doubles with each bit. From 32 bits on the
        // list is limited to the value 0.
        const std::uint64_t last = w >= 32 ? 0 : (std::uint64_t(1) << w) - 1;
        for (std::uint64_t v = 0; v <= last; ++v) {
            // Zero is offered whatever the mask; other values need at least one bit in common with
            // it.
            if (!(v == 0 || mask == 0 || (v & mask)))
                continue;
            std::string text = GetParamValueText(edit.letter, item.number, int(v));
            // An ON/OFF value without texts of its own offers what it shows: the shared OFF/ON texts.
            if (text.empty() && format == 16 && v <= 1) {
                text = GetParamValueText(0, 0, int(v));
                if (text.empty())
                    text = LoadMessageText(v ? 7005 : 7006);
            }
            // An entry with the text "#" is left out like one without any text.
            if (text.empty() || plat::fromAnsi(text).compare(QStringLiteral("#"), Qt::CaseInsensitive) == 0)
                continue;
            if (edit.allowChoice && !edit.allowChoice(unsigned(v)))
                continue;
            // Skipped values make list index and value differ, so the value travels as item data
            // and QZVEndItemEdit reads it from there.
            combo->addItem(plat::fromAnsi(text), QVariant::fromValue<qulonglong>(v));
            if (std::int64_t(v) == value)
                grid->m_nSelIndex = combo->count() - 1;
        }
        return combo->count() > 0;
    }
    case PLE_SIGNED:
        // 64- and 48-bit items use their full width, since range texts are not read above 32 bits;
        // the others use the range worked out above.
        grid->m_nMin = w == 64 ? std::numeric_limits<std::int64_t>::min() : w == 48 ? -(std::int64_t(1) << 47) : range.signedMin;
        grid->m_nMax = w == 64 ? std::numeric_limits<std::int64_t>::max() : w == 48 ? (std::int64_t(1) << 47) - 1 : range.signedMax;
        return true;
    case PLE_UNSIGNED:
    case PLE_OCTAL:
    case PLE_HEX:
    case PLE_PERCENT:
        grid->m_nMinU = w == 64 || w == 48 ? 0 : range.unsignedMin;
        grid->m_nMaxU = w == 64 ? std::numeric_limits<std::uint64_t>::max() : w == 48 ? (std::uint64_t(1) << 48) - 1 : range.unsignedMax;
        return true;
    case PLE_IPADDRESS: {
        const std::uint32_t v = std::uint32_t(value);
        // Reverses the byte order, because the image is read lowest byte first while the address
        // field has the first byte on top. Image bytes 1, 2, 3, 4 arrive as 0x04030201 and become
        // 0x01020304.
        grid->m_dwAddress = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
        return true;
    }
    default:
        return false;
    }
}

// *why is written when a split value does not fit. Other refusals leave it untouched, so the
// caller must handle a false without a message.
bool QZVEndItemEdit(CPropListCtrl *grid, const QZVItemEdit &edit, int kind, std::string *why)
{
    if (!edit.item || edit.item->readOnly)
        return false;
    const ParamItem &item = *edit.item;
    std::uint64_t value = 0;
    switch (kind) {
    case PLE_COMBO: {
        CInplaceCombo *combo = grid->GetComboBox();
        const int index = combo ? grid->m_nSelIndex : -1;
        if (!combo || index < 0 || index >= combo->count())
            return false;
        value = combo->itemData(index).toULongLong();
        break;
    }
    case PLE_SIGNED:
    case PLE_UNSIGNED:
    case PLE_OCTAL:
    case PLE_HEX:
    case PLE_PERCENT:
        value = std::uint64_t(grid->m_nValue);
        break;
    case PLE_IPADDRESS: {
        const std::uint32_t v = grid->m_dwAddress;
        value = (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (std::uint64_t(v & 0xFF) << 24);
        // Returns at once with a fixed width of 32 bits; an address takes no part in units or
        // splitting.
        return QZVStoreImageValue(edit.image, edit.imageSize, item.byteOffset, 0, 32, value);
    }
    default:
        return false;
    }
    const auto unit = unitOf(edit);
    int width = item.bitWidth;
    int offset = item.byteOffset;
    // List values are raw numbers and are stored whole, even when the item has a split unit.
    if (unit && unit->splitMode > 0 && kind != PLE_COMBO) {
        const int half = width / 2;
        std::int64_t integer = 0;
        std::uint64_t fraction = 0;
        if (!QZVSplitScaledValue(std::int64_t(value), unit->decimals, unit->scale, half, &integer, &fraction)) {
            if (why)
                *why = "The value cannot be stored in this parameter.";
            return false;
        }
        // Mode 1 has the integer half first, any other split mode the fraction half. A 32-bit item
        // at byte 10 in mode 1 keeps its integer at 10 and its fraction at 12.
        const int fracOffset = unit->splitMode == 1 ? offset + half / 8 : offset;
        const int intOffset = unit->splitMode == 1 ? offset : offset + half / 8;
        if (!QZVStoreImageValue(edit.image, edit.imageSize, fracOffset, 0, half, fraction))
            return false;
        // The fraction is written; offset, width and value now describe the integer half, which
        // the common store at the end writes.
        offset = intOffset;
        width = half;
        value = std::uint64_t(integer);
    }
    // Signed values in a bit field have no place of their own.
    const bool aligned = width == 8 || width == 16 || width == 24 || width == 32 || width == 48 || width == 64;
    if (kind == PLE_SIGNED && !aligned)
        return false;
    return QZVStoreImageValue(edit.image, edit.imageSize, offset, item.bitOffset, width, value);
}

// ---- Channel values ------------------------------------------------------------------------

namespace {

// Lowest byte first regardless of the host's byte order, matching the image routines: 0x0102
// becomes 2, 1 and six zeros. bytesField is the exact inverse.
void fieldBytes(std::int64_t field, std::uint8_t bytes[8])
{
    for (int b = 0; b < 8; ++b)
        bytes[b] = std::uint8_t(std::uint64_t(field) >> (8 * b));
}

std::int64_t bytesField(const std::uint8_t bytes[8])
{
    std::uint64_t v = 0;
    for (int b = 7; b >= 0; --b)
        v = (v << 8) | bytes[b];
    return std::int64_t(v);
}

} // namespace

int QZVChannelFormat(const ChannelEntry &entry, bool signedByDefault)
{
    if (entry.format != 0)
        return entry.format;
    if (entry.bits == 1)
        return 16;
    return signedByDefault ? 1 : 2;
}

int QZVChannelEditorKind(int format)
{
    return numberEditorKind(format);
}

std::unique_ptr<ValueUnit> QZVChannelUnit(const ChannelEntry &entry, const std::uint8_t *paramImage)
{
    // The channel's number stands where items pass unitKind, and its type where items pass their
    // item number.
    return GetValueUnit(entry.number, entry.channelType, paramImage);
}

std::string QZVChannelValueText(const ChannelEntry &entry, int format, std::int64_t field,
                                const std::uint8_t *paramImage)
{
    // The caller's format is set on a copy, so displaying a value in another format does not alter
    // the channel.
    ChannelEntry shown = entry;
    shown.format = format;
    std::uint8_t bytes[8];
    fieldBytes(field, bytes);
    return FormatChannelValue(&shown, bytes, paramImage);
}

bool QZVStoreScaledValue(std::int64_t value, int width, int format, const ValueUnit *unit, std::int64_t *field,
                         std::string *why)
{
    const int n = std::clamp(width, 1, 64);
    const bool isSigned = format == 1 || format == 11;
    if (!unit || unit->splitMode <= 0) {
        // Cut to the channel: a wider number must not reach beyond it.
        std::uint64_t v = std::uint64_t(value);
        if (n < 64) {
            const std::uint64_t mask = (std::uint64_t(1) << n) - 1;
            v &= mask;
            // Extends the sign so that the field reads as the number the channel holds: 200 in a
            // signed 8-bit channel is 0xC8 and is stored as -56, while an unsigned format keeps
            // 200.
            if (isSigned && ((v >> (n - 1)) & 1))
                v |= ~mask;
        }
        *field = std::int64_t(v);
        return true;
    }
    auto refuse = [why](const char *text) {
        if (why)
            *why = text;
        return false;
    };
    const int h = n / 2;
    if (h != 8 && h != 16 && h != 32)
        return refuse("The value cannot be stored: a scaled value needs a channel of 16, 32 or 64 bits.");
    std::int64_t integer = 0;
    std::uint64_t fraction = 0;
    // Narrows the joint limits of QZVSplitScaledValue to the channel's sign. With 16-bit halves an
    // integer part of 40000 passes for an unsigned format but not for a signed one, where 32767 is
    // the highest.
    if (!QZVSplitScaledValue(value, unit->decimals, unit->scale, h, &integer, &fraction)
        || (isSigned && integer > (std::int64_t(1) << (h - 1)) - 1) || (!isSigned && integer < 0))
        return refuse("The value cannot be stored: it does not fit the channel.");
    // Starts from the field's present bytes, so those beyond the channel are kept: a 16-bit
    // channel changes the first two bytes alone.
    std::uint8_t bytes[8];
    fieldBytes(*field, bytes);
    const int fractionAt = unit->splitMode == 1 ? h / 8 : 0;
    const int integerAt = unit->splitMode == 1 ? 0 : h / 8;
    // The results need no check: two halves of at most 32 bits fit the eight bytes.
    QZVStoreImageValue(bytes, 8, fractionAt, 0, h, fraction);
    QZVStoreImageValue(bytes, 8, integerAt, 0, h, std::uint64_t(integer));
    *field = bytesField(bytes);
    return true;
}

bool QZVBeginChannelEdit(CPropListCtrl *grid, const ChannelEntry &entry, int format, int editorKind,
                         std::int64_t field, const std::uint8_t *paramImage)
{
    if (!grid)
        return false;
    const int n = std::clamp(entry.bits, 1, 64);
    const auto unit = QZVChannelUnit(entry, paramImage);
    std::uint8_t bytes[8];
    fieldBytes(field, bytes);
    std::int64_t value = 0;
    ExtractImageValue(format, 0, 0, n, bytes, unit.get(), &value, 8);
    grid->m_nDecimals = unit ? std::max(unit->decimals, 0) : 0;
    grid->m_nValue = value;
    switch (editorKind) {
    case PLE_COMBO: {
        CInplaceCombo *combo = grid->GetComboBox();
        if (!combo)
            return false;
        combo->clear();
        for (int v = 0; v < 2; ++v) {
            const std::string text = GetParamValueText(0, 0, v);
            // No item data here: the index is the value, with OFF first and ON second, which
            // QZVEndChannelEdit relies on.
            combo->addItem(plat::fromAnsi(text.empty() ? LoadMessageText(v ? 7005 : 7006) : text));
        }
        grid->m_nSelIndex = value ? 1 : 0;
        return true;
    }
    case PLE_SIGNED:
        // The limits follow from the width alone, even with a split unit. Whether the number fits
        // the halves is decided when it is stored.
        grid->m_nMin = n >= 64 ? std::numeric_limits<std::int64_t>::min() : -(std::int64_t(1) << (n - 1));
        grid->m_nMax = n >= 64 ? std::numeric_limits<std::int64_t>::max() : (std::int64_t(1) << (n - 1)) - 1;
        return true;
    case PLE_UNSIGNED:
    case PLE_OCTAL:
    case PLE_HEX:
    case PLE_PERCENT:
        grid->m_nMinU = 0;
        grid->m_nMaxU = n >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t(1) << n) - 1;
        return true;
    default:
        return false;
    }
}

bool QZVEndChannelEdit(CPropListCtrl *grid, const ChannelEntry &entry, int format, int editorKind,
                       std::int64_t *field, const std::uint8_t *paramImage, std::string *why)
{
    if (!grid || !field)
        return false;
    // Index 1 stores 1; any other, including no selection, stores 0.
    if (editorKind == PLE_COMBO) {
        *field = grid->m_nSelIndex == 1 ? 1 : 0;
        return true;
    }
    const auto unit = QZVChannelUnit(entry, paramImage);
    // A refusal leaves *field with its previous value.
    return QZVStoreScaledValue(grid->m_nValue, entry.bits, format, unit.get(), field, why);
}
