/*
 * Answers questions about modules, parameters, channels and units from one INI catalogue held for
 * the whole process. SetCatalogFile must choose the file first; after that the getters build a
 * section and key name, go through lookup and its cache, and parse the text they get. A second
 * store, the supplement, takes texts set at run time and serves as a fallback for certain entries
 * the file leaves empty. Finding a module by its codes walks the module sections once and
 * remembers the answer until another file is chosen.
 */
#include "terminal/model/modulecatalog.h"

#include "terminal/model/modulerecord.h"
#include "terminal/model/textscan.h"

#include "platform/paths.h"
#include "platform/privateprofile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

namespace {

// Values are read into buffers of 255 characters.
constexpr std::size_t kValueMax = 254;

// The state behind all functions here. There is no locking, so callers on several threads would
// have to take turns.
struct Catalog
{
    std::string dir;
    std::string path;
    // Modules whose own Status is higher than this are hidden by GetModuleCode.
    int status = 0;
    std::string version;
    plat::IniFile file;
    // Keyed by section#key; it also keeps the defaults of keys the file lacks, so that those are
    // not searched for again.
    std::unordered_map<std::string, std::string> cache;
    // Not tied to the file: it survives a change of catalogue until it is cleared explicitly.
    std::unordered_map<std::string, std::string> supplement;
    // (code, subcode) -> catalogue index; fixed once the file is chosen.
    std::map<std::pair<int, int>, int> indexByCode;
    // The numbers n of the file's [Module<n>] sections; built on first use.
    std::optional<std::set<int>> moduleSections;
    // Counts look-ups that the cache could not answer, since the file was chosen.
    int fileReads = 0;
};

Catalog &catalog()
{
    static Catalog c;
    return c;
}

// Gives names such as "Module12#Param(3)". Cache and supplement both use it, so their keys are cut
// at the same length.
std::string makeKey(std::string_view section, std::string_view key)
{
    std::string k;
    k.reserve(section.size() + key.size() + 1);
    k.append(section).append("#").append(key);
    if (k.size() > kValueMax)
        k.resize(kValueMax);
    return k;
}

std::string trimmed(std::string v)
{
    std::size_t b = v.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    std::size_t e = v.find_last_not_of(" \t\r\n");
    return v.substr(b, e - b + 1); // the INI reading has dropped an outer pair of quotes
}

// The default given on the first miss is cached, so later calls for that key get it whatever
// default they pass. The reference stays valid while other entries are added, but not past the
// next SetCatalogFile.
const std::string &lookup(std::string_view section, std::string_view key, std::string_view def)
{
    Catalog &c = catalog();
    std::string k = makeKey(section, key);
    auto it = c.cache.find(k);
    if (it != c.cache.end())
        return it->second;
    ++c.fileReads;
    std::string value;
    // A key that is present but empty yields empty text, not the default.
    if (c.file.hasKey(section, key))
        value = trimmed(c.file.get(section, key));
    else
        value.assign(def);
    if (value.size() > kValueMax)
        value.resize(kValueMax);
    return c.cache.emplace(std::move(k), std::move(value)).first->second;
}

// The file's text, or the supplement's under the same section#key when the file gives none.
std::string lookupWithSupplement(std::string_view section, std::string_view key)
{
    std::string v = lookup(section, key, "");
    if (v.empty())
        v = GetCatalogSupplement(section, key);
    return v;
}

std::string sec(const char *name, int n)
{
    return std::string(name) + std::to_string(n);
}

// A letter selects a separate family of sections: 0 with 12 gives "Param12", 'I' with 12 gives
// "ParamI12".
std::string paramSection(char c, int p)
{
    std::string s = "Param";
    if (c != 0)
        s += c;
    return s + std::to_string(p);
}

std::string idx(const char *key, int k)
{
    return std::string(key) + "(" + std::to_string(k) + ")";
}

// The default covers a missing entry as well as one that does not begin with a number.
int toInt(const std::string &text, int def)
{
    TextScan s(text);
    int v = 0;
    return s.readInt(v) ? v : def;
}

// "<quoted name>, in, inBits, out, outBits"
bool readChannels(int n, int v, std::string *name, int counts[4])
{
    const std::string &text = lookup(sec("Module", n), idx("Channels", v), "");
    TextScan s(text);
    std::string nm;
    if (!s.readQuoted(nm, 63))
        return false;
    if (name)
        *name = nm;
    // On a malformed list the counts read so far stay in the array and the name is already set, so
    // callers must look at the result before using the counts.
    if (counts) {
        for (int i = 0; i < 4; ++i) {
            counts[i] = 0;
            if (!s.expect(',') || !s.readInt(counts[i]))
                return false;
        }
    }
    return true;
}

// Two integers "%d, %d".
int readPair(const std::string &text, int pair[2])
{
    TextScan s(text);
    int a = 0, b = 0;
    if (!s.readInt(a) || !s.expect(',') || !s.readInt(b))
        return 0;
    // The caller's pair is written only when both numbers were read.
    if (pair) {
        pair[0] = a;
        pair[1] = b;
    }
    return 1;
}

std::string bitmapPath(const std::string &name)
{
    // Without this an empty name would search for a file called just ".BMP".
    if (name.empty())
        return {};
    return plat::findFileNoCase(plat::joinPath(catalog().dir, "QZV/" + name + ".BMP"));
}

int compareVersion(const std::string &program, const std::string &limit)
{
    // Compares as text and only the first four characters, so "4.20" comes after "4.15" and equals
    // "4.20b".
    return std::strncmp(program.c_str(), limit.c_str(), 4);
}

} // namespace

int SetCatalogFile(const std::string &dir, const std::string &name, const std::string &language,
                   int catalogueStatus, const std::string &versionText)
{
    Catalog &c = catalog();
    c.status = catalogueStatus;
    c.version = versionText;
    c.dir = dir;
    // Everything derived from the previous file has to go, or its values would be answered for the
    // new one.
    c.cache.clear();
    c.indexByCode.clear();
    c.moduleSections.reset();
    c.fileReads = 0;
    auto pathFor = [&](const std::string &lang) {
        return plat::findFileNoCase(plat::joinPath(dir, "QZV/" + name + "_" + lang + ".INI"));
    };
    // A non-empty Text in the System section is the sign that a usable catalogue was loaded.
    auto systemText = [](const plat::IniFile &f) { return trimmed(f.get("System", "Text")); };
    c.path = pathFor(language);
    c.file = plat::IniFile();
    c.file.load(c.path);
    // The language's file is missing or no catalogue, so the "GB" one is tried instead. If that
    // fails too, its path remains set and the result is 0.
    if (systemText(c.file).empty()) {
        c.path = pathFor("GB");
        c.file = plat::IniFile();
        c.file.load(c.path);
    }
    return systemText(c.file).empty() ? 0 : 1;
}

std::string GetCatalogFilePath()
{
    return catalog().path;
}

std::string GetCatalogDirectory()
{
    return catalog().dir;
}

int GetCatalogValue(std::string_view section, std::string_view key, const char *def, char *buffer, int size)
{
    const std::string &v = lookup(section, key, def ? def : "");
    if (!buffer || size <= 0)
        return 0;
    // Leaves room for the terminating zero, so a longer value is cut; the result is the number of
    // characters copied.
    std::size_t n = std::min<std::size_t>(v.size(), std::size_t(size - 1));
    std::memcpy(buffer, v.data(), n);
    buffer[n] = 0;
    return int(n);
}

std::string GetCatalogValue(std::string_view section, std::string_view key, std::string_view def)
{
    return lookup(section, key, def);
}

int GetCatalogFileReadCount()
{
    return catalog().fileReads;
}

// Here the key comes first and the section last, the reverse of the other overload. Both are
// string views, so a mix-up would still compile.
int GetCatalogSupplement(std::string_view key, std::string &out, const char *def, std::string_view section)
{
    Catalog &c = catalog();
    auto it = c.supplement.find(makeKey(section, key));
    out = it != c.supplement.end() ? it->second : std::string(def ? def : "");
    return int(out.size());
}

std::string GetCatalogSupplement(std::string_view section, std::string_view key)
{
    std::string out;
    GetCatalogSupplement(key, out, "", section);
    return out;
}

bool SetCatalogSupplement(const char *key, const char *value, const char *section)
{
    Catalog &c = catalog();
    // A null key or section empties the whole supplement, while a null value below removes just
    // that entry. True is returned only when something was stored.
    if (!key || !section) {
        c.supplement.clear();
        return false;
    }
    std::string k = makeKey(section, key);
    if (!value) {
        c.supplement.erase(k);
        return false;
    }
    std::string v(value);
    if (v.size() > kValueMax)
        v.resize(kValueMax);
    c.supplement[k] = std::move(v);
    return true;
}

void ClearCatalogSupplement()
{
    catalog().supplement.clear();
}

std::string GetCatalogVersion()
{
    return lookup("Catalog", "Version", "");
}

int GetCatalogModuleCount()
{
    // A file without a usable count is taken to have 100, which is also where the ordinary number
    // range then ends.
    return toInt(lookup("Catalog", "ModuleCount", ""), 100);
}

std::string GetExtendedModuleRange(int k, int *first, int *end)
{
    TextScan s(lookup("Catalog", idx("ExtendedModuleRange", k), ""));
    int a = 0, b = 0;
    std::string name;
    // On a malformed entry first and end stay untouched. The empty name returned is what callers
    // take as the end of the ranges.
    if (!s.readInt(a) || !s.expect(',') || !s.readInt(b) || !s.expect(',') || !s.readQuoted(name))
        return {};
    if (first)
        *first = a;
    if (end)
        *end = b;
    return name;
}

// Lists only numbers that have a section, so callers need not probe every possible one. The
// ordinary range comes first, then the extended ranges in their order, which decides which module
// wins in FindCatalogIndex.
std::vector<int> GetCatalogModuleNumbers()
{
    Catalog &c = catalog();
    if (!c.moduleSections) {
        c.moduleSections.emplace();
        for (const std::string &name : c.file.sectionNames()) {
            // Allows "module" in either case plus one to ten digits; ten digits always fit the
            // long long read below.
            if (name.size() < 7 || name.size() > 16 || !std::equal(name.begin(), name.begin() + 6, "module",
                                                                   [](char a, char b) { return (a | 0x20) == b; }))
                continue;
            const std::string digits = name.substr(6);
            if (!std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                continue;
            const long long n = std::stoll(digits);
            // Only the spelling a look-up of that number uses ("Module7", not "Module07").
            if (n <= INT_MAX && std::to_string(n) == digits)
                c.moduleSections->insert(int(n));
        }
    }
    std::vector<int> numbers;
    // The end is exclusive: a range from 100 to 200 takes in section 199 but not 200.
    auto addRange = [&](int first, int end) {
        for (auto it = c.moduleSections->lower_bound(first); it != c.moduleSections->end() && *it < end; ++it)
            numbers.push_back(*it);
    };
    addRange(0, GetCatalogModuleCount());
    // Ranges are numbered from 1, and the first one missing or unnamed ends the search.
    for (int k = 1;; ++k) {
        int first = 0, end = 0;
        if (GetExtendedModuleRange(k, &first, &end).empty())
            break;
        addRange(first, end);
    }
    return numbers;
}

std::unique_ptr<CatalogClass> GetCatalogClass(int k)
{
    TextScan s(lookup("CatalogMT", idx("Class", k), ""));
    auto cls = std::make_unique<CatalogClass>();
    if (!s.readInt(cls->firstClass) || !s.expect(',') || !s.readInt(cls->lastClass) || !s.expect(',')
        || !s.readQuoted(cls->name))
        return nullptr;
    return cls;
}

std::string GetCatalogSystemText()
{
    return lookup("System", "Text", "");
}

int GetCatalogGrid(int pair[2])
{
    return readPair(lookup("System", "Grid", ""), pair);
}

std::string GetSystemBitmapPath()
{
    return bitmapPath(lookup("System", "Bitmap", ""));
}

int GetSystemAnchor(int pair[2])
{
    return readPair(lookup("System", "Anchor", ""), pair);
}

std::string GetSystemTraceEntry(int k)
{
    return lookup("System", idx("Trace", k), "");
}

std::string GetModuleType(int n)
{
    return lookup(sec("Module", n), "Type", "");
}

std::string GetModuleText(int n)
{
    std::string type = GetModuleType(n);
    std::string text = lookup(sec("Module", n), "Text", "");
    return type.empty() ? text : type + " - " + text;
}

std::string GetModuleDescription(int n)
{
    return lookup(sec("Module", n), "Description", "");
}

std::string GetModuleDescriptionText(int n)
{
    std::string text = GetModuleDescription(n);
    std::string order = GetModuleOrderCode(n);
    if (!order.empty()) {
        // The order code alone stands without a leading blank when there is no description.
        if (!text.empty())
            text += ' ';
        text += "(" + order + ")";
    }
    return text;
}

std::string GetModulePartNumber(int n)
{
    return lookup(sec("Module", n), "TN", "");
}

std::string GetModuleOrderCode(int n)
{
    return lookup(sec("Module", n), "Ordercode", "");
}

std::string GetModuleOrderText(int n)
{
    return lookup(sec("Module", n), "Ordertext", "");
}

std::string GetModuleBitmapPath(int n, int b)
{
    std::string name = lookup(sec("Module", n), idx("Bitmap", b), "");
    // A module may have one picture per number b or a single plain one for all.
    if (name.empty())
        name = lookup(sec("Module", n), "Bitmap", "");
    return bitmapPath(name);
}

int GetModuleAnchor(int n, int pair[2])
{
    return readPair(lookup(sec("Module", n), "Anchor", ""), pair);
}

int GetModuleChild(int n, int k, int rect[4])
{
    TextScan s(lookup(sec("Module", n), idx("Child", k), ""));
    int v[4];
    for (int i = 0; i < 4; ++i)
        if ((i > 0 && !s.expect(',')) || !s.readInt(v[i]))
            return 0;
    // Copied only after all four numbers were read, so a broken entry leaves the caller's
    // rectangle as it was.
    if (rect)
        std::memcpy(rect, v, sizeof v);
    return 1;
}

bool HasModuleChild(int n, int k)
{
    return GetModuleChild(n, k, nullptr) == 1;
}

// Left children are numbered upwards from 1; counting stops at the first number missing or when
// the record's entries are used up.
int CountLeftChildren(int n)
{
    int count = 0;
    while (count < kCoveredSlotEntries - 1 && HasModuleChild(n, count + 1))
        ++count;
    return count;
}

// Right children carry negative numbers, "Child(-1)", "Child(-2)" and so on. They get only the
// room the left ones leave: five on the left allow two here.
int CountRightChildren(int n)
{
    // coveredSlots holds seven records in all, left ones first.
    int room = kCoveredSlotEntries - 1 - CountLeftChildren(n);
    int count = 0;
    while (count < room && HasModuleChild(n, -(count + 1)))
        ++count;
    return count;
}

int GetModuleSubcode(int n)
{
    return toInt(lookup(sec("Module", n), "Subcode", ""), 0);
}

int GetModuleStatus(int n)
{
    return toInt(lookup(sec("Module", n), "Status", ""), 0);
}

int GetModuleClass(int n)
{
    return toInt(lookup(sec("Module", n), "Class", ""), -1);
}

std::string GetModuleVariantName(int n, int v)
{
    std::string name;
    readChannels(n, v, &name, nullptr);
    return name;
}

int GetModuleInputs(int n, int v, int *bits)
{
    int c[4] = {0, 0, 0, 0};
    // A list that breaks off after the inputs would leave these counts filled, so they are reset
    // and a malformed entry means no channels.
    if (!readChannels(n, v, nullptr, c))
        c[0] = c[1] = 0;
    if (bits)
        *bits = c[1];
    return c[0];
}

int GetModuleOutputs(int n, int v, int *bits)
{
    int c[4] = {0, 0, 0, 0};
    if (!readChannels(n, v, nullptr, c))
        c[2] = c[3] = 0;
    if (bits)
        *bits = c[3];
    return c[2];
}

int GetFirstVariantInputs(int n, int *bits)
{
    return GetModuleInputs(n, 1, bits);
}

int GetFirstVariantOutputs(int n, int *bits)
{
    return GetModuleOutputs(n, 1, bits);
}

std::string GetModuleSysMenu(int n)
{
    return lookup(sec("Module", n), "SysMenu", "");
}

// Reads the first two characters of each code. In "xF,ID" the F sets failSafe and the ID sets
// idle; a code beginning with "FO" sets neither. Text shorter than two characters leaves both off.
void GetSysMenuSwitches(const std::string &menu, bool &idle, bool &failSafe)
{
    idle = failSafe = false;
    // The text's first character is not a code's start; every code after a comma is.
    for (std::size_t pos = 1; pos < menu.size(); pos = menu.find(',', pos) + 1) {
        const char a = menu[pos];
        const char b = pos + 1 < menu.size() ? menu[pos + 1] : '\0';
        if (a == 'F' && b != 'O')
            failSafe = true;
        if (a == 'I' && b == 'D')
            idle = true;
        // Without this stop npos + 1 would wrap to 0 and the loop would start over at the
        // beginning.
        if (menu.find(',', pos) == std::string::npos)
            break;
    }
}

std::string GetModuleSysParam(int n, int k)
{
    return lookup(sec("Module", n), idx("SysParam", k), "");
}

bool IsModuleVirtualIO(int n)
{
    return toInt(lookup(sec("Module", n), "VirtualIO", ""), 0) != 0;
}

int GetModuleMaxIO(int n, int *in, int *out)
{
    const std::string &text = lookup(sec("Module", n), "MaxIO", "");
    std::uint8_t b[2] = {64, 64};
    // Parsed only when there is an entry, so that a module without one keeps 64 bytes each way.
    if (!text.empty())
        ParseDecimalBytes(b, 2, text.c_str());
    if (in)
        *in = b[0];
    if (out)
        *out = b[1];
    return 1;
}

int GetModuleAlignIO(int n, int *align)
{
    std::uint8_t b[1] = {0};
    ParseDecimalBytes(b, 1, lookup(sec("Module", n), "AlignIO", "").c_str());
    if (align)
        *align = b[0];
    return 1;
}

std::string GetModuleParamEntry(int n, int k)
{
    return lookup(sec("Module", n), idx("Param", k), "");
}

std::string GetModuleReadOnly(int n, int k)
{
    return lookup(sec("Module", n), idx("ReadOnly", k), "");
}

// "7, 8, 12" gives three numbers; reading ends at the first thing that is not a number or not
// followed by a comma. The XDC export steps over these sub-indices.
std::vector<int> GetXdcSubIndexList(int n)
{
    std::vector<int> list;
    TextScan s(lookup(sec("Module", n), "XDC_SubIndex", ""));
    int v = 0;
    while (s.readInt(v)) {
        list.push_back(v);
        if (!s.expect(','))
            break;
    }
    return list;
}

int GetL5KStartupParam(int n)
{
    return toInt(lookup(sec("Module", n), "L5K_StartupParam", ""), 2147483647);
}

bool IsL5KFailSafe(int n)
{
    // Fail-safe counts as present unless the file says 0.
    return toInt(lookup(sec("Module", n), "L5K_FailSafe", ""), 1) != 0;
}

int GetModuleChannelType(int n, int c)
{
    return toInt(lookupWithSupplement(sec("Module", n), idx("Channel", c)), -1);
}

std::unique_ptr<ModuleInfoString> GetModuleInfoString(int n, int k)
{
    std::string key = idx("InfoString", k);
    std::string text = lookup(sec("Module", n), key, "");
    if (text.empty())
        return nullptr;
    // The reading drops an outer pair of quotes, so the value may have lost its first and last one.
    if (text.front() != '"')
        text.insert(text.begin(), '"');
    // For the value "A","B" the reading leaves A","B. The opening quote was put back above, which
    // makes three quotes, and the odd count shows that the closing one is missing too.
    if (std::count(text.begin(), text.end(), '"') % 2 != 0)
        text += '"';
    TextScan s(text);
    auto info = std::make_unique<ModuleInfoString>();
    if (!s.readQuoted(info->label, 254) || !s.expect(',') || !s.readQuoted(info->commandFormat, 254))
        return nullptr;
    // The supplement only accompanies a string the file defines; without the file's entry the
    // function has already returned null.
    info->supplement = GetCatalogSupplement(sec("Module", n), key);
    if (info->supplement.size() > 254)
        info->supplement.resize(254);
    return info;
}

int GetModuleParamBytes(int n)
{
    return toInt(lookup(sec("Module", n), "ParamBytes", ""), 64);
}

// The buffer must hold 64 bytes. It is zeroed first, so index -1 gives an all-zero image.
int GetModuleParamDefaults(int n, std::uint8_t image[64])
{
    std::memset(image, 0, 64);
    if (n != -1)
        ParseHexBytes(image, 64, lookup(sec("Module", n), "ParamDefaults", "").c_str());
    return 1;
}

int GetModuleCustomDefaults(int n, std::uint8_t block[128])
{
    std::memset(block, 0, 128);
    if (n == -1)
        return 1;
    // The defaults are worked out while a module is created, so a temporary one is made for its
    // block and freed again. If none can be created the block stays zero.
    if (ModuleRecord *rec = CreateModule(n)) {
        std::memcpy(block, rec->customBlock, 128);
        FreeModule(rec);
    }
    return 1;
}

// The module's own entry comes first and the System section's is the fallback; index -1 goes
// straight to the latter.
static int readEightDefaults(int n, const char *key, std::uint8_t bytes[8])
{
    std::memset(bytes, 0, 8);
    std::string text;
    if (n != -1)
        text = lookup(sec("Module", n), key, "");
    if (text.empty())
        text = lookup("System", key, "");
    ParseHexBytes(bytes, 8, text.c_str());
    return 1;
}

int GetSysParamDefaults(int n, std::uint8_t bytes[8])
{
    return readEightDefaults(n, "SysParamDefaults", bytes);
}

int GetTraceDefaults(int n, std::uint8_t bytes[8])
{
    return readEightDefaults(n, "TraceDefaults", bytes);
}

// Reads a list such as 130/2, 20, "X", where a missing subcode means 0. The result counts the
// listed codes, here 2, without n itself, which goes into values[0]. On a malformed list nothing
// is written.
int GetModuleDoubleSub(int n, int k, int values[48], std::string &name)
{
    TextScan s(lookup(sec("Module", n), idx("DblSub", k), ""));
    int codes[47][2];
    int count = 0;
    for (;;) {
        s.skipBlanks();
        if (s.rest().empty() || s.rest().front() == '"')
            break;
        int code = 0, sub = 0;
        if (!s.readInt(code))
            return 0;
        if (s.expect('/') && !s.readInt(sub))
            return 0;
        if (!s.expect(','))
            return 0;
        // Together with n in front, 47 codes fill the caller's 48 values exactly.
        if (count == 47)
            return 0;
        codes[count][0] = code;
        codes[count][1] = sub;
        ++count;
    }
    std::string nm;
    if (!s.readQuoted(nm))
        return 0;
    name = nm;
    values[0] = n;
    // A code that the catalogue lacks or hides enters the list as -1.
    for (int i = 0; i < count; ++i)
        values[i + 1] = FindCatalogIndex(codes[i][0], codes[i][1]);
    return count;
}

// Gives -1 for a module that is not to be offered, which also hides it from FindCatalogIndex. With
// version "4.20" an Obsolete of "4.20" already excludes the module, while a Minversion of "4.20"
// still admits it.
int GetModuleCode(int n)
{
    Catalog &c = catalog();
    std::string section = sec("Module", n);
    if (GetModuleStatus(n) > c.status)
        return -1;
    const std::string &obsolete = lookup(section, "Obsolete", "");
    if (!obsolete.empty() && compareVersion(c.version, obsolete) >= 0)
        return -1;
    const std::string &minversion = lookup(section, "Minversion", "");
    if (!minversion.empty() && compareVersion(c.version, minversion) < 0)
        return -1;
    return toInt(lookup(section, "Code", ""), -1);
}

// The first module in catalogue order with both codes wins. Misses are remembered as -1 too, so an
// unknown code costs the walk only once per file.
int FindCatalogIndex(int typeCode, int subcode)
{
    Catalog &c = catalog();
    auto key = std::make_pair(typeCode, subcode);
    auto it = c.indexByCode.find(key);
    if (it != c.indexByCode.end())
        return it->second;
    auto matches = [&](int n) { return GetModuleCode(n) == typeCode && GetModuleSubcode(n) == subcode; };
    int found = -1;
    for (const int n : GetCatalogModuleNumbers()) {
        if (matches(n)) {
            found = n;
            break;
        }
    }
    c.indexByCode.emplace(key, found);
    return found;
}

// Only the sections without a letter can be completed from the supplement; lettered ones come from
// the file alone.
std::string GetParamText(char c, int p)
{
    if (c != 0)
        return lookup(paramSection(c, p), "Text", "");
    return lookupWithSupplement(paramSection(0, p), "Text");
}

std::string GetParamTextOrName(char c, int p, bool nameWhenEmpty)
{
    std::string text = GetParamText(c, p);
    if (text.empty() && nameWhenEmpty)
        text = paramSection(c, p);
    return text;
}

std::string GetParamRange(char c, int p)
{
    if (c != 0)
        return lookup(paramSection(c, p), "Range", "");
    return lookupWithSupplement(paramSection(0, p), "Range");
}

int GetParamFormat(char c, int p)
{
    std::string text = c != 0 ? lookup(paramSection(c, p), "Format", "")
                              : lookupWithSupplement(paramSection(0, p), "Format");
    return toInt(text, 0);
}

// Follows the parameter to its text table and picks entry v there. The texts come from the same
// source as the table number: after SetParamValueText(300, 2, "on"), a file without a PrmText for
// 300 leads to the supplement's table 300 and "on". Parameter 0 reads table 0 of the file
// directly.
std::string GetParamValueText(char c, int p, int v)
{
    int table = 0;
    bool fromSupplement = false;
    if (p != 0) {
        std::string text = lookup(paramSection(c, p), "PrmText", "");
        if (text.empty() && c == 0) {
            text = GetCatalogSupplement(paramSection(0, p), "PrmText");
            fromSupplement = true;
        }
        table = toInt(text, -1);
    }
    std::string section = sec("PrmText", table);
    std::string key = idx("Text", v);
    if (fromSupplement)
        return GetCatalogSupplement(section, key);
    return lookup(section, key, "");
}

std::string GetParamSubEntry(int p, int k)
{
    return lookup(sec("Param", p), idx("Param", k), "");
}

std::string GetErrorText(int n)
{
    return lookupWithSupplement("ErrorCodes", idx("Text", n));
}

std::string GetChannelText(int t)
{
    return lookupWithSupplement(sec("Channel", t), "Text");
}

std::string GetChannelDiagText(int t)
{
    // The marker tells a missing key from an empty one: an empty Text_D is returned as it is, and
    // only a missing one falls back to the ordinary text.
    const std::string &text = lookup(sec("Channel", t), "Text_D", "$_no_$");
    if (text == "$_no_$")
        return GetChannelText(t);
    return text;
}

int GetChannelFormat(int t)
{
    return toInt(lookupWithSupplement(sec("Channel", t), "Format"), 0);
}

std::string GetUnitSelector(int kind, int n)
{
    // Kind 64 stands for a parameter, every other kind for a channel; SetUnitEntry stores under
    // the same rule.
    return lookupWithSupplement(kind == 64 ? sec("Param", n) : sec("Channel", n), "Unit");
}

std::string GetUnitEntryText(int t, int v)
{
    return lookupWithSupplement(sec("Unit", t), idx("Unit", v));
}

// The text shows only where the file has none, because the getters ask the file first. A null text
// removes the entry.
void SetParamText(int p, const char *text)
{
    SetCatalogSupplement("Text", text, sec("Param", p).c_str());
}

void SetParamFormat(int p, const char *text)
{
    SetCatalogSupplement("Format", text, sec("Param", p).c_str());
}

void SetParamRange(int p, const char *text)
{
    SetCatalogSupplement("Range", text, sec("Param", p).c_str());
}

void SetParamValueText(int p, int v, const char *text)
{
    // The value texts of a parameter that the terminal described lie in its own table p.
    SetCatalogSupplement("PrmText", std::to_string(p).c_str(), sec("Param", p).c_str());
    SetCatalogSupplement(idx("Text", v).c_str(), text, sec("PrmText", p).c_str());
}

void SetErrorText(int n, const char *text)
{
    SetCatalogSupplement(idx("Text", n).c_str(), text, "ErrorCodes");
}

void SetChannelText(int t, const char *text)
{
    SetCatalogSupplement("Text", text, sec("Channel", t).c_str());
}

void SetModuleInfoString(int n, int k, const char *text)
{
    SetCatalogSupplement(idx("InfoString", k).c_str(), text, sec("Module", n).c_str());
}

// Stores the selector in the form GetUnitSelector returns: table 5, channel 2, byte 10, bit 0 and
// width 16 become "5, 2, 10, 0, 16". Five numbers of full length still fit the buffer.
void SetUnitEntry(int kind, int n, int table, unsigned channel, int byteOffset, int bitOffset, int width)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d, %u, %d, %d, %d", table, channel, byteOffset, bitOffset, width);
    SetCatalogSupplement("Unit", buf, (kind == 64 ? sec("Param", n) : sec("Channel", n)).c_str());
}

void SetUnitText(int t, int v, int splitMode, int scale, int decimals, const char *unit)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d, %d, %d, ", splitMode, scale, decimals);
    // The unit is added outside the fixed buffer, so its length cannot overrun it; a null unit
    // becomes an empty pair of quotes.
    std::string text = std::string(buf) + "\"" + (unit ? unit : "") + "\"";
    SetCatalogSupplement(idx("Unit", v).c_str(), text.c_str(), sec("Unit", t).c_str());
}
