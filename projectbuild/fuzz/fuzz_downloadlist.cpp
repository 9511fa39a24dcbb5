// Values of the DOWNLOAD section's lists, as the download reads them from the project file.
#include "projectbuild/downloadchain.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned form = data[0] % 4;
    const std::string value(reinterpret_cast<const char *>(data + 1), size - 1);
    DownloadListEntry entry;
    const bool withSize = form != 3, withTime = form != 2, withLocal = form != 3;
    if (ParseDownloadListEntry(value, withSize, form == 3 || withTime, withLocal, entry)) {
        // A parsed entry names a remote path without blanks, and the local path is what follows it.
        if (entry.remote.empty() || (withLocal && entry.remote.find(' ') != std::string::npos))
            __builtin_trap();
    }
    return 0;
}
