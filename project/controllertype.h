#pragma once
// The controller types a project can be made for, with the defaults of a project's controller
// settings. Rows 0..10 are the types; row 11 is the end mark and is never found by name.

#include <string>
#include <string_view>
#include <vector>

// One row, laid out as the 36-byte record the project code has always copied around.
struct ControllerType
{
    char name[5] = {};          // zero-terminated type name
    char kernelDrive = 0;       // default of DRIVE_KERNEL
    char projectDrive = 0;      // default of DRIVE_PROJECT
    char startupDrive = 0;      // default of DRIVE_STARTUP
    unsigned char drivesEditable = 0; // 1: the Drives page lets the user change the three drives
    char comDigit = 0;          // default of KERNEL_COM_PORT ('0' or '1'); also the remote-platform class
    unsigned char comSelectable = 0;  // 1: the Options page enables its COM-port list
    int dropFirstCom = 0;       // above 0: the COM-port list loses its first entry "0"
    int highestCom = 0;         // entries "3" up to this number are appended to the COM-port list
    char kernelParams[16] = {}; // default of KERNEL_PARAMS, zero-terminated
};
static_assert(sizeof(ControllerType) == 36, "ControllerType keeps its 36-byte layout");

constexpr int CONTROLLER_TYPE_ROWS = 12;
// Rows searched by name; the end mark (row 11) is left out.
constexpr int CONTROLLER_TYPE_NAMED_ROWS = 11;
constexpr int CONTROLLER_TYPE_YKVX = 3;

// Copies row index (0..11) into out and returns out. Callers keep the index within range; one
// outside it leaves out untouched.
ControllerType *GetControllerTypeRecord(ControllerType *out, int index);
// The row 0..10 whose name equals typeName without regard to case; -1 when none does.
int FindControllerType(std::string_view typeName);
// The display name of a controller type (the type name itself for types without one).
std::string GetControllerTypeName(std::string_view typeName);
// The path of fileName in the type's run-time library folder RUNTIME.<type> beside the program;
// an empty file name gives the folder with a trailing separator.
std::string GetRuntimePath(std::string_view fileName, std::string_view typeName);
// The types with a run-time library of drivers and IO modules; the first is the default type of a
// new project.
const std::vector<std::string> &GetRuntimeTargetList();
// The entries of the Options page's controller COM-port list for a row: "0", "1", "2" with the
// row's two rules applied.
std::vector<std::string> GetControllerComPortChoices(const ControllerType &type);
