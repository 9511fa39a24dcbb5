#pragma once
// IO module descriptions (.iod) of the run-time library folders: the installed IO modules of one
// controller type, installing, removing and extracting a description.

#include <memory>
#include <string>
#include <string_view>

struct IoModuleInfo
{
    int header[4] = {}; // IW, OW, number of inputs, number of outputs
    unsigned switchTable[256] = {};
    int switchCount = 0;
    char fileName[260] = {};
    char displayName[256] = {};
};

// The language letter of the name lines (string 6003, "E" in the English resources).
char IoModuleLanguageLetter();
// Record of a description's text (OEM code page), or none when the name or ";$EA" line is missing.
std::unique_ptr<IoModuleInfo> ParseIoModuleText(std::string_view text, char letter = IoModuleLanguageLetter());
std::unique_ptr<IoModuleInfo> LoadIoModule(const std::string &fileName, const std::string &typeName);
void LoadIoModuleList(const std::string &typeName);
void FreeIoModuleList();
int GetIoModuleCount();
IoModuleInfo *GetIoModuleAt(int index);
int InstallIoModule(const std::string &sourcePath, const std::string &typeName);
int RemoveIoModule(const std::string &fileName, const std::string &typeName);
int ExtractIoModule(const std::string &fileName, const std::string &destinationPath, const std::string &typeName);
// The Switch column: the non-zero positions in hexadecimal, runs joined ("0-2, 4+5, 7").
std::string FormatSwitchPositions(const IoModuleInfo &info);
