/*
 * Counts the errors and warnings of a build and passes each text on with its kind; with no output
 * function set, texts are dropped but counting goes on.
 */
#include "projectbuild/buildreport.h"

#include <cstdarg>
#include <cstdio>

void BuildReport::reset()
{
    // The output function is kept from build to build.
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

void BuildReport::runFileWriteError()
{
    if (m_writeErrorReported)
        return;
    m_writeErrorReported = true;
    error("ERROR: Cannot write to project run file\r\n");
}

