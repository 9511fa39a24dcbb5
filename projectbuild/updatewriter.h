#pragma once
// Record writer of the update file on a plain file handle. The caller keeps the running checksum
// and the position of the open record's checksum word. Every function returns nonzero on success
// and 0 when a write or a seek failed.

#include <cstdint>
#include <cstdio>

struct UpdChecksum
{
    std::uint16_t sum = 0;
    long position = -1; // of the checksum word of the open record
};

int UpdWriteWord(std::FILE *file, UpdChecksum &checksum, std::uint16_t value);
int UpdWriteLong(std::FILE *file, UpdChecksum &checksum, std::uint32_t value);
int UpdWriteBytes(std::FILE *file, UpdChecksum &checksum, std::size_t count, const void *data);
// Clears the sum, remembers the position and writes a placeholder word.
int UpdBeginChecksum(std::FILE *file, UpdChecksum &checksum);
// Writes the sum over the placeholder and returns to the end.
int UpdEndChecksum(std::FILE *file, UpdChecksum &checksum);
