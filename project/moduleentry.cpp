/*
 * Converts between the MODULES values of a project file and ModuleEntry objects. Parsing takes
 * kind, number and version from the file name itself, while creating goes the other way and builds
 * the file name from them; both finish by filling the display names from string resources. Both
 * hand out an entry made with new, which the caller owns. Formatting writes back just the file
 * name, selection and comment, because the rest is read from the name at the next parse.
 */
#include "project/moduleentry.h"

#include "platform/paths.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Cuts the text to N - 1 bytes so that the terminator always fits; a longer comment loses its end.
template <std::size_t N>
void copyText(char (&field)[N], std::string_view text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

void setNames(ModuleEntry &entry)
{
    const UINT longId = entry.kind == MK_CMP ? 8718 : entry.kind == MK_CFM ? 8719 : 8717;
    // CMP and CFM reuse the long pattern. Every pattern gets the number first, then the version.
    const UINT shortId = entry.kind == MK_PROGRAM ? 8731 : longId;
    std::snprintf(entry.displayName, sizeof entry.displayName, plat::LoadString(longId).c_str(), entry.number,
                  entry.version);
    std::snprintf(entry.shortName, sizeof entry.shortName, plat::LoadString(shortId).c_str(), entry.number,
                  entry.version);
}

} // namespace

char ModuleKindLetter(int kind)
{
    return kind == MK_CMP ? 'B' : kind == MK_CFM ? 'F' : 'P';
}

int LanguageOfFileName(std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return ML_UNKNOWN;
    // The extension keeps its dot, as the constants do: "a.b.awl" gives ".awl".
    const std::string_view extension = fileName.substr(dot);
    if (plat::equalNoCase(extension, IMPORTED_EXTENSION))
        return ML_IMPORTED;
    if (plat::equalNoCase(extension, STL_EXTENSION))
        return ML_STL;
    if (plat::equalNoCase(extension, LADDER_EXTENSION))
        return ML_LADDER;
    return ML_UNKNOWN;
}

ModuleEntry *ParseModuleEntry(std::string_view value)
{
    const std::size_t comma = value.find(',');
    if (comma == std::string_view::npos)
        return nullptr;
    const std::size_t second = value.find(',', comma + 1);
    if (second == std::string_view::npos)
        return nullptr;
    // Names of 260 characters or more are refused below, so copying into the 260-byte field cuts
    // nothing.
    const std::string fileName(value.substr(0, comma));
    // The name comes from a file: it must stay a plain name inside the project folder.
    if (fileName.size() >= sizeof ModuleEntry::fileName || fileName.find_first_of("/\\:") != std::string::npos
        || !plat::isSafeRelativeName(fileName))
        return nullptr;
    char letter = 0;
    int number = 0;
    int version = 0;
    // "ZU0B05V2.awl" gives 'B', 5 and 2; scanning stops at the dot, so the extension plays no part
    // here.
    if (std::sscanf(fileName.c_str(), "ZU0%c%dV%d", &letter, &number, &version) != 3)
        return nullptr;
    int kind = 0;
    switch (letter) {
    case 'P':
    case 'p':
        kind = MK_PROGRAM;
        break;
    case 'B':
    case 'b':
        kind = MK_CMP;
        break;
    case 'F':
    case 'f':
        kind = MK_CFM;
        break;
    default:
        return nullptr;
    }
    auto *entry = new ModuleEntry;
    copyText(entry->fileName, fileName);
    entry->selectedForDownload = comma + 1 < value.size() && value[comma + 1] == '1' ? 1 : 0;
    // Everything after the second comma is the comment, so further commas in it survive a round
    // trip.
    copyText(entry->comment, value.substr(second + 1));
    entry->language = LanguageOfFileName(fileName);
    entry->kind = kind;
    entry->number = number;
    entry->version = version;
    setNames(*entry);
    return entry;
}

ModuleEntry *CreateModuleEntry(int language, int kind, int number, int version, const char *comment)
{
    auto *entry = new ModuleEntry;
    entry->language = language;
    // An unknown kind becomes a program before the letter is chosen, so name and kind agree.
    entry->kind = kind == MK_CMP || kind == MK_CFM ? kind : MK_PROGRAM;
    entry->number = number;
    entry->version = version;
    copyText(entry->comment, comment ? comment : "");
    const char *extension = language == ML_IMPORTED ? IMPORTED_EXTENSION
                            : language == ML_LADDER ? LADDER_EXTENSION
                                                    : STL_EXTENSION;
    // Number 5, version 2 of a ladder CMP gives "ZU0B05V2.kop".
    std::snprintf(entry->fileName, sizeof entry->fileName, "ZU0%c%02dV%1d%s", ModuleKindLetter(entry->kind), number,
                  version, extension);
    setNames(*entry);
    return entry;
}

std::string FormatModuleEntry(const ModuleEntry &entry)
{
    return std::string(entry.fileName) + "," + (entry.selectedForDownload ? "1" : "0") + "," + entry.comment;
}
