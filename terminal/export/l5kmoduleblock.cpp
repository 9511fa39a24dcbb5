/*
 * Walks the lines of an L5K file from one MODULE line to its END_MODULE and reports the blocks
 * whose header identifies a generic Ethernet module. The collecting function repeats this search
 * behind each hit and parses the header again to keep it with the block.
 */
#include "terminal/export/l5kmoduleblock.h"

namespace {

// The result is a view into line, so it must not outlive that string.
std::string_view withoutIndent(const std::string &line)
{
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string::npos ? std::string_view() : std::string_view(line).substr(first);
}

} // namespace

bool FindL5KModuleBlock(const std::vector<std::string> &lines, int &start, int &end)
{
    end = -1;
    bool inside = false;
    bool candidate = false;
    int blockStart = -1;
    for (int i = start < 0 ? 0 : start; i < int(lines.size()); ++i) {
        const std::string_view line = withoutIndent(lines[std::size_t(i)]);
        if (!inside) {
            if (line.substr(0, 6) != "MODULE")
                continue;
            // A new record for each block keeps values of an earlier header from carrying over
            // when Parse fails. Such a block has Vendor 0 and is no candidate.
            L5kModule header;
            header.Parse(lines, i);
            candidate = header.GetVendor() == 1 && header.GetProductType() == 0 && header.GetProductCode() == 18;
            blockStart = i;
            inside = true;
            continue;
        }
        if (line.find("END_MODULE") == std::string_view::npos)
            continue;
        if (candidate) {
            start = blockStart;
            end = i;
            return true;
        }
        inside = false;
    }
    return false;
}

std::vector<L5kModuleBlock> CollectL5KModuleBlocks(const std::vector<std::string> &lines)
{
    std::vector<L5kModuleBlock> blocks;
    int start = 0;
    int end = -1;
    while (FindL5KModuleBlock(lines, start, end)) {
        L5kModuleBlock block;
        block.lines = &lines;
        block.moduleLine = start;
        block.endLine = end;
        block.module.Parse(lines, start);
        blocks.push_back(std::move(block));
        start = end + 1;
    }
    return blocks;
}
