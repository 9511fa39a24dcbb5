/*
 * Gathers lines in one string and hands them to the stream in chunks of at least 8 KiB, or sooner
 * on flush() and close(). All of them go through push(), and a failure it records makes write()
 * and flush() return false until the next open() or attach().
 */
#include "compiler/xreffile.h"

#include "compiler/rewrittenfile.h"

#include <charconv>

XrefFileWriter::~XrefFileWriter()
{
    close();
}

bool XrefFileWriter::open(const std::string &path)
{
    close();
    // Reset only after close(), whose last push can still fail for the previous stream.
    m_failed = false;
    m_stream = OpenForRewrite(path, "w+b");
    m_owned = m_stream != nullptr;
    return m_stream != nullptr;
}

void XrefFileWriter::attach(std::FILE *stream)
{
    close();
    m_failed = false;
    m_stream = stream;
    m_owned = false;
}

void XrefFileWriter::close()
{
    push();
    if (m_stream && m_owned)
        CloseRewritten(m_stream);
    m_stream = nullptr;
    m_owned = false;
}

void XrefFileWriter::push()
{
    if (m_pending.empty())
        return;
    if (m_stream && std::fwrite(m_pending.data(), 1, m_pending.size(), m_stream) != m_pending.size())
        m_failed = true;
    // Emptied even after a failed or short write, so no line is sent twice.
    m_pending.clear();
}

bool XrefFileWriter::write(const char *operand, int line, const char *context)
{
    if (!m_stream)
        return false;
    constexpr std::size_t kWriteChunk = 8 * 1024; // lines handed to the stream at a time
    if (m_pending.capacity() < kWriteChunk)
        m_pending.reserve(kWriteChunk + 512);
    char number[16] = {' '};
    const auto digits = static_cast<std::size_t>(std::to_chars(number + 1, number + sizeof number, line).ptr - number);
    if (operand)
        m_pending += operand;
    m_pending.append(number, digits);
    if (context)
        m_pending += context;
    m_pending += '\n';
    // A stream call per line would cost more than making the line.
    if (m_pending.size() >= kWriteChunk)
        push();
    return !m_failed;
}

bool XrefFileWriter::flush()
{
    if (!m_stream)
        return false;
    push();
    // ferror also catches an error left by an earlier stream call.
    if (!(m_owned ? CutAtPosition(m_stream) : std::fflush(m_stream) == 0) || std::ferror(m_stream))
        m_failed = true;
    return !m_failed;
}
