// Driver script (.DMK) read into a driver entry with its macros expanded, the uses list checked
// and its command lines split; commands are never run here.
#include "projectbuild/drivercommand.h"
#include "projectbuild/drivertable.h"
#include "projectbuild/fuzz/scratchfolder.h"

#include <cstdio>
#include <string>
#include <vector>

// Writes the input bytes to a script in the scratch folder and sends them through DriverTable the
// way a build does, then splits the stored command and load lines again. The context is filled
// with an error counter, an archive list and a mode buffer, so the branches that depend on them
// are reached as well.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string script = FuzzScratchFolder() + "/FUZZ.DMK";
    if (!WriteFuzzInput(script, data, size))
        return 0;

    int errors = 0;
    std::vector<std::string> archive;
    unsigned char mode[32] = {0x0C};
    ScriptBuildContext context;
    context.programFolder = FuzzScratchFolder();
    context.projectFolder = FuzzScratchFolder() + "/P1";
    context.projectFile = FuzzScratchFolder() + "/P1/Project.QDN";
    context.runtimeFolder = FuzzScratchFolder();
    context.target = "YKV";
    context.errorCount = &errors;
    context.archiveList = &archive;
    context.runtimeMode = mode;
    DriverTable table;
    // Both spellings lead to the same script, so two entries come from one input and the lookup
    // that ignores case is exercised too.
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
