/*
 * Writes little-endian numbers and byte blocks while adding up their bytes. UpdBeginChecksum
 * leaves room for the sum and UpdEndChecksum goes back to fill it in, so a record runs begin,
 * data, end. The file must be seekable, and one UpdChecksum serves one open record at a time.
 */
#include "projectbuild/updatewriter.h"

namespace {

int writeRaw(std::FILE *file, UpdChecksum &checksum, const std::uint8_t *bytes, std::size_t count)
{
    // The sum wraps at 16 bits: 0xFFFF plus 2 gives 1.
    for (std::size_t i = 0; i < count; ++i)
        checksum.sum = static_cast<std::uint16_t>(checksum.sum + bytes[i]);
    return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

} // namespace

int UpdWriteWord(std::FILE *file, UpdChecksum &checksum, std::uint16_t value)
{
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    return writeRaw(file, checksum, bytes, 2);
}

int UpdWriteLong(std::FILE *file, UpdChecksum &checksum, std::uint32_t value)
{
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return writeRaw(file, checksum, bytes, 4);
}

int UpdWriteBytes(std::FILE *file, UpdChecksum &checksum, std::size_t count, const void *data)
{
    return writeRaw(file, checksum, static_cast<const std::uint8_t *>(data), count);
}

int UpdBeginChecksum(std::FILE *file, UpdChecksum &checksum)
{
    checksum.position = std::ftell(file);
    if (checksum.position < 0)
        return 0;
    const std::uint8_t zero[2] = {0, 0};
    if (std::fwrite(zero, 1, 2, file) != 2)
        return 0;
    // Cleared after the placeholder, which goes past writeRaw; whatever was written before is
    // outside the sum.
    checksum.sum = 0;
    return 1;
}

int UpdEndChecksum(std::FILE *file, UpdChecksum &checksum)
{
    // A position of -1 means no open record, so an end without a begin fails.
    if (checksum.position < 0 || std::fseek(file, checksum.position, SEEK_SET) != 0)
        return 0;
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(checksum.sum),
                                   static_cast<std::uint8_t>(checksum.sum >> 8)};
    const bool written = std::fwrite(bytes, 1, 2, file) == 2;
    checksum.position = -1;
    return std::fseek(file, 0, SEEK_END) == 0 && written;
}
