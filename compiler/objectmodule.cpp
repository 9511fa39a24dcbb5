/*
 * Collects what the generated code uses and lays out the finished module file. The mark and use
 * methods record operands, calls and fieldbus bytes; serialize() then fills in module numbers and
 * types, and bytes() appends header, code, usage map, call tables and fieldbus list in that order.
 */
#include "compiler/objectmodule.h"

void ObjectModule::clear()
{
    m_header.fill(0);
    // Also gives the map its size, which markBits() and markWord() rely on when they index it.
    m_usage.assign(objmod::kUsageMapSize, 0);
    m_cmp.fill(0);
    m_cfm.fill(0);
    m_fieldbus.fill(FieldbusUse{});
}

void ObjectModule::setHeaderWord(int offset, uint16_t value)
{
    // Low byte first: 0x1234 is stored as 34 12. at() throws if the offset lies outside the
    // header.
    m_header.at(offset) = static_cast<uint8_t>(value & 0xFF);
    m_header.at(offset + 1) = static_cast<uint8_t>(value >> 8);
}

void ObjectModule::setHeaderDword(int offset, uint32_t value)
{
    setHeaderWord(offset, static_cast<uint16_t>(value & 0xFFFF));
    setHeaderWord(offset + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t ObjectModule::headerWord(int offset) const
{
    return static_cast<uint16_t>(m_header.at(offset) | (m_header.at(offset + 1) << 8));
}

void ObjectModule::markBits(int byteOffset, uint8_t mask)
{
    // Offsets outside the map are ignored without a message.
    if (byteOffset >= 0 && byteOffset < objmod::kUsageMapSize)
        m_usage[byteOffset] |= mask;
}

void ObjectModule::markWord(int offset)
{
    // Both bytes must fit, so a word starting on the map's last byte is not marked at all.
    if (offset >= 0 && offset + 1 < objmod::kUsageMapSize) {
        m_usage[offset] = 0xFF;
        m_usage[offset + 1] = 0xFF;
    }
}

void ObjectModule::markCall(bool cmp, int number)
{
    if (number < 0 || number >= objmod::kCallTableEntries)
        return;
    (cmp ? m_cmp : m_cfm)[number] = 1;
}

void ObjectModule::useFieldbus(int module, bool output, int bytes)
{
    if (module <= 0 || module >= objmod::kCallTableEntries)
        return;
    // Keeps the highest count, not a sum: 2, 6, then 4 bytes leave 6. The cap at 255 keeps the
    // value within its byte.
    uint8_t &count = output ? m_fieldbus[module].outputBytes : m_fieldbus[module].inputBytes;
    if (bytes > 255)
        bytes = 255;
    if (bytes > count)
        count = static_cast<uint8_t>(bytes);
}

std::vector<uint8_t> ObjectModule::bytes(const std::vector<uint8_t> &code) const
{
    std::vector<uint8_t> out;
    // 402 covers the fieldbus count word and up to 100 entries of 4 bytes, 400 the two call
    // tables.
    out.reserve(objmod::kHeaderSize + code.size() + objmod::kUsageMapSize + 402 + 400);
    out.insert(out.end(), m_header.begin(), m_header.end());
    out.insert(out.end(), code.begin(), code.end());
    out.insert(out.end(), m_usage.begin(), m_usage.end());
    for (const auto *table : {&m_cmp, &m_cfm}) {
        for (uint16_t word : *table) {
            out.push_back(static_cast<uint8_t>(word & 0xFF));
            out.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
    int used = 0;
    for (int m = 1; m < objmod::kCallTableEntries; ++m)
        used += (m_fieldbus[m].inputBytes || m_fieldbus[m].outputBytes) ? 1 : 0;
    // At most 99 modules can be counted, so the high byte of this word is 0.
    out.push_back(static_cast<uint8_t>(used));
    out.push_back(0);
    for (int m = 1; m < objmod::kCallTableEntries; ++m) {
        const FieldbusUse &use = m_fieldbus[m];
        if (!use.inputBytes && !use.outputBytes)
            continue;
        out.push_back(use.module);
        out.push_back(use.type);
        out.push_back(use.inputBytes);
        out.push_back(use.outputBytes);
    }
    return out;
}
