/*
 * Holds the rules behind the project dialogs, apart from the widgets: project names, module
 * numbers, allocation entries, export names, module information and list filters. The checks
 * return a message number, or 0 when the input passes, and leave it to the dialog to show it.
 * Operand checks first bring the text into canonical form, since the allocation list is searched
 * by that form.
 */
#include "project/dialogs/dialogchecks.h"

#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/textfold.h"
#include "project/alloclist.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/operand.h"

#include <QFileInfo>

#include <utility>

unsigned CheckProjectName(std::string_view name)
{
    if (name.empty())
        return 8600;
    // Tested before the folder rule so that a name with a space gets its own message.
    if (name.find(' ') != std::string_view::npos)
        return 8659;
    // Anything that could not be one folder inside the projects folder is no name at all.
    if (!IsProjectFolderName(name) || name == "..")
        return 8600;
    return 0;
}

// A project's own name is accepted although it exists, which also allows a change of case only.
ProjectNameVerdict CheckProjectNameFree(std::string_view name, std::string_view currentName, bool allowReplace,
                                        bool exists)
{
    if (!exists || plat::equalNoCase(name, currentName))
        return ProjectNameVerdict::Accept;
    return allowReplace ? ProjectNameVerdict::AskReplace : ProjectNameVerdict::Refuse;
}

int HighestModuleNumber(int kind)
{
    return kind == MK_PROGRAM ? 63 : 99;
}

unsigned CheckModuleNumber(int kind, int number)
{
    return number >= 0 && number <= HighestModuleNumber(kind) ? 0 : 61715;
}

// Fills the range into the message text: for a program "%1" becomes 0 and "%2" becomes 63. A mark
// missing from the text is skipped.
std::string ModuleNumberRangeText(int kind)
{
    std::string text = plat::LoadString(61715);
    for (const auto &[mark, value] : {std::pair{"%1", 0}, std::pair{"%2", HighestModuleNumber(kind)}})
        if (const std::size_t at = text.find(mark); at != std::string::npos)
            text.replace(at, 2, std::to_string(value));
    return text;
}

// The result -1 means either an invalid operand or a valid one without a word format; only
// validOut tells them apart.
int AllocOperandDefaultFormat(const std::string &operand, bool *validOut)
{
    std::string canonical;
    int type = -1;
    const bool valid = NormalizeOperandToString(operand.c_str(), canonical, 0)
        && ParseOperand(canonical.c_str(), nullptr, nullptr, nullptr, nullptr, &type, nullptr);
    if (validOut)
        *validOut = valid;
    return valid ? GetDefaultOperandFormat(type) : -1;
}

// The first failed rule decides the message and the field to focus: 0 operand, 2 symbol. When
// editing an existing entry, the caller must exclude it from the list's searches first, or it is
// reported as its own duplicate.
AllocEntryCheck CheckAllocEntry(const std::string &operand, const std::string &symbol, int format)
{
    AllocEntryCheck check;
    bool valid = false;
    const int defaultFormat = AllocOperandDefaultFormat(operand, &valid);
    if (!valid)
        return {8800, 0, format};
    CAllocList *list = GetProject()->GetAllocList();
    std::string canonical;
    NormalizeOperandToString(operand.c_str(), canonical, 0);
    if (list && list->FindByOperand(canonical.c_str()))
        return {8801, 0, format};
    if (!symbol.empty()) {
        bool symbolIsOperand = false;
        AllocOperandDefaultFormat(symbol, &symbolIsOperand);
        // A symbol that also reads as an operand is refused, as the same text could then mean two
        // things.
        if (!IsValidSymbol(symbol.c_str()) || symbolIsOperand)
            return {8802, 2, format};
        if (list && list->FindBySymbol(symbol.c_str()))
            return {8803, 2, format};
    }
    // With a default of 0, a format of -1 becomes 0 and 1 stays 1; with a default of -1 the result
    // is -1 whatever was asked for.
    check.format = defaultFormat == -1 ? -1 : (format == -1 ? defaultFormat : format);
    return check;
}

std::string LanguageExtension(int language)
{
    if (language == ML_STL)
        return STL_EXTENSION;
    if (language == ML_LADDER)
        return LADDER_EXTENSION;
    return {};
}

std::string ModuleExportFileName(const std::string &name, int language, bool toLibrary)
{
    if (!toLibrary)
        return name;
    const std::string extension = LanguageExtension(language);
    const std::size_t dot = name.rfind('.');
    // The search starts at the last dot, so the extension text earlier in the name does not count.
    // A language without an extension leaves the name as it is.
    if (!extension.empty() && (dot == std::string::npos || name.find(extension, dot) == std::string::npos))
        return name + extension;
    return name;
}

std::string ModuleInfoPathOf(const std::string &modulePath)
{
    std::size_t dot = modulePath.rfind('.');
    const std::size_t slash = modulePath.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "proj.v2/main" gives "proj.v2/main.MFU",
    // while "dir/main.abc" gives "dir/main.MFU".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = modulePath.size();
    return modulePath.substr(0, dot) + ".MFU";
}

std::string ReadModuleInfo(const std::string &mfuPath, const std::string &languageCode)
{
    if (!QFileInfo::exists(QString::fromStdString(mfuPath)))
        return {};
    const plat::IniFile file(mfuPath);
    std::string info = file.get("MODULE", "INFO_" + languageCode, "");
    // An empty text in the requested language counts as missing and falls back to the GB text.
    if (info.empty())
        info = file.get("MODULE", "INFO_GB", "");
    if (info.size() > 240)
        info.resize(240);
    return info;
}

// A filter of 0 or less lets everything pass, and one above 3 lets nothing pass. The bound is
// tested before the array is read. Type filters are one above the kind, so filter 2 passes kind 1.
bool ModulePassesFilters(int language, int kind, int languageFilter, int typeFilter)
{
    static const int languages[] = {0, ML_STL, ML_LADDER, ML_IMPORTED};
    if (languageFilter > 0 && (languageFilter > 3 || language != languages[languageFilter]))
        return false;
    if (typeFilter > 0 && (typeFilter > 3 || kind != typeFilter - 1))
        return false;
    return true;
}
