/*
 * Turns the configuration held by a CQZVKonfDoc into one HTML page, writes it to disk, and opens
 * it in the browser or passes it on for mailing. BuildHtmlReport appends the parts to a single
 * string in page order, and HtmlReportWriter adds the tables and lists to that same string. The
 * module table has to come first because it finds the bus node's catalogue index, which the system
 * parameters and the idle and fail-safe switches need. WriteHtmlReport converts the line ends and
 * saves the page, with the picture beside it unless images are embedded. The two menu handlers run
 * it as a callback of RunExport and go on only when both export and writing succeeded.
 */
#include "terminal/export/htmlreport.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/htmltable.h"
#include "terminal/export/reportmail.h"

#include "appservices/appsettings.h"
#include "appservices/texthelpers.h"
#include "terminal/editor/qzvterminalpicture.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/valuecodec.h"
#include "terminal/online/traceentry.h"
#include "ui/base64.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstring>
#include <memory>

namespace {

// Highest entry number asked for. The module loops skip gaps and so run through to this number,
// while the loop over sub-entries ends at its first gap.
constexpr int kMaxReportItems = 255;

// A text of the catalogue, a module or the terminal (Windows-1252) for the page.
std::string esc(const std::string &ansi)
{
    return HtmlEscape(AnsiToUtf8(ansi));
}

// Puts the lowest byte first whatever the byte order of the machine: 0x1234 gives 34 12 and six
// zero bytes. The cast to unsigned keeps the shifts well defined for negative values, so -1 gives
// eight bytes of FF.
void valueBytes(std::int64_t value, std::uint8_t bytes[8])
{
    for (int i = 0; i < 8; ++i)
        bytes[i] = std::uint8_t(std::uint64_t(value) >> (8 * i));
}

// "Label: value\r\n" as "  <li><b>Label:</b> value</li>".
void labelledLine(std::string &out, std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // The first ": " divides the line, so later ones stay in the value: "Type: A: B" gives the
    // label "Type:" and the value "A: B". A text without it becomes a label with an empty value.
    const std::size_t cut = text.find(": ");
    const std::string label = cut == std::string::npos ? text : text.substr(0, cut + 1);
    const std::string value = cut == std::string::npos ? std::string() : text.substr(cut + 2);
    out += "  <li><b>" + esc(label) + "</b> " + esc(value) + "</li>\n";
}

// The label of a line without its first two characters (the report's labels start with two blanks).
std::string listLabel(const std::string &label)
{
    // The size test is needed because substr(2) throws on a text of fewer than two characters.
    return label.size() > 2 ? label.substr(2) : std::string();
}

// Takes the catalogue's name first and falls back to the texts from the terminal, joined as "type
// - module". The result is empty when neither source has a text, and writeModuleTable then shows
// the codes instead. It is still Windows-1252, so callers pass it through esc.
std::string moduleName(const ModuleRecord *rec)
{
    std::string name = GetModuleText(rec->catalogIndex);
    if (name.empty()) {
        name = rec->terminalTypeText;
        if (!name.empty())
            name += " - ";
        name += rec->terminalModuleText;
    }
    return name;
}

// Draws the configuration file, not the document in memory, and returns the bytes of a BMP. The
// result is empty when the program has no QGuiApplication or the drawing has no size, so callers
// must be ready for that.
std::string pictureData(CQZVKonfDoc &, const std::string &configPath)
{
    PictureScale scale;
    const QGuiApplication *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return {};
    // The first pass has no painter and serves to fill in the scale. The image can be created only
    // once that size is known.
    DrawConfigurationFile(nullptr, &scale, configPath);
    if (scale.width <= 0 || scale.height <= 0)
        return {};
    QImage image(scale.width, scale.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        DrawConfigurationFile(&painter, &scale, configPath);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

class HtmlReportWriter
{
public:
    HtmlReportWriter(CQZVKonfDoc &doc, std::string &out) : m_doc(doc), m_out(out), m_online(IsOnlineMode()) {}

    void writeModuleTable(int &busIndex, int &busType);
    void writeSystemParameters(int busIndex);
    void writeModuleSection(int slot, ModuleRecord *rec, bool idle, bool failSafe);
    void writeParamItem(ModuleRecord *rec, const ParamItem *item, bool subItem);
    void writeTraceParameters();
    void writeTraceTable();

private:
    void writeModuleItems(ModuleRecord *rec, int (&written));
    void writeKvr(ModuleRecord *rec);
    bool writeOutputValues(ModuleRecord *rec, bool failSafe);

    CQZVKonfDoc &m_doc;
    std::string &m_out;
    // Read once at construction, so that the header, the rows and the module sections of one page
    // agree on the mode.
    bool m_online;
};

// Writes one row per occupied slot and looks for the bus node on the way. busIndex ends as the
// catalogue index only when exactly one module has a type code from 202 to 245; with none or
// several it is -1. busType keeps the type code of the first one found, even when more follow.
void HtmlReportWriter::writeModuleTable(int &busIndex, int &busType)
{
    busIndex = -1;
    busType = -1;
    bool busSeen = false;
    m_out += "<table cellpadding=\"2\" cellspacing=\"2\" border=\"1\" width=\"100%\">\n";
    m_out += "  <tr>\n";
    m_out += "    <th width=\"300\" align=\"left\">" + esc(ExportText(4001)) + "</th>\n";
    bool counters = false;
    if (m_online) {
        m_out += "    <th width=\"200\" align=\"left\">" + esc(ExportText(4032)) + "</th>\n";
        m_out += "    <th width=\"200\" align=\"left\">" + esc(ExportText(4029)) + "</th>\n";
        // Whether there is a counter column must be settled before the header is written, since
        // each row has to have the same cells. One module with counters is enough, and the others
        // get a blank cell.
        for (int s = 0; s < kSlotCount; ++s)
            if (const ModuleRecord *rec = m_doc.GetModule(s); rec && rec->counterCount > 0)
                counters = true;
        if (counters)
            m_out += "    <th width=\"150\" align=\"left\">Condition Counter</th>\n";
    }
    m_out += "    <th align=\"left\">" + esc(ExportText(m_online ? 4015 : 4055)) + "</th>\n";
    m_out += "  </tr>\n";
    for (int n = 0; n < kSlotCount; ++n) {
        ModuleRecord *rec = m_doc.GetModule(n);
        if (!rec)
            continue;
        m_out += "  <tr>\n";
        if (rec->typeCode >= 202 && rec->typeCode <= 245) {
            if (!busSeen) {
                busSeen = true;
                busIndex = rec->catalogIndex;
                busType = rec->typeCode;
            } else {
                // A second bus node makes the choice ambiguous, so the index is taken back. A
                // third one sets it to -1 again.
                busIndex = -1;
            }
        }
        std::string name = moduleName(rec);
        std::string text;
        if (name.empty()) {
            text = plat::format(ExportText(4011), rec->typeCode, rec->subcode, rec->inputCount, rec->inputBits,
                          rec->outputCount, rec->outputBits);
        } else if (rec->variant != 0) {
            // A variant name of "-" adds nothing to the module name. Any other is put in brackets,
            // as in "name (variant)".
            const std::string variant = GetModuleVariantName(rec->catalogIndex, rec->variant);
            text = variant == "-" ? name : name + " (" + variant + ")";
        } else {
            text = plat::format(ExportText(4010), name.c_str(), rec->inputCount, rec->inputBits, rec->outputCount,
                          rec->outputBits);
        }
        // The link leads to the heading that writeModuleSection names after the same slot number,
        // so both formats have to change together.
        m_out += plat::format("    <td align=\"left\"><a href=\"#Module%d\">#%d:</a> ", n, n) + esc(text) + "</td>\n";
        if (m_online) {
            std::string values;
            FormatChannelValues(rec, rec->channelTable, rec->inputCount, 4013, values);
            // The entity for a blank cell must stay outside esc, which would escape its ampersand
            // and show the entity as text.
            m_out += "    <td align=\"left\">" + (values.empty() ? std::string("&nbsp;") : esc(values)) + "</td>\n";
            values.clear();
            // The outputs follow the inputs in one table: with 4 inputs and 2 outputs they are
            // entries 4 and 5. A negative input count is taken as 0 so that the pointer does not
            // move before the table.
            if (rec->channelTable)
                FormatChannelValues(rec, rec->channelTable + std::max(rec->inputCount, 0), rec->outputCount, 4012, values);
            m_out += "    <td align=\"left\">" + (values.empty() ? std::string("&nbsp;") : esc(values)) + "</td>\n";
            if (counters) {
                if (rec->counterCount > 0 && rec->counterTable) {
                    std::string cell;
                    for (int c = 0; c < rec->counterCount; ++c) {
                        std::uint8_t bytes[8];
                        valueBytes(rec->counterTable[c].value, bytes);
                        cell += plat::format("C%d=", c) + FormatChannelValue(&rec->counterTable[c], bytes, rec->paramImage) + " ";
                    }
                    m_out += "    <td align=\"left\">" + esc(cell) + "</td>\n";
                } else {
                    m_out += "    <td align=\"left\">&nbsp;</td>\n";
                }
            }
        }
        std::string last;
        if (m_online) {
            last = FormatModuleDiagnosis(rec);
        } else {
            last = rec->comment;
            // A comment of blanks and line breaks ends up empty and gets the blank cell below.
            while (!last.empty() && (last.back() == ' ' || last.back() == '\t' || last.back() == '\r' || last.back() == '\n'))
                last.pop_back();
        }
        m_out += "    <td align=\"left\">" + (last.empty() ? std::string("&nbsp;") : esc(last)) + "</td>\n";
        m_out += "  </tr>\n";
    }
    m_out += "</table>\n";
}

// Lists the bus node's parameters with their values from m_sysData. Numbers without an entry are
// skipped, not taken as the end. When no entry is found at all, one line with text 4041 keeps the
// list from being empty.
void HtmlReportWriter::writeSystemParameters(int busIndex)
{
    m_out += "<h2>" + esc(ExportText(4000)) + "</h2>\n<ul>\n";
    bool written = false;
    for (int k = 1; k <= 31; ++k) {
        ParamItemPtr item(ParseModuleParamItem(GetModuleSysParam(busIndex, k).c_str()));
        if (!item)
            continue;
        const int format = GetParamFormat('S', item->number);
        std::int64_t value = 0;
        // The size limit relies on m_sysData being an array. If it became a pointer, sizeof would
        // give the pointer's size. The same holds for m_traceParams below.
        ExtractImageValue(format, item->byteOffset, item->bitOffset, item->bitWidth, m_doc.m_sysData, nullptr, &value,
                          int(sizeof m_doc.m_sysData));
        const std::string text = FormatValue('S', item->number, format, item->bitWidth, value, nullptr);
        std::string name;
        GetParamItemText(name, 'S', item.get(), true);
        m_out += "  <li><b>" + esc(name) + ":</b> " + esc(text) + "</li>\n";
        written = true;
    }
    if (!written)
        m_out += "  <li>" + esc(ExportText(4041)) + "</li>\n";
    m_out += "</ul>\n";
}

// Works like writeSystemParameters, but with the system-wide trace entries, the 'T' texts and
// formats and the values in m_traceParams, so it needs no bus node.
void HtmlReportWriter::writeTraceParameters()
{
    m_out += "<h2>" + esc(ExportText(4074)) + "</h2>\n<ul>\n";
    bool written = false;
    for (int k = 1; k <= 31; ++k) {
        ParamItemPtr item(ParseModuleParamItem(GetSystemTraceEntry(k).c_str()));
        if (!item)
            continue;
        const int format = GetParamFormat('T', item->number);
        std::int64_t value = 0;
        ExtractImageValue(format, item->byteOffset, item->bitOffset, item->bitWidth, m_doc.m_traceParams, nullptr,
                          &value, int(sizeof m_doc.m_traceParams));
        const std::string text = FormatValue('T', item->number, format, item->bitWidth, value, nullptr);
        std::string name;
        GetParamItemText(name, 'T', item.get(), true);
        m_out += "  <li><b>" + esc(name) + ":</b> " + esc(text) + "</li>\n";
        written = true;
    }
    if (!written)
        m_out += " <li>" + esc(ExportText(4075)) + "</li>\n";
    // No line break follows here. writeTraceTable adds one when it has no rows to show.
    m_out += "</ul>";
}

// Writes one parameter and then its sub-parameters by calling itself. The channel number tells
// what the parameter belongs to: 0 to 63 is an output, 64 the module as a whole, and from 128 on
// an input, so 130 means input 2. A parameter of a channel that the module does not have is left
// out together with its sub-parameters.
void HtmlReportWriter::writeParamItem(ModuleRecord *rec, const ParamItem *item, bool subItem)
{
    if (!item)
        return;
    // On this module type the bytes from 8 on belong to the KVR entries, which writeKvr lists with
    // their own offsets.
    if (rec->typeCode == 195 && item->byteOffset >= 8)
        return;
    if (rec->typeCode == 183 && !TwoChannelModule(rec).IsParameterActive(item->number, -1))
        return;
    std::string name = GetParamText(0, item->number);
    if (name.empty())
        name = plat::format("Param%d", item->number);
    const int format = GetParamFormat(0, item->number);
    std::string channelText;
    bool moduleLevel = false;
    int channelType = -1;
    if (item->channel >= 0 && item->channel < 64) {
        if (item->channel >= rec->outputCount)
            return;
        channelText = plat::format(ExportText(4012), item->channel);
        channelType = GetModuleChannelType(rec->catalogIndex, item->channel);
    } else if (item->channel >= 128) {
        if (item->channel - 128 >= rec->inputCount)
            return;
        channelText = plat::format(ExportText(4013), item->channel - 128);
        channelType = GetModuleChannelType(rec->catalogIndex, item->channel);
    } else {
        moduleLevel = item->channel == 64;
    }
    // A module-level item of format 65 gets no line of its own, but its sub-parameters are still
    // written below.
    if (!(moduleLevel && format == 65)) {
        std::string label;
        if (moduleLevel) {
            label = "  " + name + ": ";
        } else {
            const std::string typeText = channelType >= 0 ? GetChannelText(channelType) : std::string();
            label = typeText.empty() ? "  " + channelText + "-" + name + ": "
                                     : "  " + typeText + " (" + channelText + ")-" + name + ": ";
        }
        m_out += subItem ? "  <li style=\"list-style-type: circle\"><b>" : "  <li><b>";
        m_out += esc(listLabel(label)) + "</b>";
        std::unique_ptr<ValueUnit> unit = GetValueUnit(64, item->number, rec->paramImage);
        std::int64_t value = 0;
        ExtractImageValue(format, item->byteOffset, item->bitOffset, item->bitWidth, rec->paramImage, unit.get(), &value);
        std::string text = FormatValue(0, item->number, format, item->bitWidth, value, unit.get());
        // The value read from the image is completed with the low 24 bits of the serial number,
        // placed at bits 24 to 47, and formatted anew as 48 bits. Serial number 0x123456 and value
        // 0x000789 give 0x123456000789.
        if (format == 20 && rec->serialNumber != 0) {
            value += std::int64_t(std::uint64_t(std::uint32_t(rec->serialNumber) & 0xFFFFFF) << 24);
            text = FormatValue(0, item->number, format, 48, value, unit.get());
        }
        m_out += " " + esc(text) + "</li>\n";
    }
    // Online, sub-items that came with the record take precedence. The return keeps the
    // catalogue's entries from being written as well.
    if (m_online && item->childCount > 0 && item->children) {
        for (int k = 0; k < item->childCount && k < kMaxReportItems; ++k)
            writeParamItem(rec, &item->children[k], true);
        return;
    }
    for (int k = 1; k <= kMaxReportItems; ++k) {
        ParamItemPtr child(ParseParamItem(GetParamSubEntry(item->number, k).c_str(), item));
        if (!child)
            break;
        writeParamItem(rec, child.get(), true);
    }
}

// Writes the parameters and then the read-only items. Both come from the catalogue when
// FindCatalogModule knows the module, otherwise from the lists in the record, and those only
// online. The caller has a list open on entry, and one is open again on return. written counts the
// items found, including those for which writeParamItem wrote no line.
void HtmlReportWriter::writeModuleItems(ModuleRecord *rec, int (&written))
{
    const int catalogIndex = FindCatalogModule(rec);
    // Closes the list in progress, since the heading is a paragraph between two lists, and opens
    // the next one for the items.
    auto heading = [&] {
        m_out += "</ul>\n<p style=\"margin-left:25px\"><b>" + esc(ExportText(4035)) + ":</b></p><ul>\n";
    };
    int parameters = 0;
    for (int k = 1; k <= kMaxReportItems; ++k) {
        // The pointer deletes what it holds, so an item from the record's array is copied first.
        // Entry numbers start at 1 and the array at 0, hence k - 1.
        ParamItemPtr item;
        if (catalogIndex >= 0)
            item.reset(ParseParamItem(GetModuleParamEntry(catalogIndex, k).c_str(), nullptr));
        else if (m_online && k <= rec->paramItemCount && rec->paramItems)
            item.reset(CopyParamItem(&rec->paramItems[k - 1]));
        if (!item)
            continue;
        if (parameters++ == 0)
            heading();
        writeParamItem(rec, item.get(), false);
    }
    if (rec->typeCode == 183)
        TwoChannelModule(rec).WriteHtmlExtended(m_out);
    m_out += "</ul>\n<ul>\n";
    int readOnly = 0;
    for (int k = 1; k <= kMaxReportItems; ++k) {
        ParamItemPtr item;
        if (catalogIndex >= 0)
            item.reset(ParseParamItem(GetModuleReadOnly(catalogIndex, k).c_str(), nullptr));
        else if (m_online && k <= rec->readOnlyItemCount && rec->readOnlyItems)
            item.reset(CopyParamItem(&rec->readOnlyItems[k - 1]));
        if (!item)
            continue;
        // The heading is written here only when no parameter has brought it already.
        if (readOnly++ == 0 && parameters == 0)
            heading();
        writeParamItem(rec, item.get(), true);
    }
    written = parameters + readOnly;
    if (written > 0)
        m_out += "</ul>\n<ul>\n";
}

// Lists the occupied entries of the KVR table, each followed by its parameters. An ident of 0
// marks a free entry. The catalogue keeps the parameters under 1000 plus the ident, so ident 12 is
// looked up as 1012. At most eight are read, and the first gap ends them.
void HtmlReportWriter::writeKvr(ModuleRecord *rec)
{
    bool any = false;
    for (int i = 0; i < kKvrEntries; ++i) {
        const KvrEntry &entry = rec->kvrTable[i];
        if (entry.ident == 0)
            continue;
        any = true;
        m_out += "  <li><b>" + esc(listLabel(plat::format("  KVR #%d:", i))) + "</b> " + esc(FormatKvrModuleName(entry, !m_online))
                 + "</li>\n";
        for (int k = 1; k <= 8; ++k) {
            ParamItemPtr item(ParseParamItem(GetModuleParamEntry(1000 + entry.ident, k).c_str(), nullptr));
            if (!item)
                break;
            // Catalogue entries are written for position 0 and are moved to position i here. For
            // entry 3, input channel 128 becomes 131, shown as input 3, and byte offset 0 becomes
            // 11. A module-level 64 becomes 67, which is why the test below accepts 64 to 127 and
            // not just 64.
            item->channel += i;
            item->byteOffset += i + 8;
            std::string name = GetParamText(0, item->number);
            if (name.empty())
                name = plat::format("Param%d", item->number);
            std::string label;
            if (item->channel >= 64 && item->channel <= 127)
                label = "   " + name + ": ";
            else if (item->channel >= 128)
                label = "   " + plat::format(ExportText(4013), item->channel - 128) + "-" + name + ": ";
            else
                label = "   " + plat::format(ExportText(4012), item->channel) + "-" + name + ": ";
            const int format = GetParamFormat(0, item->number);
            std::unique_ptr<ValueUnit> unit = GetValueUnit(64, item->number, rec->paramImage);
            std::int64_t value = 0;
            ExtractImageValue(format, item->byteOffset, item->bitOffset, item->bitWidth, rec->paramImage, unit.get(),
                              &value);
            m_out += "  <li><b>" + esc(listLabel(label)) + "</b> "
                     + esc(FormatValue(0, item->number, format, item->bitWidth, value, unit.get())) + "</li>\n";
        }
    }
    if (any)
        m_out += "</ul>\n<ul>\n";
}

// Lists the fail-safe or the idle value of each output, with "-" where the channel has no valid
// one. It returns false, having written nothing, when the module has no outputs or no channel
// table.
bool HtmlReportWriter::writeOutputValues(ModuleRecord *rec, bool failSafe)
{
    if (rec->outputCount <= 0 || !rec->channelTable)
        return false;
    const char *kind = ExportText(failSafe ? 4027 : 4034);
    // The outputs start behind the inputs, as in writeModuleTable.
    const ChannelEntry *outputs = rec->channelTable + std::max(rec->inputCount, 0);
    for (int i = 0; i < rec->outputCount; ++i) {
        const ChannelEntry &ch = outputs[i];
        const std::string typeText = ch.channelType >= 0 ? GetChannelText(ch.channelType) : std::string();
        const std::string channel = plat::format(ExportText(4012), ch.number);
        const std::string label = typeText.empty() ? "  " + channel + "-" + kind + ": "
                                                   : "  " + typeText + " (" + channel + ")-" + kind + ": ";
        const bool valid = failSafe ? ch.failSafeValid != 0 : ch.idleValid != 0;
        std::string value = "-";
        if (valid) {
            std::uint8_t bytes[8];
            valueBytes(failSafe ? ch.failSafeValue : ch.idleValue, bytes);
            value = FormatChannelValue(&ch, bytes, rec->paramImage);
        }
        m_out += "  <li><b>" + esc(listLabel(label)) + "</b> " + esc(value) + "</li>\n";
    }
    m_out += "</ul>\n<ul>\n";
    return true;
}

// Writes the heading and the details of one module. The blocks called from here rely on finding a
// list open and leave one open, so the order can be changed but the closing tag at the end must
// stay the last thing written.
void HtmlReportWriter::writeModuleSection(int n, ModuleRecord *rec, bool idle, bool failSafe)
{
    m_out += plat::format("<h2><a name=\"Module%d\"></a>#%d: ", n, n) + esc(moduleName(rec)) + "</h2>\n<ul>\n";
    // The texts are format strings, and a replacement must fit the arguments passed: two without a
    // subcode, four with one.
    if (rec->subcode == 0)
        labelledLine(m_out, plat::format(ExportText(4060), rec->typeCode, rec->typeCode & 0xFF));
    else
        labelledLine(m_out, plat::format(ExportText(4100), rec->typeCode, rec->subcode, rec->typeCode & 0xFF, rec->subcode & 0xFF));
    labelledLine(m_out, rec->inputCount < 1 ? std::string(ExportText(4063))
                                            : plat::format(ExportText(4061), rec->inputCount, rec->inputBits));
    labelledLine(m_out, rec->outputCount < 1 ? std::string(ExportText(4064))
                                             : plat::format(ExportText(4062), rec->outputCount, rec->outputBits));
    const std::pair<unsigned, std::string> texts[] = {{4111, GetModulePartNumber(rec->catalogIndex)},
                                                      {4101, GetModuleOrderCode(rec->catalogIndex)},
                                                      {4102, GetModuleOrderText(rec->catalogIndex)},
                                                      {4110, GetModuleDescription(rec->catalogIndex)}};
    for (const auto &[id, text] : texts)
        if (!text.empty())
            labelledLine(m_out, plat::format(ExportText(id), text.c_str()));
    labelledLine(m_out, plat::format(ExportText(4065), unsigned(rec->serialNumber)));
    labelledLine(m_out, plat::format(ExportText(4066), unsigned(rec->revision)));
    // The first number without an info string ends the loop. A string with an empty supplement is
    // skipped and does not end it.
    for (int k = 1;; ++k) {
        std::unique_ptr<ModuleInfoString> info = GetModuleInfoString(rec->catalogIndex, k);
        if (!info)
            break;
        if (!info->supplement.empty())
            labelledLine(m_out, info->label + ": " + info->supplement + "\r\n");
    }
    int written = 0;
    writeModuleItems(rec, written);
    if (rec->typeCode == 195)
        writeKvr(rec);
    if (idle)
        writeOutputValues(rec, false);
    if (failSafe)
        writeOutputValues(rec, true);
    m_out += "</ul>\n";
}

// Builds the table in memory first, because its heading may appear only when there is a row. Null
// entries are skipped, so the size of m_traceEntries alone would not tell.
void HtmlReportWriter::writeTraceTable()
{
    CHTMLTable table("720", "1", "2", "2");
    table.SetAttribute("style", "margin-left:30px");
    table.SetColGroup(CHTMLColGroup(5));
    const char *widths[4] = {"70", "160", "60", "60"};
    // The fifth column, which holds the message text, keeps its empty width and is left for the
    // browser to size.
    for (int i = 0; i < 4; ++i)
        table.GetColGroup().GetChild(i).SetWidth(widths[i]);
    CHTMLRow header(5, true);
    const unsigned titles[4] = {4070, 4001, 4014, 4015};
    header.GetChild(0).m_text = "&nbsp;";
    for (int i = 0; i < 4; ++i)
        header.GetChild(i + 1).m_text = esc(ExportText(titles[i]));
    for (int i = 0; i < 5; ++i)
        header.GetChild(i).SetAlign("left");
    table.SetHeaderRow(header);
    int rows = 0;
    for (const TraceEntry *entry : m_doc.m_traceEntries) {
        if (!entry)
            continue;
        CHTMLRow row(5, false);
        // This combination of event bytes marks an entry that shows text 146 in place of an error
        // text and has no channel.
        const bool start = entry->event1 == 0 && entry->event3 == 1 && entry->event4 == 0;
        // The top bit of hundredths is a flag shown as "*", and the low seven bits are the time:
        // 0x85 gives the star and 5 * 10 = 50 in the time text. Entry numbers start at 0 and are
        // shown from 1.
        row.GetChild(0).m_text = plat::format("%d (%d)%s", entry->number + 1, entry->traceId, (entry->hundredths & 0x80) ? "*" : "");
        row.GetChild(1).m_text = esc(plat::format(ExportText(9209), entry->days, entry->hours, entry->minutes, entry->seconds,
                                            (entry->hundredths & 0x7F) * 10));
        // event2 is the slot of the module, and 63 stands for no module. Any other number links to
        // the heading that writeModuleSection wrote for that slot.
        if (entry->event2 == 63)
            row.GetChild(2).m_text = "&nbsp;";
        else
            row.GetChild(2).SetLink(plat::format("#Module%d", entry->event2), plat::format("#%d", entry->event2));
        const int code = entry->event4;
        // For codes 128 to 199, event3 and event5 carry no channel. They are printed as plain
        // numbers behind the message instead.
        if ((code >= 128 && code <= 199) || (entry->event3 & 0x40) || start) {
            row.GetChild(3).m_text = "&nbsp;";
        } else {
            // event3 packs the channel into its low six bits and the direction into bit 7, and
            // event5 tells how many more channels follow. 0x82 with event5 = 3 is therefore the
            // input range 2 to 5.
            const int c = entry->event3 & 0x3F;
            const bool input = (entry->event3 & 0x80) != 0;
            row.GetChild(3).m_text = entry->event5 < 1 ? plat::format(ExportText(input ? 4013 : 4012), c)
                                                       : plat::format(ExportText(input ? 4069 : 4068), c, c + entry->event5);
        }
        std::string text = GetErrorText(code);
        // The entry's own text may fill its array without a closing zero, so strnlen stops at the
        // array's size.
        if (text.empty())
            text = std::string(entry->text, strnlen(entry->text, sizeof entry->text));
        if (text.empty())
            text = "?";
        std::string cell;
        if (start)
            cell = ExportText(146);
        else if (code >= 128 && code <= 199)
            cell = plat::format("%d - %s (%d, %d)", code, text.c_str(), entry->event3, entry->event5);
        else
            cell = plat::format("%d - %s", code, text.c_str());
        row.GetChild(4).m_text = esc(cell);
        table.AddRow(row);
        ++rows;
    }
    if (rows > 0) {
        m_out += "<h2>" + esc(ExportText(4220)) + "</h2>\n";
        table.Write(m_out, 0);
    } else {
        m_out += "\n";
    }
}

// The idle and fail-safe switches from the bus node's system menu; both without a single bus node.
void systemMenuSwitches(int busIndex, bool &idle, bool &failSafe)
{
    idle = failSafe = true;
    if (busIndex >= 0)
        GetSysMenuSwitches(GetModuleSysMenu(busIndex), idle, failSafe);
}

} // namespace

// Works byte by byte, which is fine for UTF-8 because bytes of longer characters are never one of
// these signs. Single quotes pass unchanged, so attribute values must stand in double quotes. Text
// must go through only once, or its ampersands are escaped again.
std::string HtmlEscape(const std::string &utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// Replaces the page's extension: "/tmp/report.html" gives "/tmp/report.bmp". A dot in a folder
// name does not count, so "/tmp/a.b/report" gives "/tmp/a.b/report.bmp". The page's reference and
// the file that WriteHtmlReport saves agree because both take their name from here.
std::string HtmlPicturePath(const std::string &pagePath)
{
    const std::size_t slash = pagePath.find_last_of("\\/");
    const std::size_t dot = pagePath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return pagePath + ".bmp";
    const std::string picture = pagePath.substr(0, dot) + ".bmp";
    // A page that is itself named .bmp would be overwritten by its picture.
    if (QString::fromUtf8(picture.c_str()).compare(QString::fromUtf8(pagePath.c_str()), Qt::CaseInsensitive) == 0)
        return pagePath + ".bmp";
    return picture;
}

// Gives the bare name when plain is set, otherwise the name with sizes, order number, serial
// number and ident. A size of 0 bytes is shown as "-". Without a catalogue text, ident 7 is named
// "-7-".
std::string FormatKvrModuleName(const KvrEntry &entry, bool plain)
{
    std::string name = GetModuleText(1000 + entry.ident);
    if (name.empty())
        name = plat::format("-%u-", unsigned(entry.ident));
    if (plain)
        return name;
    name += entry.inBytes ? plat::format(", %s:%d", ExportText(4200), int(entry.inBytes)) : plat::format(", %s:-", ExportText(4200));
    name += entry.outBytes ? plat::format(", %s:%d", ExportText(4201), int(entry.outBytes)) : plat::format(", %s:-", ExportText(4201));
    name += plat::format(", %s:%s", ExportText(4202), FormatIdentCode(std::int32_t(entry.orderNumber)).c_str());
    name += plat::format(", %s:%d", ExportText(4203), int(entry.serialNumber));
    name += plat::format(", %s:%d", ExportText(4204), entry.ident);
    return name;
}

// Returns the page as text with "\n" line ends and writes no file itself. For a temporary
// configuration the path is left out of the page.
std::string BuildHtmlReport(CQZVKonfDoc &doc, const std::string &pagePath, const std::string &configPath,
                            bool temporary, bool withPicture)
{
    std::string out;
    const std::string appName = ExportText(141);
    std::string title = appName;
    if (!doc.GetPathName().empty())
        title += " - " + ExportFileName(doc.GetPathName());
    out += "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n";
    out += "<html>\n<head>\n";
    out += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n";
    out += "<title>" + HtmlEscape(title) + "</title>\n";
    out += "</head>\n<body>\n";
    out += "<h1>" + esc(appName) + "</h1>\n";
    if (!temporary)
        out += "<p>" + HtmlEscape(configPath) + "</p>\n";
    if (withPicture) {
        if (GetEmbedHtmlImages()) {
            const std::string bmp = pictureData(doc, configPath);
            // Encoded in memory: nothing is written beside the page, so no file there is touched.
            std::wstring wide;
            Base64Encode(reinterpret_cast<const unsigned char *>(bmp.data()), int(bmp.size()), wide);
            const std::string base64(wide.begin(), wide.end());
            // The data is broken into lines of 100 characters, so 250 become 100, 100 and 50.
            // Browsers ignore the white space in between.
            out += "<p><img alt=\"\" src=\"data:image/bmp;base64," + base64.substr(0, 100);
            for (std::size_t pos = 100; pos < base64.size(); pos += 100)
                out += "\n                                   " + base64.substr(pos, 100);
            out += "\"></p>\n";
        } else {
            // Only the file name goes into the page, so page and picture can be moved together. It
            // is percent-encoded because it is read as a URL, where a "#" would cut it short; a
            // blank becomes %20.
            const std::string name = ExportFileName(HtmlPicturePath(pagePath));
            const QByteArray encoded = QUrl::toPercentEncoding(QString::fromUtf8(name.c_str()));
            out += "<p><img alt=\"\" src=\"" + HtmlEscape(encoded.toStdString()) + "\"></p>\n";
        }
    }
    HtmlReportWriter writer(doc, out);
    int busIndex = -1, busType = -1;
    writer.writeModuleTable(busIndex, busType);
    writer.writeSystemParameters(busIndex);
    bool idle = true, failSafe = true;
    systemMenuSwitches(busIndex, idle, failSafe);
    for (int n = 0; n < kSlotCount; ++n)
        if (ModuleRecord *rec = doc.GetModule(n))
            writer.writeModuleSection(n, rec, idle, failSafe);
    writer.writeTraceParameters();
    writer.writeTraceTable();
    out += "</body>\n</html>\n";
    return out;
}

// Returns false only when the page itself could not be written. A picture that fails is reported
// to the user, but the page stands and the result is still true.
bool WriteHtmlReport(CQZVKonfDoc &doc, const std::string &pagePath, const std::string &configPath, bool temporary)
{
    const std::string page = BuildHtmlReport(doc, pagePath, configPath, temporary, true);
    std::string bytes;
    // Reserves a twentieth more for the added carriage returns: a page of 10000 bytes gets 10500.
    bytes.reserve(page.size() + page.size() / 20);
    for (char c : page) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    std::string error;
    if (!WriteFileAtomically(pagePath, bytes, &error)) {
        ShowOpenFileError(pagePath, error);
        return false;
    }
    // An embedded picture is already part of the page. Otherwise it is drawn now, once the page is
    // on disk, and an empty picture writes no file.
    if (!GetEmbedHtmlImages()) {
        const std::string bmp = pictureData(doc, configPath);
        const std::string picture = HtmlPicturePath(pagePath);
        // The page is written and refers to the picture: a picture that cannot be written is said.
        if (!bmp.empty() && !WriteFileAtomically(picture, bmp, &error))
            ShowOpenFileError(picture, error);
    }
    return true;
}

void OpenReportPage(const std::string &path)
{
    // Holds its own copy of the path because the handlers below call it after this function has
    // returned.
    auto failed = [path](const std::string &reason) {
        ShowExportMessage(FillMessageText(ExportText(61843), {MessagePath(path), reason}), QZVMsg::IconExclamation);
    };
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        failed("xdg-open was not found.");
        return;
    }
    // xdg-open reports a missing or failing browser only by its exit code (and on its error
    // output), so it is watched until it ends; a browser that keeps it running is not waited for.
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({QString::fromUtf8(path.c_str())});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    // A process that failed to start never emits finished, so it is reported and freed here. After
    // a crash finished still comes, and the handler below takes care of it, which keeps one
    // failure from being reported twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed(process->errorString().toStdString());
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0) {
            // The error output is not redirected, unlike the standard output, so that its text can
            // serve as the reason.
            QString reason = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            if (reason.isEmpty())
                reason = QStringLiteral("xdg-open ended with code %1.").arg(code);
            failed(reason.toStdString());
        }
        process->deleteLater();
    });
    // Started last, because a failure to start can be signalled while this call is still running.
    process->start();
}

// Saves the report and shows it. RunExport's result does not tell whether the page was written, so
// the callback records that in written. It holds written by reference and must not be called after
// this function has ended.
void OnFileSaveAsHtml(CQZVKonfDoc &doc)
{
    std::string path;
    bool written = false;
    const bool ok = RunExport(doc, 202, ExportFlags::Save, "html", path,
                              [&written](CQZVKonfDoc &d, const std::string &target, const std::string &config, bool temporary) {
                                  written = WriteHtmlReport(d, target, config, temporary);
                              });
    if (!ok || !written)
        return;
    // Returns without waiting for the browser, so a failure to open it may be reported after the
    // message that the page was saved.
    OpenReportPage(path);
    ShowExportMessage(FillMessageText(ExportText(160), {MessagePath(path)}), QZVMsg::IconInformation);
}

// Saves the report in the same way, but hands the finished page to CHTMLDocument for mailing
// instead of opening it. Nothing is sent when the export was not completed or the page could not
// be written.
void OnFileSendHtmlReport(CQZVKonfDoc &doc)
{
    std::string path;
    bool written = false;
    const bool ok = RunExport(doc, 202, ExportFlags::Save, "html", path,
                              [&written](CQZVKonfDoc &d, const std::string &target, const std::string &config, bool temporary) {
                                  written = WriteHtmlReport(d, target, config, temporary);
                              });
    if (ok && written) {
        CHTMLDocument page(path);
        page.SendMail();
    }
}
