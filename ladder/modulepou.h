#pragma once
// The module a module-call box calls, as a program organisation unit with a signature: built once
// per name from the module's information file (.MFU), or with seven WORD inputs and outputs when
// the file cannot be read, and kept in the editor host's list sorted by name.

#include <string>
#include <string_view>
#include <vector>

namespace ladder {

class Interface;
class POU;
class Signature;

// The units built so far, sorted by name without regard to case; they live until ClearModulePOUs.
class PouList
{
public:
    ~PouList();
    POU *FindByName(std::string_view name) const;
    // 0 when a unit of that name is there (the unit is not taken).
    int InsertByName(POU *pou);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    void Clear();

private:
    std::vector<POU *> m_items;
};

// The process-wide list of the editor host.
PouList &ModulePOUs();
// The unit for a module name; none for "", "???" and operator names. A name that is no module of
// the project gives the one fallback unit (without signature), renamed.
POU *FindModulePOU(PouList &list, std::string_view name);
int ReadModuleInfo(POU &pou, const std::string &path, Signature &signature);
// The path of a module's bitmap file: the first of the bitmap folders where it opens (the last one
// tried when it opens nowhere).
std::string ModuleBitmapPath(std::string_view moduleName);
// Loads the bitmap file named after the signature's module from the bitmap folders, once.
void LoadModuleBitmap(Interface &interface);

} // namespace ladder
