/*
 * Turns a module name into a unit that box elements can use, and finds the module's picture.
 * FindModulePOU looks in the sorted list first; on a miss it asks the host for the information
 * file, builds a signature through ReadModuleInfo and stores the unit. Later calls return that
 * same unit, so a changed file is not read again until the list is cleared. Pictures are loaded
 * separately by LoadModuleBitmap, whose result and "tried" mark live in the interface's bitmap
 * holder.
 */
#include "ladder/modulepou.h"

#include "ladder/dibbitmap.h"
#include "ladder/fileserdev.h"
#include "ladder/firsttoken.h"
#include "ladder/ladderhost.h"
#include "ladder/ladderstring.h"
#include "ladder/pou.h"
#include "ladder/signature.h"

#include "platform/privateprofile.h"
#include "platform/textformat.h"

#include <algorithm>

namespace ladder {

namespace {

// One shared object for all unknown names: each use renames it, so a pointer kept from an earlier
// call shows the latest name.
POU &fallbackUnit()
{
    static POU unit;
    return unit;
}

// A key of the MODULE section, at most 80 characters, in the user's language or else in English.
std::string moduleKey(const plat::IniFile &ini, const std::string &format, int number, const std::string &language,
                      std::string *keyUsed)
{
    // A negative number selects the form with the language alone, so the format must then have no
    // %d.
    const std::string key = number >= 0 ? plat::format(format.c_str(), number, language.c_str())
                                        : plat::format(format.c_str(), language.c_str());
    // The caller gets the key in the user's language, even when the text comes from the English
    // entry below.
    if (keyUsed)
        *keyUsed = key;
    std::string value = ini.get("MODULE", key).substr(0, 80);
    if (value.empty()) {
        const std::string english = number >= 0 ? plat::format(format.c_str(), number, "GB")
                                                : plat::format(format.c_str(), "GB");
        value = ini.get("MODULE", english).substr(0, 80);
    }
    return value;
}

} // namespace

PouList::~PouList()
{
    Clear();
}

void PouList::Clear()
{
    for (POU *pou : m_items)
        delete pou;
    m_items.clear();
}

POU *PouList::FindByName(std::string_view name) const
{
    // The binary search needs the order that InsertByName keeps; renaming a listed unit could make
    // it unfindable.
    auto it = std::lower_bound(m_items.begin(), m_items.end(), name, [](const POU *pou, std::string_view n) {
        return CompareNames(pou->GetName().str(), n) < 0;
    });
    return it != m_items.end() && CompareNames((*it)->GetName().str(), name) == 0 ? *it : nullptr;
}

// On 1 the list owns the unit and deletes it in Clear; on 0 it stays with the caller.
int PouList::InsertByName(POU *pou)
{
    const std::string &name = pou->GetName().str();
    auto it = std::lower_bound(m_items.begin(), m_items.end(), name, [](const POU *p, const std::string &n) {
        return CompareNames(p->GetName().str(), n) < 0;
    });
    if (it != m_items.end() && CompareNames((*it)->GetName().str(), name) == 0)
        return 0;
    m_items.insert(it, pou);
    return 1;
}

PouList &ModulePOUs()
{
    static PouList list;
    return list;
}

POU *FindModulePOU(PouList &list, std::string_view name)
{
    if (name.empty() || name == "???")
        return nullptr;
    if (IsOperatorName(name))
        return nullptr;
    if (POU *known = list.FindByName(name))
        return known;
    std::string path;
    std::string comment;
    // Unknown modules return before anything is inserted, so the lookup is repeated for them at
    // each call.
    if (!Host().GetModuleInfoFile(name, &path, &comment)) {
        fallbackUnit().SetName(name);
        return &fallbackUnit();
    }
    FILESERDEV probe(path, FILESERDEV::ReadMode);
    auto *pou = new POU();
    pou->GetComment().Assign(comment);
    // The name must be set before InsertByName, which sorts by it.
    pou->SetName(name);
    const std::string nameText(name);
    auto *signature = new Signature(25, nameText.c_str());
    // The probe just tests whether the file opens; ReadModuleInfo reads it again by path. Without
    // it, IN1 to IN7 and OUT1 to OUT7 stand in as WORD pins, so the box can still be drawn and
    // wired.
    if (probe.GetError() != SERDEV::Ok) {
        for (int i = 1; i <= 7; ++i)
            signature->AddVariable(("IN" + std::to_string(i)).c_str(), '$', new WordType());
        for (int i = 1; i <= 7; ++i)
            signature->AddVariable(("OUT" + std::to_string(i)).c_str(), '%', new WordType());
        pou->GetInfoText().Clear();
    } else {
        ReadModuleInfo(*pou, path, *signature);
    }
    pou->GetInterface().SetSignature(signature);
    pou->GetInterface().GetKindText().Assign("PROGRAM");
    list.InsertByName(pou);
    return pou;
}

int ReadModuleInfo(POU &pou, const std::string &path, Signature &signature)
{
    const plat::IniFile ini(path);
    const std::string language = Host().GetResourceLanguageCode();
    const std::string info = moduleKey(ini, "INFO_%s", -1, language, nullptr);
    std::string text;
    if (!info.empty())
        text = info + "\r\n";
    // Inputs are keys FU32 to FU39 and outputs FO32 to FO39. An empty entry adds no pin, so pin
    // position and n can differ: with just FU32 and FU34 filled, the second input has n = 2.
    for (int n = 0; n < 8; ++n) {
        std::string key;
        const std::string value = moduleKey(ini, "FU%d_%s", 32 + n, language, &key);
        if (value.empty())
            continue;
        signature.AddVariable(key.c_str(), '$', new WordType());
        text += Host().FormatInputParamLine(n, value);
    }
    for (int n = 0; n < 8; ++n) {
        std::string key;
        const std::string value = moduleKey(ini, "FO%d_%s", 32 + n, language, &key);
        if (value.empty())
            continue;
        signature.AddVariable(key.c_str(), '%', new WordType());
        text += Host().FormatOutputParamLine(n, value);
    }
    pou.GetInfoText().Assign(text);
    return 1;
}

std::string ModuleBitmapPath(std::string_view moduleName)
{
    std::string name = Host().KeywordFromDisplay(moduleName);
    if (!name.empty() && name.front() == '@')
        name.erase(0, 1);
    std::string path;
    for (const std::string &folder : Host().GetBitmapFolders()) {
        // No separator is added, so the folders must end with one. With no folders at all the path
        // stays empty.
        path = folder + name + ".bmp";
        FILESERDEV file(path, FILESERDEV::ReadMode);
        if (file.GetError() == SERDEV::Ok)
            break;
    }
    return path;
}

void LoadModuleBitmap(Interface &interface)
{
    BitmapHolder &holder = interface.EnsureBitmap();
    // Without a signature there is no name to search by; "tried" stays unset, so a later call can
    // still load the picture.
    if (holder.tried || !interface.GetSignature())
        return;
    std::string name = Host().KeywordFromDisplay(interface.GetSignature()->GetName());
    if (!name.empty() && name.front() == '@')
        name.erase(0, 1);
    for (const std::string &folder : Host().GetBitmapFolders()) {
        FILESERDEV file(folder + name + ".bmp", FILESERDEV::ReadMode);
        if (file.GetError() != SERDEV::Ok)
            continue;
        // The first file that opens is the module's picture, whether it decodes or not.
        holder.bitmap = LoadBitmapFromDevice(file);
        break;
    }
    // Set even when no file opened, so repeated calls don't search the folders again.
    holder.tried = true;
}

} // namespace ladder
