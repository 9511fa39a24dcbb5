/*
 * Counts the errors and warnings of a build and hands each message to an optional output function
 * with level 0 for text, 1 for errors and 2 for warnings.
 */
#include "build/buildreport.h"

#include <cstdarg>
#include <cstdio>

void BuildReport::reset()
{
    m_errors = 0;
    m_warnings = 0;
    m_writeErrorReported = false;
}

void BuildReport::text(const std::string &text) const
{
    if (m_output)
        m_output(0, text);
}

void BuildReport::error(const std::string &text)
{
    ++m_errors;
    errorText(text);
}

void BuildReport::warning(const std::string &text)
{
    ++m_warnings;
    if (m_output)
        m_output(2, text);
}

void BuildReport::errorText(const std::string &text) const
{
    if (m_output)
        m_output(1, text);
}

// Reported and counted once until reset() clears the flag, however often writing fails.
void BuildReport::runFileWriteError()
{
    if (m_writeErrorReported)
        return;
    m_writeErrorReported = true;
    error("ERROR: Cannot write to project run file\r\n");
}

std::string FormatText(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures, and uses up the copy of the arguments; the second pass needs
    // args untouched.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return text;
}
