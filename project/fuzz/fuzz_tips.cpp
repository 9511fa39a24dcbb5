// Tips file of the tip of the day: any bytes as tips.txt, read tip after tip past its end.
#include "project/fuzz/fuzzfolder.h"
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
    QTemporaryDir &dir = projectfuzz::scratchFolder();
    static const bool setUp = [&dir] {
        // The reader keeps its place in the profile; a message it would show is answered at once.
        setenv("QZV_PROFILE", (dir.path() + "/profile.ini").toLocal8Bit().constData(), 1);
        SetUiMessageBoxHandler([](const std::string &, UINT, UINT) { return 1; });
        return true;
    }();
    (void)setUp;
    if (!projectfuzz::writeInput(dir.path() + "/tips.txt", data, size))
        return 0;
    QFile::remove(dir.path() + "/profile.ini");
    CTipReader reader("", dir.path().toStdString());
    for (int i = 0; i < 8 && reader.HasFile(); ++i)
        if (!reader.NextTip())
            break;
    return 0;
}
