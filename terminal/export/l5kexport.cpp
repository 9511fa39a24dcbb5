/*
 * Builds a complete L5K project as a list of lines and hands it to the export frame for writing.
 * BuildL5K first gathers the parts that vary (terminal address, module name, byte arrays,
 * connection sizes) and then sets them into a fixed project frame. The list is cleared at the
 * start and stays empty on a refusal, which is how the merge notices one. The merge also parses
 * these lines to cut out its module block, so the wording of the frame matters beyond the exported
 * file.
 */
#include "terminal/export/l5kexport.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/l5kconfigdata.h"

#include "appservices/texthelpers.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvkonfhelpers.h"
#include "terminal/model/valuecodec.h"

#include <memory>

namespace {

constexpr int kMaxConfigBytes = 400;
const char *const kControllerPortAddress = "10.8.64.236";
const char *const kDefaultTerminalAddress = "192.168.1.2";

// The bus node's second catalogue parameter item (its IP address) and the value it holds.
bool readAddressItem(const CQZVKonfDoc &doc, std::int64_t &value, int &number, int &width)
{
    const ModuleRecord *master = doc.GetMasterModule();
    if (!master)
        return false;
    // The catalogue entry gives only the item's place and width; the value comes from the master's
    // paramImage. Both failures return before an output is written, so callers keep their start
    // values.
    ParamItemPtr item(ParseParamItem(GetModuleParamEntry(master->catalogIndex, 2).c_str(), nullptr));
    if (!item)
        return false;
    value = 0;
    ExtractImageValue(7, item->byteOffset, item->bitOffset, item->bitWidth, master->paramImage, nullptr, &value);
    number = item->number;
    width = item->bitWidth;
    return true;
}

std::string terminalAddress(const CQZVKonfDoc &doc)
{
    const ModuleRecord *master = doc.GetMasterModule();
    // Bus nodes of other type codes get the default address even if their catalogue entry has an
    // address item; GetBusNodeAddress makes no such distinction.
    if (!master || (master->typeCode != 212 && master->typeCode != 222 && master->typeCode != 224))
        return kDefaultTerminalAddress;
    std::int64_t value = 0;
    int number = 0, width = 0;
    if (!readAddressItem(doc, value, number, width))
        return kDefaultTerminalAddress;
    const std::string text = FormatValue(0, number, 7, width, value, nullptr);
    return text == "0.0.0.0" || text.empty() ? kDefaultTerminalAddress : text;
}

// Puts 30 values on a line but never leaves the last value alone on one: 31 bytes stay on a single
// line, because i = 30 exceeds n - 2 = 29, while 32 bytes break into 30 and 2. An empty array
// gives just first and lastSuffix on one line.
void addValueLines(std::vector<std::string> &lines, const std::string &first, const std::vector<std::int8_t> &bytes,
                   int continuationTabs, const char *lastSuffix)
{
    std::string line = first;
    const int n = int(bytes.size());
    for (int i = 0; i < n; ++i) {
        if (i >= 1 && i <= n - 2 && i % 30 == 0) {
            lines.push_back(line);
            line = MakeTabString(continuationTabs);
        }
        line += plat::format(i == n - 1 ? "%d" : "%d,", int(bytes[std::size_t(i)]));
    }
    line += lastSuffix;
    lines.push_back(line);
}

void addComments(std::vector<std::string> &lines, const std::vector<std::string> &comments, int tabs)
{
    for (std::size_t i = 0; i < comments.size(); ++i)
        lines.push_back(MakeTabString(tabs) + comments[i] + (i + 1 < comments.size() ? "," : ""));
}

void writeIoDataTag(std::vector<std::string> &lines, const std::vector<std::string> &comments,
                    const std::vector<std::int8_t> &bytes, bool input)
{
    lines.push_back(MakeTabString(3) + (input ? "InputData" : "OutputData"));
    lines.push_back(MakeTabString(3) + "(");
    addComments(lines, comments, 4);
    lines.push_back(MakeTabString(3) + ")");
    addValueLines(lines, MakeTabString(3) + ":= [[", bytes, 4, "]];");
}

} // namespace

// Leaves address untouched on failure, so a caller's preset value survives.
bool GetBusNodeAddress(const CQZVKonfDoc &doc, std::uint32_t &address)
{
    std::int64_t value = 0;
    int number = 0, width = 0;
    if (!readAddressItem(doc, value, number, width))
        return false;
    address = std::uint32_t(value);
    return true;
}

std::string GetL5KModuleName(const CQZVKonfDoc &doc)
{
    std::string name = doc.GetPathName().empty() ? std::string("Valtaro_QZV") : ExportFileName(doc.GetPathName());
    // The search restarts from the beginning after each removal, so an ending formed by the
    // removal goes too: "a.q.qzvzv" becomes "a.qzv" and then "a". The match is case-sensitive.
    for (std::size_t pos; (pos = name.find(".qzv")) != std::string::npos;)
        name.erase(pos, 4);
    // The name is a file-system string (UTF-8): each character, however many bytes it takes,
    // gives one character of the Logix name.
    std::string logix;
    // UTF-8 continuation bytes (binary 10xxxxxx) add nothing and the lead byte gives the "_", so
    // "Prüf 1" becomes "Pr_f_1".
    for (const char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            logix += c;
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            logix += '_';
    }
    return logix;
}

void BuildL5K(CQZVKonfDoc &doc, std::vector<std::string> &lines)
{
    lines.clear();
    if (!doc.GetMasterModule())
        return;
    const std::string address = terminalAddress(doc);
    const std::string name = GetL5KModuleName(doc);
    L5kConfigData data(doc);
    data.Build();
    // Tested before the first line is added, so a refusal leaves the list empty. Exactly 400 bytes
    // still pass.
    if (int(data.m_config.size()) > kMaxConfigBytes) {
        ShowExportMessage(ExportText(4118), QZVMsg::IconStop);
        return;
    }
    // AddModuleIOBytes adds to both totals slot by slot, so they must start at zero. The merge
    // later copies these two sizes into the header of the existing file.
    int inputSize = 0, outputSize = 0;
    for (int s = 0; s < kSlotCount; ++s)
        AddModuleIOBytes(doc.GetModule(s), &inputSize, &outputSize);

    const std::string t1 = MakeTabString(1), t2 = MakeTabString(2), t3 = MakeTabString(3);
    // The merge depends on this layout: it finds the terminal by Vendor 1, ProductType 0 and
    // ProductCode 18, which the two modules before it do not have, and takes everything from the
    // "ConfigData" line on. That word must therefore stay on a line of its own after the header.
    lines = {
        "(*********************************************",
        "",
        "  Import-Export",
        "  Version   := RSLogix 5000 v17.00",
        "  Owner     := Valtaro, Valtaro",
        "  Exported  := Mon Feb 07 14:12:57 2011",
        "",
        "  Note:  File encoded in UTF-8.  Only edit file in a program ",
        "         which supports UTF-8 (like Notepad, not Wordpad).",
        "",
        "**********************************************)",
        "IE_VER := 2.8;",
        "CONTROLLER WorkingProject (ProcessorType := 1769-L32E,  Major := 13, _TimeSlice := 20)",
        t1 + "MODULE Controller (Parent := Controller, CatalogNumber := 1769-L32E,",
        t2 + "Vendor := 1, ProductType := 14, ProductCode := 77, Major := 13, Minor := 19,",
        t2 + "PortLabel := RxBACKPLANE, ChassisSize := 4, Slot := 0, Mode := 2#0000_0000_0000_0001,",
        t2 + "CompatibleModule := 0, KeyMask := 2#0000_0000_0001_1111)",
        t1 + "END_MODULE",
        t1 + "MODULE LocalENB (Parent := Controller,CatalogNumber := 1769-L32E Ethernet Port,",
        t2 + "Vendor := 1,ProductType := 12,ProductCode := 158,Major := 13,Minor := 1,",
        t2 + "PortLabel := RxBACKPLANE,Slot := 1,NodeAddress := " + kControllerPortAddress + ",Mode := 2#0000_0000_0000_0000,",
        t2 + "CompatibleModule := 0,KeyMask := 2#0000_0000_0000_0000)",
        t1 + "END_MODULE",
        t1 + "MODULE " + name + " (Parent := LocalENB,CatalogNumber := ETHERNET-MODULE,",
        t2 + "Vendor := 1,ProductType := 0,ProductCode := 18,Major := 1,Minor := 1,PortLabel := ENet,",
        t2 + "NodeAddress := " + address + ",CommMethod := 536870916,ConfigMethod := 8388612,Mode := 2#0000_0000_0000_0000,",
        t2 + plat::format("CompatibleModule := 0,KeyMask := 2#0000_0000_0000_0000,PrimCxnInputSize := %d,PrimCxnOutputSize := "
                    "%d,SecCxnInputSize := 0,SecCxnOutputSize := 0)",
                    inputSize, outputSize),
        t2 + "ConfigData",
        t2 + "(",
    };
    addComments(lines, data.m_configComments, 3);
    lines.push_back(t2 + ")");
    // The leading number is four more than the count of bytes listed: 20 configuration bytes give
    // ":= [24,102,[".
    addValueLines(lines, t2 + plat::format(":= [%d,102,[", int(data.m_config.size()) + 4), data.m_config, 3, "]];");
    lines.push_back(t2 + "CONNECTION Standard (Rate := 10000,InputCxnPoint := 101,OutputCxnPoint := 100,EventID := 0)");
    // A direction without data gets no tag at all, which also avoids an empty value list.
    if (!data.m_input.empty())
        writeIoDataTag(lines, data.m_inputComments, data.m_input, true);
    if (!data.m_output.empty())
        writeIoDataTag(lines, data.m_outputComments, data.m_output, false);
    lines.push_back(t2 + "END_CONNECTION");
    lines.push_back(t1 + "END_MODULE");
    lines.push_back("END_CONTROLLER");
}

// The two unnamed parameters are not used here, but RunExport takes this function as its callback,
// so the signature has to stay.
void ExportL5K(CQZVKonfDoc &doc, const std::string &target, const std::string &, bool)
{
    std::vector<std::string> lines;
    BuildL5K(doc, lines);
    WriteExportLines(target, lines, true, false);
}

void OnExportL5K(CQZVKonfDoc &doc)
{
    std::string path;
    RunExport(doc, 230, ExportFlags::Save, "L5K", path, ExportL5K);
}
