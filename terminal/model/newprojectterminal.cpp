/*
 * Registers a callback that builds the key texts for a new project's terminal. The callback
 * creates a temporary module record, formats it and frees it again. It then adds the system and
 * trace bytes for that module's catalogue index, plus a function that writes the controller image.
 */
#include "terminal/model/newprojectterminal.h"

#include "project/newproject.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvconfigfile.h"

namespace {

// The terminal's default module: type code 208, subcode 0, one input and one output of 8 bits.
NewProjectTerminalDefaults terminalDefaults()
{
    NewProjectTerminalDefaults defaults;
    // Stays -1 when no module can be created. The four module keys are then left out, while
    // SYS_DATA and TRACE_PARAMS are still built, from index -1.
    int catalogIndex = -1;
    if (ModuleRecord *rec = CreateModuleFromIds(208, 0, 1, 8, 1, 8)) {
        catalogIndex = rec->catalogIndex;
        defaults.ioKeys.emplace_back("IO_0", FormatModuleRecord(rec));
        defaults.ioKeys.emplace_back("PARAM_0", FormatHexBytes(rec->paramImage, 64));
        defaults.ioKeys.emplace_back("IDLE_0", FormatIdleValues(rec));
        defaults.ioKeys.emplace_back("FAIL_0", FormatFailSafeValues(rec));
        FreeModule(rec);
    }
    std::uint8_t bytes[8] = {};
    GetSysParamDefaults(catalogIndex, bytes);
    defaults.ioKeys.emplace_back("SYS_DATA", FormatHexBytes(bytes, 8));
    std::uint8_t trace[8] = {};
    GetTraceDefaults(catalogIndex, trace);
    defaults.ioKeys.emplace_back("TRACE_PARAMS", FormatHexBytes(trace, 8));
    defaults.writeControllerImage = [](const std::string &path) { return WriteControllerImage(path); };
    return defaults;
}

} // namespace

void InstallNewProjectTerminalDefaults()
{
    SetNewProjectTerminalProvider(terminalDefaults);
}
