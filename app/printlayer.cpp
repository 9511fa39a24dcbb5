/*
 * Opens the print layer on first use. The document's Print hook starts as a forwarder that opens
 * the layer and then passes the same call on to the entry the layer has installed.
 */
#include "app/printlayer.h"

#include "app/application.h"
#include "app/layerlibrary.h"
#include "terminal/model/qzvdocservices.h"

namespace {

const AppPrintLayer *g_printLayer = nullptr;
bool g_printHooksInstalled = false;
bool g_printLayerFailed = false;
std::string g_printLayerFile;

} // namespace

void InstallPrintEntries()
{
    g_printHooksInstalled = false;
    CQZVDocServices::instance().print = [](CQZVKonfDoc &doc, bool direct) {
        // The layer puts its own entry in place of this one while it opens.
        if (!GetAppPrintLayer())
            return;
        // Read again after opening, since the hook now holds the layer's function; it is copied
        // before the call.
        const auto installed = CQZVDocServices::instance().print;
        installed(doc, direct);
    };
}

const AppPrintLayer *GetAppPrintLayer()
{
    // The flag decides, not the pointer: InstallPrintEntries clears it, so the entry runs again
    // and puts its hooks back.
    if (g_printHooksInstalled)
        return g_printLayer;
    if (g_printLayerFailed)
        return nullptr;
    using Entry = const AppPrintLayer *(*)();
    auto entry = reinterpret_cast<Entry>(OpenLayerEntry(g_printLayerFile, "libqzv_appprint.so", "qzvAppPrintLayer",
                                                        g_printLayerFailed, "Printing is not available"));
    if (!entry)
        return nullptr;
    g_printLayer = entry();
    g_printHooksInstalled = true;
    return g_printLayer;
}

void SetAppPrintLayerFile(const std::string &path)
{
    g_printLayerFile = path;
    g_printLayer = nullptr;
    g_printHooksInstalled = false;
    g_printLayerFailed = false;
}
