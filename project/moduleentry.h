#pragma once
// One program, CMP or CFM module of a project, as listed in section MODULES of Project.QDN
// ("SRC_%d" = file name, "1"/"0" for the download selection, comment).

#include <string>
#include <string_view>

// Languages of a program's source.
enum ModuleLanguage : int {
    ML_UNKNOWN = -1,
    ML_IMPORTED = 1, // imported compiled module, ".IMP"
    ML_STL = 2,      // statement list, ".awl"
    ML_LADDER = 3,   // ladder, ".kop"
};

// Kinds, with the file-name letters P, B and F.
enum ModuleKind : int {
    MK_PROGRAM = 0,
    MK_CMP = 1,
    MK_CFM = 2,
};

struct ModuleEntry
{
    unsigned selectedForDownload = 0;
    int number = 0;
    int version = 0;
    char comment[256] = {};
    int language = ML_UNKNOWN;
    int kind = MK_PROGRAM;
    char fileName[260] = {};     // inside the project folder, "ZU0" kind letter number "V" version extension
    char displayName[256] = {};  // "Program %2d (V%d)", "CMP %2d (V%d)", "CFM %2d (V%d)"
    char shortName[256] = {};    // "P %2d (V%d)" for programs, else as displayName
};

// The default source extensions of the two languages' document types.
constexpr const char *STL_EXTENSION = ".awl";
constexpr const char *LADDER_EXTENSION = ".kop";
constexpr const char *IMPORTED_EXTENSION = ".IMP";

// A MODULES value into a new entry; null when it does not parse (fewer than two commas, a file
// name not of the form "ZU0%c%dV%d", an unknown kind letter, or a name that leaves the folder).
ModuleEntry *ParseModuleEntry(std::string_view value);
// A new entry, not selected for download.
ModuleEntry *CreateModuleEntry(int language, int kind, int number, int version, const char *comment);
// The MODULES value of an entry ("%s,%c,%s").
std::string FormatModuleEntry(const ModuleEntry &entry);
// The language that a file name's extension stands for.
int LanguageOfFileName(std::string_view fileName);
// The file-name letter of a kind: 'P', 'B' or 'F'.
char ModuleKindLetter(int kind);
