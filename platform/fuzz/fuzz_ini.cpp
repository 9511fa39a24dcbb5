// INI and profile text: the in-memory reader with every query and a rewrite, and the buffer forms
// of the private-profile functions on a file (the first byte is the buffer size).
#include "platform/privateprofile.h"

#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const DWORD bufferSize = data[0];
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);

    plat::IniFile ini;
    ini.loadText(text);
    const std::vector<std::string> sections = ini.sectionNames();
    for (const std::string &section : sections) {
        for (const std::string &key : ini.keys(section)) {
            ini.get(section, key, "default");
            ini.getInt(section, key, 7);
            ini.hasKey(section, key);
        }
        ini.sectionLines(section);
        ini.entries(section);
    }
    if (!sections.empty()) {
        ini.set(sections.front(), "Fuzz", "value");
        ini.set(sections.back(), sections.front(), {});
        ini.replaceSection(sections.back(), ini.sectionLines(sections.front()));
        ini.removeKey(sections.front(), "Fuzz");
        ini.removeSection(sections.front());
    }
    plat::IniFile again;
    again.loadText(ini.text());

    // The buffer forms read a file; a new file each time, moved into place.
    static QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("fuzz.ini")).toStdString();
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit())
        return 0;
    std::vector<char> buffer(bufferSize ? bufferSize : 1);
    plat::GetPrivateProfileString(nullptr, nullptr, "", buffer.data(), bufferSize, path.c_str());
    if (!sections.empty()) {
        plat::GetPrivateProfileString(sections.front().c_str(), nullptr, "", buffer.data(), bufferSize, path.c_str());
        const std::vector<std::string> keys = plat::GetPrivateProfileKeys(sections.front(), path);
        if (!keys.empty()) {
            plat::GetPrivateProfileString(sections.front().c_str(), keys.front().c_str(), "default", buffer.data(),
                                          bufferSize, path.c_str());
            plat::GetPrivateProfileInt(sections.front(), keys.front(), 3, path);
        }
    }
    return 0;
}
