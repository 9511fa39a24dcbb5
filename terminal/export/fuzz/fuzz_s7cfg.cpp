// The STEP 7 configuration reader over arbitrary line lists, and a merge of its own records.
#include "terminal/export/s7cfgreader.h"

#include <cstddef>
#include <cstdint>

// Cuts the input at line feeds and runs the same lines through a fresh reader in each mode,
// PROFINET off and on: parse, list the master systems, merge, write back. The parse error flag is
// ignored on purpose, so the later steps also run on half-read records.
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
    for (bool profinet : {false, true}) {
        S7CfgReader reader(profinet);
        bool error = false;
        reader.Parse(lines, error);
        for (const S7CfgRecord &r : reader.GetMasterSystems())
            (void)r.GetMasterSystemText();
        // The copy keeps Merge's argument separate from the reader's own records.
        std::vector<S7CfgRecord> entries(reader.m_records.begin(), reader.m_records.end());
        reader.Merge(entries);
        std::vector<std::string> out;
        reader.GetLines(out);
    }
    return 0;
}
