// Tips file of the tip of the day: any bytes as tips.txt, read tip after tip past its end.
#include "project/tipreader.h"
#include "ui/uimessagebox.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static const bool setUp = [] {
        // The reader keeps its place in the profile; a message it would show is answered at once.
        setenv("QZV_PROFILE", (dir.path() + "/profile.ini").toLocal8Bit().constData(), 1);
        SetUiMessageBoxHandler([](const std::string &, UINT, UINT) { return 1; });
        return true;
    }();
    (void)setUp;
    QFile file(dir.path() + "/tips.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    QFile::remove(dir.path() + "/profile.ini");
    CTipReader reader("", dir.path().toStdString());
    for (int i = 0; i < 8 && reader.HasFile(); ++i)
        if (!reader.NextTip())
            break;
    return 0;
}
