/*
 * Turns every module of a configuration into an object of the XDC file, one block of lines per
 * occupied slot. For each slot the template lines are filled with the module's identity.
 * BuildModuleParamItems then lists its parameters as heap items, and AppendXdcSubObject writes
 * each with its value from the parameter image. A single running counter hands out the sub-indices
 * across parameters, fail-safe values and forced values, so the order of these steps fixes the
 * numbering. Two template lines depend on the final numbering and are therefore placed last.
 */
#include "terminal/export/xdcmoduleobjects.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"

#include "appservices/texthelpers.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvkonfhelpers.h"
#include "terminal/model/valuecodec.h"

#include <algorithm>

namespace {

// Bounds both the parameters of a module and the sub-entries of one parameter, so a list without
// an end cannot keep the loops running.
constexpr int kMaxXdcItems = 255;

// A null value leaves the actualValue attribute out altogether. Name and value go in as they are,
// so the caller must have made them fit for XML.
std::string subObject(int subIndex, const std::string &name, int dataType, const std::string *value)
{
    // Only two hex digits are written: the mask would turn sub-index 0x100 into 00.
    std::string line = plat::format("\t\t\t<SubObject subIndex=\"%02X\" name=\"%s\" objectType=\"7\" dataType=\"%04X\" "
                              "accessType=\"rw\" PDOmapping=\"no\"",
                              subIndex & 0xFF, name.c_str(), dataType);
    if (value)
        line += " actualValue=\"" + *value + "\"";
    return line + "/>";
}

std::string itemText(const ParamItem *item)
{
    return item->text ? item->text : "";
}

// The format with one %d/%X placeholder filled (the template lines are ours, the value a number).
std::string fill(const std::string &format, long long value)
{
    std::string out;
    const std::size_t at = format.find('%');
    if (at == std::string::npos)
        return format;
    std::size_t end = at + 1;
    while (end < format.size() && std::string("0123456789l").find(format[end]) != std::string::npos)
        ++end;
    // Only a number conversion: a template line is never a format of its own.
    if (end >= format.size() || std::string("dXxu").find(format[end]) == std::string::npos)
        return format;
    // The conversion is cut out with its flags and width: "21%02X" with value 3 gives spec "%02X"
    // and the result "2103". Only the first '%' of the line is looked at, and the low 32 bits of
    // the value are printed.
    const std::string spec = format.substr(at, end - at + 1);
    return format.substr(0, at) + plat::format(spec.c_str(), (unsigned)value) + format.substr(end + 1);
}

} // namespace

std::string MakeIdentifier(const std::string &text, bool keepBlanks)
{
    std::string out;
    for (char c : text) {
        // The cast matters where char is signed: without it a byte such as 0xC4 would be negative
        // and match none of the umlaut cases.
        switch (static_cast<unsigned char>(c)) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case ' ': out += keepBlanks ? " " : "_"; break;
        case 0xC4: out += "Ae"; break;
        case 0xD6: out += "Oe"; break;
        case 0xDC: out += "Ue"; break;
        case 0xE4: out += "ae"; break;
        case 0xF6: out += "oe"; break;
        case 0xFC: out += "ue"; break;
        case 0xDF: out += "ss"; break;
        default:
            // Control characters cannot stand in XML 1.0.
            if (static_cast<unsigned char>(c) < 0x20)
                out += '_';
            else
                out += c;
            break;
        }
    }
    // Converting last is enough because the entities and spelt-out umlauts are plain ASCII; only
    // the remaining high bytes change.
    return AnsiToUtf8(out);
}

// The list is emptied without freeing what it held, so the caller must have released earlier
// items. Items come from the catalogue when the module is known there, otherwise, in online mode,
// from copies of the record's own list, so that both kinds can be freed alike.
void BuildModuleParamItems(std::vector<ParamItem *> &out, ModuleRecord *rec)
{
    out.clear();
    const int catalogIndex = FindCatalogModule(rec);
    for (int k = 1; k <= kMaxXdcItems; ++k) {
        ParamItem *item = nullptr;
        if (catalogIndex != -1)
            item = ParseParamItem(GetModuleParamEntry(catalogIndex, k).c_str(), nullptr);
        else if (IsOnlineMode() && k <= rec->paramItemCount && rec->paramItems)
            item = CopyParamItem(&rec->paramItems[k - 1]);
        // The first entry that gives no item ends the list; entries after a gap are not reached.
        if (!item)
            break;
        std::string text = GetParamText(0, item->number);
        bool keep = true;
        // Channels 0 to 63 are outputs and those from 128 are inputs; other values are neither
        // filtered nor labelled. With inputCount 2, channel 129 becomes " CH1" while channel 130
        // is dropped, since 2 is not below 2.
        if (item->channel >= 0 && item->channel < 64) {
            keep = item->channel < rec->outputCount;
            text += plat::format(" CH%d", item->channel);
        } else if (item->channel >= 128) {
            keep = item->channel - 128 < rec->inputCount;
            text += plat::format(" CH%d", item->channel - 128);
        }
        if (!keep) {
            FreeParamItem(item);
            continue;
        }
        item->SetText(text.c_str());
        std::vector<ParamItem *> children;
        // The catalogue's sub-entries are parsed relative to the parent item, which therefore has
        // to stay alive until the children are built.
        if (IsOnlineMode() && item->childCount > 0 && item->children) {
            for (int j = 0; j < item->childCount && j < kMaxXdcItems; ++j)
                children.push_back(CopyParamItem(&item->children[j]));
        } else {
            for (int j = 1; j <= kMaxXdcItems; ++j) {
                ParamItem *child = ParseParamItem(GetParamSubEntry(item->number, j).c_str(), item);
                if (!child)
                    break;
                children.push_back(child);
            }
        }
        for (ParamItem *child : children)
            child->SetText(GetParamText(0, child->number).c_str());
        if (children.empty()) {
            if (text.empty())
                FreeParamItem(item);
            else
                out.push_back(item);
            continue;
        }
        // The children replace their parent in the list, each named "parent - child". A child can
        // only be dropped here when the parent has no text either.
        for (ParamItem *child : children) {
            if (!text.empty())
                child->SetText((text + " - " + itemText(child)).c_str());
            if (itemText(child).empty())
                FreeParamItem(child);
            else
                out.push_back(child);
        }
        FreeParamItem(item);
    }
}

// The sub-index advances only when a line is written, so an item without text leaves no gap in the
// numbering.
void AppendXdcSubObject(std::vector<std::string> &lines, const ParamItem *item, char channelLetter, int &subIndex,
                        const std::uint8_t *image, int imageSize)
{
    if (!item || !item->text || !*item->text)
        return;
    const int format = GetParamFormat(channelLetter, item->number);
    const bool isSigned = format == 0 || format == 1;
    const int dataType = GetXdcDataType(item->bitWidth, isSigned);
    std::int64_t value = 0;
    ExtractImageValue(format, item->byteOffset, item->bitOffset, item->bitWidth, image, nullptr, &value, imageSize);
    // These parameters have their four bytes reversed before formatting: 0x01020304 becomes
    // 0x04030201.
    if (item->number >= 520 && item->number <= 522) {
        const std::uint32_t v = std::uint32_t(value);
        value = std::int32_t(((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24));
    }
    const std::string text =
        FormatParamValue(std::uint32_t(std::uint64_t(value)), std::uint32_t(std::uint64_t(value) >> 32), dataType, true);
    lines.push_back(subObject(subIndex, MakeIdentifier(item->text, false), dataType, &text));
    ++subIndex;
}

// Expects the object's opening line as the last entry of lines. It is taken off and used as the
// pattern for each slot, so a configuration without modules leaves no opening line behind.
void AppendXdcModuleObjects(CQZVKonfDoc &doc, std::vector<std::string> &lines, const std::vector<std::string> &block)
{
    if (lines.empty())
        return;
    std::string header = lines.back();
    lines.pop_back();
    ReplaceAll(header, "2100", "21%02X");
    std::vector<std::string> t(block);
    // A shorter block is padded with empty lines, which keeps the indices 0 to 7 valid below.
    t.resize(8);
    ReplaceAll(t[0], "defaultValue=\"\"", "defaultValue=\"%d\"");
    ReplaceAll(t[1], "actualValue=\"\"", "actualValue=\"0x%04X\"");
    ReplaceAll(t[2], "actualValue=\"\"", "actualValue=\"0x%04X\"");
    ReplaceAll(t[3], "actualValue=\"\"", "actualValue=\"%d\"");
    ReplaceAll(t[4], "actualValue=\"\"", "actualValue=\"0x%08X\"");
    ReplaceAll(t[6], "actualValue=\"\"", "actualValue=\"0x%08X\"");
    const int failSafeMode = doc.GetFailSafeMode();
    const int forceMode = doc.GetForceMode();
    for (int k = 0; k < kSlotCount; ++k) {
        ModuleRecord *rec = doc.GetModule(k);
        if (!rec)
            continue;
        std::string head = fill(header, k);
        // The slot number is filled in before the module text, so a '%' in that text cannot be
        // taken for the placeholder.
        ReplaceAll(head, "\"\"", "\"slot " + std::to_string(k) + " - " + MakeIdentifier(GetModuleText(rec->catalogIndex), true) + "\"");
        lines.push_back(head);
        lines.push_back(fill(t[1], 0));
        // Type code in the high byte, subcode in the low one: type 202 with subcode 0 gives
        // 0xCA00.
        lines.push_back(fill(t[2], rec->typeCode * 256 + rec->subcode));
        lines.push_back(fill(t[3], rec->revision));
        lines.push_back(fill(t[4], std::uint32_t(rec->serialNumber)));
        lines.push_back(t[5]);
        // The summary line belongs here, but its content is known only after the parameters and
        // channels are numbered; it is inserted at this position later.
        const std::size_t insertAt = lines.size();
        int counter = 7;
        int lastParam = 0, lastFailSafe = 0, lastForceOut = 0, lastForceIn = 0;
        const std::vector<int> skip = GetXdcSubIndexList(rec->catalogIndex);
        std::vector<ParamItem *> items;
        BuildModuleParamItems(items, rec);
        for (ParamItem *item : items) {
            // Parameters step over the sub-indices the catalogue lists for this module: with 7 and
            // 8 listed, the first parameter gets 9.
            while (std::find(skip.begin(), skip.end(), counter) != skip.end())
                ++counter;
            AppendXdcSubObject(lines, item, 0, counter, rec->paramImage);
            if (counter > 7)
                lastParam = counter - 1;
            FreeParamItem(item);
        }
        const ChannelEntry *inputs = rec->channelTable;
        // The channel table holds the inputs first and the outputs behind them.
        const ChannelEntry *outputs = rec->channelTable ? rec->channelTable + std::max(rec->inputCount, 0) : nullptr;
        auto channelLines = [&](const ChannelEntry *entries, int count, const char *name, bool input, int &last,
                                bool useFailSafe) {
            for (int c = 0; c < count; ++c) {
                const ChannelEntry &ch = entries[c];
                const int dataType = GetXdcDataType(ch.bits, input ? 1 : 0);
                const bool valid = useFailSafe ? ch.failSafeValid != 0 : ch.forced != 0;
                const std::uint64_t v = std::uint64_t(useFailSafe ? ch.failSafeValue : ch.forceValue);
                const std::string text = FormatParamValue(std::uint32_t(v), std::uint32_t(v >> 32), dataType, true);
                // A channel whose value is not valid or not forced still gets its line and
                // sub-index, only without a value. Input numbers start at 128 in the table and at
                // 0 in the name.
                lines.push_back(subObject(counter, plat::format(name, input ? ch.number - 128 : ch.number), dataType,
                                          valid ? &text : nullptr));
                last = counter++;
            }
        };
        if (outputs && rec->outputCount > 0 && failSafeMode == 2)
            channelLines(outputs, rec->outputCount, "Failsafe_CH%d", false, lastFailSafe, true);
        if (outputs && rec->outputCount > 0 && forceMode == 1)
            channelLines(outputs, rec->outputCount, "ForceOutput_CH%d", false, lastForceOut, false);
        if (inputs && rec->inputCount > 0 && forceMode == 1)
            channelLines(inputs, rec->inputCount, "ForceInput_CH%d", true, lastForceIn, false);
        // One byte for the last sub-index of each group, 0 for a group not written. Parameters up
        // to 10 and fail-safe values up to 12 without forcing give 0x00000C0A.
        const std::uint32_t summary = (std::uint32_t(lastForceIn & 0xFF) << 24) | (std::uint32_t(lastForceOut & 0xFF) << 16)
                                      | (std::uint32_t(lastFailSafe & 0xFF) << 8) | std::uint32_t(lastParam & 0xFF);
        lines.insert(lines.begin() + std::ptrdiff_t(insertAt), fill(t[6], summary));
        // The counter now stands one past the last sub-index used, 13 after a last one of 12,
        // which is why the block's first line is written only now.
        lines.push_back(fill(t[0], counter));
        lines.push_back(t[7]);
    }
}
