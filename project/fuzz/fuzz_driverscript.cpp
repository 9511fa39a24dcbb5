// Driver script text: the option grammar of every EDIT line and the driver record of the file.
#include "platform/privateprofile.h"
#include "project/driverscript.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const std::string text(reinterpret_cast<const char *>(data), size);
    const DriverOption option = ParseDriverOptionText(text);
    IsDriverOptionValueValid(option, option.defaultValue);
    DriverOptionChoices(option.range);
    const QString path = dir.filePath("FUZZ.dmk");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.close();
    ReadDriverInfoFromPath(path.toStdString());
    plat::IniFile ini;
    ini.loadText(text);
    for (const auto &[key, value] : ini.entries("EDIT"))
        IsDriverOptionValueValid(ParseDriverOptionText(value), "1");
    return 0;
}
