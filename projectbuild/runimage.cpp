/*
 * Decodes the record at a given offset of an image, with low-byte-first reads and a byte sum to go
 * with it. A caller walks the image by adding totalSize to the offset. A record of type 0 gets no
 * special treatment, so the caller must stop there itself.
 */
#include "projectbuild/runimage.h"

bool ReadRunImageRecord(const std::vector<std::uint8_t> &image, std::size_t offset, RunImageRecord &record)
{
    // Testing the offset first keeps the subtraction from wrapping.
    if (offset > image.size() || image.size() - offset < 4)
        return false;
    record = {};
    record.offset = offset;
    record.typeWord = RunImageWord(image, offset);
    record.type = record.typeWord & 0x7FFF;
    record.length = RunImageWord(image, offset + 2);
    record.totalSize = 4 + static_cast<std::size_t>(record.length);
    if (image.size() - offset < record.totalSize)
        return false;
    if (record.typeWord & 0x8000) {
        if (record.length < 2)
            return false;
        record.payloadOffset = offset + 6;
        record.payloadSize = record.length - 2u;
    } else {
        record.payloadOffset = offset + 4;
        record.payloadSize = record.length;
    }
    return true;
}

std::uint16_t RunImageWord(const std::vector<std::uint8_t> &image, std::size_t offset)
{
    // Reads two bytes unchecked; the caller must know that offset + 1 is inside the image.
    return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

std::uint32_t RunImageLong(const std::vector<std::uint8_t> &image, std::size_t offset)
{
    return static_cast<std::uint32_t>(image[offset]) | (static_cast<std::uint32_t>(image[offset + 1]) << 8)
        | (static_cast<std::uint32_t>(image[offset + 2]) << 16) | (static_cast<std::uint32_t>(image[offset + 3]) << 24);
}

std::uint16_t RunChecksum(const std::uint8_t *data, std::size_t size)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i];
    return static_cast<std::uint16_t>(sum);
}
