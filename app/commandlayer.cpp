/*
 * Opens the command library on demand and caches its function table, so callers that pass load as
 * false get null until another call has opened it. A recorded failure blocks further attempts
 * until SetAppCommandLayerFile clears the state.
 */
#include "app/commandlayer.h"

#include "app/application.h"
#include "app/buildcommands.h"
#include "app/layerlibrary.h"

namespace {

const AppCommandLayer *g_layer = nullptr;
bool g_failed = false;
std::string g_file;

} // namespace

void SetAppCommandLayerFile(const std::string &path)
{
    g_file = path;
    g_layer = nullptr;
    g_failed = false;
}

const AppCommandLayer *GetAppCommandLayer(CJQXApp &app, bool load)
{
    if (g_layer || !load || g_failed)
        return g_layer;
    using Entry = const AppCommandLayer *(*)(CJQXApp &);
    if (auto entry = reinterpret_cast<Entry>(OpenLayerEntry(g_file, "libqzv_appcommands.so", "qzvAppCommandLayer", g_failed,
                                                            "The project and program commands are not available")))
        g_layer = entry(app);
    return g_layer;
}

// Nothing is built or downloaded before the layer is open.
bool IsBuildBusy()
{
    return g_layer && g_layer->isBuildBusy();
}
