#pragma once
// Creating a new project folder with its project file: the IO defaults of the types YKV, QRV0 and
// YKVX, the drivers of YKVX, the controller image YKVQZV.BIN and an empty documentation file. The
// project is not opened.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the terminal configuration model gives a new project: the keys of section YKVX_IO (IO_0,
// PARAM_0, IDLE_0, FAIL_0 of the default module, SYS_DATA, TRACE_PARAMS) and the writer of the
// controller image. The model sits above this library and installs itself
// (InstallNewProjectTerminalDefaults of project/terminal).
struct NewProjectTerminalDefaults
{
    std::vector<std::pair<std::string, std::string>> ioKeys;
    std::function<bool(const std::string &path)> writeControllerImage;
};
using NewProjectTerminalProvider = std::function<NewProjectTerminalDefaults()>;
void SetNewProjectTerminalProvider(NewProjectTerminalProvider provider);

// 1 when the folder, the project file and Project.txt were created; 0 after message 8622 (folder
// exists), 8623 (folder not created, or a name that is no plain folder name) or 8621.
int CreateNewProject(std::string_view name, std::string_view typeName, std::string_view comment);
