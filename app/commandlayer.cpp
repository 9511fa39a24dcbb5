#include "app/commandlayer.h"

#include "app/application.h"
#include "app/buildcommands.h"
#include "platform/binaryfile.h"

#include <QFileInfo>
#include <QLibrary>


namespace {

const AppCommandLayer *g_layer = nullptr;
// Kept for the program's run: the layer's hooks stay installed in the lower layers.
QLibrary *g_library = nullptr;
bool g_failed = false;
std::string g_file;

// The layer sits beside this library (the program folder; the build tree's bin folder for tests).
QString layerPath()
{
    if (!g_file.empty())
        return QString::fromStdString(g_file);
    const std::string self = plat::binaryFileOf(reinterpret_cast<const void *>(&layerPath));
    if (self.empty())
        return QStringLiteral("libqzv_appcommands.so");
    return QFileInfo(QFile::decodeName(self.c_str())).absolutePath() + QStringLiteral("/libqzv_appcommands.so");
}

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
    auto *library = new QLibrary(layerPath());
    library->setLoadHints(QLibrary::PreventUnloadHint);
    using Entry = const AppCommandLayer *(*)(CJQXApp &);
    auto entry = reinterpret_cast<Entry>(library->resolve("qzvAppCommandLayer"));
    if (!entry) {
        g_failed = true;
        const std::string reason = library->errorString().toLocal8Bit().toStdString();
        delete library;
        app.DoMessageBox("The project and program commands are not available: " + reason, MB_ICONHAND);
        return nullptr;
    }
    if (!g_library)
        g_library = library;
    else
        delete library; // the same library again (a test that changed the file); it stays loaded
    g_layer = entry(app);
    return g_layer;
}

// Nothing is built or downloaded before the layer is open.
bool IsBuildBusy()
{
    return g_layer && g_layer->isBuildBusy();
}
