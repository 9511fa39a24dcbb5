#pragma once
// Record writer of the run file on an open stream. Records are framed as type word, length word,
// checksum word (sum of the payload bytes) and payload; the checksum word is written as a
// placeholder first and filled in once the payload is out. Every function returns 0 on success
// and nonzero when a write or seek failed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum RunRecordType : std::uint16_t {
    RUN_END = 0,
    RUN_MODULE = 1,
    RUN_INPUT_SCAN = 2,
    RUN_OUTPUT_SCAN = 3,
    RUN_VERSION = 4,
    RUN_TEXT = 6,
    RUN_MODE = 7,
    RUN_SIGNATURE = 8,
    RUN_FIELDBUS = 9,
    RUN_DRIVER_DATA = 10, // 10, 11, 12: the driver's first, second and third data file
    RUN_PROJECT_NAME = 13,
    RUN_PASSWORD = 14,
};

constexpr std::uint16_t kRunChecksumFlag = 0x8000;
constexpr std::uint16_t kRunFileVersion = 0x0227;
constexpr int kRunModeSize = 32;
// The payload length of a record is a 16-bit word that also counts the checksum word.
constexpr std::size_t kMaxRunPayload = 0xFFFF - 2;

class RunFileWriter
{
public:
    explicit RunFileWriter(std::FILE *file = nullptr) : m_file(file) {}
    void setFile(std::FILE *file) { m_file = file; m_checksumPosition = -1; }
    std::FILE *file() const { return m_file; }

    int WriteRunWord(std::uint16_t value);
    int BeginRunChecksum();
    int WriteRunBytes(std::size_t count, const void *data);
    int EndRunChecksum();

    // One whole record with checksum.
    int WriteRecord(std::uint16_t type, const void *payload, std::size_t size);
    // A text and its zero byte.
    int WriteTextRecord(std::uint16_t type, const std::string &text);
    // The two zero words that end a run file.
    int WriteEndRecord();

private:
    std::FILE *m_file = nullptr;
    std::uint16_t m_sum = 0;
    long m_checksumPosition = -1;
};
