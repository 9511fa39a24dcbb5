/*
 * Builds the line-by-line comparison of a nominal and an actual module, or of both sides' system
 * and trace settings when the slot is negative. Build writes the heading and hands over to
 * systemReport or moduleReport, which turn both sides into text through the same parameter
 * description and pass the pair to addLine or addValueLine. These compare the texts, ignoring
 * case, to decide whether a line is marked as different, and FormatColumns lays it out. Long
 * values go through SplitValues and take several lines.
 */
#include "terminal/model/qzvdiffreport.h"

#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvuploadjob.h"
#include "terminal/model/valuecodec.h"

#include "platform/stringtable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace {

constexpr int kMaxDiffItems = 255;

std::string numText(long long v)
{
    return std::to_string(v);
}

bool equalNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Copies a fixed-size field that may fill its whole array without a terminating zero; strnlen
// stops at size in that case.
std::string fixed(const char *s, std::size_t size)
{
    return std::string(s, strnlen(s, size));
}

// Channels below 64 and from 128 up get different texts, the latter counted from 0 again: 130 is
// shown with the number 2. Numbers 64 to 127 get no prefix, and the parameter lines leave out the
// channel part for them.
std::string channelPrefix(int channel)
{
    if (channel < 64)
        return LoadMessageText(4012, {numText(channel)});
    if (channel >= 128)
        return LoadMessageText(4013, {numText(channel - 128)});
    return {};
}

// The value of item in a parameter image as text, with the item's unit.
std::string paramValue(char letter, const ParamItem &item, const std::uint8_t *image, int imageSize, bool withUnit)
{
    const int format = GetParamFormat(letter, item.number);
    std::unique_ptr<ValueUnit> unit;
    if (withUnit)
        unit = GetValueUnit(64, item.number, image);
    std::int64_t value = 0;
    ExtractImageValue(format, item.byteOffset, item.bitOffset, item.bitWidth, image, nullptr, &value, imageSize);
    return FormatValue(letter, item.number, format, item.bitWidth, value, unit.get());
}

void addLine(std::vector<QZVDiffLine> &out, const std::string &caption, const std::string &nominal,
             const std::string &actual, int nominalColumn = CQZVDiffReport::kNominalColumn,
             int actualColumn = CQZVDiffReport::kActualColumn)
{
    // The comparison uses the full texts, so a difference that the column width cuts off still
    // marks the line.
    out.push_back({CQZVDiffReport::FormatColumns(caption, nominal, actual, nominalColumn, actualColumn),
                   !equalNoCase(nominal, actual), false});
}

// A parameter line: split over several lines when a value is long, all in the format of the whole.
void addValueLine(std::vector<QZVDiffLine> &out, const std::string &caption, const std::string &nominal,
                  const std::string &actual)
{
    // Decided once on the whole values: when they differ, each part is marked, even a part that
    // reads the same on both sides.
    const bool differ = !equalNoCase(nominal, actual);
    if (int(nominal.size()) <= CQZVDiffReport::kSplitWidth && int(actual.size()) <= CQZVDiffReport::kSplitWidth) {
        out.push_back({CQZVDiffReport::FormatColumns(caption, nominal, actual), differ, false});
        return;
    }
    bool first = true;
    for (const auto &[n, a] : CQZVDiffReport::SplitValues(nominal, actual)) {
        out.push_back({CQZVDiffReport::FormatColumns(first ? caption : std::string(), n, a), differ, false});
        first = false;
    }
}

void addText(std::vector<QZVDiffLine> &out, const std::string &line, bool highlight = false)
{
    out.push_back({line, highlight, false});
}

std::string nominalName(const ModuleRecord *rec)
{
    const std::string name = rec->catalogIndex == -1 ? std::string() : GetModuleText(rec->catalogIndex);
    return name.empty() ? LoadMessageText(4088, {numText(rec->typeCode), numText(rec->subcode)}) : name;
}

// Unlike nominalName, tries the terminal's own texts in the record before the bare numbers: a type
// text "A" and a module text "B" give "A - B".
std::string actualName(const ModuleRecord *rec)
{
    std::string name = rec->catalogIndex == -1 ? std::string() : GetModuleText(rec->catalogIndex);
    if (name.empty()) {
        const std::string type = fixed(rec->terminalTypeText, sizeof rec->terminalTypeText);
        name = type.empty() ? std::string() : type + " - ";
        name += fixed(rec->terminalModuleText, sizeof rec->terminalModuleText);
    }
    return name.empty() ? LoadMessageText(4088, {numText(rec->typeCode), numText(rec->subcode)}) : name;
}

std::string optionText(const ModuleRecord *rec, bool nominal)
{
    if (rec->variant == 0)
        return LoadMessageText(4010, {std::string(), numText(rec->inputCount), numText(rec->inputBits), numText(rec->outputCount),
                                      numText(rec->outputBits)});
    const std::string variant = GetModuleVariantName(rec->catalogIndex, rec->variant);
    // A variant named "-" is left blank on the actual side; on the nominal side that happens for
    // variant 1 only, and another number shows as " (-)".
    if (variant == "-" && (!nominal || rec->variant == 1))
        return {};
    return " (" + variant + ")";
}

std::string wordText(int start, bool dash)
{
    return dash || start == -1 ? std::string("-") : std::to_string(unsigned(start));
}

std::string channelValue(const ModuleRecord *rec, int output, bool failSafe)
{
    // The outputs follow the inputs in channelTable: with 4 inputs, output 2 is entry 6.
    const ChannelEntry &e = rec->channelTable[rec->inputCount + output];
    if (!(failSafe ? e.failSafeValid : e.idleValid))
        return "-";
    const std::uint64_t v = std::uint64_t(failSafe ? e.failSafeValue : e.idleValue);
    std::uint8_t bytes[8];
    // Lays the value out low byte first whatever the machine's byte order: 0x1234 becomes 34 12
    // followed by six zero bytes.
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(v >> (8 * i));
    return FormatChannelValue(&e, bytes, rec->paramImage);
}

} // namespace

// With columns at 30 and 60, the caption and the nominal text each keep at most 29 characters, and
// the actual text starts at position 60. The max calls stop a small column from turning into a
// huge unsigned length.
std::string CQZVDiffReport::FormatColumns(const std::string &caption, const std::string &nominal,
                                          const std::string &actual, int nominalColumn, int actualColumn)
{
    // Each column keeps one blank before the next, so that texts never run into each other.
    std::string line = caption.substr(0, std::size_t(std::max(nominalColumn - 1, 0)));
    line.resize(std::size_t(nominalColumn), ' ');
    line += nominal.substr(0, std::size_t(std::max(actualColumn - nominalColumn - 1, 0)));
    line.resize(std::size_t(actualColumn), ' ');
    line += actual.substr(0, std::size_t(kMaxColumnText));
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// Cuts both sides independently and pairs the parts by position; when one side runs out first, its
// remaining parts are empty.
std::vector<std::pair<std::string, std::string>> CQZVDiffReport::SplitValues(const std::string &nominal,
                                                                             const std::string &actual)
{
    auto take = [](std::string &rest) {
        if (int(rest.size()) <= kSplitWidth) {
            std::string all;
            all.swap(rest);
            return all;
        }
        // At the first comma, else after the last blank that fits, else (one long word) at the width.
        const std::size_t comma = rest.find(',');
        const std::size_t blank = rest.rfind(' ', kSplitWidth);
        // The separator stays at the end of its part: a comma at index 9 cuts off 10 characters. A
        // comma at index 30 or later is not used, and a blank at index 0 is passed over, as it
        // would give a part of one blank.
        const std::size_t n = comma != std::string::npos && comma < 30 ? comma + 1
                              : blank != std::string::npos && blank > 0 ? blank + 1
                                                                        : std::size_t(kSplitWidth);
        std::string part = rest.substr(0, n);
        rest.erase(0, n);
        return part;
    };
    std::string n = nominal.substr(0, std::size_t(kMaxColumnText));
    std::string a = actual.substr(0, std::size_t(kMaxColumnText));
    std::vector<std::pair<std::string, std::string>> parts;
    while (!n.empty() || !a.empty()) {
        std::string pn = take(n);
        std::string pa = take(a);
        parts.emplace_back(std::move(pn), std::move(pa));
    }
    return parts;
}

std::string CQZVDiffReport::Title() const
{
    if (m_slot < 0)
        return LoadTextOr(4000, "System");
    return LoadMessageText(4044, {numText(m_slot)});
}

bool CQZVDiffReport::Build(std::vector<QZVDiffLine> &out) const
{
    out.clear();
    QZVDiffLine header{FormatColumns(std::string(), LoadTextOr(4003, "Nominal"), LoadTextOr(4002, "Actual")), false, true};
    out.push_back(header);
    addText(out, std::string());
    if (m_slot < 0) {
        systemReport(out);
        return true;
    }
    if (!moduleReport(out)) {
        // Takes the heading lines back out, so a report that cannot be built leaves the list
        // empty.
        out.clear();
        return false;
    }
    return true;
}

void CQZVDiffReport::systemReport(std::vector<QZVDiffLine> &out) const
{
    // A missing block is compared as eight zero bytes.
    static const std::uint8_t zero[8] = {};
    const std::uint8_t *nomSys = m_nominalSysData ? m_nominalSysData : zero;
    const std::uint8_t *actSys = m_actualSysData ? m_actualSysData : zero;
    const std::uint8_t *nomTrace = m_nominalTraceParams ? m_nominalTraceParams : zero;
    const std::uint8_t *actTrace = m_actualTraceParams ? m_actualTraceParams : zero;

    bool any = false;
    const int count = m_descriptions ? std::min(m_descriptionCount, 31) : 0;
    for (int i = 0; i < count; ++i) {
        const ParamItem &item = m_descriptions[i];
        std::string caption = GetParamText('S', item.number);
        if (caption.empty())
            caption = "S-" + numText(item.number);
        addValueLine(out, caption + ": ", paramValue('S', item, nomSys, 8, false),
                     paramValue('S', item, actSys, 8, false));
        any = true;
    }
    if (!any)
        addText(out, LoadTextOr(4041, "No system parameters available."));
    addText(out, std::string());

    any = false;
    for (int k = 1; k <= 31; ++k) {
        const std::string entry = GetSystemTraceEntry(k);
        // An empty trace entry is skipped, so gaps in the numbers 1 to 31 are allowed; in the
        // module lists an empty entry ends the list.
        if (entry.empty())
            continue;
        ParamItemPtr item(ParseModuleParamItem(entry.c_str()));
        if (!item)
            continue;
        std::string caption = GetParamText('T', item->number);
        if (caption.empty())
            caption = "ParamT" + numText(item->number);
        addValueLine(out, caption + ": ", paramValue('T', *item, nomTrace, 8, false),
                     paramValue('T', *item, actTrace, 8, false));
        any = true;
    }
    if (!any)
        addText(out, LoadTextOr(4075, "No trace parameters available."));
}

// Looks for the name in the program's texts, then, if m_askTerminal allows it and an upload
// service is set, asks the terminal with one upload job per item, and finally falls back to the
// number, as in "P-12".
std::string CQZVDiffReport::parameterText(const ParamItem &item) const
{
    std::string t = GetParamText(0, item.number);
    if (t.empty() && m_askTerminal) {
        CQZVDocServices &sv = CQZVDocServices::instance();
        if (sv.runUpload) {
            QZVUploadJob job;
            job.operationMask = kUploadParamText;
            job.moduleIndex = -1;
            job.paramItem = &item;
            job.autoClose = true;
            if (sv.runUpload(job))
                t = job.paramText;
            // The job is released whether or not the upload succeeded, and after the text has been
            // copied out of it.
            sv.freeUpload(job);
        }
    }
    if (t.empty())
        t = "P-" + numText(item.number);
    return t;
}

bool CQZVDiffReport::moduleReport(std::vector<QZVDiffLine> &out) const
{
    const ModuleRecord *n = m_nominal;
    const ModuleRecord *a = m_actual;
    if (!n || !a)
        return false;
    const std::string type = LoadTextOr(4052, "Type") + ": ";
    addValueLine(out, type, nominalName(n), actualName(a));
    // Different modules have no parameters to set side by side, so the report ends after the type
    // line. From here on both sides share one catalogue index, which is why descriptions taken
    // from the actual module can be applied to both.
    if (n->catalogIndex != a->catalogIndex)
        return true;

    // Both columns start one position to the left because a variant text begins with a blank
    // before its bracket.
    addLine(out, LoadTextOr(4089, "Option") + ": ", optionText(n, true), optionText(a, false), kNominalColumn - 1,
            kActualColumn - 1);
    // When the actual module has no start word, the nominal side shows a dash too and the line is
    // not marked.
    addLine(out, LoadTextOr(4053, "IW") + ": ", wordText(n->iwStart, a->iwStart == -1), wordText(a->iwStart, false));
    addLine(out, LoadTextOr(4054, "OW") + ": ", wordText(n->owStart, a->owStart == -1), wordText(a->owStart, false));
    addText(out, std::string());

    // The items: the catalogue's parameters of the module, else what the terminal described.
    std::vector<ParamItemPtr> owned;
    // Holds plain pointers into either owned or the actual record; owned keeps the parsed
    // catalogue items alive until the function returns.
    std::vector<const ParamItem *> items;
    if (a->catalogIndex != -1) {
        for (int k = 1; k <= kMaxDiffItems; ++k) {
            const std::string entry = GetModuleParamEntry(a->catalogIndex, k);
            if (entry.empty())
                break;
            ParamItemPtr item(ParseParamItem(entry.c_str(), nullptr));
            if (!item)
                break;
            items.push_back(item.get());
            owned.push_back(std::move(item));
        }
    } else {
        for (int i = 0; i < std::min(a->paramItemCount, kMaxDiffItems) && a->paramItems; ++i)
            items.push_back(&a->paramItems[i]);
    }
    bool any = false;
    for (const ParamItem *item : items) {
        // For type 195, image bytes from 8 on belong to the KVR entries, which the loop further
        // down lists.
        if (a->typeCode == 195 && item->byteOffset > 7)
            continue; // the interface's own lines below
        const std::string name = parameterText(*item);
        std::string caption;
        if (item->channel >= 64 && item->channel < 128) {
            caption = name + ": ";
        } else {
            const std::string channelText = GetChannelText(GetModuleChannelType(a->catalogIndex, item->channel));
            caption = channelText.empty() ? channelPrefix(item->channel) + "-" + name + ": "
                                          : channelText + " (" + channelPrefix(item->channel) + ")-" + name + ": ";
        }
        addValueLine(out, caption, paramValue(0, *item, n->paramImage, kParamImageSize, true),
                     paramValue(0, *item, a->paramImage, kParamImageSize, true));
        any = true;
    }
    if (!any)
        addText(out, LoadTextOr(4038, "This modules does not have parameters."));

    if (a->typeCode == 195) {
        for (int e = 0; e < kKvrEntries; ++e) {
            const int ni = n->kvrTable[e].ident, ai = a->kvrTable[e].ident;
            auto kvrName = [](int ident) {
                // KVR entries are looked up at 1000 plus their ident, so ident 5 is read as 1005
                // and shows as "-5-" when it has no text.
                const std::string name = GetModuleText(1000 + ident);
                return name.empty() ? "-" + std::to_string(unsigned(ident)) + "-" : name;
            };
            const std::string nn = kvrName(ni), an = kvrName(ai);
            const bool differ = !equalNoCase(nn, an);
            addText(out, std::string(), differ);
            addLine(out, "KVR #" + numText(e) + ":", nn, an);
            // With different idents the parameter lists do not match, so only the names are shown.
            if (ni != ai)
                continue;
            for (int k = 1; k <= 8; ++k) {
                const std::string entry = GetModuleParamEntry(1000 + ni, k);
                if (entry.empty())
                    break;
                ParamItemPtr item(ParseParamItem(entry.c_str(), nullptr));
                if (!item)
                    break;
                // The description is written as for entry 0, and each entry moves it on by one
                // channel and one byte, starting after the first 8 bytes. In entry 3, byte offset
                // 0 becomes 11 and channel 0 becomes 3. This must happen before the caption and
                // the values are formed.
                item->channel += e;
                item->byteOffset += e + 8;
                const std::string name = GetParamText(0, item->number);
                std::string caption;
                if (item->channel >= 64 && item->channel < 128)
                    caption = name + ": ";
                else
                    caption = channelPrefix(item->channel) + "-" + name + ": ";
                addValueLine(out, caption, paramValue(0, *item, n->paramImage, kParamImageSize, true),
                             paramValue(0, *item, a->paramImage, kParamImageSize, true));
            }
        }
        addText(out, std::string());
    }

    auto channelPart = [&](bool failSafe) {
        // Outputs are compared by position, so both modules need a channel table and the same
        // number of outputs; otherwise this part is left out without a line.
        if (!n->channelTable || !a->channelTable || n->outputCount <= 0 || n->outputCount != a->outputCount)
            return;
        addText(out, std::string());
        const std::string heading = failSafe ? LoadTextOr(4027, "Failsafe") : LoadTextOr(4034, "Idlemode");
        for (int i = 0; i < n->outputCount; ++i) {
            const ChannelEntry &entry = n->channelTable[n->inputCount + i];
            const std::string channelText = GetChannelText(entry.channelType);
            const std::string label = channelPrefix(i);
            const std::string caption = channelText.empty() ? label + "-" + heading + ": "
                                                            : channelText + " (" + label + ")-" + heading + ": ";
            addValueLine(out, caption, channelValue(n, i, failSafe), channelValue(a, i, failSafe));
        }
    };
    if (m_compareIdle)
        channelPart(false);
    if (m_compareFailSafe)
        channelPart(true);
    return true;
}
