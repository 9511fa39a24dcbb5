/*
 * Replaces one generic Ethernet module in an existing L5K file with the terminal's current
 * configuration. The file is read and searched for candidate blocks, one is chosen, and a fresh
 * project is built in memory to supply the new data. The result combines the old block's header,
 * with updated connection sizes, and the fresh block from its ConfigData line on. The target is
 * written only at the very end, so each earlier return leaves it alone.
 */
#include "terminal/export/l5kexport.h"

#include "terminal/export/exportframe.h"
#include "terminal/export/exporttexts.h"
#include "terminal/export/l5kmoduleblock.h"

#include "appservices/texthelpers.h"
#include "terminal/model/messagetext.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"

namespace {

// Plain ASCII and empty text count as UTF-8. A Windows-1252 "é" (0xE9) announces two continuation
// bytes, so a following letter "t" (0x74) makes the check fail. Lead bytes 0xC0 and 0xC1 are
// refused because they could only start overlong forms, and a sequence cut off by the end of the
// text fails as well.
bool isValidUtf8(const std::string &bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || c < 0xC2 || i + std::size_t(more) >= n)
            return false;
        for (int k = 1; k <= more; ++k)
            if ((s[i + std::size_t(k)] & 0xC0) != 0x80)
                return false;
        i += std::size_t(more) + 1;
    }
    return true;
}

} // namespace

bool MergeL5K(CQZVKonfDoc &doc, const std::string &target)
{
    MergeFile file;
    if (!ReadMergeFile(target, file))
        return false;
    const std::vector<std::string> &fileLines = file.lines, &fileEnds = file.ends;
    const std::string &bytes = file.bytes;
    std::string reason;
    // Each block keeps a pointer to fileLines, so file must stay alive and unchanged while the
    // blocks are in use.
    const std::vector<L5kModuleBlock> blocks = CollectL5KModuleBlocks(fileLines);
    if (blocks.empty()) {
        ShowExportMessage(FillMessageText(ExportText(566), {MessagePath(target)}), QZVMsg::IconStop);
        return false;
    }
    // A single candidate is taken without asking. With several, a missing prompt counts as a
    // cancel, and preselect stays 0 unless the bus node has type code 212 and a readable address.
    int chosen = 0;
    if (blocks.size() > 1) {
        std::uint32_t preselect = 0;
        const ModuleRecord *master = doc.GetMasterModule();
        if (master && master->typeCode == 212)
            GetBusNodeAddress(doc, preselect);
        const auto &choose = GetExportPrompts().chooseL5kBlock;
        chosen = choose ? choose(blocks, preselect) : -1;
        if (chosen < 0 || chosen >= int(blocks.size()))
            return false;
    }
    std::vector<std::string> newLines;
    BuildL5K(doc, newLines);
    if (newLines.empty())
        return false;
    int newStart = 0, newEnd = -1;
    if (!FindL5KModuleBlock(newLines, newStart, newEnd))
        return false;
    L5kModule fresh;
    fresh.Parse(newLines, newStart);

    // Name, node address and the other attributes come from the existing file, so references to
    // the module in that project still fit. Only the two sizes must follow the new data.
    L5kModule header = blocks[std::size_t(chosen)].module;
    header.SetPrimCxnInputSize(fresh.GetPrimCxnInputSize());
    header.SetPrimCxnOutputSize(fresh.GetPrimCxnOutputSize());
    std::vector<std::string> headerLines;
    header.WriteHeader(headerLines, 1);
    int from = newStart;
    while (from <= newEnd && newLines[std::size_t(from)].find("ConfigData") == std::string::npos)
        ++from;

    // The file keeps one encoding: a UTF-8 file gets the new lines as UTF-8 and its own header
    // lines as they were; a Windows-1252 file gets everything in Windows-1252.
    const bool utf8File = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 || isValidUtf8(bytes);
    // Everything outside the block keeps its bytes, line ends included; the new lines take the
    // file's own line end, and the last of them the end the old block's last line had (none at
    // the end of a file without a final line end).
    const L5kModuleBlock &block = blocks[std::size_t(chosen)];
    const std::string &eol = file.eol;
    std::vector<std::string> replacement = headerLines;
    for (int i = from; i <= newEnd; ++i)
        replacement.push_back(utf8File ? AnsiToUtf8(newLines[std::size_t(i)]) : newLines[std::size_t(i)]);
    std::string out;
    for (int i = 0; i < block.moduleLine; ++i)
        out += fileLines[std::size_t(i)] + fileEnds[std::size_t(i)];
    for (std::size_t i = 0; i < replacement.size(); ++i)
        out += replacement[i] + (i + 1 < replacement.size() ? eol : fileEnds[std::size_t(block.endLine)]);
    for (std::size_t i = std::size_t(block.endLine) + 1; i < fileLines.size(); ++i)
        out += fileLines[i] + fileEnds[i];
    if (!WriteFileAtomically(target, out, &reason)) {
        ShowOpenFileError(target, reason);
        return false;
    }
    return true;
}

void OnMergeL5K(CQZVKonfDoc &doc)
{
    std::string path;
    RunExport(doc, 230, ExportFlags::Open, "L5K", path,
              [](CQZVKonfDoc &d, const std::string &target, const std::string &, bool) { MergeL5K(d, target); });
}
