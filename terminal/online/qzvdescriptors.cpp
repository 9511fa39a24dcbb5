/*
 * Walks the descriptor blocks of parameters and channels with one bounded cursor and stores
 * formats, ranges, value texts and units through the catalogue's setters. A parameter block fills
 * the given item and, for a structure, a new array of children, each parsed by one nested call. A
 * channel buffer is first cut into one piece per channel, and the rest of a piece after its text
 * goes to the channel parser. The item's number, or the channel's negative key, must be set before
 * parsing, because it is the key under which the results are stored.
 */
#include "terminal/online/qzvdescriptors.h"

#include "terminal/online/qzvsequencer.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include <climits>
#include <string>

namespace {

constexpr int kWidths[8] = {1, 2, 4, 8, 16, 24, 32, 64};

// A cursor over bytes that never reads past its end; reads there give 0 and mark it short.
struct Bytes
{
    const std::uint8_t *data;
    std::size_t size;
    std::size_t pos = 0;
    bool shortRead = false;

    int byte()
    {
        // The position moves on even past the end, so it can exceed size; code that compares the
        // two must use >= and not ==.
        if (pos >= size) {
            shortRead = true;
            ++pos;
            return 0;
        }
        return data[pos++];
    }
    int signedByte() { return std::int8_t(std::uint8_t(byte())); }
    std::string text()
    {
        std::string t;
        // A text that runs into the end of the block is still returned as far as it goes, with
        // shortRead set; callers decide whether a cut text is worth keeping.
        while (pos < size && data[pos])
            t += char(data[pos++]);
        if (pos < size)
            ++pos; // the terminating zero
        else
            shortRead = true;
        return t;
    }
    void skip(std::size_t n)
    {
        pos += n;
        if (pos > size)
            shortRead = true;
    }
};

// A value of width bits as the descriptors store it.
std::int64_t readValue(Bytes &b, int width, bool isSigned)
{
    auto little = [&b](int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= std::uint32_t(b.byte()) << (8 * i);
        return v;
    };
    switch (width) {
    case 8: {
        std::uint32_t v = little(1);
        return isSigned ? std::int64_t(std::int8_t(v)) : std::int64_t(v);
    }
    case 16: {
        std::uint32_t v = little(2);
        return isSigned ? std::int64_t(std::int16_t(v)) : std::int64_t(v);
    }
    case 32: {
        std::uint32_t v = little(4);
        return isSigned ? std::int64_t(std::int32_t(v)) : std::int64_t(v);
    }
    case 48:
        b.skip(6);
        return 0;
    // Values of 64 bits are stepped over and count as 0, so a range text built from them shows
    // zeros.
    case 64:
        b.skip(8);
        return 0;
    default: {
        // 1, 2, 4 and 24 bits: the little-endian word at this place, masked to the width.
        const int n = (width + 7) / 8;
        // Peeks at up to four bytes without marking a short read; only the skip below moves the
        // cursor, by the bytes the width needs. With 24 bits, the bytes 34 12 05 FF give 0x051234
        // and the cursor moves by three.
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const std::size_t at = b.pos + std::size_t(i);
            if (at < b.size)
                v |= std::uint32_t(b.data[at]) << (8 * i);
        }
        b.skip(std::size_t(n));
        return std::int64_t(v & ((std::uint64_t(1) << width) - 1));
    }
    }
}

struct UnitSection
{
    int count = 0, a = 0, b = 0, d = 0;
    struct Entry
    {
        int value, first, second, third;
        bool hasText;
        std::string text;
    };
    std::vector<Entry> entries;
};

UnitSection readUnitSection(Bytes &b)
{
    UnitSection u;
    b.skip(3);
    const std::size_t countAt = b.pos;
    u.count = b.byte();
    int k = 1;
    if (u.count != 0) {
        u.a = b.signedByte();
        u.b = b.signedByte();
        u.d = b.signedByte();
        k = b.signedByte();
    } else {
        // With a zero count, a, b and d stay 0 and k stays 1, so the zero byte is read again as
        // the single value 0 of a one-entry table.
        b.pos = countAt; // the table starts at the count byte itself
    }
    // k was read as a signed byte, so 0x80 and above arrive negative and mean an empty table here.
    if (k < 0)
        k = 0;
    // The section holds all values first, then three bytes for each value, then the texts, so it
    // takes three passes in this order.
    std::vector<int> values;
    for (int i = 0; i < k && !b.shortRead; ++i)
        values.push_back(b.byte());
    for (int i = 0; i < int(values.size()) && !b.shortRead; ++i) {
        const int t0 = b.byte(), t1 = b.byte(), t2 = b.byte();
        // The first byte packs two fields: 0x1A gives first = 2 from the low three bits and third
        // = 3 from the upper five.
        u.entries.push_back({values[std::size_t(i)], t0 & 7, t1, (t0 >> 3) & 0x1F, t2 != 0, {}});
    }
    // Only entries flagged as having a text occupy bytes here; reading one for the others would
    // shift every later text.
    for (UnitSection::Entry &e : u.entries)
        if (e.hasText && !b.shortRead)
            e.text = b.text();
    return u;
}

int parseParamDescriptor(const std::uint8_t *bytes, std::size_t size, ParamItem *item, bool member);

} // namespace

int ParseParamDescriptor(const std::uint8_t *bytes, std::size_t size, ParamItem *item)
{
    return parseParamDescriptor(bytes, size, item, false);
}

namespace {

int parseParamDescriptor(const std::uint8_t *bytes, std::size_t size, ParamItem *item, bool member)
{
    if (!bytes || !item || size < 4)
        return -1;
    // The length has 12 bits and leaves out its own two bytes; the upper half of the second byte
    // selects the width. Bytes 2A 31 give length 298, total 300 and width code 3, which is 8 bits.
    const int length = bytes[0] + 256 * (bytes[1] & 0xF);
    const std::size_t total = std::size_t(length) + 2;
    // The cursor stops at the smaller of declared and received size, while the return value stays
    // the declared total, so a caller has to compare its advanced position with its own buffer.
    Bytes b{bytes, total < size ? total : size};
    const int width = kWidths[(bytes[1] >> 4) & 7];
    const int format = bytes[2];
    const int flags = bytes[3];
    const int p = item->number;
    b.pos = 4;
    SetParamFormat(p, std::to_string(format).c_str());

    if (format == 65 || format == 66) {
        // Members have no children of their own (their numbers leave room for one level only):
        // a structure inside a member is passed over.
        // The same for a parameter number so far out that its members' numbers would not fit.
        const std::int64_t firstMember = -256 * std::int64_t(p);
        // Parameter 3 has members -768 to -513. The lowest possible number, for parameter 8388608,
        // is exactly INT_MIN; one parameter further is passed over. Returning total lets an
        // enclosing loop continue behind the structure.
        if (member || firstMember < INT_MIN || firstMember + 255 > INT_MAX)
            return int(total);
        // For a structure the fourth byte is the member count, not a set of flags, so there are at
        // most 255 members.
        const int members = flags;
        // The item owns its children; an array from an earlier parse is freed before the pointer
        // is replaced.
        FreeParamItemArray(item->children, item->childCount);
        item->children = members ? new ParamItem[std::size_t(members)]() : nullptr;
        item->childCount = members;
        std::vector<std::pair<int, int>> bitsOf;
        // The first and last bit of all members stand together in front of the texts and
        // descriptors, so they are collected before the members are walked.
        for (int i = 0; i < members; ++i) {
            const int first = b.byte();
            const int last = b.byte();
            bitsOf.emplace_back(first, last);
        }
        const std::string parentText = GetParamText(0, p);
        for (int i = 0; i < members && !b.shortRead; ++i) {
            ParamItem &child = item->children[i];
            child.number = i - 256 * p;
            child.channel = item->channel;
            child.byteOffset = item->byteOffset;
            int bit = bitsOf[std::size_t(i)].first;
            child.bitWidth = bitsOf[std::size_t(i)].second - bit + 1;
            // Brings the bit into 0 to 7 by moving whole bytes: first 19 and last 22 give a width
            // of 4, two bytes further on, at bit 3.
            while (bit > 7) {
                bit -= 8;
                ++child.byteOffset;
            }
            child.bitOffset = bit;
            child.readOnly = item->readOnly;
            std::string text = b.text();
            if (text.empty())
                text = parentText + " (" + std::to_string(i) + ")";
            child.SetText(text.c_str());
            SetParamText(child.number, text.c_str());
            if (b.pos >= b.size)
                break;
            const int used = parseParamDescriptor(bytes + b.pos, b.size - b.pos, &child, true);
            if (used < 0)
                break;
            b.pos += std::size_t(used);
        }
        return int(total);
    }

    const bool isSigned = format == 1 || format == 11;
    std::int64_t def = 0, min = 0, max = 0;
    // Default and limits are present only when their flag is set; absent ones stay 0, and the
    // range text is stored in either case.
    if (flags & 0x80)
        def = readValue(b, width, isSigned);
    if (flags & 0x40) {
        min = readValue(b, width, isSigned);
        max = readValue(b, width, isSigned);
    }
    const std::string range = isSigned
                                  ? QZVFormat("%d %d-%d", int(def), int(min), int(max))
                                  : QZVFormat("%u %u-%u", unsigned(def), unsigned(min), unsigned(max));
    SetParamRange(p, range.c_str());
    const int n = flags & 0x3F;
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(b.byte());
    for (int i = 0; i < n && !b.shortRead; ++i) {
        const std::string text = b.text();
        // A text cut off by the end of the block is dropped, so no half text reaches the
        // catalogue.
        if (!b.shortRead)
            SetParamValueText(p, values[std::size_t(i)], text.c_str());
    }
    // length leaves out two bytes that the position counts, so this asks for more than four bytes
    // left: with length 40 and position 37, five remain. The unit section needs three to skip and
    // one for its count.
    if (!b.shortRead && length - int(b.pos) > 2) {
        UnitSection u = readUnitSection(b);
        SetUnitEntry(64, p, p, unsigned(u.count), u.a, u.b, u.d);
        for (const UnitSection::Entry &e : u.entries)
            if (e.hasText)
                SetUnitText(p, e.value, e.first, e.second, e.third, e.text.c_str());
    }
    return int(total);
}

} // namespace

void ParseChannelDescriptor(const std::uint8_t *bytes, std::size_t length, ChannelEntry *entry)
{
    if (!bytes || !entry || length < 4)
        return;
    Bytes b{bytes, length};
    b.pos = 2;
    const int format = b.byte();
    const int flags = b.byte();
    // A zero format leaves the format the entry already has.
    if (format)
        entry->format = format;
    const int bits = entry->bits;
    const int size = bits <= 8 ? 1 : bits <= 16 ? 2 : bits <= 24 ? 3 : bits <= 32 ? 4 : bits <= 48 ? 6 : bits <= 64 ? 8 : 0;
    // Default, limits and value texts of a channel are not kept; they are stepped over only to
    // find where the unit section begins.
    if (flags & 0x80)
        b.skip(std::size_t(size));
    if (flags & 0x40)
        b.skip(std::size_t(2 * size));
    const int n = flags & 0x3F;
    b.skip(std::size_t(n));
    for (int i = 0; i < n && !b.shortRead; ++i)
        b.text();
    if (!b.shortRead && b.pos < length) {
        UnitSection u = readUnitSection(b);
        SetUnitEntry(entry->number, entry->channelType, entry->channelType, unsigned(u.count), u.a, u.b, u.d);
        for (const UnitSection::Entry &e : u.entries)
            if (e.hasText)
                SetUnitText(entry->channelType, e.value, e.first, e.second, e.third, e.text.c_str());
    }
}

void DecodeChannelInformation(const std::uint8_t *buffer, std::size_t received, ModuleRecord *rec, int slot)
{
    if (!buffer || !rec || !rec->channelTable || received < 2)
        return;
    const int ni = buffer[0];
    const int no = buffer[1];
    const int total = ni + no;
    auto offsetOf = [&](int l) -> std::size_t {
        const std::size_t at = 2 + 2 * std::size_t(l);
        // An offset whose two bytes did not both arrive yields received, which the caller below
        // treats as out of range.
        if (at + 1 >= received)
            return received;
        return std::size_t(buffer[at] | (buffer[at + 1] << 8));
    };
    for (int l = 0; l < total; ++l) {
        int index;
        if (l < ni) {
            if (l >= rec->inputCount)
                continue;
            index = l;
        } else {
            if (l - ni >= rec->outputCount)
                continue;
            // Outputs follow the record's own inputs, not the count in the buffer: with 4 inputs
            // reported and 2 in the record, channel 4 goes to index 2, and channels 2 and 3 are
            // passed over.
            index = rec->inputCount + (l - ni);
        }
        const std::size_t start = offsetOf(l);
        if (start >= received)
            continue;
        // A channel ends where the next one starts; the last one, or one whose successor's offset
        // is not larger, runs to the end of the received bytes.
        std::size_t end = l + 1 < total ? offsetOf(l + 1) : received;
        if (end > received || end <= start)
            end = received;
        ChannelEntry &entry = rec->channelTable[index];
        // Slot 3, channel 5 becomes -773. This must be set before the descriptor is parsed, which
        // files its units under this key.
        entry.channelType = -(256 * slot + l);
        Bytes b{buffer + start, end - start};
        const std::string text = b.text();
        SetChannelText(entry.channelType, text.c_str());
        if (b.pos < b.size)
            ParseChannelDescriptor(buffer + start + b.pos, b.size - b.pos, &entry);
    }
}
