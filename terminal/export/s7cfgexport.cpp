/*
 * Turns the modules of a configuration document into the text lines of a STEP 7 .cfg, either as a
 * whole station from a template or as bare slot entries for a merge. ExportSiemensCfg picks the
 * bus by IsProfinetBusNode, lets one of the two builders fill a line vector and writes it to the
 * target. Both builders first load the device description, then walk the slots in order and append
 * module blocks. A cancelled dialog leaves the vector empty, which MergeSiemensCfg tests before it
 * goes on.
 */
#include "terminal/export/s7cfgexport.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/gsdmlreader.h"
#include "terminal/export/gsdreader.h"
#include "terminal/export/s7cfgreader.h"

#include "terminal/model/messagetext.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/valuecodec.h"

namespace {

constexpr unsigned kYesNoCancel = 0x3;
constexpr unsigned kIconQuestion = 0x20;
constexpr unsigned kDefaultButton2 = 0x100;

// The template's lines with the placeholders filled; message 565 for an unreadable template.
void appendTemplate(std::vector<std::string> &lines, const std::string &name,
                    const std::vector<std::pair<std::string, std::string>> &values)
{
    std::vector<std::string> templ;
    if (!ReadTextLines(ExportTemplatePath(name), templ))
        return;
    for (std::string line : templ) {
        for (const auto &[placeholder, value] : values)
            ReplaceAll(line, placeholder, value);
        lines.push_back(line);
    }
}

// A text for a quoted field of the file: the format knows no escape, so a double quote inside
// would end the field early; it becomes a single quote (and a line break a blank).
std::string quotedField(std::string text)
{
    // One character is swapped for one, so the length stays: 3/8" turns into 3/8', and a CR LF
    // pair into two blanks.
    for (char &c : text) {
        if (c == '"')
            c = '\'';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return text;
}

// The blank line after END separates the blocks; S7CfgReader::Parse takes it into the block before
// it, so it moves along with its entry in a merge.
void appendEntry(std::vector<std::string> &lines, const std::string &head)
{
    lines.push_back(head);
    lines.push_back("BEGIN");
    lines.push_back("END");
    lines.push_back("");
}

} // namespace

bool IsProfinetBusNode(const CQZVKonfDoc &doc)
{
    const ModuleRecord *master = doc.GetMasterModule();
    return master && master->typeCode >= 215 && master->typeCode <= 217;
}

int AskFastStartup(bool yesIsDefault)
{
    const int answer = ShowExportMessage(ExportText(235), kYesNoCancel | kIconQuestion | (yesIsDefault ? 0 : kDefaultButton2));
    if (answer == QZVMsg::IdCancel) {
        ShowExportMessage(ExportText(161), QZVMsg::IconInformation);
        return -1;
    }
    return answer == QZVMsg::IdYes ? 1 : 0;
}

void BuildProfinetCfg(CQZVKonfDoc &doc, std::vector<std::string> &lines, bool merge, bool fsu, int ioSystem,
                      int ioAddress)
{
    lines.clear();
    GsdmlUsableModules gsdml;
    gsdml.Load();
    if (gsdml.m_cancelled) {
        ShowExportMessage(ExportText(161), QZVMsg::IconInformation);
        return;
    }
    const ModuleRecord *master = doc.GetMasterModule();
    // Only type 217 counts as fibre. The flag and fsu go into DapId, Query and GetPlaceholder
    // alike, so that the station header and the slot entries fit the same access point.
    const bool fibre = master && master->typeCode == 217;
    if (!merge) {
        appendTemplate(lines, "ProfinetIOCfgTemplate.txt",
                       {{"%VKWVERSION%", ExportProgramVersion()},
                        {"%CREATEDDATE%", ExportTimeText("%x, %X")},
                        {"%GSDML_FILE%", quotedField(gsdml.GetFileName())},
                        {"%NODE_TYPE%", GsdmlUsableModules::DapId(fibre, fsu)}});
    }
    std::string warning;
    for (int k = 0; k < kSlotCount; ++k) {
        const ModuleRecord *rec = doc.GetModule(k);
        if (!rec)
            continue;
        std::vector<const GsdmlModule *> usable;
        gsdml.Query(fibre, fsu, rec->typeCode, rec->subcode, usable);
        const int n = int(usable.size());
        const int v = rec->variant;
        std::string id;
        // Type 195 without a usable module gets a fixed id and no warning; other modules without a
        // match fall to the placeholder below.
        if (n == 0 && rec->typeCode == 195) {
            id = "195";
        } else if (n > 0 && v >= 1 && v <= n) {
            // The variant counts from 1 and is turned into an index; for type 132 it counts from
            // the end of the list. With n = 4, variant 1 gives index 3 for type 132 and index 0
            // for other types.
            id = usable[std::size_t(rec->typeCode == 132 ? n - v : v - 1)]->GetModuleName();
        } else {
            // The slot still gets an entry, under the placeholder's name. The warning gathers the
            // module text and the one-based slot, and is shown as one message after the loop.
            id = gsdml.GetPlaceholder(fibre, fsu).GetModuleName();
            warning += plat::format(ExportText(236), GetModuleText(rec->catalogIndex).c_str(), k + 1);
        }
        appendEntry(lines, plat::format("IOSUBSYSTEM %d, IOADDRESS %d, SLOT %d, \"%s<%s>\", \"%s\"", ioSystem, ioAddress,
                                        k + 1, quotedField(gsdml.GetFileName()).c_str(), quotedField(id).c_str(),
                                        quotedField(GetModuleText(rec->catalogIndex)).c_str()));
    }
    if (!warning.empty())
        ShowExportMessage(warning, QZVMsg::Ok);
}

void BuildProfibusCfg(CQZVKonfDoc &doc, std::vector<std::string> &lines, bool merge, int dpMaster, int dpAddress,
                      bool checkAddress, int slotBase)
{
    lines.clear();
    CGSD gsd;
    gsd.Select();
    if (gsd.m_cancelled) {
        ShowExportMessage(ExportText(161), QZVMsg::IconInformation);
        return;
    }
    for (int k = 0; k < kSlotCount; ++k) {
        const ModuleRecord *rec = doc.GetModule(k);
        // The first module of type 202 or 153 that has read-only items supplies the station
        // address from its parameter image. The loop stops there, so later modules cannot change
        // it.
        if (!rec || (rec->typeCode != 202 && rec->typeCode != 153) || rec->readOnlyItemCount <= 0 || !rec->readOnlyItems)
            continue;
        const ParamItem &item = rec->readOnlyItems[0];
        std::int64_t value = 0;
        ExtractImageValue(0, item.byteOffset, item.bitOffset, item.bitWidth, rec->paramImage, nullptr, &value);
        // In a merge the address from the file stays and a difference is only reported, because
        // Merge finds the device by that address. In a plain export the module's value replaces
        // the default passed in.
        if (checkAddress && int(value) != dpAddress)
            ShowExportMessage(ExportText(163), QZVMsg::IconExclamation);
        else
            dpAddress = int(value);
        break;
    }
    if (!merge) {
        appendTemplate(lines, "ProfibusDPCfgTemplate.txt",
                       {{"%VKWVERSION%", ExportProgramVersion()},
                        {"%CREATEDDATE%", ExportTimeText("%x, %X")},
                        {"%GSD_FILE%", quotedField(gsd.GetFileName())},
                        {"%DPADDRESS%", plat::format("%d", dpAddress)}});
        // The slots are numbered as the template's master system numbers them, so that a later
        // merge into the file (which reads the base from there) keeps them in place.
        slotBase = FindDpSlotBase(lines, dpMaster);
    }
    for (int k = 0; k < kSlotCount; ++k) {
        const ModuleRecord *rec = doc.GetModule(k);
        GsdModule module;
        // The record's variant counts from 1, the argument here from 0. A module that is not found
        // gets no entry, but the slot number follows k, so its slot stays free: with base 1, k = 2
        // gives slot 3.
        if (!rec || !gsd.FindModule(rec->typeCode, rec->subcode, rec->variant - 1, module))
            continue;
        appendEntry(lines, plat::format("DPSUBSYSTEM %d, DPADDRESS %d, SLOT %d, \"%s\", \"%s\"", dpMaster, dpAddress,
                                        k + slotBase, quotedField(module.name).c_str(),
                                        quotedField(module.GetShortName()).c_str()));
    }
}

void ExportSiemensCfg(CQZVKonfDoc &doc, const std::string &target, const std::string &, bool)
{
    std::vector<std::string> lines;
    // Without its template the file would lack the station STEP 7 needs: the unreadable template
    // is said (565) and nothing is written.
    if (!ReadTextLines(ExportTemplatePath(IsProfinetBusNode(doc) ? "ProfinetIOCfgTemplate.txt" : "ProfibusDPCfgTemplate.txt"),
                       lines))
        return;
    lines.clear();
    if (IsProfinetBusNode(doc)) {
        const int fsu = AskFastStartup(false);
        if (fsu < 0)
            return;
        BuildProfinetCfg(doc, lines, false, fsu == 1, 100, 2);
    } else {
        // The 3 is only the address used when no module supplies one, and the slot base 0 is
        // replaced by the one found in the filled template.
        BuildProfibusCfg(doc, lines, false, 1, 3, false, 0);
    }
    WriteExportLines(target, lines, false, false);
}

void OnExportSiemensCfg(CQZVKonfDoc &doc)
{
    std::string path;
    RunExport(doc, 231, ExportFlags::Save, "cfg", path, ExportSiemensCfg);
}
