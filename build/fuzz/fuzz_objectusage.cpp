// Object file of an imported module read for the usage maps of the cross reference.
#include "build/crossreference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string folder()
{
    static std::string path = [] {
        char pattern[] = "/tmp/fuzz_objectusage_XXXXXX";
        const char *made = mkdtemp(pattern);
        if (!made)
            std::abort();
        return std::string(made);
    }();
    // Registered after the path exists, so it runs before the path is destroyed.
    static const bool cleanUp = std::atexit([] { rmdir(path.c_str()); }) == 0;
    (void)cleanUp;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name = "ZU0B07V1.YKV.OBJ";
    const std::string path = folder() + "/" + name;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    for (bool mode32 : {false, true}) {
        ObjectUsage usage;
        if (ReadObjectUsage(folder(), name, mode32, usage) == 0)
            UsedOperands(usage);
    }
    std::remove(path.c_str());
    return 0;
}
