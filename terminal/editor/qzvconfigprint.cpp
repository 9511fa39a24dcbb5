/*
 * Prints a terminal configuration as a text report that is built from a configuration file, not
 * from the open document. The print commands first settle on a file: the document's own when it is
 * saved and unmodified, otherwise a temporary copy that is deleted afterwards. They hand its path
 * to the print engine, which gets the report body through the hook set by Install, so Install has
 * to run before anything is printed. The body reads the file's keys slot by slot into short-lived
 * module records, and looks up names, parameter layouts and formats in the module catalogue.
 * Values are cut out of the byte images in those records by offset and width, then written as
 * padded label and value lines.
 */
#include "terminal/editor/qzvconfigprint.h"

#include "terminal/editor/qzvmodulelistmodel.h"
#include "terminal/editor/qzvterminalpicture.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/valuecodec.h"

#include "project/print/printengine.h"
#include "project/print/printproject.h"
#include "project/print/printsurface.h"

#include "platform/codepage.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/textformat.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryFile>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr const char *kSection = "YKVX_IO";
// Column at which the values start; labels are filled with blanks up to it.
constexpr int kLabelWidth = 60;
// Highest entry number tried in the catalogue's lists, which count from 1.
constexpr int kMaxItems = 255;

// Records come from ParseModuleRecord and have to go back through FreeModule; the deleter covers
// the early returns and the skipped slots too.
struct RecordDeleter
{
    void operator()(ModuleRecord *p) const { FreeModule(p); }
};
using RecordPtr = std::unique_ptr<ModuleRecord, RecordDeleter>;

using plat::format;

// Fills s with blanks to width: "#7:" with width 5 becomes five characters. A longer text is never
// cut, and one that already ends in a blank, as the captions ending in ": " do, gets nothing
// added.
std::string pad(std::string s, std::size_t width = kLabelWidth)
{
    if (s.size() < width)
        s.resize(width, ' ');
    else if (!s.empty() && s.back() != ' ')
        s += "  "; // a text as long as the column still stands apart from what follows
    return s;
}

std::string num(long long v)
{
    return std::to_string(v);
}

// "label: value\r\n" as "  label:" padded, then the value.
void printIdLine(const std::string &line)
{
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    // Splits at the first ": " only, so a value may contain another one. "Inputs: 4x 8 Bit" gives
    // the padded label "  Inputs:" and then "4x 8 Bit"; a text without a separator is printed
    // whole.
    const auto colon = s.find(": ");
    if (colon == std::string::npos) {
        PrintTextLine("  " + s);
        return;
    }
    PrintTextLine(pad("  " + s.substr(0, colon + 1)) + s.substr(colon + 2));
}

// Values are cut to 255 characters; a longer one has to be fetched from the file directly, as
// readRecord does for the custom block.
std::string readKey(const plat::IniFile &file, const std::string &key)
{
    std::string v = file.get(kSection, key);
    if (v.size() > 255)
        v.resize(255);
    return v;
}

// Builds the record of one slot from its keys, or returns null when the slot has no IO_ key or its
// text can't be parsed. Without full only the IO_ line is read, which is enough for the module
// table; parameters, channel values and KVR data need full.
RecordPtr readRecord(const plat::IniFile &file, int slot, bool full)
{
    const std::string io = "IO_" + num(slot);
    if (!file.hasKey(kSection, io))
        return nullptr;
    RecordPtr rec(ParseModuleRecord(readKey(file, io).c_str()));
    if (!rec || !full)
        return rec;
    // Tells an absent key from an empty one, so that an absent key leaves the record as
    // ParseModuleRecord set it up.
    auto has = [&](const std::string &key, std::string &value) {
        if (!file.hasKey(kSection, key))
            return false;
        value = readKey(file, key);
        return true;
    };
    std::string v;
    const std::string n = num(slot);
    if (has("PARAM_" + n, v))
        ParseHexBytes(rec->paramImage, kParamImageSize, v.c_str());
    // The saved custom parameters (counter modules), under the older name first. The block is
    // longer than 255 characters, so it is read whole.
    for (const char *name : {"EXTPARAM_", "CUSTOMPARAM_"}) {
        const std::string key = name + n;
        if (file.hasKey(kSection, key)) {
            // With both names in the file, CUSTOMPARAM_ is parsed second into the same block and
            // so prevails. A blank value is passed over and leaves the block untouched.
            const std::string block = file.get(kSection, key);
            if (block.find_first_not_of(" \t") != std::string::npos)
                ParseHexBytes(rec->customBlock, kCustomBlockSize, block.c_str());
        }
    }
    if (has("KVR_" + n, v))
        ParseKvrIdents(rec->kvrTable, v.c_str());
    // The slot number follows IN and OUT directly: slot 3 uses KVR_3, KVR_IN3, KVR_OUT3 and
    // KVR_SN3.
    if (has("KVR_IN" + n, v))
        ParseKvrInBytes(rec->kvrTable, v.c_str());
    if (has("KVR_OUT" + n, v))
        ParseKvrOutBytes(rec->kvrTable, v.c_str());
    if (has("KVR_VALTAROSN" + n, v))
        ParseKvrOrderNumbers(rec->kvrTable, v.c_str());
    if (has("KVR_SN" + n, v))
        ParseKvrSerialNumbers(rec->kvrTable, v.c_str());
    if (has("IDLE_" + n, v))
        ParseIdleValues(rec.get(), v.c_str());
    if (has("FAIL_" + n, v))
        ParseFailSafeValues(rec.get(), v.c_str());
    if (has("REV_" + n, v))
        ParseRevision(rec.get(), v.c_str());
    return rec;
}

// Channels below 64 are shown with their own number, the others less 128, so 130 appears as 2. The
// parameter printers handle 64 to 127 themselves and print those without a channel label.
std::string channelLabel(int channel)
{
    if (channel < 64)
        return LoadMessageText(4012, {num(channel)});
    return LoadMessageText(4013, {num(channel - 128)});
}

// Prints the value lines of a section of 8 bytes (system 'S' or trace 'T').
bool printBlockItems(char letter, const std::uint8_t *bytes, const std::function<std::string(int)> &entry)
{
    // Records whether a line was printed; on false the caller prints its "none available" text
    // instead. Gaps in the entry numbers are skipped, not taken as the end.
    bool any = false;
    for (int k = 1; k <= 31; ++k) {
        ParamItemPtr item(ParseModuleParamItem(entry(k).c_str()));
        if (!item)
            continue;
        const int fmt = GetParamFormat(letter, item->number);
        std::int64_t value = 0;
        // The final 8 matches the length of the arrays both callers pass.
        ExtractImageValue(fmt, item->byteOffset, item->bitOffset, item->bitWidth, bytes, nullptr, &value, 8);
        PrintTextLine(pad("  " + GetParamTextOrName(letter, item->number, true) + ": ")
                      + FormatValue(letter, item->number, fmt, item->bitWidth, value, nullptr));
        any = true;
    }
    return any;
}

// Prints one line per output with its idle or fail-safe value, chosen by failSafe. A module
// without outputs or without a channel table gets no heading either.
void printChannelValues(const ModuleRecord *rec, unsigned headingId, const char *headingFallback, bool failSafe)
{
    if (!rec->channelTable || rec->outputCount <= 0)
        return;
    PrintTextLine("");
    const std::string heading = LoadTextOr(headingId, headingFallback);
    PrintTextLine(heading);
    for (int i = 0; i < rec->outputCount; ++i) {
        // The table holds the inputs first: with 4 inputs, output 0 is entry 4.
        const ChannelEntry &e = rec->channelTable[rec->inputCount + i];
        const std::string label = channelLabel(i);
        const int type = GetModuleChannelType(rec->catalogIndex, i);
        const std::string typeText = type >= 0 ? GetChannelText(type) : std::string();
        const std::string caption = typeText.empty() ? "  " + label + "-" + heading + ": "
                                                     : "  " + typeText + " (" + label + ")-" + heading + ": ";
        const bool valid = failSafe ? e.failSafeValid != 0 : e.idleValid != 0;
        // Stays "-" when the file gave no valid value, so an unset output can be told from one set
        // to 0.
        std::string value = "-";
        if (valid) {
            // FormatChannelValue takes bytes, so the value is laid out lowest byte first whatever
            // the host's byte order: 0x1234 becomes 34 12 and six zeros.
            std::uint8_t bytes[8];
            const std::uint64_t v = std::uint64_t(failSafe ? e.failSafeValue : e.idleValue);
            for (int b = 0; b < 8; ++b)
                bytes[b] = std::uint8_t(v >> (8 * b));
            value = FormatChannelValue(&e, bytes, rec->paramImage);
        }
        PrintTextLine(pad(caption) + value);
    }
}

// Prints the occupied entries of a type 195 module's table, each with its identification and its
// own parameters. PrintParamLines leaves the image bytes from 8 on to this function.
void printKvr(ModuleRecord *rec)
{
    for (int e = 0; e < kKvrEntries; ++e) {
        const KvrEntry &entry = rec->kvrTable[e];
        if (entry.ident == 0)
            continue;
        PrintTextLine("");
        // The catalogue keeps these names and parameters under 1000 plus the ident; an ident of 5
        // without a name is shown as "-5-".
        std::string name = GetModuleText(1000 + entry.ident);
        if (name.empty())
            name = format("-%u-", unsigned(entry.ident));
        PrintTextLine(pad(format("  KVR #%d:", e)) + name);
        // The identification lines appear only when order number and serial number are both set;
        // within them a byte count of 0 is shown as "-".
        if (entry.orderNumber != 0 && entry.serialNumber != 0) {
            PrintTextLine(pad("   " + LoadTextOr(4200, "I-Bytes") + ":") + (entry.inBytes ? num(entry.inBytes) : "-"));
            PrintTextLine(pad("   " + LoadTextOr(4201, "O-Bytes") + ":") + (entry.outBytes ? num(entry.outBytes) : "-"));
            PrintTextLine(pad("   " + LoadTextOr(4202, "Batch") + ":") + FormatIdentCode(std::int32_t(entry.orderNumber)));
            PrintTextLine(pad("   " + LoadTextOr(4203, "P (SN)") + ":") + format("%d", int(entry.serialNumber)));
        }
        const int kvrIndex = 1000 + entry.ident;
        for (int k = 1; k <= 8; ++k) {
            ParamItemPtr item(ParseParamItem(GetModuleParamEntry(kvrIndex, k).c_str(), nullptr));
            if (!item)
                continue;
            // The catalogue describes the parameter once for all entries, so it is moved to this
            // entry's place: for entry 3, byte offset 0 becomes 11 and channel 0 becomes 3.
            item->channel += e;
            item->byteOffset += e + 8;
            // Has to follow the shift, since an item that fits at its catalogue offset can end
            // beyond the image for a higher entry.
            if (!ParamItemFitsImage(item->byteOffset, item->bitOffset, item->bitWidth))
                continue;
            const std::string pname = GetParamTextOrName(0, item->number, true);
            std::string caption;
            // A module-wide item starts at channel 64 and has e added, so the whole range up to
            // 127 is tested and not just 64.
            if (item->channel >= 64 && item->channel < 128)
                caption = "   " + pname + ": ";
            else
                caption = "   " + channelLabel(item->channel) + "-" + pname + ": ";
            const int fmt = GetParamFormat(0, item->number);
            std::unique_ptr<ValueUnit> unit = GetValueUnit(64, item->number, rec->paramImage);
            std::int64_t value = 0;
            ExtractImageValue(fmt, item->byteOffset, item->bitOffset, item->bitWidth, rec->paramImage, unit.get(), &value);
            PrintTextLine(pad(caption) + FormatValue(0, item->number, fmt, item->bitWidth, value, unit.get()));
        }
    }
    PrintTextLine("");
}

} // namespace

// Prints one parameter and then, by recursion, its sub-parameters one level deeper. An early
// return here drops the whole subtree, not only the item's own line.
void CQZVConfigPrint::PrintParamLines(ModuleRecord *rec, const ParamItem *item, int depth)
{
    // For type 195 the bytes from 8 on belong to the table entries, which printKvr prints with
    // shifted offsets; printing them here too would repeat them.
    if (!item || (rec->typeCode == 195 && item->byteOffset >= 8))
        return;
    // A type 183 module decides from its own settings which parameters currently apply; the others
    // are left out of the report.
    if (rec->typeCode == 183 && !TwoChannelModule(rec).IsParameterActive(item->number, -1))
        return;
    // Two blanks per level, held at 100 from depth 50 on; this bounds the indentation, not the
    // recursion.
    const std::string indent(std::size_t(std::min(2 * depth, 100)), ' ');
    std::string name = GetParamText(0, item->number);
    if (name.empty())
        name = format("Param%d", item->number);
    const int fmt = GetParamFormat(0, item->number);
    const bool moduleWide = item->channel == 64;
    // A module-wide item of format 65 prints no line of its own, but its sub-parameters still
    // follow, indented one level.
    if (!(moduleWide && fmt == 65)) {
        std::string caption;
        if (moduleWide || (item->channel > 64 && item->channel < 128)) {
            caption = "  " + indent + name + ": ";
        } else {
            const int type = GetModuleChannelType(rec->catalogIndex, item->channel);
            const std::string typeText = type >= 0 ? GetChannelText(type) : std::string();
            const std::string label = channelLabel(item->channel);
            caption = typeText.empty() ? "  " + indent + label + "-" + name + ": "
                                       : "  " + indent + typeText + " (" + label + ")-" + name + ": ";
        }
        std::unique_ptr<ValueUnit> unit = GetValueUnit(64, item->number, rec->paramImage);
        std::int64_t value = 0;
        ExtractImageValue(fmt, item->byteOffset, item->bitOffset, item->bitWidth, rec->paramImage, unit.get(), &value);
        int width = item->bitWidth;
        // Format 20 shows the low 24 bits of the serial number above the stored value: serial
        // 0x123456 and value 0xABCDEF print as the 48-bit 0x123456ABCDEF. Without a serial number
        // the stored value keeps its own width.
        if (fmt == 20 && rec->serialNumber != 0) {
            value += std::int64_t(std::uint64_t(std::uint32_t(rec->serialNumber) & 0xFFFFFF) << 24);
            width = 48;
        }
        PrintTextLine(pad(caption) + FormatValue(0, item->number, fmt, width, value, unit.get()));
    }
    for (int k = 1; k <= kMaxItems; ++k) {
        // Sub-entries have to be numbered without gaps, because the first one that can't be parsed
        // ends the loop; the module lists in PrintConfigurationFile skip gaps instead.
        ParamItemPtr child(ParseParamItem(GetParamSubEntry(item->number, k).c_str(), item));
        if (!child)
            break;
        PrintParamLines(rec, child.get(), depth + 1);
    }
}

// Draws the terminal picture at its screen size, converted to the printer's resolution, and breaks
// a picture wider than the text area into strips.
void CQZVConfigPrint::PrintTerminalPicture(const std::string &path)
{
    CPrintSurface *dc = GetPrintDC();
    if (!dc)
        return;
    // 96 dpi stands in when there is no screen; the lower limit of 1 here and for the printer
    // keeps the divisions below from dividing by zero.
    int screenX = 96, screenY = 96;
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        screenX = std::max(1, int(screen->logicalDotsPerInchX()));
        screenY = std::max(1, int(screen->logicalDotsPerInchY()));
    }
    const PrintDeviceCaps caps = dc->GetDeviceCaps();
    const int printerX = std::max(1, caps.logPixelsX), printerY = std::max(1, caps.logPixelsY);
    QRect area;
    GetPrintTextArea(&area);
    QPainter *painter = dc->Painter();
    // Without a painter only the clipping and its save and restore are skipped; the drawing call
    // and the paper advance still run.
    if (painter) {
        painter->save();
        painter->setClipRect(area);
    }
    PictureScale scale;
    scale.deviceUnitsPerInchX = printerX;
    scale.deviceUnitsPerInchY = printerY;
    scale.pictureUnitsPerInchX = screenX;
    scale.pictureUnitsPerInchY = screenY;
    scale.deviceTop = area.top();
    scale.deviceLeft = area.left();
    // Width of the text area in picture units: 4800 device units at 600 dpi on a 96 dpi screen
    // give 768.
    const int strip = std::max(1, area.width() * screenX / printerX);
    DrawConfigurationFile(painter, &scale, path);
    // The picture's size is known only after the first drawing call has filled the scale. A height
    // of 300 picture units becomes 1875 at 600 to 96 dpi.
    const int height = scale.height * printerY / screenY;
    PrintAdvance(height);
    // The picture goes on in strips one below the other; what falls below the area is clipped.
    while (height > 0 && scale.pictureLeft + strip < scale.width && scale.deviceTop < area.bottom()) {
        // With strips of 768 and a picture 1500 wide, the second strip starts at 768 and is the
        // last, as 768 + 768 reaches past the width.
        scale.pictureLeft += strip;
        scale.deviceTop += height;
        DrawConfigurationFile(painter, &scale, path);
        PrintAdvance(height);
    }
    if (painter)
        painter->restore();
}

void CQZVConfigPrint::PrintConfigurationFile(const std::string &path)
{
    const plat::IniFile file(path);
    std::string docName = LoadTextOr(141, "QZV-VKW");
    // The document string holds several fields separated by line feeds; only the first is the
    // name.
    docName = docName.substr(0, docName.find('\n'));
    SetPrintSectionTitle(docName + " " + plat::utf8ToAnsi(path));
    PrintTerminalPicture(path);
    PrintTextLine("");

    // Module table; the bus node is the only module with a type code 202-245.
    PrintTextLine(pad(LoadTextOr(4001, "Module")) + LoadTextOr(4055, "Comment"));
    // Stays -1 unless exactly one bus node is found. The index selects the system and trace
    // defaults below.
    int busIndex = -1;
    int busNodes = 0;
    for (int slot = 0; slot < 48; ++slot) {
        RecordPtr rec = readRecord(file, slot, false);
        if (!rec)
            continue;
        // The comment may fill its array without a terminator, so its length is bounded by the
        // array size.
        PrintTextLine(pad(pad(format("#%d:", slot), 5) + CQZVModuleListModel::ModuleTypeText(rec.get()))
                      + std::string(rec->comment, strnlen(rec->comment, sizeof rec->comment)));
        if (rec->typeCode >= 202 && rec->typeCode <= 245) {
            // A second bus node makes the choice ambiguous and resets the index; the count keeps a
            // third one from setting it again.
            busIndex = busNodes == 0 ? rec->catalogIndex : -1;
            ++busNodes;
        }
    }

    // System parameters.
    PrintTextLine("");
    PrintTextLine("");
    PrintTextLine(LoadTextOr(4000, "System") + ":");
    PrintTextLine("");
    // The defaults go in first so that the file's SYS_DATA, when present, is written over them.
    std::uint8_t sysData[8] = {};
    GetSysParamDefaults(busIndex, sysData);
    if (file.hasKey(kSection, "SYS_DATA"))
        ParseHexBytes(sysData, 8, readKey(file, "SYS_DATA").c_str());
    if (!printBlockItems('S', sysData, [busIndex](int k) { return GetModuleSysParam(busIndex, k); }))
        PrintTextLine("  " + LoadTextOr(4041, "No system parameters available."));

    // Both value sections are printed by default; only a single bus node can switch them off
    // through its system menu.
    bool idle = true, failSafe = true;
    if (busNodes == 1)
        GetSysMenuSwitches(GetModuleSysMenu(busIndex), idle, failSafe);

    for (int slot = 0; slot < 48; ++slot) {
        // The slot is read again, this time with all its keys; the record lives for this turn of
        // the loop only.
        RecordPtr rec = readRecord(file, slot, true);
        if (!rec)
            continue;
        ModuleRecord *m = rec.get();
        PrintTextLine("");
        PrintTextLine("");
        PrintTextLine(LoadMessageText(4044, {num(slot)}) + ": " + CQZVModuleListModel::ModuleTypeText(m));
        PrintTextLine("");
        // The mask keeps the hex form to two digits, also for a negative code: 195 prints as
        // "Code: 195 ($C3)".
        if (m->subcode != 0)
            printIdLine(format("Code: %d/%d ($%02X/$%02X)", m->typeCode, m->subcode, unsigned(m->typeCode) & 0xFF,
                               unsigned(m->subcode) & 0xFF));
        else
            printIdLine(format("Code: %d ($%02X)", m->typeCode, unsigned(m->typeCode) & 0xFF));
        printIdLine(m->inputCount > 0 ? format("Inputs: %dx %d Bit", m->inputCount, m->inputBits) : "Inputs: none");
        printIdLine(m->outputCount > 0 ? format("Outputs: %dx %d Bit", m->outputCount, m->outputBits)
                                       : "Outputs: none");
        // A module the catalogue doesn't know gives -1. Its catalogue texts and parameters are
        // then left out, while codes, serial number, revision and output values still print.
        const int n = FindCatalogModule(m);
        if (n != -1) {
            const std::pair<unsigned, std::string> ids[] = {{4111, GetModulePartNumber(n)},
                                                            {4101, GetModuleOrderCode(n)},
                                                            {4102, GetModuleOrderText(n)},
                                                            {4110, GetModuleDescription(n)}};
            for (const auto &[id, value] : ids)
                if (!value.empty())
                    printIdLine(LoadMessageText(id, {value}));
        }
        printIdLine(format("Serial: %X", unsigned(m->serialNumber)));
        printIdLine(format("Revision: %u", unsigned(m->revision)));
        if (n != -1) {
            // Runs without an upper limit and ends at the first number that has no info string.
            for (int k = 1;; ++k) {
                std::unique_ptr<ModuleInfoString> info = GetModuleInfoString(n, k);
                if (!info)
                    break;
                if (!info->supplement.empty())
                    printIdLine(info->label + ": " + info->supplement);
            }
        }
        PrintTextLine("");
        if (n != -1) {
            for (int k = 1; k <= kMaxItems; ++k) {
                ParamItemPtr item(ParseParamItem(GetModuleParamEntry(n, k).c_str(), nullptr));
                if (item)
                    PrintParamLines(m, item.get(), 0);
            }
        }
        if (m->typeCode == 183) {
            // The saved custom parameters of the file, not the catalogue's defaults.
            std::vector<std::string> lines;
            TwoChannelModule(m).WriteReportExtended(lines);
            for (const std::string &line : lines)
                PrintTextLine(line);
        }
        PrintTextLine("");
        if (n != -1) {
            for (int k = 1; k <= kMaxItems; ++k) {
                // Read-only items go through the same printer as the settable ones, so its
                // exclusions for types 183 and 195 hold here as well.
                ParamItemPtr item(ParseParamItem(GetModuleReadOnly(n, k).c_str(), nullptr));
                if (item)
                    PrintParamLines(m, item.get(), 0);
            }
        }
        if (m->typeCode == 195)
            printKvr(m);
        if (idle)
            printChannelValues(m, 4034, "Idlemode", false);
        if (failSafe)
            printChannelValues(m, 4027, "Failsafe", true);
    }

    PrintTextLine("");
    PrintTextLine("");
    PrintTextLine(LoadTextOr(4074, "Trace Parameters") + ":");
    PrintTextLine("");
    // Same scheme as the system parameters: defaults first, then the file's TRACE_PARAMS over
    // them.
    std::uint8_t trace[8] = {};
    GetTraceDefaults(busIndex, trace);
    if (file.hasKey(kSection, "TRACE_PARAMS"))
        ParseHexBytes(trace, 8, readKey(file, "TRACE_PARAMS").c_str());
    if (!printBlockItems('T', trace, [](int k) { return GetSystemTraceEntry(k); }))
        PrintTextLine("  " + LoadTextOr(4075, "No trace parameters available."));
}

// Returns the path of a file that matches the document's current state, or an empty string on
// failure. When temporary comes back true, the caller has to delete the file.
std::string CQZVConfigPrint::FileToPrint(CQZVKonfDoc &doc, bool *temporary)
{
    *temporary = false;
    if (!doc.GetPathName().empty() && !doc.IsModified())
        return doc.GetPathName();
    // Used only to reserve a unique name. Automatic removal is off because the file has to outlive
    // this object, and it is closed before SaveCopyAs writes to that path.
    QTemporaryFile tmp(QDir::tempPath() + QStringLiteral("/afxXXXXXX.qzv"));
    tmp.setAutoRemove(false);
    if (!tmp.open())
        return {};
    const std::string path = plat::toPath(tmp.fileName());
    tmp.close();
    // The flag is put back after saving, so printing an edited document leaves it marked as
    // modified.
    const bool modified = doc.IsModified();
    const bool saved = doc.SaveCopyAs(path);
    doc.SetModifiedFlag(modified);
    if (!saved) {
        // The reserved file already exists on disk even though saving failed, so it is removed
        // here.
        QFile::remove(tmp.fileName());
        return {};
    }
    *temporary = true;
    return path;
}

void CQZVConfigPrint::OnFilePrint(CQZVKonfDoc &doc, bool preview, QWidget *owner)
{
    bool temporary = false;
    const std::string path = FileToPrint(doc, &temporary);
    if (path.empty())
        return;
    if (preview)
        PrintPreviewProject(path, owner);
    else
        PrintProject(path, owner);
    // The copy is deleted as soon as the print or preview call returns, so that call must have
    // finished with the file by then.
    if (temporary)
        QFile::remove(plat::fromPath(path));
}

// Prints through PrintProjectDirect and reports its result; false also means that no file could be
// prepared.
bool CQZVConfigPrint::OnFilePrintDirect(CQZVKonfDoc &doc, QWidget *owner)
{
    bool temporary = false;
    const std::string path = FileToPrint(doc, &temporary);
    if (path.empty())
        return false;
    const bool printed = PrintProjectDirect(path, owner);
    if (temporary)
        QFile::remove(plat::fromPath(path));
    return printed;
}

void CQZVConfigPrint::Install()
{
    // The engine calls back with just a path, which is why the report has to be able to rebuild
    // everything from the file.
    GetPrintBodies().configuration = &CQZVConfigPrint::PrintConfigurationFile;
    SetPrintMessageHandler([](const std::string &text) {
        CQZVDocServices::instance().showMessage(text, QZVMsg::Ok | QZVMsg::IconStop);
    });
    // Lets the document reach printing through its services without depending on this class. The
    // result of direct printing is dropped here, and no preview is offered on this route.
    CQZVDocServices::instance().print = [](CQZVKonfDoc &doc, bool direct) {
        if (direct)
            OnFilePrintDirect(doc);
        else
            OnFilePrint(doc, false);
    };
}
