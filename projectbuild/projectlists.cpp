/*
 * Reads numbered keys of the project file from 0 upwards and stops at the first gap, so an entry
 * behind a missing number is not seen.
 */
#include "projectbuild/projectlists.h"

#include "project/jqxproject.h"
#include "project/moduleentry.h"

std::vector<std::string> ReadNumberedSettings(const CJQXProject &project, std::string_view section,
                                              std::string_view prefix)
{
    std::vector<std::string> values;
    for (int i = 0;; ++i) {
        std::string value = project.ReadSetting(section, std::string(prefix) + std::to_string(i));
        if (value.empty())
            return values;
        values.push_back(std::move(value));
    }
}

std::vector<std::string> SelectedModuleFiles(const CJQXProject &project)
{
    std::vector<std::string> files;
    for (int i = 0;; ++i) {
        const std::string value = project.ReadSetting("MODULES", "SRC_" + std::to_string(i));
        // The same i picks the key SRC_i and the project's module, so both lists have to be in the
        // same order.
        const ModuleEntry *module = project.GetModuleAt(i);
        if (value.empty() || !module)
            return files;
        // "PUMP.AWL,1" gives "PUMP.AWL"; a value without a comma is taken whole.
        if (module->selectedForDownload)
            files.push_back(value.substr(0, value.find(',')));
    }
}
