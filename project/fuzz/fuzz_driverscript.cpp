// Driver script text: the option grammar of every EDIT line and the driver record of the file.
#include "platform/privateprofile.h"
#include "project/fuzz/fuzzfolder.h"
#include "project/driverscript.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QTemporaryDir &dir = projectfuzz::scratchFolder();
    const std::string text(reinterpret_cast<const char *>(data), size);
    // The whole input first serves as a single option text, whose own default is then checked
    // against its range.
    const DriverOption option = ParseDriverOptionText(text);
    IsDriverOptionValueValid(option, option.defaultValue);
    DriverOptionChoices(option.range);
    const QString path = dir.filePath("FUZZ.dmk");
    if (!projectfuzz::writeInput(path, text.data(), text.size()))
        return 0;
    ReadDriverInfoFromPath(path.toStdString());
    plat::IniFile ini;
    ini.loadText(text);
    // The same bytes are now read as an INI file, so that each value under EDIT is parsed as an
    // option; the fixed "1" is tried against whatever kind and range results.
    for (const auto &[key, value] : ini.entries("EDIT"))
        IsDriverOptionValueValid(ParseDriverOptionText(value), "1");
    return 0;
}
