// Driver script (.DMK) read into a driver entry with its macros expanded, the uses list checked
// and its command lines split; commands are never run here.
#include "build/drivercommand.h"
#include "build/drivertable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string folder()
{
    static std::string path = [] {
        char pattern[] = "/tmp/fuzz_driverscript_XXXXXX";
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
    const std::string script = folder() + "/FUZZ.DMK";
    std::FILE *file = std::fopen(script.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    int errors = 0;
    std::vector<std::string> archive;
    unsigned char mode[32] = {0x0C};
    ScriptBuildContext context;
    context.programFolder = folder();
    context.projectFolder = folder() + "/P1";
    context.projectFile = folder() + "/P1/Project.QDN";
    context.runtimeFolder = folder();
    context.target = "YKV";
    context.errorCount = &errors;
    context.archiveList = &archive;
    context.runtimeMode = mode;
    DriverTable table;
    table.include(context, "FUZZ");
    table.include(context, "fuzz");
    table.checkDependencies(context);
    for (int i = 0; i < table.count(); ++i) {
        for (const std::string &line : DriverTable::lines(table.at(i).commands))
            SplitDriverCommandLine(line);
        for (const std::string &line : DriverTable::lines(table.at(i).loadList))
            DriverTable::splitLoadLine(line);
    }
    std::remove(script.c_str());
    return 0;
}
