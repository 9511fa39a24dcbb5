#pragma once
// The application commands that build on the project build, the compilers, the ladder library and
// the project dialogs and pages live in a library of their own (qzv_appcommands). The first window
// needs none of them, so the program opens that library only when the first of its commands runs;
// until then the command states are answered here, from the project's state alone.

#include <string>

class CJQXApp;

struct AppCommandLayer
{
    // The layer's command handlers; false when the id is not theirs.
    bool (*onCommand)(CJQXApp &app, int id);
    // A make, build or compile writes the project's files.
    bool (*isBuildBusy)();
    // A download or update holds the controller's connection.
    bool (*isDownloadRunning)();
    void (*closeBuildWindows)();
    // Stops a search and waits for a build or download at the program's end.
    void (*shutdown)();
};

// The layer, opened and its hooks installed by the first call with load set. Null when it is not
// open yet and load is false, or when it could not be opened (the user was told why, once).
const AppCommandLayer *GetAppCommandLayer(CJQXApp &app, bool load);

// Another file to open the layer from (tests); empty: the one beside this library. Forgets the
// layer opened so far (it stays loaded) and a failure to open it.
void SetAppCommandLayerFile(const std::string &path);

// The entry the layer exports (resolved by name, so it has C linkage).
extern "C" const AppCommandLayer *qzvAppCommandLayer(CJQXApp &app);
