#include "compiler/xreffile.h"

#include <charconv>

XrefFileWriter::~XrefFileWriter()
{
    close();
}

bool XrefFileWriter::open(const std::string &path)
{
    close();
    m_failed = false;
    m_stream = std::fopen(path.c_str(), "w+b");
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
    if (m_stream && m_owned)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_owned = false;
}

bool XrefFileWriter::write(const char *operand, int line, const char *context)
{
    if (!m_stream)
        return false;
    char number[16] = {' '};
    const auto digits = static_cast<int>(std::to_chars(number + 1, number + sizeof number, line).ptr - number);
    if (std::fputs(operand ? operand : "", m_stream) == EOF
        || std::fwrite(number, 1, static_cast<std::size_t>(digits), m_stream) != static_cast<std::size_t>(digits)
        || std::fputs(context ? context : "", m_stream) == EOF || std::fputc('\n', m_stream) == EOF)
        m_failed = true;
    return !m_failed;
}

bool XrefFileWriter::flush()
{
    if (!m_stream)
        return false;
    if (std::fflush(m_stream) != 0 || std::ferror(m_stream))
        m_failed = true;
    return !m_failed;
}
