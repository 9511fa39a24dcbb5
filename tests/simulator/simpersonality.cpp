/*
 * Keeps the command table and answers each command through the handler with the longest matching
 * prefix, while recording what arrived and when so that tests on other threads can read it under
 * m_mutex.
 */
#include "tests/simulator/simpersonality.h"

namespace qzvsim {

SimPersonality::~SimPersonality() = default;

int SimPersonality::lineBaud() const
{
    std::lock_guard lock(m_mutex);
    return m_lineBaud;
}

void SimPersonality::setLineBaud(int baud)
{
    std::lock_guard lock(m_mutex);
    m_lineBaud = baud;
}

void SimPersonality::addCommand(const std::string &prefix, Handler handler)
{
    std::lock_guard lock(m_mutex);
    for (Entry &e : m_commands) {
        if (e.prefix == prefix) {
            e.handler = std::move(handler);
            return;
        }
    }
    m_commands.push_back({prefix, std::move(handler)});
}

SimReply SimPersonality::handle(const std::string &command)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Text and time are added under one lock, so entry i of commandLog() belongs to entry i of
        // commandTimes().
        m_log.push_back(command);
        m_times.push_back(std::chrono::steady_clock::now());
        std::size_t best = 0;
        for (const Entry &e : m_commands) {
            // With "D" and "DO" in the table, "DO0" goes to "DO". The !handler test lets an empty
            // prefix match as a fallback, since 0 > 0 would fail.
            if (command.compare(0, e.prefix.size(), e.prefix) == 0 && (!handler || e.prefix.size() > best)) {
                handler = e.handler;
                best = e.prefix.size();
            }
        }
    }
    if (!handler)
        return SimReply::error("unknown command");
    // Runs on a copy, after the lock is released, so a slow handler does not block readers of the
    // log.
    return handler(command);
}

std::vector<std::string> SimPersonality::commandLog() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::vector<std::chrono::steady_clock::time_point> SimPersonality::commandTimes() const
{
    std::lock_guard lock(m_mutex);
    return m_times;
}

void SimPersonality::clearCommandLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    m_times.clear();
}

} // namespace qzvsim
