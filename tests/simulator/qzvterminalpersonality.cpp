#include "tests/simulator/qzvterminalpersonality.h"

namespace qzvsim {

QzvTerminalPersonality::QzvTerminalPersonality()
{
    // The library says goodbye with "x" when it closes the line.
    addCommand("x", [](const std::string &command) {
        return command == "x" ? SimReply::none() : SimReply::error("unknown command");
    });
}

std::string QzvTerminalPersonality::banner() const
{
    std::lock_guard lock(m_mutex);
    return m_state.banner;
}

void QzvTerminalPersonality::setBanner(const std::string &banner)
{
    std::lock_guard lock(m_mutex);
    m_state.banner = banner;
}

} // namespace qzvsim
