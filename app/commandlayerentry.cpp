// The command layer's entry: the program opens this library on the first of its commands.
#include "app/buildcommands.h"
#include "app/commandlayer.h"
#include "app/programcommands.h"
#include "app/projectcommands.h"
#include "app/windowcommands.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlcompiledriver.h"
#include "projectbuild/downloadchain.h"
#include "projectbuild/projectmake.h"

#include <QtGlobal>

namespace {

// The handlers are asked in this order and the first that returns true ends the search, so an id
// that two of them take reaches only the earlier one.
bool onLayerCommand(CJQXApp &app, int id)
{
    return OnProjectCommand(app, id) || OnProgramCommand(app, id) || OnBuildCommand(app, id)
           || OnWindowCommand(app, id);
}

bool buildBusy()
{
    return IsProjectBuildBusy() != 0 || IsStlCompilerBusy() != 0 || IsLadderCompilerBusy() != 0;
}

bool downloadRunning()
{
    return IsDownloadRunning() != 0;
}

} // namespace

extern "C" Q_DECL_EXPORT const AppCommandLayer *qzvAppCommandLayer(CJQXApp &app)
{
    // The initialiser of this static runs once, so the hooks are installed on the first call and
    // with that call's app; later calls return the same table and install nothing.
    static const AppCommandLayer layer = [&app] {
        InstallProjectCommandHooks(app);
        InstallProgramCommandHooks(app);
        return AppCommandLayer{onLayerCommand, buildBusy, downloadRunning, CloseBuildWindows, ShutdownBuildCommands};
    }();
    return &layer;
}
