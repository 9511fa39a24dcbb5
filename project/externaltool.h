#pragma once
// External tools: programs the user registers in the profile (sections "TOOL%d", the menu order in
// TOOLS/TOOLS), the tool macros of their command lines and starting them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr unsigned TOOL_WAIT = 0x1;          // wait until the tool ends
constexpr unsigned TOOL_CLOSE_ONLINE = 0x2;  // close all online windows first
constexpr unsigned TOOL_RELOAD_PROJECT = 0x4; // close and reopen the project around the run (with TOOL_WAIT)
constexpr int TOOL_NUMBER_LIMIT = 1000;

struct ExternalTool
{
    int number = -1; // n of "TOOL%d"; -1 while not saved
    unsigned flags = 0;
    char caption[256] = {};
    char call[260] = {};
    char params[256] = {};
    char language[16] = {};
};

// What the tools need of the application object; the application installs it at start-up.
struct ToolHostHooks
{
    std::function<bool()> leaveOnlineMode; // close every online window; false when that failed
};
void SetToolHostHooks(ToolHostHooks hooks);

// The user's language code (PREFERENCES/LANGUAGE, else the resources' code).
std::string GetToolLanguageCode();

std::unique_ptr<ExternalTool> LoadTool(int n);
// A tool with number -1 first gets the first free number (1000 when all are taken).
void SaveTool(ExternalTool &tool);
void DeleteTool(int n);
// 1 when section TOOL<n> of the INI file became a new tool (appended to TOOLS/TOOLS) or holds no
// tool (no CALL: passed over), 0 when the section is empty or no number is free.
int ImportToolSection(int n, const std::string &iniPath);
// Imports TOOL0, TOOL1, ... of the INI file up to the first that ImportToolSection refuses, with
// one write of the profile; the number of sections taken, 0 when the profile cannot be written.
int ImportToolSections(const std::string &iniPath);
// True when the file holds a section TOOL<n> with content.
bool HasToolSection(int n, const std::string &iniPath);
// The menu order of TOOLS/TOOLS.
std::string GetToolOrder();
// The entries of the menu order, split at its commas (none for an empty order; an entry may be
// empty).
std::vector<std::string> GetToolOrderEntries();
void SetToolOrder(const std::string &order);

// Replaces the tool macros <<<NAME>>> in one pass (a value is never expanded again). Script mode leaves the connection macros
// alone. 1, or 0 with text unchanged when "<<<" or ">>>" remains. text holds at most 259 characters;
// a longer result fails as well.
int ExpandToolMacros(std::string &text, bool scriptMode, const char *targetType);
int ExpandToolMacros(char *text, bool scriptMode, const char *targetType); // text of 260 bytes

// The tool's process result; 170 when the online windows could not be closed.
int RunTool(const ExternalTool &tool);
