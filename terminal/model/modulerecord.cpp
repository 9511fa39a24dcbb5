/*
 * Builds, copies, parses and prints module records, together with the KVR table and parameter
 * items that belong to them. A record starts either from a catalogue index or from ids and channel
 * counts that are matched back to the catalogue. Both ways end in finishRecord, which derives word
 * counts and allocates the channel table, so type, subcode and counts must be set before it runs.
 * Inputs come first in the channel table and outputs follow, and the idle and fail-safe texts rely
 * on that layout. Records and items are raw owning pointers, released through the matching Free
 * functions.
 */
#include "terminal/model/modulerecord.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/textscan.h"
#include "terminal/model/twochannelmodule.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The terminal numbers output channels 0..127 and input channels 128 + i.
constexpr int kMaxChannels = 128;
// Channel values are held as 64-bit integers, so a wider channel could not be represented.
constexpr int kMaxChannelBits = 64;

constexpr int kCounterModuleCode = 183;
constexpr int kCounterExtraData = 112;

// Gate for counts from files and the catalogue before they size an allocation. Zero is valid for
// both numbers. Within these limits count * bits is at most 128 * 64 = 8192, so the word
// arithmetic cannot overflow.
bool countsValid(int count, int bits)
{
    return count >= 0 && count <= kMaxChannels && bits >= 0 && bits <= kMaxChannelBits;
}

// Steps shared by the builders once type, subcode and counts are known.
void finishRecord(ModuleRecord *rec)
{
    // The word counts and the channel table both depend on the counts, so callers validate these
    // first. The counter count is cleared before InitParamTable, which then drops any old table
    // and leaves the pointer null.
    UpdateIOWordCounts(rec);
    InitChannelTable(rec);
    rec->counterCount = 0;
    InitParamTable(rec);
    // Comes last because the tables must already be in their initial state when this module type
    // adds its own defaults.
    if (rec->typeCode == kCounterModuleCode)
        TwoChannelModule(rec).SetExtendedDefaults();
}

void initEntry(ChannelEntry &e)
{
    e = ChannelEntry();
}

// Null stays null, so a copy keeps the difference between no text and an empty one. The caller
// owns the result and releases it with delete[].
char *copyText(const char *text)
{
    if (!text)
        return nullptr;
    std::size_t n = std::strlen(text);
    char *t = new char[n + 1];
    std::memcpy(t, text, n + 1);
    return t;
}

// Overwrites dst without freeing what it held, so dst must be a fresh item. After the plain
// assignment, text and children are replaced by copies of their own; otherwise both items would
// free the same memory. Children are copied recursively through CopyParamItemArray.
void copyItemInto(ParamItem &dst, const ParamItem &src)
{
    dst = src;
    dst.text = copyText(src.text);
    dst.children = src.childCount > 0 && src.children ? CopyParamItemArray(src.children, src.childCount) : nullptr;
    // Keeps the count in step with the pointer: a null child array has count 0.
    if (!dst.children)
        dst.childCount = 0;
}

// Releases what the item owns, children recursively, but not the item itself, since it may be an
// element of an array. The pointers are cleared, so a second call finds nothing to free.
void freeItemContents(ParamItem &item)
{
    delete[] item.text;
    item.text = nullptr;
    FreeParamItemArray(item.children, item.childCount);
    item.children = nullptr;
    item.childCount = 0;
}

// Writes one element for each table place, empty ones included, so an element's position in the
// text is its table index. The callback must leave a terminated string in the buffer. The table
// must not be null.
template <typename Fn>
std::string joinKvr(const KvrEntry *table, Fn element)
{
    std::string out;
    char buf[24];
    for (int i = 0; i < kKvrEntries; ++i) {
        element(buf, sizeof buf, table[i]);
        if (i > 0)
            out += ',';
        out += buf;
    }
    return out;
}

// Reads up to 16 comma-separated elements; stops at the end, an unreadable element or no comma.
template <typename Read>
int parseKvr(const char *text, Read read)
{
    // The result is the number of elements stored; entries from that index on keep their former
    // values.
    if (!text)
        return 0;
    TextScan s(text);
    int n = 0;
    while (n < kKvrEntries && !s.atEnd()) {
        if (!read(s, n))
            break;
        ++n;
        if (!s.expect(','))
            break;
    }
    return n;
}

// The member pointer selects the input or the output size, so one routine serves both directions.
std::string formatKvrBytes(const KvrEntry *table, std::uint8_t KvrEntry::*field)
{
    return joinKvr(table, [field](char *b, std::size_t n, const KvrEntry &e) { std::snprintf(b, n, "%d", e.*field); });
}

int parseKvrBytes(KvrEntry *table, const char *text, std::uint8_t KvrEntry::*field)
{
    return parseKvr(text, [table, field](TextScan &s, int i) {
        int v = 0;
        if (!s.readInt(v))
            return false;
        // Only the low eight bits are kept: 300 is stored as 44.
        table[i].*field = std::uint8_t(v);
        return true;
    });
}

void kvrRange(const KvrEntry *table, const KvrEntry *entry, int *first, int *last, bool outputs)
{
    *first = *last = -1;
    if (!table || !entry)
        return;
    int bytes = outputs ? entry->outBytes : entry->inBytes;
    if (entry->ident == 0 || bytes == 0)
        return;
    for (int line = 0; line < 4; ++line) {
        int running = 4 * line;
        for (int pos = 0; pos < 4; ++pos) {
            const KvrEntry &e = table[4 * line + pos];
            // Compares addresses, not contents, so the entry must be an element of this very
            // table; a copy of it is not found.
            if (&e == entry) {
                *first = running;
                *last = running + bytes - 1;
                return;
            }
            running += outputs ? e.outBytes : e.inBytes;
        }
    }
}

// Lists the outputs only, in channel order, with "x" where no value is valid, for example "5,x,0".
// Without a channel table the text is empty.
std::string formatValues(const ModuleRecord *rec, bool idle)
{
    std::string out;
    if (!rec || !rec->channelTable)
        return out;
    char buf[32];
    for (int i = 0; i < rec->outputCount; ++i) {
        const ChannelEntry &e = rec->channelTable[rec->inputCount + i];
        bool valid = idle ? e.idleValid : e.failSafeValid;
        if (valid)
            std::snprintf(buf, sizeof buf, "%" PRId64, idle ? e.idleValue : e.failSafeValue);
        else
            std::strcpy(buf, "x");
        if (i > 0)
            out += ',';
        out += buf;
    }
    return out;
}

// Counterpart of formatValues. An element that is not a number, such as "x", marks its output
// invalid with value 0 and still counts as handled, so later elements stay aligned with their
// channels. Outputs beyond the end of the text keep their values.
int parseValues(ModuleRecord *rec, const char *text, bool idle)
{
    if (!rec || !text || rec->outputCount <= 0 || !rec->channelTable)
        return 0;
    TextScan s(text);
    int handled = 0;
    while (handled < rec->outputCount && !s.atEnd()) {
        ChannelEntry &e = rec->channelTable[rec->inputCount + handled];
        std::int64_t v = 0;
        bool read = s.readInt64(v);
        (idle ? e.idleValid : e.failSafeValid) = read ? 1 : 0;
        (idle ? e.idleValue : e.failSafeValue) = read ? v : 0;
        ++handled;
        if (!s.skipPast(','))
            break;
    }
    return handled;
}

} // namespace

// Null is stored as an empty string, so text is never null afterwards. The old text is freed
// before the new one is copied, so newText must not point into it.
void ParamItem::SetText(const char *newText)
{
    delete[] text;
    text = copyText(newText ? newText : "");
}

ModuleRecord *NewModule()
{
    return new ModuleRecord();
}

// Frees the record with its tables and both item arrays, including their texts and children.
// Returns 1 when something was freed and 0 for null.
int FreeModule(ModuleRecord *rec)
{
    if (!rec)
        return 0;
    delete[] rec->channelTable;
    delete[] rec->counterTable;
    FreeParamItemArray(rec->paramItems, rec->paramItemCount);
    FreeParamItemArray(rec->readOnlyItems, rec->readOnlyItemCount);
    delete rec;
    return 1;
}

int GetExtraDataSize(int catalogIndex)
{
    return GetModuleCode(catalogIndex) == kCounterModuleCode ? kCounterExtraData : 0;
}

// Index -1 gives a blank record without tables. The result is never null, and the caller releases
// it with FreeModule.
ModuleRecord *CreateModule(int catalogIndex)
{
    ModuleRecord *rec = NewModule();
    if (catalogIndex == -1)
        return rec;
    rec->catalogIndex = catalogIndex;
    rec->paramBytes = GetModuleParamBytes(catalogIndex);
    rec->extraDataSize = GetExtraDataSize(catalogIndex);
    rec->typeCode = GetModuleCode(catalogIndex);
    rec->subcode = GetModuleSubcode(catalogIndex);
    // Must be settled before the counts are read, because these are looked up per variant. Variant
    // 1 is chosen when the catalogue names one, otherwise 0.
    rec->variant = GetModuleVariantName(catalogIndex, 1).empty() ? 0 : 1;
    rec->inputCount = GetModuleInputs(catalogIndex, rec->variant, &rec->inputBits);
    rec->outputCount = GetModuleOutputs(catalogIndex, rec->variant, &rec->outputBits);
    // Unusable catalogue counts are all zeroed together, leaving a module without channels instead
    // of a failed creation.
    if (!countsValid(rec->inputCount, rec->inputBits) || !countsValid(rec->outputCount, rec->outputBits))
        rec->inputCount = rec->inputBits = rec->outputCount = rec->outputBits = 0;
    finishRecord(rec);
    return rec;
}

static void finishParsed(ModuleRecord *rec)
{
    // The catalogue index has to be found first: parameter bytes, extra data size and the channel
    // types set in finishRecord are all looked up by it.
    FindCatalogModule(rec);
    rec->paramBytes = GetModuleParamBytes(rec->catalogIndex);
    rec->extraDataSize = GetExtraDataSize(rec->catalogIndex);
    finishRecord(rec);
}

// Returns null when a count or width is out of range. A type unknown to the catalogue still gives
// a record, with catalogue index -1 and the channels described by the arguments.
ModuleRecord *CreateModuleFromIds(int typeCode, int subcode, int inputCount, int inputBits, int outputCount,
                                  int outputBits)
{
    if (!countsValid(inputCount, inputBits) || !countsValid(outputCount, outputBits))
        return nullptr;
    ModuleRecord *rec = NewModule();
    rec->typeCode = typeCode;
    rec->subcode = subcode;
    rec->inputCount = inputCount;
    rec->inputBits = inputBits;
    rec->outputCount = outputCount;
    rec->outputBits = outputBits;
    finishParsed(rec);
    return rec;
}

// Reads the line written by FormatModuleRecord: code, input count and bits, output count and bits,
// the two word starts and a quoted comment. The first five numbers are required and must be in
// range, otherwise the result is null. The starts and the comment may be missing.
ModuleRecord *ParseModuleRecord(const char *line)
{
    if (!line)
        return nullptr;
    TextScan s(line);
    int fields[7] = {-1, 0, 0, 0, 0, -1, -1};
    int read = 0;
    while (read < 7) {
        if (read > 0 && !s.skipSeparators(",\t"))
            break;
        if (!s.readInt(fields[read]))
            break;
        ++read;
    }
    if (read <= 4)
        return nullptr;
    if (!countsValid(fields[1], fields[2]) || !countsValid(fields[3], fields[4]))
        return nullptr;
    ModuleRecord *rec = NewModule();
    int code = fields[0];
    if (code >= 0 && code < 256) {
        rec->typeCode = code;
        rec->subcode = 0;
    } else if (code < 0) {
        rec->typeCode = code;
    } else {
        // Larger codes carry the subcode above the low byte: 780 = 3 * 256 + 12 gives subcode 3
        // and type 12. Negative codes are kept whole as the type.
        rec->subcode = code / 256;
        rec->typeCode = code & 0xFF;
    }
    rec->inputCount = fields[1];
    rec->inputBits = fields[2];
    rec->outputCount = fields[3];
    rec->outputBits = fields[4];
    // Word starts far outside any image (damaged files) count as not placed.
    auto start = [](int v) { return v < -1 || v > 0xFFFF ? -1 : v; };
    rec->iwStart = start(fields[5]);
    rec->owStart = start(fields[6]);
    // The comment is looked for only after all seven numbers. It runs from the first quote to the
    // last, so quotes inside it survive.
    if (read == 7 && s.skipSeparators(",\t")) {
        std::string_view rest = s.rest();
        std::size_t open = rest.find('"');
        std::size_t close = rest.rfind('"');
        if (open != std::string_view::npos && close > open) {
            std::string_view comment = rest.substr(open + 1, close - open - 1);
            // A comment longer than the record holds is dropped rather than cut.
            if (comment.size() < std::size_t(kCommentSize))
                SetModuleComment(rec, comment);
        }
    }
    finishParsed(rec);
    return rec;
}

// Starts from a fresh record of the same catalogue index and overwrites it with the source's
// state. Fields not assigned here keep what CreateModule gave them, so a new field needs its own
// line if copies are to carry it.
ModuleRecord *CopyModule(const ModuleRecord *src)
{
    if (!src)
        return nullptr;
    ModuleRecord *copy = CreateModule(src->catalogIndex);
    copy->variant = src->variant;
    std::memcpy(copy->comment, src->comment, sizeof copy->comment);
    copy->iwStart = src->iwStart;
    copy->owStart = src->owStart;
    copy->iwWords = src->iwWords;
    copy->owWords = src->owWords;
    copy->typeCode = src->typeCode;
    copy->subcode = src->subcode;
    copy->inputCount = src->inputCount;
    copy->inputBits = src->inputBits;
    copy->outputCount = src->outputCount;
    copy->outputBits = src->outputBits;
    std::memcpy(copy->paramImage, src->paramImage, sizeof copy->paramImage);
    std::memcpy(copy->customBlock, src->customBlock, sizeof copy->customBlock);
    std::memcpy(copy->kvrTable, src->kvrTable, sizeof copy->kvrTable);
    // Has to follow the copied counts, which set the table's size; the memcpy below then fits
    // exactly. The pointer checks cover modules without channels, which have no table.
    InitChannelTable(copy);
    if (copy->channelTable && src->channelTable)
        std::memcpy(copy->channelTable, src->channelTable,
                    sizeof(ChannelEntry) * std::size_t(src->inputCount + src->outputCount));
    copy->counterCount = src->counterCount;
    // The same order applies here: the counter count sizes the new table before its entries are
    // copied.
    InitParamTable(copy);
    if (copy->counterTable && src->counterTable)
        std::memcpy(copy->counterTable, src->counterTable, sizeof(ChannelEntry) * std::size_t(src->counterCount));
    return copy;
}

int FindCatalogModule(ModuleRecord *rec)
{
    if (!rec)
        return -1;
    rec->catalogIndex = FindCatalogIndex(rec->typeCode, rec->subcode);
    if (rec->catalogIndex == -1)
        return -1;
    // Walks the variants until one matches both counts and both widths. The first empty name ends
    // the list, and the module then has variant 0.
    for (int v = 1; v <= 255; ++v) {
        if (GetModuleVariantName(rec->catalogIndex, v).empty()) {
            rec->variant = 0;
            break;
        }
        int inBits = 0, outBits = 0;
        int in = GetModuleInputs(rec->catalogIndex, v, &inBits);
        int out = GetModuleOutputs(rec->catalogIndex, v, &outBits);
        if (in == rec->inputCount && inBits == rec->inputBits && out == rec->outputCount
            && outBits == rec->outputBits) {
            rec->variant = v;
            break;
        }
    }
    return rec->catalogIndex;
}

int CountModules(ModuleRecord *const slots[48])
{
    int n = 0;
    for (int i = 0; i < 48; ++i)
        if (slots[i])
            ++n;
    return n;
}

// Channels are packed without gaps and only the total is rounded up to 16-bit words: 5 channels of
// 12 bits are 60 bits, (60 + 15) / 16 = 4 words. Returns the output words only.
int UpdateIOWordCounts(ModuleRecord *rec)
{
    if (!rec)
        return 0;
    rec->iwWords = (rec->inputCount * rec->inputBits + 15) / 16;
    rec->owWords = (rec->outputCount * rec->outputBits + 15) / 16;
    return rec->owWords;
}

// Makes each channel's value valid and 0, so outputs are then printed as "0" rather than "x".
// Input entries are reset as well.
void ResetIdleAndFailSafe(ModuleRecord *rec)
{
    if (!rec || !rec->channelTable)
        return;
    for (int i = 0; i < rec->inputCount + rec->outputCount; ++i) {
        ChannelEntry &e = rec->channelTable[i];
        e.idleValid = 1;
        e.idleValue = 0;
        e.failSafeValid = 1;
        e.failSafeValue = 0;
    }
}

// Discards the old table with all idle and fail-safe values in it, so a caller that wants to keep
// these must restore them afterwards. Returns 0 only for a null record.
int InitChannelTable(ModuleRecord *rec)
{
    if (!rec)
        return 0;
    delete[] rec->channelTable;
    rec->channelTable = nullptr;
    // Without this the counts would size the allocation unchecked. Bad counts become zero and the
    // table stays null.
    if (!countsValid(rec->inputCount, rec->inputBits) || !countsValid(rec->outputCount, rec->outputBits))
        rec->inputCount = rec->outputCount = 0;
    int total = rec->inputCount + rec->outputCount;
    if (total == 0)
        return 1;
    rec->channelTable = new ChannelEntry[std::size_t(total)];
    for (int i = 0; i < total; ++i) {
        ChannelEntry &e = rec->channelTable[i];
        initEntry(e);
        bool input = i < rec->inputCount;
        // With 2 inputs and 2 outputs the entries are numbered 128, 129, 0, 1.
        e.number = input ? 128 + i : i - rec->inputCount;
        e.bits = input ? rec->inputBits : rec->outputBits;
        e.format = input ? rec->inputFormat : rec->outputFormat;
        e.channelType = rec->catalogIndex == -1 ? -1 : GetModuleChannelType(rec->catalogIndex, e.number);
        if (e.channelType != -1) {
            // The record's own format is the fallback; a channel type replaces it only when the
            // catalogue gives a positive format.
            int format = GetChannelFormat(e.channelType);
            if (format > 0)
                e.format = format;
        }
    }
    return 1;
}

// Rebuilds counterTable from counterCount, losing the old entries. A count of zero or less is
// normalised to 0 with a null table, which still returns 1.
int InitParamTable(ModuleRecord *rec)
{
    if (!rec)
        return 0;
    delete[] rec->counterTable;
    rec->counterTable = nullptr;
    if (rec->counterCount <= 0) {
        rec->counterCount = 0;
        return 1;
    }
    rec->counterTable = new ChannelEntry[std::size_t(rec->counterCount)];
    for (int i = 0; i < rec->counterCount; ++i) {
        ChannelEntry &e = rec->counterTable[i];
        initEntry(e);
        e.number = i;
        e.bits = 32;
        e.format = 2;
    }
    return 1;
}

void SetModuleComment(ModuleRecord *rec, std::string_view comment)
{
    if (!rec)
        return;
    // Cuts the comment to leave room for the terminator.
    std::size_t n = std::min(comment.size(), std::size_t(kCommentSize - 1));
    std::memcpy(rec->comment, comment.data(), n);
    rec->comment[n] = 0;
}

// Writes the form ParseModuleRecord reads. Type and subcode are joined into one number, so subcode
// 3 and type 12 give 780.
std::string FormatModuleRecord(const ModuleRecord *rec)
{
    if (!rec)
        return {};
    char buf[160];
    std::snprintf(buf, sizeof buf, "%d,%d,%d,%d,%d,%d,%d,", rec->subcode * 256 + rec->typeCode, rec->inputCount,
                  rec->inputBits, rec->outputCount, rec->outputBits, rec->iwStart, rec->owStart);
    std::string out(buf);
    out += '"';
    // The bounded length keeps the read inside the array even when the comment has no terminator.
    out.append(rec->comment, strnlen(rec->comment, sizeof rec->comment));
    out += '"';
    return out;
}

// Leaves out trailing zero bytes but writes at least the first: 0a 00 1f 00 becomes "0a 00 1f",
// and all zeros become "00". ParseHexBytes restores the dropped zeros if it is given the full
// size.
std::string FormatHexBytes(const std::uint8_t *bytes, int n)
{
    if (!bytes || n <= 0)
        return {};
    int last = 0;
    for (int i = 1; i < n; ++i)
        if (bytes[i])
            last = i;
    std::string out;
    out.reserve(std::size_t(last + 1) * 3);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i <= last; ++i) {
        if (i > 0)
            out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

int ParseHexBytes(std::uint8_t *buf, int n, const char *text)
{
    if (!buf || n <= 0)
        return 0;
    // Clearing first means that bytes the text does not reach are 0, even when the text is null.
    std::memset(buf, 0, std::size_t(n));
    if (!text)
        return 0;
    TextScan s(text);
    int i = 0;
    while (i < n) {
        std::uint32_t v = 0;
        if (!s.readHex(v))
            break;
        buf[i++] = std::uint8_t(v);
        if (!s.skipPast(' '))
            break;
    }
    // The number of bytes read, not the buffer size: "0a 00 1f" into four bytes returns 3.
    return i;
}

// Like ParseHexBytes, but for comma-separated decimal numbers. Each is reduced to its low eight
// bits, so 256 is stored as 0 and -1 as 255.
int ParseDecimalBytes(std::uint8_t *buf, int n, const char *text)
{
    if (!buf || n <= 0)
        return 0;
    std::memset(buf, 0, std::size_t(n));
    if (!text)
        return 0;
    TextScan s(text);
    int i = 0;
    while (i < n) {
        int v = 0;
        if (!s.readInt(v))
            break;
        buf[i++] = std::uint8_t(v);
        if (!s.skipPast(','))
            break;
    }
    return i;
}

std::string FormatIdleValues(const ModuleRecord *rec)
{
    return formatValues(rec, true);
}

int ParseIdleValues(ModuleRecord *rec, const char *text)
{
    return parseValues(rec, text, true);
}

std::string FormatFailSafeValues(const ModuleRecord *rec)
{
    return formatValues(rec, false);
}

int ParseFailSafeValues(ModuleRecord *rec, const char *text)
{
    return parseValues(rec, text, false);
}

std::string FormatRevision(const ModuleRecord *rec)
{
    if (!rec)
        return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d,%d", rec->revision, rec->serialNumber);
    return buf;
}

// Returns how many of the two numbers were read. They go straight into the record, so a text with
// only the first one updates the revision and still returns 1.
int ParseRevision(ModuleRecord *rec, const char *text)
{
    if (!rec || !text)
        return 0;
    TextScan s(text);
    int n = 0;
    if (s.readInt(rec->revision)) {
        ++n;
        if (s.expect(',') && s.readInt(rec->serialNumber))
            ++n;
    }
    return n;
}

std::string FormatKvrIdents(const KvrEntry *table)
{
    return joinKvr(table, [](char *b, std::size_t n, const KvrEntry &e) { std::snprintf(b, n, "%02x", unsigned(e.ident)); });
}

int ParseKvrIdents(KvrEntry *table, const char *text)
{
    return parseKvr(text, [table](TextScan &s, int i) {
        std::uint32_t v = 0;
        if (!s.readHex(v))
            return false;
        table[i].ident = int(v);
        // Also sets the entry's byte sizes from the catalogue. Sizes kept as text must therefore
        // be parsed after the idents, or they are overwritten here.
        UpdateKvrEntrySizes(&table[i]);
        return true;
    });
}

std::string FormatKvrInBytes(const KvrEntry *table)
{
    return formatKvrBytes(table, &KvrEntry::inBytes);
}

int ParseKvrInBytes(KvrEntry *table, const char *text)
{
    return parseKvrBytes(table, text, &KvrEntry::inBytes);
}

std::string FormatKvrOutBytes(const KvrEntry *table)
{
    return formatKvrBytes(table, &KvrEntry::outBytes);
}

int ParseKvrOutBytes(KvrEntry *table, const char *text)
{
    return parseKvrBytes(table, text, &KvrEntry::outBytes);
}

std::string FormatKvrOrderNumbers(const KvrEntry *table)
{
    return joinKvr(table, [](char *b, std::size_t n, const KvrEntry &e) { std::snprintf(b, n, "%X", unsigned(e.orderNumber)); });
}

int ParseKvrOrderNumbers(KvrEntry *table, const char *text)
{
    return parseKvr(text, [table](TextScan &s, int i) {
        std::uint32_t v = 0;
        if (!s.readHex(v))
            return false;
        table[i].orderNumber = v;
        return true;
    });
}

std::string FormatKvrSerialNumbers(const KvrEntry *table)
{
    return joinKvr(table, [](char *b, std::size_t n, const KvrEntry &e) { std::snprintf(b, n, "%d", int(e.serialNumber)); });
}

int ParseKvrSerialNumbers(KvrEntry *table, const char *text)
{
    return parseKvr(text, [table](TextScan &s, int i) {
        std::uint32_t v = 0;
        if (!s.readUnsigned(v))
            return false;
        table[i].serialNumber = v;
        return true;
    });
}

void UpdateKvrEntrySizes(KvrEntry *entry)
{
    if (!entry)
        return;
    // Cleared up front so that the early returns below leave an empty or unknown entry with no
    // bytes.
    entry->inBytes = entry->outBytes = 0;
    if (entry->ident == 0)
        return;
    // A JZ module with ident x is catalogue module 1000 + x; idents beyond that range have none.
    long long n = 1000LL + entry->ident;
    if (entry->ident < 0 || n > INT32_MAX)
        return;
    int inBits = 0, outBits = 0;
    int in = GetFirstVariantInputs(int(n), &inBits);
    int out = GetFirstVariantOutputs(int(n), &outBits);
    auto bytes = [](int count, int bits) {
        // Rounds up to whole bytes, so 12 channels of 1 bit take (12 + 7) / 8 = 2. The result is
        // then limited to 0..255 to fit the field instead of wrapping.
        long long b = (static_cast<long long>(count) * bits + 7) / 8;
        return std::uint8_t(b < 0 ? 0 : b > 255 ? 255 : b);
    };
    entry->inBytes = bytes(in, inBits);
    entry->outBytes = bytes(out, outBits);
}

void GetKvrOutputRange(const KvrEntry *table, const KvrEntry *entry, int *first, int *last)
{
    kvrRange(table, entry, first, last, true);
}

void GetKvrInputRange(const KvrEntry *table, const KvrEntry *entry, int *first, int *last)
{
    kvrRange(table, entry, first, last, false);
}

// Compares idents only, so differing sizes or serial numbers do not count. No more than the
// table's entries are looked at, and an n of zero or less gives 0.
int KvrIdentsDiffer(const KvrEntry *a, const KvrEntry *b, int n)
{
    for (int i = 0; i < n && i < kKvrEntries; ++i)
        if (a[i].ident != b[i].ident)
            return 1;
    return 0;
}

// The size is in bytes, not items, and a remainder smaller than one item is ignored. Release the
// array with FreeParamItemArray and the resulting item count.
ParamItem *NewParamItemArray(int byteSize)
{
    int n = byteSize / int(sizeof(ParamItem));
    if (n <= 0)
        return nullptr;
    return new ParamItem[std::size_t(n)]();
}

ParamItem *NewParamItem()
{
    return new ParamItem();
}

// The bit offset may exceed 7, as only the end position matters. In an image of 64 bytes, byte 63,
// bit 4 and width 4 end at bit 504 + 8 = 512 and just fit; width 5 does not. The sum is 64-bit so
// that huge offsets cannot wrap into range.
bool ParamItemFitsImage(int byteOffset, int bitOffset, int bitWidth, int imageSize)
{
    if (byteOffset < 0 || bitOffset < 0 || bitWidth < 1 || bitWidth > 64)
        return false;
    long long endBit = static_cast<long long>(byteOffset) * 8 + bitOffset + bitWidth;
    return endBit <= static_cast<long long>(imageSize) * 8;
}

// Takes five numbers: number, channel, byte offset, bit offset and width. One that is missing or a
// place outside the image gives null. The caller owns the item.
ParamItem *ParseParamItem(const char *text, const ParamItem *parent)
{
    if (!text || !*text)
        return nullptr;
    TextScan s(text);
    int v[5];
    for (int i = 0; i < 5; ++i)
        if ((i > 0 && !s.expect(',')) || !s.readInt(v[i]))
            return nullptr;
    ParamItem item;
    item.number = v[0];
    item.channel = v[1];
    item.bitWidth = v[4];
    // A sub-entry's place is relative to its parent; added up wide, since the catalogue's
    // numbers can be anything an int holds.
    long long byteOffset = v[2];
    long long bitOffset = v[3];
    if (parent) {
        byteOffset += parent->byteOffset;
        bitOffset += parent->bitOffset;
        // Carries whole bytes out of the bit offset: a parent at byte 2, bit 6 and a sub-entry at
        // byte 0, bit 5 give bit 11, hence byte 3, bit 3.
        if (bitOffset > 7) {
            byteOffset += bitOffset / 8;
            bitOffset %= 8;
        }
        // The channel in a sub-entry's text is overridden by the parent's.
        item.channel = parent->channel;
        item.readOnly = parent->readOnly;
    }
    // Has to come before the conversions to int, which could otherwise turn a far-off place into a
    // plausible one.
    if (byteOffset < 0 || byteOffset > kParamImageSize || bitOffset < 0 || bitOffset > 64)
        return nullptr;
    item.byteOffset = int(byteOffset);
    item.bitOffset = int(bitOffset);
    if (!ParamItemFitsImage(item.byteOffset, item.bitOffset, item.bitWidth))
        return nullptr;
    return new ParamItem(item);
}

// The form without a channel and without a parent: number, byte offset, bit offset and width. The
// channel is fixed at 64.
ParamItem *ParseModuleParamItem(const char *text)
{
    if (!text || !*text)
        return nullptr;
    TextScan s(text);
    int v[4];
    for (int i = 0; i < 4; ++i)
        if ((i > 0 && !s.expect(',')) || !s.readInt(v[i]))
            return nullptr;
    if (!ParamItemFitsImage(v[1], v[2], v[3]))
        return nullptr;
    ParamItem *item = NewParamItem();
    item->number = v[0];
    item->channel = 64;
    item->byteOffset = v[1];
    item->bitOffset = v[2];
    item->bitWidth = v[3];
    return item;
}

ParamItem *CopyParamItem(const ParamItem *item)
{
    if (!item)
        return nullptr;
    ParamItem *copy = NewParamItem();
    copyItemInto(*copy, *item);
    return copy;
}

// Copies texts and children in depth, so either array can be changed or freed without touching the
// other.
ParamItem *CopyParamItemArray(const ParamItem *items, int n)
{
    if (!items || n <= 0)
        return nullptr;
    ParamItem *copy = new ParamItem[std::size_t(n)]();
    for (int i = 0; i < n; ++i)
        copyItemInto(copy[i], items[i]);
    return copy;
}

// For items allocated singly. Elements of an array go through FreeParamItemArray instead, because
// the two use different forms of delete.
void FreeParamItem(ParamItem *item)
{
    if (!item)
        return;
    freeItemContents(*item);
    delete item;
}

// n must be the count the array was allocated with: a smaller one leaks the contents of the rest,
// a larger one reads past the end.
void FreeParamItemArray(ParamItem *items, int n)
{
    if (!items)
        return;
    for (int i = 0; i < n; ++i)
        freeItemContents(items[i]);
    delete[] items;
}

// A non-empty text of the item's own takes precedence over the catalogue's. A null item clears
// out, so no earlier text remains in it.
void GetParamItemText(std::string &out, char channelLetter, const ParamItem *item, bool nameWhenEmpty)
{
    if (!item) {
        out.clear();
        return;
    }
    if (item->text && *item->text)
        out = item->text;
    else
        out = GetParamTextOrName(channelLetter, item->number, nameWhenEmpty);
}
