/*
 * Finds out which operands the selected modules of the open project use and keeps them as a sorted
 * list. For .awl and .kop modules Build reads the text lines of the .XREF file; for .imp modules
 * it reads the usage tables inside the object file. Both ways end in AddXRef, which gathers
 * operands in the order first seen, with their references by module. Build then resolves each
 * operand to an allocation entry, sorts, and fills m_entries and m_modules, where the same index
 * belongs to the same operand.
 */
#include "projectbuild/crossreference.h"

#include "appservices/msgwnd.h"
#include "appservices/shellhelpers.h"
#include "projectbuild/projectlists.h"
#include "platform/paths.h"
#include "project/jqxproject.h"
#include "project/operand.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <strings.h>

namespace {

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kUsageMapSize = 27298;
// One two-byte word for each call number from 0 to 99.
constexpr std::size_t kCallTableSize = 200;
constexpr int kWrv4Row = 8;

// Low byte first, whatever the host's byte order: bytes 02 01 give 0x0102. The caller makes sure
// both bytes exist.
unsigned wordAt(const std::uint8_t *bytes, std::size_t offset)
{
    return bytes[offset] | (bytes[offset + 1] << 8);
}

// An offset beyond the table counts as unused, so an ObjectUsage that was never filled yields no
// operands.
bool used(const std::vector<std::uint8_t> &table, std::size_t offset)
{
    return offset + 1 < table.size() && wordAt(table.data(), offset) != 0;
}

std::string lastFour(const std::string &file)
{
    return file.size() >= 4 ? file.substr(file.size() - 4) : file;
}

// The project's own allocation entry wins. Otherwise one is made from the operand text; if that
// cannot be parsed, the text itself is displayed and the numeric fields keep their defaults.
AllocEntry entryFor(const std::string &operand, const CAllocList *list)
{
    if (list) {
        if (const AllocEntry *found = list->FindByOperand(operand.c_str()))
            return *found;
    }
    AllocEntry entry;
    entry.SetOperand(operand.c_str());
    char display[256] = {};
    int w = -1, b = -1, s = -1, type = -1;
    if (ParseOperand(operand.c_str(), display, &w, &b, &s, &type, nullptr)) {
        entry.operandType = type;
        entry.word = w;
        entry.bit = b;
        entry.subBit = s;
        std::snprintf(entry.displayOperand, sizeof entry.displayOperand, "%s", display);
    } else {
        std::snprintf(entry.displayOperand, sizeof entry.displayOperand, "%s", operand.c_str());
    }
    return entry;
}

} // namespace

// A new operand goes into the list and the map together, so both hold the same operands, each once
// in the list. Every call adds a reference, repeated ones too, and null is stored as an empty
// text.
void AddXRef(const std::string &operand, XRefOperandMap &map, const std::string &moduleLabel, const char *reference)
{
    auto found = map.modules.find(operand);
    if (found == map.modules.end()) {
        map.operands.push_back(operand);
        found = map.modules.emplace(operand, XRefModuleMap()).first;
    }
    found->second[moduleLabel].push_back(reference ? reference : "");
}

// The line "E0.1 12 w" gives operand E0.1 with reference 12; the rest is ignored. A line without a
// blank is skipped.
void AddXRefLines(std::string_view text, XRefOperandMap &map, const std::string &moduleLabel)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t blank = line.find(' ');
        if (line.empty() || blank == std::string_view::npos)
            continue;
        const std::size_t word = line.find_first_not_of(' ', blank);
        std::string reference;
        // If neither blank nor carriage return follows, the length comes out far too large and
        // substr cuts it at the end of the line.
        if (word != std::string_view::npos)
            reference = std::string(line.substr(word, line.find_first_of(" \r", word) - word));
        AddXRef(std::string(line.substr(0, blank)), map, moduleLabel, reference.c_str());
    }
}

AllocEntry MakeXRefEntry(const std::string &operand, const CAllocList *list)
{
    return entryFor(operand, list);
}

// Higher operand types come first; within a type, word, bit and sub-bit rise, so word 1 bit 7
// stands before word 2 bit 0. Entries alike in all four compare equal.
int CompareXRefEntries(const AllocEntry &a, const AllocEntry &b)
{
    if (a.operandType != b.operandType)
        return a.operandType > b.operandType ? -1 : 1;
    for (const auto &[x, y] : {std::pair{a.word, b.word}, std::pair{a.bit, b.bit}, std::pair{a.subBit, b.subBit}}) {
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Returns 0 when the tables were read. Other results: 40 for a name of the wrong form, 20 to 22
// for a number out of range, 1 when the file cannot be opened, 7 or 41 from the header, 3 for
// tables cut short. In ZU0P07V1.YKV.OBJ the kind is P and the number 7.
int ReadObjectUsage(const std::string &projectFolder, const std::string &objectName, bool mode32, ObjectUsage &usage)
{
    if (objectName.size() < 6)
        return 40;
    const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(objectName[3])));
    const bool digits = std::isdigit(static_cast<unsigned char>(objectName[4]))
        && std::isdigit(static_cast<unsigned char>(objectName[5]));
    // Without two digits the number becomes 100, which each of the three kinds below rejects with
    // its own code.
    const int number = digits ? (objectName[4] - '0') * 10 + (objectName[5] - '0') : 100;
    switch (kind) {
    case 'P': if (number >= 64) return 20; break;
    case 'B': if (number >= 100) return 21; break;
    case 'F': if (number >= 100) return 22; break;
    default: return 40;
    }
    // Only a plain file name may be joined to the project folder; anything with a separator is
    // treated like a file that cannot be opened.
    if (!plat::isSafeRelativeName(objectName) || objectName.find_first_of("/\\") != std::string::npos)
        return 1;
    std::FILE *file = std::fopen(plat::findFileNoCase(plat::joinPath(projectFolder, objectName)).c_str(), "rb");
    if (!file)
        return 1;
    std::uint8_t header[kHeaderSize];
    int result = 0;
    // The length test must stay first: after a short read the later tests would look at bytes that
    // were never filled.
    if (std::fread(header, 1, kHeaderSize, file) != kHeaderSize || header[1] != 0x7E || wordAt(header, 2) > 2
        || wordAt(header, 4) < 16 || wordAt(header, 4) > 153 || wordAt(header, 6) != (mode32 ? 0x102u : 2u)) {
        result = 7;
    } else if (wordAt(header, 2) == 2) {
        result = 41;
    } else {
        // Up to here usage is untouched. After result 3 it has its full size but may be only
        // partly filled, so its contents count only with result 0.
        usage.map.assign(kUsageMapSize, 0);
        usage.cmpCalls.assign(kCallTableSize, 0);
        usage.cfmCalls.assign(kCallTableSize, 0);
        // The header word at 0x18 gives the start of the map. The CMP and CFM tables follow it
        // directly, so the three reads must keep this order.
        if (std::fseek(file, static_cast<long>(wordAt(header, 0x18)), SEEK_SET) != 0
            || std::fread(usage.map.data(), 1, kUsageMapSize, file) != kUsageMapSize
            || std::fread(usage.cmpCalls.data(), 1, kCallTableSize, file) != kCallTableSize
            || std::fread(usage.cfmCalls.data(), 1, kCallTableSize, file) != kCallTableSize)
            result = 3;
    }
    std::fclose(file);
    return result;
}

std::vector<std::string> UsedOperands(const ObjectUsage &usage)
{
    std::vector<std::string> list;
    // Lists number n when the word at offset + stride * n is not zero: a word set at 0x0206 gives
    // AW3.
    auto range = [&](const char *letters, std::size_t offset, std::size_t stride, int count) {
        for (int n = 0; n < count; ++n)
            if (used(usage.map, offset + stride * static_cast<std::size_t>(n)))
                list.push_back(letters + std::to_string(n));
    };
    // The areas lie end to end: EW takes 2 * 256 = 0x200 bytes, so AW starts at 0x0200, and the
    // 20000 bytes of MW from 0x0400 end at 0x5220, where R begins. A changed count or stride must
    // still fit these offsets.
    range("EW", 0x0000, 2, 256);
    range("AW", 0x0200, 2, 256);
    range("MW", 0x0400, 2, 10000);
    range("R", 0x5220, 2, 256);
    range("P", 0x5A20, 2, 64);
    range("O", 0x64A2, 2, 256);
    for (int n = 0; n < 256; ++n) {
        // Six bytes for each Z number: Z itself, then ZV, then ZW. For number 2 the base is 0x542C
        // and ZV2 lies at 0x542E.
        const std::size_t base = 0x5420 + 6 * static_cast<std::size_t>(n);
        for (const auto &[letters, offset] : {std::pair{"ZV", 2}, std::pair{"ZW", 4}, std::pair{"Z", 0}})
            if (used(usage.map, base + static_cast<std::size_t>(offset)))
                list.push_back(letters + std::to_string(n));
    }
    for (int n = 0; n < 256; ++n) {
        // Ten bytes for each T number, of which the first three words are read; T1 starts at
        // 0x5AAA.
        const std::size_t base = 0x5AA0 + 10 * static_cast<std::size_t>(n);
        for (const auto &[letters, offset] : {std::pair{"TV", 2}, std::pair{"TW", 4}, std::pair{"T", 0}})
            if (used(usage.map, base + static_cast<std::size_t>(offset)))
                list.push_back(letters + std::to_string(n));
    }
    if (used(usage.map, 0x64A0))
        list.push_back("F");
    for (int n = 0; n < 100; ++n)
        if (used(usage.cfmCalls, 2 * static_cast<std::size_t>(n)))
            list.push_back("g" + std::to_string(n));
    for (int n = 0; n < 100; ++n)
        if (used(usage.cmpCalls, 2 * static_cast<std::size_t>(n)))
            list.push_back("c" + std::to_string(n));
    return list;
}

void CrossReference::Clear()
{
    m_entries.clear();
    m_modules.clear();
}

// Returns 1 once the list is built, even if single modules had to be left out, and 0 when it gives
// up. The result counts as not recent from the start, so an early return leaves it marked that
// way.
int CrossReference::Build()
{
    m_notRecent = true;
    MsgWndPrintf("\r\nJQX Project Cross Reference\r\n\r\n");
    CJQXProject *project = GetProject();
    if (!project->IsOpen()) {
        MsgWndPrintf("Cross Reference: No project open\r\n");
        return 0;
    }
    const std::string programFolder = plat::programFolder();
    const std::string folder = project->GetFolder();
    const std::string target = project->GetTarget();
    if (programFolder.empty() || folder.empty() || project->GetFilePath().empty() || target.empty()
        || project->GetName().empty()) {
        MsgWndPrintf("Cross Reference: Cannot initialise Cross Reference\r\n");
        return 0;
    }
    // Cleared only after the project checks, so a failure above keeps the previous list.
    Clear();
    m_notRecent = false;
    const std::int64_t allocTime = GetFileTime64(plat::findFileNoCase(plat::joinPath(folder, "c.bel")));
    const bool mode32 = project->GetControllerTypeIndex() == kWrv4Row;

    XRefOperandMap map;
    for (const std::string &file : SelectedModuleFiles(*project)) {
        MsgWndPrintf("analysing %s\r\n", file.c_str());
        // Drops the first three characters: ZU0P07V1.awl is labelled P07V1.awl.
        const std::string label = file.size() > 3 ? file.substr(3) : std::string();
        const std::string type = lastFour(file);
        if (strcasecmp(type.c_str(), ".awl") == 0 || strcasecmp(type.c_str(), ".kop") == 0) {
            const std::string source = plat::findFileNoCase(plat::joinPath(folder, file));
            const std::string xref = plat::findFileNoCase(plat::joinPath(folder, file.substr(0, file.size() - 4) + ".XREF"));
            const std::int64_t xrefTime = GetFileTime64(xref);
            // A lag of up to 2 is tolerated: with the .XREF file at 100, a source at 102 still
            // counts as recent and one at 103 does not. An outdated file is read all the same and
            // only marks the result.
            if (xrefTime + 3 <= allocTime || xrefTime + 3 <= GetFileTime64(source))
                m_notRecent = true;
            std::FILE *stream = plat::isSafeRelativeName(file) ? std::fopen(xref.c_str(), "rb") : nullptr;
            if (!stream) {
                MsgWndPrintf("Cross Reference: Cannot access %s\r\n", xref.c_str());
                // The module is missing from the list, so the result is marked, but the other
                // modules are still analysed.
                m_notRecent = true;
                continue;
            }
            std::string text;
            char piece[4096];
            for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, stream)) > 0;)
                text.append(piece, n);
            std::fclose(stream);
            AddXRefLines(text, map, label);
        } else if (strcasecmp(type.c_str(), ".imp") == 0) {
            ObjectUsage usage;
            // The object name is the part before the first dot plus the target: ZU0F12V1.imp with
            // target YKV gives ZU0F12V1.YKV.OBJ. Any result but 0 leaves the module out.
            if (ReadObjectUsage(folder, file.substr(0, file.find('.')) + "." + target + ".OBJ", mode32, usage) != 0)
                continue;
            // The usage tables tell only that an operand is used, not where, so no reference is
            // passed.
            for (const std::string &operand : UsedOperands(usage))
                AddXRef(operand, map, label, nullptr);
        } else {
            MsgWndPrintf("Cross Reference: %s is not a known module type\r\n", file.c_str());
            m_notRecent = true;
            // Gives up altogether; the list was cleared above and stays empty.
            return 0;
        }
    }

    std::vector<std::pair<AllocEntry, XRefModuleMap>> sorted;
    sorted.reserve(map.operands.size());
    // Each operand stands once in the list, so its module map can be moved out without being
    // needed again.
    for (const std::string &operand : map.operands)
        sorted.push_back({entryFor(operand, project->GetAllocList()), std::move(map.modules[operand])});
    // A stable sort: the same order as exchanging neighbours until none is out of order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return CompareXRefEntries(a.first, b.first) < 0; });
    // Both vectors grow in step, which keeps an entry and its modules at the same index.
    for (auto &[entry, modules] : sorted) {
        m_entries.push_back(entry);
        m_modules.push_back(std::move(modules));
    }
    return 1;
}

CrossReference &GetCrossReference()
{
    // Created on first use and kept until the program ends, so the last result stays available
    // between builds.
    static CrossReference reference;
    return reference;
}

int BuildCrossReference()
{
    return GetCrossReference().Build();
}
