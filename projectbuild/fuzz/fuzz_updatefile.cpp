// Two run files (the input split by its first byte) turned into an update file, which must
// rebuild the newer one from the older; and the input itself as an update file.
#include "projectbuild/updatefile.h"

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t split = 1 + (static_cast<std::size_t>(data[0]) * (size - 1)) / 255;
    const std::vector<std::uint8_t> download(data + 1, data + split);
    const std::vector<std::uint8_t> project(data + split, data + size);

    std::FILE *file = std::tmpfile();
    if (!file)
        return 0;
    if (WriteUpdateRecords(project, download, file) == 0) {
        std::vector<std::uint8_t> update(static_cast<std::size_t>(std::ftell(file)));
        std::rewind(file);
        if (std::fread(update.data(), 1, update.size(), file) != update.size())
            std::abort();
        std::vector<std::uint8_t> image = download;
        if (!ApplyUpdateFile(image, update) || image != project)
            std::abort();
    }
    std::fclose(file);

    std::vector<std::uint8_t> image = download;
    ApplyUpdateFile(image, std::vector<std::uint8_t>(data, data + size));
    return 0;
}
