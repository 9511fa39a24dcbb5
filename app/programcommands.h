#pragma once
// The programming environment's commands of the application object that act on programs,
// documents and the project's settings: Save All, Online IO Configuration, deleting a program,
// Controller Settings, the JQX Library, Configure Tools and the external tools' menu range. No
// menu of this build issues them; they stay in the command table.

#include <string>
#include <vector>

class CJQXApp;
class QMenu;
struct ModuleEntry;

enum : int {
    ID_PROGRAM_SAVE_ALL = 32800,
    ID_ONLINE_IO_CONFIGURATION = 34045,
    ID_CONTROLLER_SETTINGS = 32784,
    ID_LIBRARY = 32772,
    ID_CONFIGURE_TOOLS = 32773,
    ID_TOOL_FIRST = 33037,
    ID_TOOL_LAST = 33061,
};

// The operand host's help, document and entry-dialog hooks, the ladder library's project host,
// and the project dialogs' program deletion.
void InstallProgramCommandHooks(CJQXApp &app);
bool OnProgramCommand(CJQXApp &app, int id);
bool IsProgramCommandEnabled(const CJQXApp &app, int id, bool *enabled);
// Entry id - 33037 of TOOLS/TOOLS; empty when the list has no such entry.
std::string ToolEntry(int id);

// Saves every modified document that has a path; the number saved.
int OnProgramSaveAll(CJQXApp &app);
// With a project: the document "IOConfig" goes online; without: a new configuration goes online.
void OnOnlineIoConfiguration(CJQXApp &app);
// Closes the program's open document, then deletes the program with its files.
void DeleteProgram(CJQXApp &app, ModuleEntry *entry);
// The open document of a program, or null (imported programs have none).
bool IsProgramDocumentOpen(const CJQXApp &app, const ModuleEntry *entry);
// The library sheet; an open project is closed meanwhile and opened again afterwards.
void OnLibrary(CJQXApp &app);

// One item of the external tools' menu range.
struct ToolMenuItem
{
    int id;
    std::string caption;
    bool enabled;
};
// The items of TOOLS/TOOLS: at most 25 entries, entry n with id 33037 + n, left out when the tool
// does not load or is meant for another language; a list without entries gives one disabled item
// with keptText.
std::vector<ToolMenuItem> GetToolMenuItems(const std::string &keptText);
// Rebuilds the tools range of a menu (the first time the text of item 33037 is kept).
void UpdateToolsMenu(QMenu *menu);
// Runs entry id - 33037 of TOOLS/TOOLS; the process result, -1 when nothing ran.
int OnTool(int id);
