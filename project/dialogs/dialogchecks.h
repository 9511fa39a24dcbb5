#pragma once
// The checks of the project management's dialogs as plain functions: what a dialog refuses and
// with which message, kept apart from the widgets so that they can be tested as tables.

#include <string>
#include <string_view>

// Message box types and answers with the values of the Windows message box.
namespace dlgmb {
constexpr unsigned OK = 0x0;
constexpr unsigned OKCANCEL = 0x1;
constexpr unsigned YESNO = 0x4;
constexpr unsigned ICONSTOP = 0x10;
constexpr unsigned ICONQUESTION = 0x20;
constexpr unsigned ICONEXCLAMATION = 0x30;
constexpr unsigned ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
} // namespace dlgmb

// A project name as typed: 8600 when empty (or no plain folder name), 8659 when it holds a blank,
// else 0.
unsigned CheckProjectName(std::string_view name);

// What OK of a dialog that names a project does with a name that passed CheckProjectName.
enum class ProjectNameVerdict {
    Accept,
    Refuse,     // 8605, the dialog stays open
    AskReplace, // 8662; No keeps the dialog open
};
// exists: a project of this name is in the projects folder. A name equal to currentName (without
// regard to case) is never taken as existing.
ProjectNameVerdict CheckProjectNameFree(std::string_view name, std::string_view currentName, bool allowReplace,
                                        bool exists);

// The highest number of a program (63) or a CMP or CFM (99).
int HighestModuleNumber(int kind);
// 0 when the number is in range for the kind, else the framework's range message (61715).
unsigned CheckModuleNumber(int kind, int number);
// The framework's range message "Please enter an integer between %d and %d." filled in.
std::string ModuleNumberRangeText(int kind);

// The allocation entry dialog's check of its data, in the dialog's order.
struct AllocEntryCheck
{
    unsigned message = 0;   // 0, 8800, 8801, 8802 or 8803
    int focusField = -1;    // 0 operand, 2 symbol on a refusal
    int format = -1;        // the format to store when accepted
};
// operand and symbol as typed (display form), format the radio choice (-1 none). The project's
// allocation list is searched for duplicates (its excluded entry skipped).
AllocEntryCheck CheckAllocEntry(const std::string &operand, const std::string &symbol, int format);
// The default format of a typed operand, -1 when it is no valid operand (index forms refused) or a
// bit operand; validOut tells whether it is a valid operand at all.
int AllocOperandDefaultFormat(const std::string &operand, bool *validOut);

// The export dialog's file name: the language's extension appended to a library source's name
// unless the part from its last "." on already contains it (compared exactly).
std::string ModuleExportFileName(const std::string &name, int language, bool toLibrary);

// The module information file of a module file: the last extension dropped, ".MFU" appended.
std::string ModuleInfoPathOf(const std::string &modulePath);
// INFO_<language> of section MODULE, else INFO_GB; at most 240 characters; empty without a file.
std::string ReadModuleInfo(const std::string &mfuPath, const std::string &languageCode);

// The source extension of a language's document type (".awl", ".kop"); empty for others.
std::string LanguageExtension(int language);

// The module lists' filters: language 0 all, 1 statement list, 2 ladder, 3 imported compiled
// modules; type 0 all, 1 programs, 2 CMPs, 3 CFMs (a kind outside these never passes a type filter).
bool ModulePassesFilters(int language, int kind, int languageFilter, int typeFilter);
// Module lists show at most this many entries of the project.
constexpr int MODULE_LIST_LIMIT = 264;
