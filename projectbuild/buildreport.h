#pragma once
// Messages and counters of one build. Texts go to one output function (value 0 plain, 1 error,
// 2 warning): the messages window in the program, a capture in tests.

#include "platform/textformat.h"

#include <functional>
#include <string>

class BuildReport
{
public:
    using Output = std::function<void(int value, const std::string &text)>;

    void reset();
    void setOutput(Output output) { m_output = std::move(output); }
    const Output &output() const { return m_output; }

    void text(const std::string &text) const;
    // Counts one error (warning) and shows the text as one.
    void error(const std::string &text);
    void warning(const std::string &text);
    // Shows an error text without counting it (the count was raised by the caller).
    void errorText(const std::string &text) const;
    void addErrors(int count) { m_errors += count; }

    // The first failed run-file write of a build counts one error and says so; later ones add
    // nothing.
    void runFileWriteError();

    int errors() const { return m_errors; }
    int warnings() const { return m_warnings; }
    int *errorCounter() { return &m_errors; }
    int *warningCounter() { return &m_warnings; }

private:
    Output m_output;
    int m_errors = 0;
    int m_warnings = 0;
    bool m_writeErrorReported = false;
};
