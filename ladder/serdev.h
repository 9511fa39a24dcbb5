#pragma once
// The serialisation device through which every persistent byte of the ladder library passes: the
// ladder file, its text form, the element records. It keeps a size, separate read and write
// positions, a count of written lines and the error state of the last operation; failures show in
// the error state and the returned counts, never as exceptions. Concrete devices supply only the
// raw transfer at an offset.

#include <cstdint>
#include <string>
#include <string_view>

namespace ladder {

class SERDEV
{
public:
    enum Error { Ok = 0, IoFailure = 1, SeekBeyondSize = 2, EndOfData = 4, LineTooLong = 5 };

    SERDEV() = default;
    virtual ~SERDEV() = default;
    SERDEV(const SERDEV &) = delete;
    SERDEV &operator=(const SERDEV &) = delete;

    virtual int GetReserved() const { return m_reserved; }
    virtual int GetSize() const { return m_size; }
    virtual const char *GetLineEnd() const { return "\r\n"; }
    virtual int GetReadPosition() const { return m_readPosition; }
    virtual int GetWritePosition() const { return m_writePosition; }
    virtual int GetError() const { return m_error; }
    // An offset beyond the size sets error 2 and keeps the position.
    virtual int SeekRead(int offset);
    virtual int SeekWrite(int offset);
    // Copies the source from its read position in blocks of 2048 bytes while its error is 0; the
    // source's scrambling is off for the copy unless kept. The number of bytes written.
    virtual int CopyFrom(SERDEV &source, bool keepSourceScrambling);
    virtual int Write(const void *data, int count);
    virtual int Read(void *buffer, int count);
    virtual int WriteLine(std::string_view text);
    // Reads one line into the buffer (zero-terminated, without its line end); the number of bytes
    // consumed. A line ends at CR LF or at a lone LF; a lone CR stays part of the line. A line
    // longer than the buffer is cut (error 5) and the rest of it skipped.
    virtual int ReadLine(char *buffer, int bufferSize);

    int GetLineCount() const { return m_lineCount; }
    int SetScramble(int on);
    int Remaining() const { return m_size > m_readPosition ? m_size - m_readPosition : 0; }

protected:
    // Raw transfer at a byte offset of the medium; the number of bytes moved, -1 on failure.
    virtual int rawRead(int offset, void *buffer, int count) = 0;
    virtual int rawWrite(int offset, const void *data, int count) = 0;

    void setError(int error) { m_error = error; }
    void setSizes(int size) { m_size = size; m_writePosition = size; }

private:
    int writeScrambled(int offset, const char *data, int count);
    int readUnscrambled(int offset, char *buffer, int count);
    int skipRestOfLine(int consumed);

    int m_reserved = -1;
    int m_size = 0;
    int m_readPosition = 0;
    int m_writePosition = 0;
    int m_lineCount = 0;
    int m_error = 0;
    int m_scramble = 0;
};

// Little-endian numbers on a device; each is true only when the whole value moved.
bool ReadByte(SERDEV &device, uint8_t &value);
bool ReadInt16(SERDEV &device, int16_t &value);
bool ReadInt32(SERDEV &device, int32_t &value);
bool WriteByte(SERDEV &device, uint8_t value);
bool WriteInt16(SERDEV &device, int16_t value);
bool WriteInt32(SERDEV &device, int32_t value);

} // namespace ladder
