#pragma once
// The fieldbus configuration CR.CFG of a project folder: 100 records of 7 bytes, one per fieldbus
// module number, made outside the program and only read here. Byte 0 of a record is the module's
// kind (0 = none; counts only with top bits 00 or 10; bit 5 = image addressed in bytes), byte 3
// the size of its input area, byte 6 that of its output area.

#include <array>
#include <cstdint>
#include <string>

class FieldbusConfig
{
public:
    static constexpr int kModules = 100;
    static constexpr int kRecordSize = 7;
    static constexpr int kFileSize = kModules * kRecordSize; // 700

    // "<folder>/CR.CFG", the file name found without regard to case.
    static std::string filePath(const std::string &folder);
    static bool exists(const std::string &folder);

    // Reads the 700 bytes; false (with the flags saying why) when the file is missing or short.
    bool load(const std::string &folder);
    // The same from bytes in memory (fewer than 700 bytes count as incomplete).
    bool loadBytes(const std::uint8_t *data, std::size_t size);
    // Nothing counts as configured until the next successful load.
    void markMissing() { m_missing = true; }

    bool isMissing() const { return m_missing; }
    bool isIncomplete() const { return m_incomplete; }

    // Whether the fieldbus word (head "EW" or "AW" in either case, module number, word index; -1
    // counts as 0) lies inside a configured module. Module numbers outside 0..99 and negative
    // indexes are never configured.
    bool isOperandConfigured(const char *head, int module, int index) const;
    // Whether module m has a record that counts (kind byte not 0, top bits 00 or 10).
    bool hasModule(int module) const;
    // The kind byte of module m; 0 outside 0..99.
    std::uint8_t kindByte(int module) const;
    std::uint8_t inputSize(int module) const { return byteOf(module, 3); }
    std::uint8_t outputSize(int module) const { return byteOf(module, 6); }

private:
    std::uint8_t byteOf(int module, int offset) const;

    std::array<std::uint8_t, kFileSize> m_table{};
    bool m_missing = true;
    bool m_incomplete = false;
};

// The process-wide table of the plain interface (one loaded copy serves its callers; guarded so
// that two compile threads cannot tear it).
int FieldbusConfigExists(const char *folder);
int LoadFieldbusConfig(const char *folder);
// subBit, the operand's third number, plays no part for words.
int IsFieldbusOperandConfigured(const char *head, int module, int index, int subBit);
