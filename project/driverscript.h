#pragma once
// Driver scripts (.dmk) of the run-time library folders RUNTIME.<type>: the installed drivers of
// one controller type, installing, removing and extracting a script with its needed files, the
// options a project sets for a driver, and which drivers a project uses.

#include <memory>
#include <string>
#include <vector>

struct DriverInfo
{
    int driverNo = -1;
    char name[256] = {};        // file name without its extension, upper case
    char displayName[256] = {};
    char usesDriver[256] = {};
};

enum DriverOptionKind {
    DOK_NONE = -1,
    DOK_YESNO = 0,
    DOK_TEXT = 1,
    DOK_DEC = 2,
    DOK_HEX = 3,
    DOK_CHOICE = 4,
    DOK_DRIVE = 5,
    DOK_STATIC = 6,
};

struct DriverOption
{
    int kind = DOK_NONE;
    char key[256] = {};
    char label[256] = {};
    std::string defaultValue;
    std::string value;
    std::string range;
    unsigned short controlId = 0;
};

// Parses one CTRL_<n> value; kind stays DOK_NONE for an unknown type word. Label left empty.
DriverOption ParseDriverOptionText(const std::string &text);
// Checks a value against an option's kind and range (what the options dialog accepts).
bool IsDriverOptionValueValid(const DriverOption &option, const std::string &value);
// The message that refuses a value: 8410 (text too short), 8411 (decimal), 8412 (hexadecimal), or 0.
unsigned DriverOptionValueError(const DriverOption &option, const std::string &value);
// A yes/no value is on unless it is empty or begins with "n", "N" or "0"; it is stored as "J" or "N".
bool IsDriverYesValue(const std::string &value);
// min and max characters of a text option; false when the range gives none.
bool DriverTextLimits(const DriverOption &option, int *minimum, int *maximum);
// The choices of a DOK_CHOICE range (each between double quotes).
std::vector<std::string> DriverOptionChoices(const std::string &range);

std::unique_ptr<DriverInfo> ReadDriverInfo(const std::string &scriptFileName, const std::string &typeName);
// Reads a script from any path (the Drivers page's install check).
std::unique_ptr<DriverInfo> ReadDriverInfoFromPath(const std::string &path);
void LoadDriverList(const std::string &typeName);
void FreeDriverList();
int GetDriverCount();
DriverInfo *GetDriverAt(int index);
DriverInfo *FindDriver(const std::string &name);
std::unique_ptr<DriverOption> LoadDriverOption(const std::string &driverName, const std::string &typeName, int n);

// File name and destination folder of NEEDFILE_<n>; both empty when the key is empty or does not
// expand. A destination outside the open project's folder and the run-time folders, or a file
// name that is not a plain name, is refused with a message and also gives two empty texts.
void ReadNeedFile(const std::string &scriptPath, int n, const char *typeName, std::string *fileName,
                  std::string *folder);
// True when folder lies inside the open project's folder or a run-time library folder.
bool IsDriverDestinationAllowed(const std::string &folder);

// Installing imports the script's tool sections only after the user agreed.
int InstallDriverScript(const std::string &scriptPath, const char *typeName);
int RemoveDriverScript(const std::string &driverName, const std::string &typeName);
int ExtractDriverScript(const std::string &driverName, const std::string &destinationPath, const std::string &typeName);

int ProjectHasTcpIpDriver();
int ProjectHasWebServerDriver();
int ProjectHasFieldbusDriver();
int ProjectHasStringsDriver();
