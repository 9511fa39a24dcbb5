/*
 * Turns a configuration into three byte arrays for configuration, input and output data, each with
 * a list of COMMENT.DATA lines that name its bytes and bits. Build clears the results, writes the
 * system and trace data, then a block for each occupied slot, and last the I/O arrays in grouped
 * module order. Module and I/O comments take their element numbers from the size of the array at
 * that moment, so comments and bytes must be added in step. Bit comments share a cursor kept in
 * the document, m_commentElement and m_commentBit, which has to be closed with PadCommentBits
 * before another element begins.
 */
#include "terminal/export/l5kconfigdata.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvkonfhelpers.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr int kMaxL5kItems = 255;

// An L5K string: "$" escapes, so a quote or dollar sign in a comment text stays text.
std::string escapeL5K(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "$\""; break;
        case '$': out += "$$"; break;
        case '\n': out += "$N"; break;
        case '\r': out += "$R"; break;
        case '\t': out += "$T"; break;
        default: out += c; break;
        }
    }
    return out;
}

// True when one item covers exactly the whole byte. Such an item supplies the comment of that
// element itself, so callers use this to avoid a second comment for the same element.
bool has8BitItemAt(const std::vector<ParamItem *> &items, int byte)
{
    return std::any_of(items.begin(), items.end(),
                       [byte](const ParamItem *i) { return i->byteOffset == byte && i->bitOffset == 0 && i->bitWidth == 8; });
}

// Owns parameter items parsed or copied for one export.
class ItemPool
{
public:
    ~ItemPool()
    {
        for (ParamItem *item : m_items)
            FreeParamItem(item);
    }
    ParamItem *take(ParamItem *item)
    {
        // Null is passed through without being stored, so a caller can wrap the parse call and
        // still test the result for the end of a list.
        if (item)
            m_items.push_back(item);
        return item;
    }

private:
    std::vector<ParamItem *> m_items;
};

void setTextFromCatalog(ParamItem *item)
{
    item->SetText(GetParamText(0, item->number).c_str());
}

// The caller owns the returned items and must free them. An entry that does not parse is skipped
// and the scan goes on to 31, unlike the module lists in addModule, which end at the first such
// entry.
std::vector<ParamItem *> sortedModuleItems(std::string (*entry)(int))
{
    std::vector<ParamItem *> items;
    for (int k = 1; k <= 31; ++k)
        if (ParamItem *item = ParseModuleParamItem(entry(k).c_str()))
            items.push_back(item);
    SortParamItems(items, items);
    return items;
}

} // namespace

L5kConfigData::L5kConfigData(CQZVKonfDoc &doc)
    : m_doc(doc)
{
}

std::string L5kConfigData::ElementComment(int element, const std::string &text)
{
    // The text is appended after formatting, so a percent sign in it is not read as a format
    // specifier.
    return plat::format("COMMENT.DATA[%d] := \"", element) + escapeL5K(text) + "\"";
}

std::string L5kConfigData::BitComment(int element, int bit, const std::string &text)
{
    return plat::format("COMMENT.DATA[%d].%d := \"", element, bit) + escapeL5K(text) + "\"";
}

void L5kConfigData::PadCommentBits(std::vector<std::string> &comments)
{
    // Names the remaining bits of the current element "-": with the cursor at 5, bits 5, 6 and 7
    // are filled. A cursor of 0 means no bit was named, and the element then gets no bit comments.
    // A cursor of 8 adds nothing and is only reset.
    if (m_doc.m_commentBit > 0) {
        for (int b = m_doc.m_commentBit; b <= 7; ++b)
            comments.push_back(BitComment(m_doc.m_commentElement, b, "-"));
        m_doc.m_commentBit = 0;
    }
}

// Adds the comments for one item of a list sorted by position. The element number is base plus the
// number of parameter bytes sent before this one, because bytes 0 to 5 go out only if their bit in
// mask[0] is set. With mask[0] = 0x05, byte 2 lands at base + 1, since byte 1 is left out. From
// byte 6 on the bytes are contiguous.
void L5kConfigData::AddParamComments(const ParamItem *item, std::vector<std::string> &comments, int base,
                                     const std::vector<ParamItem *> &items, int position, const std::uint8_t mask[2],
                                     bool byteHeader, char channelLetter)
{
    const int b = item->byteOffset;
    const int t = item->bitOffset;
    const int w = item->bitWidth;
    const int n = mask[1] & 0x7F;
    int e = base;
    for (int bit = 0; bit < std::min(b, 6); ++bit)
        if (mask[0] & (1 << bit))
            ++e;
    if (b >= 6) {
        e += b - 6;
        // With a byte count present, an item that ends past the sent bytes gets no comment at all.
        // For n = 2, bytes 6 and 7 are sent, so an 8-bit item at byte 8 is dropped: 1 + 8 - 1 >= 2
        // + 6.
        if ((mask[0] & 0x40) && BitsToBytes(w) + b - 1 >= n + 6)
            return;
    }
    // Position 0 also counts as a new element, because the cursor may still hold the same number
    // from an earlier list. Padding must come first, as it writes to the old m_commentElement.
    if (e != m_doc.m_commentElement || position == 0) {
        PadCommentBits(comments);
        // The header joins the different texts of the items of 1 to 7 bits in this byte, starting
        // at the current one. Equal texts appear once.
        if (byteHeader && !has8BitItemAt(items, b)) {
            std::vector<std::string> texts;
            for (std::size_t i = std::size_t(position); i < items.size(); ++i) {
                const ParamItem *other = items[i];
                if (other->byteOffset != b || other->bitWidth < 1 || other->bitWidth > 7)
                    continue;
                std::string text;
                GetParamItemText(text, channelLetter, other, true);
                if (std::find(texts.begin(), texts.end(), text) == texts.end())
                    texts.push_back(text);
            }
            std::string header;
            for (const std::string &text : texts)
                header += (header.empty() ? "" : ", ") + text;
            if (!header.empty())
                comments.push_back(ElementComment(e, header));
        }
        m_doc.m_commentElement = e;
    }
    std::string text;
    GetParamItemText(text, channelLetter, item, true);
    std::string prefix;
    // Channels 0 to 63 are outputs and those from 128 on are inputs, so 130 is labelled as input
    // 2. Other values get no channel prefix.
    if (item->channel >= 0 && item->channel < 64)
        prefix = plat::format(ExportText(4012), item->channel) + ": ";
    else if (item->channel >= 128)
        prefix = plat::format(ExportText(4013), item->channel - 128) + ": ";
    const std::string label = prefix + text;
    if (w >= 1 && w <= 7) {
        // Fills the gap before the item, which relies on the sorted order. If the last item ended
        // before bit 2 and this one has 2 bits at bit 4, bits 2 and 3 become "-" and the cursor
        // moves to 6.
        for (int k = m_doc.m_commentBit; k < t; ++k)
            comments.push_back(BitComment(m_doc.m_commentElement, k, "-"));
        m_doc.m_commentBit = t + w;
    }
    if (w == 1) {
        comments.push_back(BitComment(e, t, label));
    } else if (w >= 2 && w <= 7) {
        for (int k = 0; k < w; ++k)
            comments.push_back(BitComment(e, t + k, label + plat::format(" - Bit%d", k)));
    } else if (w == 8) {
        comments.push_back(ElementComment(e, label));
    } else if (w == 16) {
        // The high byte comes first in the output, so element e describes byte b + 1 of the
        // unswapped item and e + 1 describes byte b. That is why the two overlap tests look
        // crossed.
        if (!has8BitItemAt(items, b + 1))
            comments.push_back(ElementComment(e, label + " - HB"));
        if (!has8BitItemAt(items, b))
            comments.push_back(ElementComment(e + 1, label + " - LB"));
    } else {
        // The same reversal for other widths: a 32-bit item puts Byte3 at e and Byte0 at e + 3.
        const int m = BitsToBytes(w);
        for (int k = 0; k < m; ++k)
            if (!has8BitItemAt(items, b + m - 1 - k))
                comments.push_back(ElementComment(e + k, label + plat::format(" - Byte%d", m - 1 - k)));
    }
}

void L5kConfigData::addSystemAndTrace()
{
    // All six low bytes are marked as sent and no count is given, so an element number is simply
    // base plus the byte offset.
    static const std::uint8_t fixedMask[2] = {0x3F, 0x00};
    PadCommentBits(m_configComments);
    m_configComments.push_back(ElementComment(1, ExportText(4015)));
    const ModuleRecord *master = m_doc.GetMasterModule();
    const int masterIndex = master ? master->catalogIndex : -1;
    std::vector<ParamItem *> items;
    for (int k = 1; k <= 31; ++k)
        if (ParamItem *item = ParseModuleParamItem(GetModuleSysParam(masterIndex, k).c_str()))
            items.push_back(item);
    SortParamItems(items, items);
    std::size_t i = 0;
    // Items at byte 0 are passed over without a comment. Byte 1 already has its fixed heading, so
    // no byte header is requested; the same holds for byte 2 below and for the first trace byte.
    for (; i < items.size() && items[i]->byteOffset <= 1; ++i)
        if (items[i]->byteOffset == 1)
            AddParamComments(items[i], m_configComments, 0, items, int(i), fixedMask, false, 'S');
    PadCommentBits(m_configComments);
    m_configComments.push_back(ElementComment(2, ExportText(4051)));
    for (; i < items.size(); ++i)
        if (items[i]->byteOffset < 8)
            AddParamComments(items[i], m_configComments, 0, items, int(i), fixedMask, items[i]->byteOffset > 2, 'S');
    for (ParamItem *item : items)
        FreeParamItem(item);
    PadCommentBits(m_configComments);

    // Trace comments start at element 8 regardless of the array size, so m_sysData has to supply
    // exactly eight bytes for them to match.
    m_configComments.push_back(ElementComment(8, ExportText(4074)));
    std::vector<ParamItem *> trace = sortedModuleItems(&GetSystemTraceEntry);
    for (std::size_t k = 0; k < trace.size(); ++k)
        AddParamComments(trace[k], m_configComments, 8, trace, int(k), fixedMask, trace[k]->byteOffset > 0, 'T');
    for (ParamItem *item : trace)
        FreeParamItem(item);
    PadCommentBits(m_configComments);
    for (std::uint8_t b : m_doc.m_sysData)
        m_config.push_back(std::int8_t(b));
    for (std::uint8_t b : m_doc.m_traceParams)
        m_config.push_back(std::int8_t(b));
}

// Appends one module block: type code, mask[0], optionally mask[1], the selected parameter bytes,
// the subcode if not zero, and the fail-safe data. Bits 0 to 5 of mask[0] select parameter bytes,
// 0x40 announces mask[1], and 0x80 marks a fail-safe module with outputs. The low seven bits of
// mask[1] count the bytes from byte 6 on, and its 0x80 announces the subcode.
void L5kConfigData::addModule(ModuleRecord *rec, int slot)
{
    ItemPool pool;
    int inBits = 0, outBits = 0;
    GetModuleIOBits(rec, &inBits, &outBits);
    const bool failSafe = IsL5KFailSafe(rec->catalogIndex);
    std::uint8_t mask[2] = {std::uint8_t(0x40 | (failSafe && outBits != 0 ? 0x80 : 0)),
                            std::uint8_t(rec->subcode != 0 ? 0x80 : 0)};
    int n = 0;
    const int startup = GetL5KStartupParam(rec->catalogIndex);
    // The size is read before the type code is pushed, so the comment names the byte that follows.
    m_configComments.push_back(
        ElementComment(int(m_config.size()), plat::format("#%d: %s", slot, GetModuleText(rec->catalogIndex).c_str())));
    m_config.push_back(std::int8_t(rec->typeCode));

    std::vector<ParamItem *> top;
    const int catalogIndex = FindCatalogModule(rec);
    // The catalogue takes precedence. Only a module it does not contain falls back to the items in
    // its record, and only online; offline such a module has no named parameters.
    if (catalogIndex >= 0) {
        for (int k = 1; k <= kMaxL5kItems; ++k) {
            ParamItem *item = pool.take(ParseParamItem(GetModuleParamEntry(catalogIndex, k).c_str(), nullptr));
            if (!item)
                break;
            top.push_back(item);
        }
    } else if (IsOnlineMode()) {
        for (int k = 0; k < rec->paramItemCount && k < kMaxL5kItems; ++k)
            top.push_back(pool.take(CopyParamItem(&rec->paramItems[k])));
    }
    for (ParamItem *item : top)
        setTextFromCatalog(item);
    SortParamItems(top, top);

    std::vector<ParamItem *> commented;
    for (ParamItem *p : top) {
        std::vector<ParamItem *> subs;
        if (IsOnlineMode() && p->childCount > 0) {
            for (int k = 0; k < p->childCount && k < kMaxL5kItems; ++k)
                subs.push_back(pool.take(CopyParamItem(&p->children[k])));
        } else {
            for (int k = 1; k <= kMaxL5kItems; ++k) {
                ParamItem *sub = pool.take(ParseParamItem(GetParamSubEntry(p->number, k).c_str(), p));
                if (!sub)
                    break;
                subs.push_back(sub);
            }
        }
        for (ParamItem *sub : subs)
            setTextFromCatalog(sub);
        std::vector<ParamItem *> obtained;
        if (!subs.empty()) {
            // Several items can share the byte of a parent narrower than 8 bits, so the parent's
            // text is put in front to tell them apart.
            if (p->bitWidth < 8) {
                const std::string parent = p->text ? p->text : "";
                for (ParamItem *sub : subs)
                    sub->SetText((parent + " - " + (sub->text ? sub->text : "")).c_str());
            }
            SortParamItems(subs, subs);
            MirrorParamItems(obtained, subs, p->byteOffset, BitsToBytes(p->bitWidth));
        } else {
            obtained.push_back(p);
        }
        for (ParamItem *item : obtained) {
            // An item without text gets no comment and also sets no mask bit, so a byte from 0 to
            // 5 covered only by such items is not sent.
            if (!item->text || !*item->text)
                continue;
            commented.push_back(item);
            for (int c = item->byteOffset; c <= item->byteOffset + BitsToBytes(item->bitWidth) - 1 && c < 64; ++c) {
                if (c < 0)
                    continue;
                if (c < 6) {
                    mask[0] |= std::uint8_t(1 << c);
                } else {
                    mask[0] |= 0x40;
                    // n is the count needed to reach byte c: for c = 8 it becomes 3, covering
                    // bytes 6, 7 and 8.
                    n = std::max(n, c - 5);
                }
            }
        }
    }
    // A startup value below 0x7FFFFFFF replaces the count derived from the items.
    if (startup < 0x7FFFFFFF)
        n = startup & 0x7F;
    mask[1] = std::uint8_t((mask[1] & 0x80) | (n & 0x7F));
    // If the count reaches the end of the parameters and there is no subcode, mask[1] is left out
    // and the bytes run to the end of the parameters. With paramBytes = 9 and n = 3, 6 + 3 >= 9
    // clears 0x40.
    if (6 + n >= rec->paramBytes && !(mask[1] & 0x80))
        mask[0] &= std::uint8_t(~0x40);
    m_config.push_back(std::int8_t(mask[0]));
    if (mask[0] & 0x40)
        m_config.push_back(std::int8_t(mask[1]));

    // Taken after the mask bytes, whose number varies, so base is the element of the first
    // parameter byte. The masks must be final here, since AddParamComments works out its positions
    // from them.
    const int base = int(m_config.size());
    for (std::size_t k = 0; k < commented.size(); ++k)
        AddParamComments(commented[k], m_configComments, base, commented, int(k), mask, true, 0);
    PadCommentBits(m_configComments);

    // The swap is done on a copy, so the image in the record keeps its byte order.
    std::uint8_t image[kParamImageSize];
    std::memcpy(image, rec->paramImage, sizeof image);
    SwapParamBytes(std::vector<const ParamItem *>(top.begin(), top.end()), image);
    for (int j = 0; j < 6; ++j)
        if (mask[0] & (1 << j))
            m_config.push_back(std::int8_t(image[j]));
    const int last = (mask[0] & 0x40) ? 5 + (mask[1] & 0x7F) : std::min(rec->paramBytes, kParamImageSize) - 1;
    for (int j = 6; j <= last && j < kParamImageSize; ++j)
        m_config.push_back(std::int8_t(image[j]));

    if (mask[1] & 0x80) {
        m_configComments.push_back(ElementComment(int(m_config.size()), ExportText(158)));
        m_config.push_back(std::int8_t(rec->subcode));
    }
    if (failSafe)
        AddFailSafeData(rec, m_configComments, m_config);
}

// Writes one byte for each four outputs, two bits per output, followed by the fail-safe values of
// the outputs wider than one bit. In the channel table the outputs come after the inputs.
void L5kConfigData::AddFailSafeData(const ModuleRecord *rec, std::vector<std::string> &comments,
                                    std::vector<std::int8_t> &bytes)
{
    if (!rec->channelTable || rec->outputCount <= 0)
        return;
    const ChannelEntry *outputs = rec->channelTable + std::max(rec->inputCount, 0);
    const int count = rec->outputCount;
    const int mode = m_doc.GetFailSafeMode();
    const char *failsafe = ExportText(4027);
    for (int g = 0; g < count; g += 4) {
        const int e = int(bytes.size());
        comments.push_back(ElementComment(e, ExportText(outputs[g].bits == 1 ? 155 : 156)));
        std::uint8_t value = 0;
        for (int k = 0; k < 4; ++k) {
            // Unused places in the last group keep the value 0. With 6 outputs, bits 4 to 7 of the
            // second byte are named "-".
            if (g + k >= count) {
                comments.push_back(BitComment(e, 2 * k, "-"));
                comments.push_back(BitComment(e, 2 * k + 1, "-"));
                continue;
            }
            const ChannelEntry &ch = outputs[g + k];
            for (int bit = 0; bit < 2; ++bit)
                comments.push_back(BitComment(e, 2 * k + bit, plat::format("O%d: %s - Bit%d", ch.number, failsafe, bit)));
            // Mode 0 gives 1 for every output; mode 2 gives 2 for a one-bit output whose fail-safe
            // value is 1, and otherwise 1; other modes leave 0. In mode 2, one-bit outputs 0 to 3
            // with the values 1, 0, 1, 0 give 2, 1, 2, 1, which packs to 0x66.
            int pair = 0;
            if (mode == 0)
                pair = 1;
            else if (mode == 2)
                pair = ch.bits == 1 && (ch.failSafeValue & 1) ? 2 : 1;
            value |= std::uint8_t(pair << (2 * (ch.number % 4)));
        }
        bytes.push_back(std::int8_t(value));
    }
    const char *valueText = ExportText(157);
    for (int i = 0; i < count; ++i) {
        const ChannelEntry &ch = outputs[i];
        if (ch.number >= 64 || ch.bits == 1)
            continue;
        // Outside mode 2 the value bytes are still written, as zeros, so the length of the block
        // does not depend on the mode.
        const std::uint64_t v = mode == 2 ? std::uint64_t(ch.failSafeValue) : 0;
        if (ch.bits == 8) {
            comments.push_back(ElementComment(int(bytes.size()), plat::format("O%d: %s", ch.number, valueText)));
            bytes.push_back(std::int8_t(v & 0xFF));
        } else if (ch.bits == 16) {
            comments.push_back(ElementComment(int(bytes.size()), plat::format("O%d: %s - HB", ch.number, valueText)));
            bytes.push_back(std::int8_t((v >> 8) & 0xFF));
            comments.push_back(ElementComment(int(bytes.size()), plat::format("O%d: %s - LB", ch.number, valueText)));
            bytes.push_back(std::int8_t(v & 0xFF));
        } else {
            const int m = BitsToBytes(ch.bits);
            for (int k = 0; k < m; ++k) {
                comments.push_back(ElementComment(int(bytes.size()), plat::format("O%d: %s - Byte%d", ch.number, valueText, k)));
                // The most significant byte is written first and is called Byte0 here, while Byte0
                // in the parameter comments is the least significant. Shifting a 64-bit value by
                // 64 or more is undefined, so those bytes are set to 0.
                const int shift = 8 * (m - 1 - k);
                bytes.push_back(std::int8_t(shift < 64 ? (v >> shift) & 0xFF : 0));
            }
        }
    }
}

// Appends the data of one module for one direction. Output bytes are zero and only lay out the
// array; inputs carry the channel values. Multi-byte values go low byte first, the opposite of the
// parameter and fail-safe data.
void L5kConfigData::AddIoData(const ModuleRecord *rec, int slot, std::vector<std::string> &comments,
                              std::vector<std::int8_t> &bytes, bool input)
{
    const int count = input ? rec->inputCount : rec->outputCount;
    if (!rec->channelTable || count <= 0)
        return;
    const ChannelEntry *channels = rec->channelTable + (input ? 0 : std::max(rec->inputCount, 0));
    const std::string type = GetModuleType(rec->catalogIndex);
    const std::string head = plat::format("#%d: %s - (", slot, type.c_str());
    for (int i = 0; i < count;) {
        const ChannelEntry &ch = channels[i];
        const std::uint64_t v = input ? std::uint64_t(ch.value) : 0;
        if (ch.bits == 1) {
            // Up to eight channels are packed into a byte by position, which expects the channels
            // after a one-bit channel to be one-bit too. Ten of them give two bytes, with channels
            // 8 and 9 in bits 0 and 1 of the second.
            const int last = std::min(i + 7, count - 1);
            comments.push_back(ElementComment(int(bytes.size()), head + plat::format(ExportText(input ? 4069 : 4068), i, last) + ")"));
            std::uint8_t value = 0;
            for (int k = i; k <= last; ++k)
                if (input && (channels[k].value & 1))
                    value |= std::uint8_t(1 << (k - i));
            bytes.push_back(std::int8_t(value));
            i = last + 1;
            continue;
        }
        const std::string name = head + plat::format(ExportText(input ? 4013 : 4012), i) + ")";
        if (ch.bits == 8) {
            comments.push_back(ElementComment(int(bytes.size()), name));
            bytes.push_back(std::int8_t(v & 0xFF));
        } else if (ch.bits == 16) {
            comments.push_back(ElementComment(int(bytes.size()), name + "-LB"));
            bytes.push_back(std::int8_t(v & 0xFF));
            comments.push_back(ElementComment(int(bytes.size()), name + "-HB"));
            bytes.push_back(std::int8_t((v >> 8) & 0xFF));
        } else {
            const int m = BitsToBytes(ch.bits);
            for (int k = 0; k < m; ++k) {
                comments.push_back(ElementComment(int(bytes.size()), name + plat::format("-Byte%d", k)));
                bytes.push_back(std::int8_t(k < 8 ? (v >> (8 * k)) & 0xFF : 0));
            }
        }
        ++i;
    }
}

void L5kConfigData::Build()
{
    // The cursor lives in the document and outlasts this object, so it is reset for each build.
    m_doc.m_commentElement = 0;
    m_doc.m_commentBit = 0;
    m_config.clear();
    m_configComments.clear();
    m_input.clear();
    m_inputComments.clear();
    m_output.clear();
    m_outputComments.clear();
    addSystemAndTrace();
    std::vector<ModuleRecord *> modules;
    std::map<const ModuleRecord *, int> slotOf;
    for (int s = 0; s < kSlotCount; ++s) {
        if (ModuleRecord *rec = m_doc.GetModule(s)) {
            addModule(rec, s);
            modules.push_back(rec);
            slotOf[rec] = s;
        }
    }
    std::vector<ModuleRecord *> grouped;
    // Both I/O arrays use the same grouped order, which may differ from slot order; slotOf keeps
    // the real slot number for the comments.
    GroupModulesByCode(grouped, modules);
    for (ModuleRecord *rec : grouped)
        AddIoData(rec, slotOf[rec], m_inputComments, m_input, true);
    for (ModuleRecord *rec : grouped)
        AddIoData(rec, slotOf[rec], m_outputComments, m_output, false);
}
