#pragma once
// The sounds' tests: a temporary current folder for the sound files, an observer of the files
// that are asked for, and the previous folder and no observer back at the end.

#include "projectbuild/wavesound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>

class SoundFolder
{
public:
    explicit SoundFolder(std::function<void(const std::string &name)> heard)
        : m_old(QDir::currentPath())
    {
        m_entered = m_dir.isValid() && QDir::setCurrent(m_dir.path());
        SetWaveFileObserver([heard](const std::string &path) {
            heard(QFileInfo(QString::fromStdString(path)).fileName().toStdString());
        });
    }
    ~SoundFolder()
    {
        QDir::setCurrent(m_old);
        SetWaveFileObserver({});
    }
    SoundFolder(const SoundFolder &) = delete;
    SoundFolder &operator=(const SoundFolder &) = delete;

    bool entered() const { return m_entered; }
    QString path() const { return m_dir.path(); }
    bool write(const QString &name, const std::string &bytes) const
    {
        QFile file(m_dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    }

    // A short, valid wave file: 8-bit mono PCM, 8 kHz, 80 samples of silence.
    static std::string SilentWave()
    {
        auto le = [](std::uint32_t v, int bytes) {
            std::string out;
            for (int i = 0; i < bytes; ++i)
                out += char((v >> (8 * i)) & 0xFF);
            return out;
        };
        const std::string samples(80, char(0x80));
        return "RIFF" + le(36 + std::uint32_t(samples.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2)
               + le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(std::uint32_t(samples.size()), 4)
               + samples;
    }

private:
    QString m_old;
    QTemporaryDir m_dir;
    bool m_entered = false;
};
