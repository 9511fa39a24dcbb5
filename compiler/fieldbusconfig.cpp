/*
 * Keeps the configuration table in a fixed array, filled from a file or from memory, and answers
 * from it whether a fieldbus word lies inside a module's input or output area. Queries load
 * nothing, so load or loadBytes must come first; until then m_missing turns every operand down.
 * The plain functions at the end share one table and hold the mutex around each load and query.
 */
#include "compiler/fieldbusconfig.h"

#include "platform/paths.h"

#include <cctype>
#include <cstdio>
#include <mutex>

std::string FieldbusConfig::filePath(const std::string &folder)
{
    return plat::findFileNoCase(plat::joinPath(plat::toSlashes(folder), "CR.CFG"));
}

bool FieldbusConfig::exists(const std::string &folder)
{
    std::FILE *file = std::fopen(filePath(folder).c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool FieldbusConfig::load(const std::string &folder)
{
    m_missing = false;
    m_incomplete = false;
    // Zeroed first, so records a short file does not reach have kind 0 and count as no module,
    // while the complete ones before them can still be queried.
    m_table.fill(0);
    std::FILE *file = std::fopen(filePath(folder).c_str(), "rb");
    if (!file) {
        m_missing = true;
        return false;
    }
    const std::size_t read = std::fread(m_table.data(), 1, m_table.size(), file);
    std::fclose(file);
    if (read < m_table.size())
        m_incomplete = true;
    return !m_incomplete;
}

bool FieldbusConfig::loadBytes(const std::uint8_t *data, std::size_t size)
{
    m_missing = false;
    m_incomplete = size < m_table.size();
    m_table.fill(0);
    for (std::size_t i = 0; i < m_table.size() && i < size; ++i)
        m_table[i] = data[i];
    return !m_incomplete;
}

std::uint8_t FieldbusConfig::byteOf(int module, int offset) const
{
    if (module < 0 || module >= kModules)
        return 0;
    // Module 2, offset 3 is byte 2 * 7 + 3 = 17. Only the module is checked here, so offset must
    // stay within 0..6.
    return m_table[static_cast<std::size_t>(module * kRecordSize + offset)];
}

std::uint8_t FieldbusConfig::kindByte(int module) const
{
    return byteOf(module, 0);
}

bool FieldbusConfig::hasModule(int module) const
{
    const std::uint8_t kind = kindByte(module);
    // Top bits 01 and 11 mark records that do not describe a module.
    return kind != 0 && (kind & 0x40) == 0;
}

bool FieldbusConfig::isOperandConfigured(const char *head, int module, int index) const
{
    // The table has 100 records; a larger module number must not read past it.
    if (m_missing || !head || module < 0 || module >= kModules || !hasModule(module))
        return false;
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(head[0])));
    // head[1] is read only after E or A matched, so an empty head stops at its terminator.
    if ((first != 'E' && first != 'A') || std::toupper(static_cast<unsigned char>(head[1])) != 'W')
        return false;
    if (index == -1)
        index = 0;
    if (index < 0)
        return false;
    int size = first == 'E' ? inputSize(module) : outputSize(module);
    // The halving drops an odd byte: 5 bytes give 2 words, indexes 0 and 1.
    if (kindByte(module) & 0x20)
        size /= 2; // sized in bytes, indexed in words
    return index < size;
}

namespace {

std::mutex g_sharedMutex;
FieldbusConfig g_shared;

} // namespace

int FieldbusConfigExists(const char *folder)
{
    return folder && FieldbusConfig::exists(folder) ? 1 : 0;
}

int LoadFieldbusConfig(const char *folder)
{
    std::lock_guard lock(g_sharedMutex);
    if (!folder) {
        // The old bytes stay in the table; the flag alone makes every operand query answer 0.
        g_shared.markMissing();
        return 0;
    }
    return g_shared.load(folder) ? 1 : 0;
}

int IsFieldbusOperandConfigured(const char *head, int module, int index, int)
{
    std::lock_guard lock(g_sharedMutex);
    return g_shared.isOperandConfigured(head, module, index) ? 1 : 0;
}
