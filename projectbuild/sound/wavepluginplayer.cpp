// Plays wave files with QSoundEffect on a thread of its own, so that neither the caller nor the
// user interface waits for the audio system; without an audio device the effect reports an error
// and is dropped without a sound.
#include <QCoreApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QSoundEffect>
#include <QThread>
#include <QUrl>

#include <mutex>

namespace {

QThread *g_soundThread = nullptr;
QObject *g_soundOwner = nullptr;

// Runs when the application object goes: the effects end on their own thread, then the thread.
void stopSoundThread()
{
    if (!g_soundThread)
        return;
    QMetaObject::invokeMethod(g_soundOwner, [] { qDeleteAll(g_soundOwner->children()); }, Qt::BlockingQueuedConnection);
    g_soundThread->quit();
    g_soundThread->wait();
    delete g_soundOwner;
    delete g_soundThread;
    g_soundThread = nullptr;
    g_soundOwner = nullptr;
}

// The first sound starts the thread, whichever thread asks (the make plays from its own).
QObject *soundOwner()
{
    static std::once_flag started;
    std::call_once(started, [] {
        g_soundThread = new QThread;
        g_soundThread->setObjectName(QStringLiteral("sound"));
        g_soundThread->moveToThread(QCoreApplication::instance()->thread());
        g_soundOwner = new QObject;
        g_soundOwner->moveToThread(g_soundThread);
        g_soundThread->start();
        qAddPostRoutine(stopSoundThread);
    });
    return g_soundOwner;
}

void play(const QString &path)
{
    // Without an audio output there is nothing to play on: the sample is not even loaded (its
    // loader would still be busy when a short-lived process ends).
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    auto *effect = new QSoundEffect(g_soundOwner);
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [effect] {
        if (effect->status() == QSoundEffect::Ready)
            effect->play();
        else if (effect->status() == QSoundEffect::Error)
            effect->deleteLater();
    });
    QObject::connect(effect, &QSoundEffect::playingChanged, effect, [effect] {
        if (!effect->isPlaying())
            effect->deleteLater();
    });
    effect->setSource(QUrl::fromLocalFile(path));
}

} // namespace

// 1 when the sound was queued; 0 without an application object (no event loop to play it on).
extern "C" Q_DECL_EXPORT int qzvPlayWave(const char *utf8Path)
{
    if (!QCoreApplication::instance() || !utf8Path)
        return 0;
    const QString path = QString::fromUtf8(utf8Path);
    QMetaObject::invokeMethod(soundOwner(), [path] { play(path); }, Qt::QueuedConnection);
    return 1;
}
