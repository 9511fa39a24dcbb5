// Object file of an imported module read for the usage maps of the cross reference.
#include "projectbuild/crossreference.h"
#include "projectbuild/fuzz/scratchfolder.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name = "ZU0B07V1.YKV.OBJ";
    const std::string path = FuzzScratchFolder() + "/" + name;
    if (!WriteFuzzInput(path, data, size))
        return 0;
    for (bool mode32 : {false, true}) {
        ObjectUsage usage;
        if (ReadObjectUsage(FuzzScratchFolder(), name, mode32, usage) == 0)
            UsedOperands(usage);
    }
    std::remove(path.c_str());
    return 0;
}
