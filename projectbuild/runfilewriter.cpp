/*
 * Writes words low byte first and frames records around a running byte sum. Words pass through the
 * same byte writer that adds to the sum, so a checksum must be begun after the type and length
 * words and ended right after the payload. For example, type 4 with the payload 27 02 gives 04 80
 * 04 00 29 00 27 02.
 */
#include "projectbuild/runfilewriter.h"

int RunFileWriter::WriteRunWord(std::uint16_t value)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
    return WriteRunBytes(2, bytes);
}

int RunFileWriter::BeginRunChecksum()
{
    if (!m_file)
        return 1;
    m_sum = 0;
    m_checksumPosition = std::ftell(m_file);
    if (m_checksumPosition < 0)
        return 1;
    const unsigned char zero[2] = {0, 0};
    return std::fwrite(zero, 1, 2, m_file) == 2 ? 0 : 1;
}

int RunFileWriter::WriteRunBytes(std::size_t count, const void *data)
{
    if (!m_file)
        return 1;
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < count; ++i)
        m_sum = static_cast<std::uint16_t>(m_sum + bytes[i]);
    if (count == 0)
        return 0;
    return std::fwrite(bytes, 1, count, m_file) == count ? 0 : 1;
}

int RunFileWriter::EndRunChecksum()
{
    if (!m_file || m_checksumPosition < 0)
        return 1;
    const unsigned char bytes[2] = {static_cast<unsigned char>(m_sum), static_cast<unsigned char>(m_sum >> 8)};
    int failed = std::fseek(m_file, m_checksumPosition, SEEK_SET) != 0;
    if (!failed)
        failed = std::fwrite(bytes, 1, 2, m_file) != 2;
    // Goes back to the end even after a failed write, or the next record would overwrite this
    // payload.
    if (std::fseek(m_file, 0, SEEK_END) != 0)
        failed = 1;
    m_checksumPosition = -1;
    return failed;
}

int RunFileWriter::WriteRecord(std::uint16_t type, const void *payload, std::size_t size)
{
    // A payload of 65533 bytes still fits, as the length word then holds 65535; one more would
    // wrap it to 0.
    if (size > kMaxRunPayload)
        return 1;
    int failed = WriteRunWord(static_cast<std::uint16_t>(kRunChecksumFlag | type));
    failed |= WriteRunWord(static_cast<std::uint16_t>(size + 2));
    failed |= BeginRunChecksum();
    failed |= WriteRunBytes(size, payload);
    failed |= EndRunChecksum();
    return failed;
}

int RunFileWriter::WriteTextRecord(std::uint16_t type, const std::string &text)
{
    return WriteRecord(type, text.c_str(), text.size() + 1);
}

int RunFileWriter::WriteEndRecord()
{
    return WriteRunWord(0) | WriteRunWord(0);
}
