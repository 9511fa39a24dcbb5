/*
 * Opens the connection layer on demand and keeps the outcome in file-level variables: a table once
 * found is returned from then on, and a failure is not tried again until SetAppLinkLayerFile is
 * called.
 */
#include "app/linklayer.h"

#include "app/application.h"
#include "app/layerlibrary.h"

#include <dlfcn.h>

namespace {

const AppLinkLayer *g_linkLayer = nullptr;
bool g_linkLayerFailed = false;
std::string g_linkLayerFile;

} // namespace

const AppLinkLayer *GetAppLinkLayer()
{
    if (g_linkLayer || g_linkLayerFailed)
        return g_linkLayer;
    using Entry = const AppLinkLayer *(*)();
    if (auto entry = reinterpret_cast<Entry>(OpenLayerEntry(g_linkLayerFile, "libqzv_applink.so", "qzvAppLinkLayer",
                                                            g_linkLayerFailed, "The connection settings are not available")))
        g_linkLayer = entry();
    return g_linkLayer;
}

const AppLinkLayer *GetAppLinkLayerIfLinked()
{
    if (g_linkLayer)
        return g_linkLayer;
    // RTLD_NOLOAD finds the library only if it is already loaded; a hit still adds a reference,
    // which dlclose gives back.
    void *link = dlopen("libqzv_link.so", RTLD_LAZY | RTLD_NOLOAD);
    if (!link)
        return nullptr;
    dlclose(link);
    return GetAppLinkLayer();
}

void SetAppLinkLayerFile(const std::string &path)
{
    g_linkLayerFile = path;
    g_linkLayer = nullptr;
    g_linkLayerFailed = false;
}
