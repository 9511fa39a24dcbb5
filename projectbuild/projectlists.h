#pragma once
// Lists the project file holds as numbered keys, as the build and the download read them.

#include <string>
#include <string_view>
#include <vector>

class CJQXProject;

// The values of the keys prefix0, prefix1, ... of the section, up to the first missing or empty one.
std::vector<std::string> ReadNumberedSettings(const CJQXProject &project, std::string_view section,
                                              std::string_view prefix);

// The file names of the modules selected for download, in the project file's order. The walk ends
// at the first empty entry or the first entry the project holds no module for.
std::vector<std::string> SelectedModuleFiles(const CJQXProject &project);
