#include "app/layerlibrary.h"

#include "app/application.h"
#include "platform/binaryfile.h"

#include <QFileInfo>
#include <QLibrary>

#include <vector>

namespace {

// The libraries opened so far, one object each; never unloaded nor freed (the list outlives the
// static destructors, so that the leak checker still sees them).
std::vector<QLibrary *> &openLayers()
{
    static auto *libraries = new std::vector<QLibrary *>;
    return *libraries;
}

// The program folder (the build tree's bin folder for tests).
QString besideThisLibrary(const char *fileName)
{
    const QString name = QString::fromUtf8(fileName);
    const std::string self = plat::binaryFileOf(reinterpret_cast<const void *>(&besideThisLibrary));
    if (self.empty())
        return name;
    return QFileInfo(QFile::decodeName(self.c_str())).absolutePath() + QLatin1Char('/') + name;
}

} // namespace

void *ResolveLayerEntry(const std::string &path, const char *fileName, const char *entry, std::string &reason)
{
    const QString file = path.empty() ? besideThisLibrary(fileName) : QString::fromStdString(path);
    for (QLibrary *open : openLayers()) {
        if (open->fileName() == file)
            return reinterpret_cast<void *>(open->resolve(entry));
    }
    auto *library = new QLibrary(file);
    library->setLoadHints(QLibrary::PreventUnloadHint);
    void *resolved = reinterpret_cast<void *>(library->resolve(entry));
    if (!resolved) {
        reason = library->errorString().toLocal8Bit().toStdString();
        delete library;
        return nullptr;
    }
    openLayers().push_back(library);
    return resolved;
}

void *OpenLayerEntry(const std::string &path, const char *fileName, const char *entry, bool &failed,
                     const std::string &unavailable)
{
    std::string reason;
    void *resolved = ResolveLayerEntry(path, fileName, entry, reason);
    if (!resolved) {
        failed = true;
        GetApp()->DoMessageBox(unavailable + ": " + reason, MB_ICONHAND);
    }
    return resolved;
}
