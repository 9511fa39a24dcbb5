/*
 * Builds the POWERLINK XDC file for one node from a template and the modules of the document.
 * OnExportXdc finds the node id and hands RunExport a callback to ExportXdc, which lets BuildXdc
 * make the lines and then writes them. BuildXdc copies the template, fills in its empty attributes
 * and, at a marker line, takes the lines below it as patterns for one of the block functions.
 * These repeat the patterns for the occupied slots or the system parameters. Data types,
 * parameters and channels refer to each other by identifiers made from slot and sub-index, so
 * their numbering must agree.
 */
#include "terminal/export/xdcexport.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exportsettings.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/xdcmoduleobjects.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvuploadjob.h"

#include <QCoreApplication>

namespace {

// Takes the text by value, so the template patterns stay unchanged for the next module and calls
// can be nested, the innermost running first.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    ReplaceAll(text, from, to);
    return text;
}

// The word becomes part of names in the file, such as "Technology" for type code 170. Codes
// outside 1 to 245 give "Unknown".
std::string category(int typeCode)
{
    if (typeCode >= 1 && typeCode <= 127)
        return "Digital";
    if (typeCode >= 128 && typeCode <= 152)
        return "Analogue";
    if (typeCode >= 153 && typeCode <= 245)
        return "Technology";
    return "Unknown";
}

// The slot is written in hexadecimal: slot 10 with sub-index 1 gives Index200A_Sub01. A change of
// the format here reaches definitions and references alike.
std::string index(int slot, int sub)
{
    return plat::format("Index20%02X_Sub%02X", slot & 0xFF, sub & 0xFF);
}

// Goes through the text once, so the '&' of an entity just written is not escaped again. Bytes of
// multi-byte UTF-8 characters pass unchanged. The input must not be escaped yet.
std::string xmlEscaped(const std::string &utf8)
{
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c; break;
        }
    }
    return out;
}

enum class Block { DataTypes, Parameters, Channels, Identification, SystemParameters, ModuleObjects };

// Ties a template line to the function that replaces the lines after it.
struct Marker
{
    // Looked for anywhere in the line, so indentation and further attributes do not matter.
    const char *text;
    Block block;
    // Number of pattern lines below the marker. It must cover the highest t[] index the block
    // function uses and match the template: too large a number swallows ordinary lines, too small
    // a number lets patterns into the output.
    int lines;
};

const Marker kMarkers[] = {
    {"<!-- begin data types -->", Block::DataTypes, 5},
    {"<!-- begin parameters -->", Block::Parameters, 4},
    {"<!-- begin channels -->", Block::Channels, 4},
    {"ModuleIdentification_AU64", Block::Identification, 2},
    {"GlobalSystemParameter_AU8", Block::SystemParameters, 1},
    {"<Object index=\"2100\" name=\"\" objectType=\"9\">", Block::ModuleObjects, 8},
};

// Writes five lines for each direction a module has. An empty slot, or a module without inputs and
// outputs, adds nothing.
void dataTypes(CQZVKonfDoc &doc, std::vector<std::string> &out, const std::vector<std::string> &t)
{
    for (int i = 0; i < kSlotCount; ++i) {
        const ModuleRecord *rec = doc.GetModule(i);
        if (!rec)
            continue;
        // Sub-index of the direction being written. The lambda holds it by reference, so the
        // outputs get 2 after inputs and 1 when the module has none.
        int s = 1;
        auto direction = [&](int count, int bits, const char *kind, const char *what) {
            // A module with four 8-bit outputs gets the name "Outputs: 4 x 8 Bit".
            out.push_back(replaced(replaced(t[0], "name=\" \"", plat::format("name=\"%s: %d x %d Bit\"", kind, count, bits)),
                                   "Index20xx_Subxx", index(i, s)));
            out.push_back(replaced(replaced(replaced(t[1], "slot_x_type_CH",
                                                     plat::format("slot_%d_%s%s_CH", i, category(rec->typeCode).c_str(), what)),
                                            "Index20xx_Subxx", index(i, s)),
                                   "size=\"1\"", plat::format("size=\"%d\"", count)));
            out.push_back(replaced(t[2], "USINT", GetIecTypeName(count, bits)));
            out.push_back(t[3]);
            out.push_back(t[4]);
        };
        if (rec->inputCount > 0) {
            direction(rec->inputCount, rec->inputBits, "Inputs", "Input");
            s = 2;
        }
        if (rec->outputCount > 0)
            direction(rec->outputCount, rec->outputBits, "Outputs", "Output");
    }
}

// Slots and sub-indexes run exactly as in dataTypes(), since both blocks must come to the same
// identifiers.
void parameters(CQZVKonfDoc &doc, std::vector<std::string> &out, const std::vector<std::string> &t)
{
    for (int i = 0; i < kSlotCount; ++i) {
        const ModuleRecord *rec = doc.GetModule(i);
        if (!rec)
            continue;
        int s = 1;
        auto direction = [&](bool readOnly, const char *what) {
            // The pattern grants readWrite, which stays for outputs; inputs are reduced to read.
            out.push_back(replaced(readOnly ? replaced(t[0], "readWrite", "read") : t[0], "Index20xx_Subxx", index(i, s)));
            out.push_back(replaced(t[1], "MOD_xImage", std::string("MOD_") + what + "Image"));
            out.push_back(replaced(t[2], "Index20xx_Subxx", index(i, s)));
            out.push_back(t[3]);
        };
        if (rec->inputCount > 0) {
            direction(true, "Input");
            s = 2;
        }
        if (rec->outputCount > 0)
            direction(false, "Output");
    }
}

void channels(CQZVKonfDoc &doc, std::vector<std::string> &out, const std::vector<std::string> &t)
{
    // Counts occupied slots, not slot numbers: with modules in slots 0 and 3, the second one gets
    // object 2001.
    int object = 0x2000;
    for (int i = 0; i < kSlotCount; ++i) {
        const ModuleRecord *rec = doc.GetModule(i);
        if (!rec)
            continue;
        const bool in = rec->inputCount > 0, outp = rec->outputCount > 0;
        // The object number goes in before the module's text, so a "2000" within a catalogue text
        // is not replaced. MakeIdentifier escapes that text for XML and keeps its spaces.
        out.push_back(replaced(replaced(t[0], "2000", plat::format("%X", object)), "slot x",
                               plat::format("slot %d - ", i) + MakeIdentifier(GetModuleText(rec->catalogIndex), true)));
        // One entry for each direction, so 0, 1 or 2.
        out.push_back(replaced(t[1], "defaultValue=\"1\"", plat::format("defaultValue=\"%d\"", int(in) + int(outp))));
        auto entry = [&](int sub, const char *what, const char *pdo) {
            std::string line = replaced(t[2], "subIndex=\"01\"", plat::format("subIndex=\"%02X\"", sub));
            line = replaced(line, "name=\" \"", "name=\"" + category(rec->typeCode) + what + "\"");
            line = replaced(line, "PDOmapping=\"\"", std::string("PDOmapping=\"") + pdo + "\"");
            // The entry refers to the parameter of its slot (the object index counts modules, not
            // slots, and would name a parameter that does not exist).
            out.push_back(replaced(line, "uniqueIDRef=\"Index20xx_Subxx\"", "uniqueIDRef=\"" + index(i, sub) + "\""));
        };
        // The directions are seen from the device: it transmits its inputs (TPDO) and receives its
        // outputs (RPDO).
        if (in)
            entry(1, "Input", "TPDO");
        // The same choice as s in dataTypes() and parameters(); if they differ, the reference
        // points to an identifier that is not there.
        if (outp)
            entry(in ? 2 : 1, "Output", "RPDO");
        out.push_back(t[3]);
        // Counts on even for a module without inputs and outputs, because its object has been
        // written too.
        ++object;
    }
}

void identification(CQZVKonfDoc &doc, std::vector<std::string> &out, const std::vector<std::string> &t)
{
    // The records are collected first because the number of modules stands before the entries.
    ModuleRecord *slots[kSlotCount];
    for (int i = 0; i < kSlotCount; ++i)
        slots[i] = doc.GetModule(i);
    out.push_back(replaced(t[0], "defaultValue=\"1\"", plat::format("defaultValue=\"%d\"", CountModules(slots))));
    for (int i = 0; i < kSlotCount; ++i) {
        const ModuleRecord *rec = slots[i];
        if (!rec)
            continue;
        int inSize = rec->inputBits * rec->inputCount;
        int outSize = rec->outputBits * rec->outputCount;
        // Type codes up to 127 keep their size in bits, higher ones are given in bytes: 4 outputs
        // of 8 bits are 32 bits and become 4.
        if (rec->typeCode > 127) {
            inSize /= 8;
            outSize /= 8;
        }
        // Type 224 without input data still reports one input channel, which gives
        // 0x000100000000E004 for subcode 4.
        const int inChannels = inSize == 0 && rec->typeCode == 224 ? 1 : rec->inputCount;
        // Sub-index 0 holds the number of entries, so slot 0 starts at 01 and slot 3 gets 04. The
        // name keeps the plain slot number.
        std::string line = replaced(t[1], "subIndex=\"01\"", plat::format("subIndex=\"%02X\"", (i + 1) & 0xFF));
        line = replaced(line, "Slotx_IdentNumber_U64", plat::format("Slot%d_IdentNumber_U64", i));
        // Sixteen digits for a 64-bit value: input size, input channels, output size, output
        // channels, two zero bytes, type code, subcode. The masks keep each field at two digits so
        // that the later ones do not shift.
        out.push_back(replaced(line, "actualValue=\"\"",
                               plat::format("actualValue=\"0x%02X%02X%02X%02X0000%02X%02X\"", inSize & 0xFF, inChannels & 0xFF,
                                      outSize & 0xFF, rec->outputCount & 0xFF, rec->typeCode & 0xFF, rec->subcode & 0xFF)));
    }
}

// Parses the master module's system parameters first and writes them afterwards, because their
// number is part of the line before them.
void systemParameters(CQZVKonfDoc &doc, std::vector<std::string> &out, const std::vector<std::string> &t)
{
    const ModuleRecord *master = doc.GetMasterModule();
    std::vector<ParamItem *> items;
    for (int k = 1; k <= 31; ++k) {
        // Numbers that give no item are left out and not counted. Without a master module the
        // look-up runs with catalogue index -1.
        ParamItem *item = ParseModuleParamItem(GetModuleSysParam(master ? master->catalogIndex : -1, k).c_str());
        if (!item)
            continue;
        item->SetText(GetParamText('S', item->number).c_str());
        items.push_back(item);
    }
    out.push_back(replaced(t[0], "defaultValue=\"\"", plat::format("defaultValue=\"%d\"", int(items.size()))));
    int counter = 1;
    for (ParamItem *item : items) {
        AppendXdcSubObject(out, item, 'S', counter, doc.m_sysData, int(sizeof doc.m_sysData));
        // The parsed items belong to this function, so each is freed once its lines are written. A
        // return added between the two loops would leak them.
        FreeParamItem(item);
    }
}

} // namespace

// Node 12 gives a name ending in _012.xdc; the vendor id in front is the one that also selects the
// template.
std::string XdcFileName(int nodeId)
{
    return plat::format("%08X_QZV_WX52_%03d.xdc", GetMakerPowerlinkVendorId(), nodeId);
}

std::string XdcTemplatePath()
{
    return ExportTemplatePath(plat::format("%08X_QZV_WX52_basic.xdc", GetMakerPowerlinkVendorId()));
}

// The lines are cleared at the start, so they are empty when the template cannot be read and never
// hold the result of an earlier call.
void BuildXdc(CQZVKonfDoc &doc, std::vector<std::string> &lines, const std::string &fileName, int nodeId)
{
    lines.clear();
    // Stays in place when Qt knows no application path, as happens without an application object.
    std::string version = "?.?.?";
    if (!QCoreApplication::applicationFilePath().isEmpty())
        version = replaced(ExportProgramVersion(), "QZV-VKW ", "");
    const std::string creator = xmlEscaped("VKW Valtaro Maintenance Tool version " + version);
    const std::string date = ExportTimeText("%Y-%m-%d");
    const std::string time = ExportTimeText("%H:%M:%S");
    // Each search text includes the empty quotes, so an attribute that already has a value in the
    // template is kept. Creator and file name are escaped because they land inside quotes.
    const std::pair<std::string, std::string> placeholders[] = {
        {"fileCreator=\"\"", "fileCreator=\"" + creator + "\""},
        {"fileModifiedBy=\"\"", "fileModifiedBy=\"" + creator + "\""},
        {"fileName=\"\"", "fileName=\"" + xmlEscaped(fileName) + "\""},
        {"fileCreationDate=\"\"", "fileCreationDate=\"" + date + "\""},
        {"fileCreationTime=\"\"", "fileCreationTime=\"" + time + "\""},
        {"fileModificationDate=\"\"", "fileModificationDate=\"" + date + "\""},
        {"fileModificationTime=\"\"", "fileModificationTime=\"" + time + "\""},
        {"<productName readOnly=\"true\">QZV-WX52_xxx</productName>",
         plat::format("<productName readOnly=\"true\">QZV-WX52_%d</productName>", nodeId)},
    };
    std::vector<std::string> templ;
    if (!ReadTextLines(XdcTemplatePath(), templ))
        return;
    for (std::size_t n = 0; n < templ.size(); ++n) {
        std::string line = templ[n];
        for (const auto &[from, to] : placeholders)
            ReplaceAll(line, from, to);
        if (line.find("general Valtaro QZV-terminal") != std::string::npos)
            ReplaceAll(line, "general Valtaro QZV-terminal", "modular Valtaro QZV-terminal");
        else if (line.find("allgemeines Valtaro QZV-Terminal") != std::string::npos)
            ReplaceAll(line, "allgemeines Valtaro QZV-Terminal", "modulares Valtaro QZV-Terminal");
        // The marker line itself is part of the output and comes before the lines made from its
        // patterns.
        lines.push_back(line);
        for (const Marker &marker : kMarkers) {
            if (line.find(marker.text) == std::string::npos)
                continue;
            // A template that ends inside a block gives empty block lines.
            std::vector<std::string> block;
            // Moving n on takes the patterns out of the copy, so they get no placeholder
            // replacement and are not searched for markers. The block gets its full number of
            // lines in any case, which the fixed t[] indexes rely on.
            for (int k = 0; k < marker.lines; ++k)
                block.push_back(n + 1 < templ.size() ? templ[++n] : std::string());
            switch (marker.block) {
            case Block::DataTypes: dataTypes(doc, lines, block); break;
            case Block::Parameters: parameters(doc, lines, block); break;
            case Block::Channels: channels(doc, lines, block); break;
            case Block::Identification: identification(doc, lines, block); break;
            case Block::SystemParameters: systemParameters(doc, lines, block); break;
            case Block::ModuleObjects: AppendXdcModuleObjects(doc, lines, block); break;
            }
            // One marker per line: n already stands on the last pattern line, so a second match
            // would take the lines that follow.
            break;
        }
    }
}

// The name inside the file comes from the target, which need not be the name proposed by
// OnExportXdc.
void ExportXdc(CQZVKonfDoc &doc, const std::string &target, int nodeId)
{
    std::vector<std::string> lines;
    BuildXdc(doc, lines, ExportFileName(target), nodeId);
    WriteExportLines(target, lines, false, false);
}

// Online, the node id is read from the master module; offline, the user is asked.
void OnExportXdc(CQZVKonfDoc &doc)
{
    int nodeId = -1;
    if (IsOnlineMode()) {
        CQZVDocServices &services = CQZVDocServices::instance();
        const int master = doc.FindMasterSlot();
        // Without an upload service or a master module the export ends here without a message.
        if (!services.runUpload || master < 0)
            return;
        QZVUploadJob job;
        job.autoClose = true;
        job.operationMask = 0x1;
        job.moduleIndex = master;
        const bool ok = services.runUpload(job);
        // The node id must be copied out of the uploaded record before freeUpload() below.
        if (ok && job.modules[master])
            nodeId = int(job.modules[master]->dil1);
        // Runs after a failed upload too, which is why the result is checked afterwards.
        services.freeUpload(job);
        if (!ok || nodeId < 0)
            return;
    } else {
        const auto &choose = GetExportPrompts().chooseNode;
        // An unset prompt counts as a cancel, like any answer below 1.
        nodeId = choose ? choose() : -1;
        if (nodeId < 1) {
            ShowExportMessage(ExportText(161), QZVMsg::IconInformation);
            return;
        }
    }
    std::string path = XdcFileName(nodeId);
    // The callback keeps its own copy of the node id and gets the target from RunExport, so the
    // path may still change after the proposal.
    RunExport(doc, 233, ExportFlags::Save, "xdc", path,
              [nodeId](CQZVKonfDoc &d, const std::string &target, const std::string &, bool) { ExportXdc(d, target, nodeId); });
}
