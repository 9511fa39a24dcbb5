#include "projectbuild/wavesound.h"

#include "platform/binaryfile.h"
#include "platform/paths.h"

#include <QFileInfo>
#include <QLibrary>

#include <mutex>

namespace {

using PlayFunction = int (*)(const char *utf8Path);

std::mutex &waveMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string &)> &waveObserver()
{
    static std::function<void(const std::string &)> observer;
    return observer;
}

// The plugin is built beside this library (the program's folder).
QString pluginPath()
{
    const std::string self = plat::binaryFileOf(reinterpret_cast<const void *>(&PlayWaveFile));
    if (!self.empty())
        return QFileInfo(QFile::decodeName(self.c_str())).absolutePath() + QStringLiteral("/libqzv_sound.so");
    return QString::fromStdString(plat::joinPath(plat::programFolder(), "libqzv_sound.so"));
}

// Loaded once, on the first sound; null when the plugin or its audio library is missing.
PlayFunction player()
{
    // The library stays loaded for the rest of the process (the object's end does not unload it).
    static QLibrary library(pluginPath());
    static const PlayFunction play = reinterpret_cast<PlayFunction>(library.resolve("qzvPlayWave"));
    return play;
}

} // namespace

WaveResult PlayWaveFile(const std::string &fileName)
{
    // Names were written for Windows: case does not matter.
    if (fileName.empty())
        return WaveResult::NoFile;
    const QFileInfo file(QFile::decodeName(plat::findFileNoCase(fileName).c_str()));
    if (!file.isFile())
        return WaveResult::NoFile;
    const std::string absolute = QFile::encodeName(file.absoluteFilePath()).toStdString();
    std::function<void(const std::string &)> observer;
    PlayFunction play = nullptr;
    {
        std::lock_guard lock(waveMutex());
        observer = waveObserver();
        play = player();
    }
    if (observer)
        observer(absolute);
    if (!play)
        return WaveResult::NoPlayer;
    play(absolute.c_str());
    return WaveResult::Queued;
}

void SetWaveFileObserver(std::function<void(const std::string &path)> observer)
{
    std::lock_guard lock(waveMutex());
    waveObserver() = std::move(observer);
}
