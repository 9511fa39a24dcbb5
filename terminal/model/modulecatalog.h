#pragma once
// The module catalogue: one INI file per language, chosen once at start-up and read key by key
// through a cache (every key is read from the file at most once per run), completed by the
// supplement of texts that a terminal supplies during an upload. Look-ups never fail: they give
// their defaults. Texts are Windows-1252 bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct ParamItem;

struct CatalogClass
{
    std::string name;
    int firstClass = 0;
    int lastClass = 0;
};

// Label, command format and the terminal's answer of one InfoString(k) entry.
struct ModuleInfoString
{
    std::string label;
    std::string commandFormat;
    std::string supplement;
};

// Set-up and raw access.
int SetCatalogFile(const std::string &dir, const std::string &name, const std::string &language,
                   int catalogueStatus, const std::string &versionText);
std::string GetCatalogFilePath();
std::string GetCatalogDirectory();
int GetCatalogValue(std::string_view section, std::string_view key, const char *def, char *buffer, int size);
std::string GetCatalogValue(std::string_view section, std::string_view key, std::string_view def = {});
// Number of keys read from the file (not from the cache) since the file was chosen.
int GetCatalogFileReadCount();

// Supplement.
int GetCatalogSupplement(std::string_view key, std::string &out, const char *def, std::string_view section);
std::string GetCatalogSupplement(std::string_view section, std::string_view key);
bool SetCatalogSupplement(const char *key, const char *value, const char *section);
void ClearCatalogSupplement();

// [Catalog], [CatalogMT], [System].
std::string GetCatalogVersion();
int GetCatalogModuleCount();
std::string GetExtendedModuleRange(int k, int *first, int *end);
// The module numbers below the module count and then those of each extended range, in that order,
// that have a [Module<n>] section: what a walk over the catalogue visits. However large the
// count or a range claims to be, the walk is no longer than the file.
std::vector<int> GetCatalogModuleNumbers();
std::unique_ptr<CatalogClass> GetCatalogClass(int k);
std::string GetCatalogSystemText();
int GetCatalogGrid(int pair[2]);
std::string GetSystemBitmapPath();
int GetSystemAnchor(int pair[2]);
std::string GetSystemTraceEntry(int k);

// [Module<n>].
std::string GetModuleType(int n);
std::string GetModuleText(int n);
std::string GetModuleDescription(int n);
std::string GetModuleDescriptionText(int n);
std::string GetModulePartNumber(int n);
std::string GetModuleOrderCode(int n);
std::string GetModuleOrderText(int n);
std::string GetModuleBitmapPath(int n, int b);
int GetModuleAnchor(int n, int pair[2]);
int GetModuleChild(int n, int k, int rect[4]);
bool HasModuleChild(int n, int k);
int GetModuleSubcode(int n);
int GetModuleStatus(int n);
int GetModuleClass(int n);
std::string GetModuleVariantName(int n, int v);
int GetModuleInputs(int n, int v, int *bits);
int GetModuleOutputs(int n, int v, int *bits);
int GetFirstVariantInputs(int n, int *bits);
int GetFirstVariantOutputs(int n, int *bits);
std::string GetModuleSysMenu(int n);
// Which output-value blocks a bus node's SysMenu text allows: the code at the text's second
// character and the one after every comma; "F" not followed by "O" allows fail safe, "ID" idle.
void GetSysMenuSwitches(const std::string &menu, bool &idle, bool &failSafe);
std::string GetModuleSysParam(int n, int k);
bool IsModuleVirtualIO(int n);
int GetModuleMaxIO(int n, int *in, int *out);
int GetModuleAlignIO(int n, int *align);
std::string GetModuleParamEntry(int n, int k);
std::string GetModuleReadOnly(int n, int k);
std::vector<int> GetXdcSubIndexList(int n);
int GetL5KStartupParam(int n);
bool IsL5KFailSafe(int n);
int GetModuleChannelType(int n, int c);
std::unique_ptr<ModuleInfoString> GetModuleInfoString(int n, int k);
int GetModuleParamBytes(int n);
int GetModuleParamDefaults(int n, std::uint8_t image[64]);
int GetModuleCustomDefaults(int n, std::uint8_t block[128]);
int GetSysParamDefaults(int n, std::uint8_t bytes[8]);
int GetTraceDefaults(int n, std::uint8_t bytes[8]);
int GetModuleDoubleSub(int n, int k, int values[48], std::string &name);
int GetModuleCode(int n);
int FindCatalogIndex(int typeCode, int subcode);
// Left covered slots (Child(1), Child(2), ...) and right ones (Child(-1), ...) of a module.
int CountLeftChildren(int n);
int CountRightChildren(int n);

// Parameters and texts.
std::string GetParamText(char c, int p);
std::string GetParamTextOrName(char c, int p, bool nameWhenEmpty);
std::string GetParamRange(char c, int p);
int GetParamFormat(char c, int p);
std::string GetParamValueText(char c, int p, int v);
std::string GetParamSubEntry(int p, int k);
std::string GetErrorText(int n);
std::string GetChannelText(int t);
std::string GetChannelDiagText(int t);
int GetChannelFormat(int t);
// Raw "Unit" selector text of [Param<n>] (kind 64) or [Channel<n>], supplement included.
std::string GetUnitSelector(int kind, int n);
// Raw Unit(v) text of [Unit<t>], supplement included.
std::string GetUnitEntryText(int t, int v);

// Setters of the supplement (filled by uploads).
void SetParamText(int p, const char *text);
void SetParamFormat(int p, const char *text);
void SetParamRange(int p, const char *text);
void SetParamValueText(int p, int v, const char *text);
void SetErrorText(int n, const char *text);
void SetChannelText(int t, const char *text);
void SetModuleInfoString(int n, int k, const char *text);
void SetUnitEntry(int kind, int n, int table, unsigned channel, int byteOffset, int bitOffset, int width);
void SetUnitText(int t, int v, int splitMode, int scale, int decimals, const char *unit);
