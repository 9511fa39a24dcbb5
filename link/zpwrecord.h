#pragma once
// The device record of the controller search library ValtaroZPW: 178 bytes through
// SearchInfoCopy, 322 bytes through SearchInfoCopyV7 (the first 178 bytes alike). Texts end with a
// zero byte inside their field. Shared by the program and the libraries built here.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace zpw {

constexpr std::size_t kRecordSize = 178;
constexpr std::size_t kRecordSizeV7 = 322;
constexpr int kMaxRecords = 100;

// Field offsets and sizes.
constexpr std::size_t kStatus = 0;     // 16-bit status bits, little-endian
constexpr std::size_t kAddress = 2;    // 16
constexpr std::size_t kMac = 18;       // 16
constexpr std::size_t kProject = 34;   // 64
constexpr std::size_t kCpu = 98;       // 64
constexpr std::size_t kIpAddress = 162; // 16
constexpr std::size_t kNetmask = 178;  // 16, V7 only
constexpr std::size_t kKernel = 194;   // 64, V7 only
constexpr std::size_t kDriver = 258;   // 64, V7 only

// Status bits.
constexpr std::uint16_t kFound = 0x0002;       // the address answers
constexpr std::uint16_t kSettable = 0x0004;    // the address may be set
constexpr std::uint16_t kDynamic = 0x0008;     // dynamic addressing possible
constexpr std::uint16_t kAlwaysListed = 0x0100;
constexpr std::uint16_t kVariant = 0x0200;     // second icon variant

inline std::uint16_t status(const unsigned char *record)
{
    return std::uint16_t(record[kStatus] | (record[kStatus + 1] << 8));
}

inline void setStatus(unsigned char *record, std::uint16_t bits)
{
    record[kStatus] = std::uint8_t(bits & 0xFF);
    record[kStatus + 1] = std::uint8_t(bits >> 8);
}

// The text of a field, up to its zero byte or its end.
inline std::string text(const unsigned char *record, std::size_t offset, std::size_t size)
{
    const char *begin = reinterpret_cast<const char *>(record + offset);
    return std::string(begin, strnlen(begin, size));
}

// Stores text cut to leave room for the zero byte.
inline void setText(unsigned char *record, std::size_t offset, std::size_t size, const std::string &value)
{
    std::memset(record + offset, 0, size);
    std::memcpy(record + offset, value.data(), value.size() < size ? value.size() : size - 1);
}

} // namespace zpw
