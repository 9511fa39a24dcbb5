#pragma once
// The cross-reference file NAME.XREF: one line per operand use of a program, in source order,
// "<operand> <line><context>\n", such as "E0.0 7w". The project cross reference reads it.

#include <cstdio>
#include <string>

class XrefFileWriter
{
public:
    XrefFileWriter() = default;
    ~XrefFileWriter();
    XrefFileWriter(const XrefFileWriter &) = delete;
    XrefFileWriter &operator=(const XrefFileWriter &) = delete;

    // Creates or truncates the file (binary: lines end in a single line feed).
    bool open(const std::string &path);
    // Writes to a stream the caller owns.
    void attach(std::FILE *stream);
    // Hands the written lines on and closes an owned stream.
    void close();
    bool isOpen() const { return m_stream != nullptr; }

    // One operand use; context is the keyword code ("w", "s", "[]", "@" ...) or empty. False when
    // the write failed.
    bool write(const char *operand, int line, const char *context);
    // Pushes buffered lines to the file; false when that or an earlier write failed.
    bool flush();
    bool failed() const { return m_failed; }

private:
    void push();

    std::FILE *m_stream = nullptr;
    bool m_owned = false;
    bool m_failed = false;
    std::string m_pending; // lines not yet handed to the stream
};
