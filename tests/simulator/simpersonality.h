#pragma once
// What a simulated far end is: its banner and a table of commands (prefix -> handler). Derived
// personalities fill the table and keep their own state; tests may add or replace handlers.

#include "tests/simulator/simreply.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qzvsim {

class SimPersonality
{
public:
    using Handler = std::function<SimReply(const std::string &command)>;

    virtual ~SimPersonality();

    // The text sent in answer to the probe byte 0x14 (without prompt).
    virtual std::string banner() const = 0;
    // True for a VJQ controller (UDP: answers on port 992 with echo and answer).
    virtual bool isController() const { return false; }
    // Serial line speed the far end listens at; 0 = any.
    int lineBaud() const;
    void setLineBaud(int baud);

    // A later handler for the same prefix replaces the earlier one; the longest prefix wins.
    void addCommand(const std::string &prefix, Handler handler);
    // The answer to one command (without its carriage return).
    virtual SimReply handle(const std::string &command);
    // Every command handled so far, in order (tests look at it).
    std::vector<std::string> commandLog() const;
    // When each command of the log arrived.
    std::vector<std::chrono::steady_clock::time_point> commandTimes() const;
    void clearCommandLog();

protected:
    mutable std::recursive_mutex m_mutex;

private:
    struct Entry
    {
        std::string prefix;
        Handler handler;
    };
    std::vector<Entry> m_commands;
    std::vector<std::string> m_log;
    std::vector<std::chrono::steady_clock::time_point> m_times;
    int m_lineBaud = 0;
};

} // namespace qzvsim
