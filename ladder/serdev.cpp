/*
 * Transfers bytes, text lines and numbers through a concrete device's raw calls, scrambling them
 * on the way if asked. Both directions XOR each byte with a key that depends only on its offset,
 * so data may be read back in other portions than it was written, provided the scramble setting
 * matches. Read and Write advance their own positions by the bytes really moved; the line
 * functions and number helpers build on the same transfers. Callers have to look at the returned
 * count together with GetError, since a short result can still carry usable data.
 */
#include "ladder/serdev.h"

#include <array>
#include <cstring>
#include <vector>

namespace ladder {

namespace {

// The fixed table by which bytes are scrambled keyed by their file offset. Writer and reader only
// have to agree on it; a few zero entries leave their bytes as they are.
const std::array<uint8_t, 256> &scrambleTable()
{
    // Built once, on first use. Unsigned arithmetic wraps the same way everywhere, so each
    // platform gets the same table; other constants would make data already scrambled unreadable.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        uint32_t x = 0x2F6B1D35u;
        for (size_t i = 0; i < t.size(); ++i) {
            x = x * 1103515245u + 12345u;
            t[i] = static_cast<uint8_t>(x >> 16);
        }
        // These two entries serve offsets whose low byte is 255 and 127.
        t[0] = 0;
        t[128] = 0;
        return t;
    }();
    return table;
}

uint8_t scrambleKey(int offset)
{
    // The table is used backwards and repeats every 256 bytes: offsets 0 and 256 both take entry
    // 255, offset 1 takes entry 254.
    return scrambleTable()[static_cast<size_t>(255 - (offset & 0xFF))];
}

} // namespace

int SERDEV::SetScramble(int on)
{
    // The old setting is returned so that a caller can restore it, as CopyFrom does.
    const int old = m_scramble;
    m_scramble = on;
    return old;
}

int SERDEV::SeekRead(int offset)
{
    if (offset < 0 || offset > m_size) {
        m_error = SeekBeyondSize;
        return m_readPosition;
    }
    m_error = Ok;
    m_readPosition = offset;
    return m_readPosition;
}

int SERDEV::SeekWrite(int offset)
{
    // An offset equal to the size is accepted, because that is where appending starts.
    if (offset < 0 || offset > m_size) {
        m_error = SeekBeyondSize;
        return m_writePosition;
    }
    m_error = Ok;
    m_writePosition = offset;
    return m_writePosition;
}

int SERDEV::writeScrambled(int offset, const char *data, int count)
{
    if (count <= 0)
        return rawWrite(offset, data, 0);
    if (!m_scramble)
        return rawWrite(offset, data, count);
    // The caller's data is const, so the scrambling works on a copy.
    std::vector<char> copy(data, data + count);
    for (int i = 0; i < count; ++i)
        copy[static_cast<size_t>(i)] = static_cast<char>(copy[static_cast<size_t>(i)] ^ scrambleKey(offset + i));
    return rawWrite(offset, copy.data(), count);
}

int SERDEV::readUnscrambled(int offset, char *buffer, int count)
{
    if (count <= 0)
        return rawRead(offset, buffer, 0);
    const int got = rawRead(offset, buffer, count);
    // Only the bytes that arrived are unscrambled; the rest of the buffer is left alone.
    if (got > 0 && m_scramble)
        for (int i = 0; i < got; ++i)
            buffer[i] = static_cast<char>(buffer[i] ^ scrambleKey(offset + i));
    return got;
}

int SERDEV::Write(const void *data, int count)
{
    if (count < 0)
        count = 0;
    const int written = writeScrambled(m_writePosition, static_cast<const char *>(data), count);
    if (written < 0) {
        m_error = IoFailure;
        return 0;
    }
    m_writePosition += written;
    // Overwriting inside the existing data leaves the size as it is; only writing past the end
    // grows it.
    if (m_writePosition > m_size)
        m_size = m_writePosition;
    m_error = written < count ? IoFailure : Ok;
    return written;
}

int SERDEV::Read(void *buffer, int count)
{
    if (count < 0)
        count = 0;
    int want = count;
    bool pastEnd = false;
    // The sum is 64-bit so that a large count cannot overflow. With size 10, position 8 and count
    // 4, two bytes are read and the error is EndOfData; reading exactly up to the end gives Ok.
    if (m_readPosition + static_cast<int64_t>(count) > m_size) {
        want = m_size > m_readPosition ? m_size - m_readPosition : 0;
        pastEnd = true;
    }
    const int got = readUnscrambled(m_readPosition, static_cast<char *>(buffer), want);
    if (got < 0) {
        m_error = IoFailure;
        return 0;
    }
    if (pastEnd)
        m_error = got == want ? EndOfData : IoFailure;
    else
        m_error = got < count ? IoFailure : Ok;
    m_readPosition += got;
    return got;
}

int SERDEV::WriteLine(std::string_view text)
{
    const int length = static_cast<int>(text.size());
    const int written = Write(text.data(), length);
    // A text cut short gets no line end and is not counted as a line.
    if (written < length) {
        m_error = IoFailure;
        return written;
    }
    const int endWritten = Write("\r\n", 2);
    m_error = endWritten < 2 ? IoFailure : Ok;
    ++m_lineCount;
    return written + endWritten;
}

int SERDEV::skipRestOfLine(int consumed)
{
    // Byte by byte until a line feed (alone or after a carriage return) has been consumed.
    for (;;) {
        char c = 0;
        // The read position stays at the start of the line until the loop is over, hence the added
        // offset. A read that yields no byte ends the loop too.
        if (readUnscrambled(m_readPosition + consumed, &c, 1) != 1)
            break;
        ++consumed;
        if (c == '\n')
            break;
    }
    m_readPosition += consumed;
    return consumed;
}

int SERDEV::ReadLine(char *buffer, int bufferSize)
{
    if (!buffer || bufferSize <= 0) {
        m_error = LineTooLong;
        return 0;
    }
    int want = bufferSize;
    if (m_readPosition + static_cast<int64_t>(want) > m_size)
        want = m_size > m_readPosition ? m_size - m_readPosition : 0;
    // Reads a whole bufferful ahead, but the position then moves only past the line found. With
    // "ab", CR LF, "cd" and a buffer of 8, six bytes arrive, the result is 4 and "cd" is read
    // again next time.
    const int got = readUnscrambled(m_readPosition, buffer, want);
    if (got < 0) {
        buffer[0] = 0;
        m_error = IoFailure;
        return 0;
    }
    for (int i = 0; i < got; ++i) {
        if (buffer[i] == '\n') {
            // A lone line feed ends a line as well: text files written elsewhere use it.
            buffer[i] = 0;
            m_readPosition += i + 1;
            m_error = Ok;
            return i + 1;
        }
        if (buffer[i] != '\r')
            continue;
        if (i + 1 < got && buffer[i + 1] == '\n') {
            buffer[i] = 0;
            m_readPosition += i + 2;
            m_error = Ok;
            return i + 2;
        }
        // The carriage return fills the last buffer byte, so its line feed may lie just outside.
        // One byte is peeked: a buffer of 3 still takes "ab" with CR LF whole and returns 4.
        if (i == bufferSize - 1) {
            buffer[i] = 0;
            char next = 0;
            if (readUnscrambled(m_readPosition + bufferSize, &next, 1) != 1) {
                m_readPosition += bufferSize;
                m_error = LineTooLong;
                return bufferSize;
            }
            if (next == '\n') {
                m_readPosition += bufferSize + 1;
                m_error = Ok;
                return bufferSize + 1;
            }
            m_error = LineTooLong;
            return skipRestOfLine(bufferSize + 1);
        }
    }
    // The terminator replaces the last character read, which is lost. "abcdef" and LF with a
    // buffer of 4 give "abc" and 7 consumed bytes.
    if (got == bufferSize) {
        buffer[bufferSize - 1] = 0;
        m_error = LineTooLong;
        return skipRestOfLine(bufferSize);
    }
    // Here got is below bufferSize, so the terminator fits. A last line without a line end also
    // reports EndOfData, so the text must be used before stopping on the error.
    buffer[got] = 0;
    m_readPosition += got;
    m_error = EndOfData;
    return got;
}

int SERDEV::CopyFrom(SERDEV &source, bool keepSourceScrambling)
{
    const int oldScramble = keepSourceScrambling ? source.m_scramble : source.SetScramble(0);
    int total = 0;
    char block[2048];
    // An error left on the source from earlier means nothing is copied; a valid SeekRead clears
    // it. For 5000 bytes the blocks are 2048, 2048 and 904, the last setting EndOfData, which ends
    // the loop after it is written.
    while (source.GetError() == Ok) {
        const int got = source.Read(block, sizeof block);
        if (got <= 0)
            break;
        total += Write(block, got);
    }
    if (!keepSourceScrambling)
        source.SetScramble(oldScramble);
    return total;
}

bool ReadByte(SERDEV &device, uint8_t &value)
{
    return device.Read(&value, 1) == 1;
}

bool ReadInt16(SERDEV &device, int16_t &value)
{
    unsigned char b[2];
    if (device.Read(b, 2) != 2)
        return false;
    value = static_cast<int16_t>(b[0] | (b[1] << 8));
    return true;
}

bool ReadInt32(SERDEV &device, int32_t &value)
{
    unsigned char b[4];
    if (device.Read(b, 4) != 4)
        return false;
    // The bytes are widened to unsigned first, as shifting one of 0x80 or more by 24 would
    // overflow a signed int.
    value = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8)
                                 | (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
    return true;
}

bool WriteByte(SERDEV &device, uint8_t value)
{
    return device.Write(&value, 1) == 1;
}

bool WriteInt16(SERDEV &device, int16_t value)
{
    // Going through unsigned makes negative values split predictably: -2 is written as FE FF.
    const auto v = static_cast<uint16_t>(value);
    const unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
    return device.Write(b, 2) == 2;
}

bool WriteInt32(SERDEV &device, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF),
                                static_cast<unsigned char>((v >> 16) & 0xFF), static_cast<unsigned char>(v >> 24)};
    return device.Write(b, 4) == 4;
}

} // namespace ladder
