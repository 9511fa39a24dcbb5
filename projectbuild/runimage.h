#pragma once
// A whole run file held in memory, walked record by record. Every record is checked to lie inside
// the image before anything of it is read, so a cut or damaged file can never be read past its end.

#include <cstddef>
#include <cstdint>
#include <vector>

struct RunImageRecord
{
    std::size_t offset = 0;        // of the type word
    std::uint16_t typeWord = 0;    // as stored, bit 15 = checksum present
    std::uint16_t type = 0;        // bits 0 to 14
    std::uint16_t length = 0;      // bytes behind the length word
    std::size_t payloadOffset = 0; // behind the checksum word when there is one
    std::size_t payloadSize = 0;
    std::size_t totalSize = 0;     // 4 + length
};

// False when the record at offset does not fit inside the image (or a checksum record is shorter
// than its checksum word).
bool ReadRunImageRecord(const std::vector<std::uint8_t> &image, std::size_t offset, RunImageRecord &record);

std::uint16_t RunImageWord(const std::vector<std::uint8_t> &image, std::size_t offset);
std::uint32_t RunImageLong(const std::vector<std::uint8_t> &image, std::size_t offset);

// Sum of the bytes, each unsigned, modulo 65536 (the run file's record checksum).
std::uint16_t RunChecksum(const std::uint8_t *data, std::size_t size);
