// A run file decoded by the listing: any bytes must list without reading outside the image, and a
// listing that reached the end record must end with the total size.
#include "projectbuild/runfilelisting.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::uint8_t> image(data, data + size);
    std::string last;
    const bool complete = ListRunFileImage(image, [&last](int, const std::string &text) { last = text; });
    if (complete && last.rfind("Total Size  ", 0) != 0)
        std::abort();
    if (!complete && last != "\r\nCannot read project run file\r\n")
        std::abort();
    return 0;
}
