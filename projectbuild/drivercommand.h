#pragma once
// Paths and commands of driver scripts. A script may name files and programs only inside the
// project folder and the run-time library folder; its commands run as a program with an argument
// list, never through a shell.

#include <string>
#include <string_view>
#include <vector>

// The file a script's path stands for on this system: backslashes as separators, found without
// regard to case.
std::string ScriptPathOnDisk(std::string_view path);

// True when path (as ScriptPathOnDisk gives it) is absolute and lies inside one of the folders,
// after "." and ".." and symbolic links are resolved.
bool IsScriptPathAllowed(const std::string &path, const std::vector<std::string> &folders);

// Splits a command line the way the system's programs read theirs: arguments separated by blanks
// or tabs, double quotes group blanks into one argument and are removed; a backslash is an
// ordinary character (paths). The first element is the program.
std::vector<std::string> SplitDriverCommandLine(std::string_view line);

struct DriverCommandResult
{
    bool started = false;
    int exitCode = 0;
    std::string errorText; // why it did not start
};

// Runs the program with its arguments in workingFolder and waits for its end. The program must be
// allowed (IsScriptPathAllowed); a program "NAME.EXE" that does not exist is looked for as "NAME".
// Arguments that are absolute paths get their backslashes turned into slashes.
DriverCommandResult RunDriverCommand(const std::vector<std::string> &arguments, const std::vector<std::string> &folders,
                                     const std::string &workingFolder);
