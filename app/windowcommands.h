#pragma once
// The programming environment's windows in the application's command table: the online and
// project windows opened by document name, the online display, the project documentation and the
// strings editor. No menu of this build issues them, and no document template of this build
// claims the window names: opening one ends as opening a missing file does.

#include <string>

class CJQXApp;

enum : int {
    ID_VIEW_PROJECT_DOCUMENTATION = 32785,
    ID_VIEW_ALLOCATION_LIST = 32786,
    ID_VIEW_IO_CONFIGURATION = 32787,
    ID_VIEW_DRIVER_CONFIGURATION = 32788,
    ID_VIEW_PROJECT_WINDOW = 32840,
    ID_VIEW_STRINGS = 34013,
    ID_ONLINE_DISPLAY = 32851,
    ID_ONLINE_FILE_TRANSFER = 32852,
    ID_ONLINE_TERMINAL = 32853,
    ID_ONLINE_CONTROL_PANEL = 32854,
    ID_ONLINE_BROWSER = 34025,
};

bool OnWindowCommand(CJQXApp &app, int id);
bool IsWindowCommandEnabled(const CJQXApp &app, int id, bool *enabled);

// A window opened by document name; null for any other id.
struct WindowDocument
{
    int id;
    const char *name;
    bool needsProject;
};
const WindowDocument *FindWindowDocument(int id);
// The browser talks to the controller over the network only.
bool IsNetworkConnection(const CJQXApp &app);

// The document name a window command opens; empty for the other commands.
std::string WindowDocumentName(int id);

// Opens the project's documentation file (made empty when missing) with the desktop's application
// for it; a failure is told with the shell's text for it.
void OnProjectDocumentation(CJQXApp &app);
// Adds the strings driver when the project lacks it, then opens the strings editor, or lets the
// user set the driver's strings file first.
void OnStrings(CJQXApp &app);
// The breakpoints window's Open Program: the project's program with that number (versions 0 to 9
// in turn) opens, and goes online when it did.
void OpenBreakpointProgram(CJQXApp &app, int program);
