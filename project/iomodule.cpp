/*
 * Reads module descriptions from the *.iod text files in a type's runtime folder and keeps them in
 * one list for the whole process. LoadIoModuleList runs each file through LoadIoModule and
 * ParseIoModuleText and appends the result, so the list has to be freed before a reload or its
 * entries appear twice. Installing, removing and extracting work on the files alone; the list
 * shows such a change only after it is loaded again. Failures of loading and of these file
 * operations are shown in a message box.
 */
#include "project/iomodule.h"

#include "platform/paths.h"
#include "platform/stringtable.h"
#include "project/controllertype.h"
#include "ui/uimessagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds pointers, so the address of an entry does not change while the list grows.
std::vector<std::unique_ptr<IoModuleInfo>> &moduleList()
{
    static std::vector<std::unique_ptr<IoModuleInfo>> list;
    return list;
}

// The loaded string serves as the format, so it may contain one %s and no other conversion. The
// message is cut at 1199 characters.
void message(UINT id, const std::string &argument)
{
    char buffer[1200];
    std::snprintf(buffer, sizeof buffer, plat::LoadString(id).c_str(), argument.c_str());
    UiMessageBox(buffer, MB_ICONSTOP);
}

// OEM (code page 850) letters of the descriptions in Windows-1252; other OEM bytes become '?'.
char oemToAnsi(unsigned char c)
{
    static const unsigned char table[128] = {
        0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5, // 80
        0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, '?',  // 90
        0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB, // A0
        '?',  '?',  '?',  '?',  '?',  0xC1, 0xC2, 0xC0, 0xA9, '?',  '?',  '?',  '?',  0xA2, 0xA5, '?',  // B0
        '?',  '?',  '?',  '?',  '?',  '?',  0xE3, 0xC3, '?',  '?',  '?',  '?',  '?',  '?',  '?',  0xA4, // C0
        0xF0, 0xD0, 0xCA, 0xCB, 0xC8, '?',  0xCD, 0xCE, 0xCF, '?',  '?',  '?',  '?',  0xA6, 0xCC, '?',  // D0
        0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4, // E0
        0xAD, 0xB1, '?',  0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, '?',  0xA0, // F0
    };
    // Bytes below 0x80 are the same in both code pages. The table starts at 0x80, so byte 0x84
    // reads index 4.
    return static_cast<char>(c < 0x80 ? c : table[c - 0x80]);
}

// The text after the marker at the start of a line, or npos.
std::size_t findLine(std::string_view text, std::string_view marker)
{
    std::size_t pos = 0;
    while ((pos = text.find(marker, pos)) != std::string_view::npos) {
        // A marker in the middle of a line does not count; the search goes on behind it.
        if (pos == 0 || text[pos - 1] == '\n' || text[pos - 1] == '\r')
            return pos + marker.size();
        pos += marker.size();
    }
    return std::string_view::npos;
}

bool copyOver(const std::string &from, const std::string &to)
{
    std::error_code ec;
    if (!fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec))
        return false;
    // A copy can take over write protection from its source, which would block later overwriting.
    // The result of this step is ignored, since the copy itself has succeeded.
    fs::permissions(to, fs::perms::owner_write, fs::perm_options::add, ec);
    return true;
}

std::string upper(std::string text)
{
    // The cast is needed because toupper is undefined for negative values, which a plain char
    // above 0x7F can have.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

char IoModuleLanguageLetter()
{
    const std::string letter = plat::LoadString(6003);
    // Falls back to 'E' if the string table has no entry.
    return letter.empty() ? 'E' : letter[0];
}

std::unique_ptr<IoModuleInfo> ParseIoModuleText(std::string_view text, char letter)
{
    const std::string own = std::string(";$N") + letter;
    // The name line in the wanted language comes first, then the one with "E". Without a name line
    // or without the ";$EA" line the text is refused.
    std::size_t name = findLine(text, own);
    if (name == std::string_view::npos)
        name = findLine(text, ";$NE");
    std::size_t header = findLine(text, ";$EA");
    if (name == std::string_view::npos || header == std::string_view::npos)
        return nullptr;

    auto info = std::make_unique<IoModuleInfo>();
    // Four numbers after ";$EA", then " $<hex>" values across lines.
    const std::string rest(text.substr(header, 4096 + 64));
    // The copy ends with a null character, which strtol and the loops below need and a string_view
    // does not promise. It is limited to 4160 characters, so values beyond that are not read.
    const char *p = rest.c_str();
    for (int i = 0; i < 4; ++i) {
        char *end = nullptr;
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        // A sign alone passes this test, but strtol then converts nothing and the end == p test
        // refuses the text.
        if (!(std::isdigit(static_cast<unsigned char>(*p)) || *p == '-' || *p == '+'))
            return nullptr;
        const long value = std::strtol(p, &end, 10);
        if (end == p)
            return nullptr;
        info->header[i] = static_cast<int>(value);
        p = end;
    }
    for (int i = 0; i < 256; ++i) {
        // Looks ahead with q, so p stays behind the last good value. Each value needs white space
        // before it and a hex digit after the "$"; the first piece that differs ends the table
        // without an error.
        const char *q = p;
        if (!std::isspace(static_cast<unsigned char>(*q)))
            break;
        while (std::isspace(static_cast<unsigned char>(*q)))
            ++q;
        if (*q != '$' || !std::isxdigit(static_cast<unsigned char>(q[1])))
            break;
        char *end = nullptr;
        info->switchTable[i] = static_cast<unsigned>(std::strtoul(q + 1, &end, 16));
        // Zeros keep their place in the table but are not counted: " $0 $4 $0 $5" fills indexes 0
        // to 3 and gives a count of 2.
        if (info->switchTable[i])
            ++info->switchCount;
        p = end;
    }

    std::size_t pos = name;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
        ++end;
    // Trims the end of the name; end cannot pass pos, so a blank line gives an empty name.
    while (end > pos && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    std::string display;
    for (std::size_t i = pos; i < end && display.size() < 255; ++i)
        display += oemToAnsi(static_cast<unsigned char>(text[i]));
    std::snprintf(info->displayName, sizeof info->displayName, "%s", display.c_str());
    return info;
}

std::unique_ptr<IoModuleInfo> LoadIoModule(const std::string &fileName, const std::string &typeName)
{
    const std::string path = plat::findFileNoCase(GetRuntimePath(fileName, typeName));
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        message(8115, path);
        return nullptr;
    }
    // Reads at most 1 MiB. An empty file is not parsed and ends in the same message as a text that
    // the parser refuses.
    const QByteArray data = file.read(1 << 20);
    std::unique_ptr<IoModuleInfo> info;
    if (!data.isEmpty())
        info = ParseIoModuleText(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    if (!info) {
        message(8116, path);
        return nullptr;
    }
    // Taken from the path found on disk, in upper case, and not from the spelling that was asked
    // for.
    const std::string name = upper(QFileInfo(file.fileName()).fileName().toStdString());
    std::snprintf(info->fileName, sizeof info->fileName, "%s", name.c_str());
    return info;
}

void LoadIoModuleList(const std::string &typeName)
{
    const QString folder = QString::fromStdString(GetRuntimePath("", typeName));
    // Qt compares the filter without regard to case, so "*.IOD" files are found too. A file that
    // fails shows its message and is left out, and the loop goes on with the next.
    for (const QFileInfo &file : QDir(folder).entryInfoList({"*.iod"}, QDir::Files, QDir::Name))
        if (auto info = LoadIoModule(file.fileName().toStdString(), typeName))
            moduleList().push_back(std::move(info));
}

void FreeIoModuleList()
{
    auto &list = moduleList();
    // Pointers handed out by GetIoModuleAt are invalid after this.
    while (!list.empty())
        list.pop_back();
}

int GetIoModuleCount()
{
    return static_cast<int>(moduleList().size());
}

// The list keeps ownership; an index out of range gives null.
IoModuleInfo *GetIoModuleAt(int index)
{
    auto &list = moduleList();
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)].get() : nullptr;
}

int InstallIoModule(const std::string &sourcePath, const std::string &typeName)
{
    const std::string name = QFileInfo(QString::fromStdString(sourcePath)).fileName().toStdString();
    // The name test runs first, so a refused name copies nothing. A file already installed under
    // that name is overwritten.
    if (!plat::isSafeRelativeName(name) || !copyOver(sourcePath, GetRuntimePath(name, typeName))) {
        message(8106, sourcePath);
        return 0;
    }
    return 1;
}

int RemoveIoModule(const std::string &fileName, const std::string &typeName)
{
    const std::string path = plat::findFileNoCase(GetRuntimePath(fileName, typeName));
    std::error_code ec;
    // fs::remove returns false without an error for a file that does not exist, so that case is
    // reported as a failure too.
    if (!plat::isSafeRelativeName(fileName) || !fs::remove(path, ec) || ec) {
        message(8101, path);
        return 0;
    }
    return 1;
}

int ExtractIoModule(const std::string &fileName, const std::string &destinationPath, const std::string &typeName)
{
    const std::string path = plat::findFileNoCase(GetRuntimePath(fileName, typeName));
    // An existing file at the destination is overwritten.
    if (!plat::isSafeRelativeName(fileName) || !copyOver(path, destinationPath)) {
        message(8106, path);
        return 0;
    }
    return 1;
}

// Lists the indexes of the nonzero values in hex and joins neighbours: 0, 1, 4, 5, 6 and 10 give
// "0+1, 4-6, A". A run prints its first and last index, with "+" for a run of two and "-" for a
// longer one.
std::string FormatSwitchPositions(const IoModuleInfo &info)
{
    const unsigned *v = info.switchTable;
    std::string text;
    char piece[16];
    for (int i = 0; i < 256; ++i) {
        if (!v[i])
            continue;
        // The tests for index 0 here and for 255 and 1 below keep the looks at neighbours inside
        // the 256 values.
        if (i == 0 || !v[i - 1])
            std::snprintf(piece, sizeof piece, text.empty() ? "%X" : ", %X", static_cast<unsigned>(i));
        else if (i != 255 && v[i + 1])
            continue;
        else
            std::snprintf(piece, sizeof piece, (i == 1 || !v[i - 2]) ? "+%X" : "-%X", static_cast<unsigned>(i));
        // Keeps the text below 260 characters. A piece that does not fit is left out whole.
        if (text.size() + std::strlen(piece) < 260)
            text += piece;
    }
    return text;
}
