// The L5K block reader over arbitrary files: blocks, headers written back, unquoted searches.
#include "terminal/export/l5kmoduleblock.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Cuts the input at line feeds and feeds the lines to the block collector and the module parser,
// and the uncut text to the quote-aware search. Results are dropped, because only a crash or a
// sanitizer report counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    for (const L5kModuleBlock &block : CollectL5KModuleBlocks(lines)) {
        std::vector<std::string> header;
        block.module.WriteHeader(header, 1);
        (void)block.module.GetNodeAddress();
        (void)block.module.GetPrimCxnInputSize();
    }
    for (int start = -1; start <= int(text.size()); start += 7)
        (void)FindUnquoted(start, text, ",");
    // One module is reused for up to 64 start lines, so Parse also meets what earlier calls left
    // behind.
    L5kModule any;
    for (int i = 0; i < int(lines.size()) && i < 64; ++i)
        (void)any.Parse(lines, i);
    return 0;
}
