#pragma once
// The drivers a build includes: each driver's script NAME.DMK of the run-time library folder read
// into an entry, with its macros expanded; the dependency check between the included drivers and
// the commands they run before linking.

#include "projectbuild/buildcontext.h"

#include <string>
#include <vector>

struct DriverEntry
{
    std::string name;
    int number = -1;
    std::string uses;
    // Each line followed by "\r\n".
    std::string startupLines;
    std::string commands;
    std::string errorFile;
    std::string linkList; // at most three
    std::string loadList;
};

class DriverTable
{
public:
    static constexpr int kMaxDrivers = 10;
    static constexpr int kMaxLinkFiles = 3;

    struct LoadLine
    {
        std::string destination; // on the controller
        std::string source;      // on this computer
    };

    void clear() { m_entries.clear(); }
    int count() const { return static_cast<int>(m_entries.size()); }
    const DriverEntry &at(int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    bool hasNumber(int number) const;

    // Reads the driver's script into the next entry. Errors are counted and posted; a missing
    // script adds no entry. The fieldbus driver (number 0) sets its part of the run-time mode.
    void include(const ScriptBuildContext &context, const std::string &name);
    // Every entry of each driver's uses list must be an included driver.
    void checkDependencies(const ScriptBuildContext &context) const;
    // Runs each driver's commands in table order and waits for each.
    void runCommands(const ScriptBuildContext &context) const;

    // Destination up to the first blank or tab, source the rest without surrounding blanks.
    static LoadLine splitLoadLine(const std::string &line);
    // The lines of an entry's text.
    static std::vector<std::string> lines(const std::string &text);

private:
    std::vector<DriverEntry> m_entries;
};
