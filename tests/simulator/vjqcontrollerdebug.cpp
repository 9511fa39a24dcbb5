// The controller's operand memory and breakpoint table, as the debugging commands see them.
//
// "D<name><index>-" reads values of one operand group from the index on; the answer is each value
// after "=", one per line: fewer than the 16 a reader may take (as many as the state says), and
// fewer still at the end of the group. "M<name><index>=<value>,..."
// writes values and answers with nothing. "BRL" lists the breakpoint table ("=" and the count,
// then one line per entry: slot, program, step, flags), "BRS"/"BRD" set and delete one entry,
// "BRC" clears them all; several commands may come in one, joined by ";".
// Where the answer is open the controller takes the awkward form: a slot number that is not 0,
// flags with bits above the low 16, more entries than a caller may take, an error for a delete of
// an entry that does not exist.

#include "tests/simulator/vjqcontrollerpersonality.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qzvsim {

namespace {

constexpr int kValuesPerRead = 16;
constexpr std::size_t kBreakpointCapacity = 32;
// A bit the controller keeps for itself above the 16 flag bits.
constexpr unsigned kControllerOwnFlag = 0x10000;

bool readNumber(const char *&p, long &value)
{
    char *end = nullptr;
    value = std::strtol(p, &end, 10);
    if (end == p)
        return false;
    p = end;
    return true;
}

} // namespace

std::vector<std::uint16_t> *VjqControllerState::operandGroup(const std::string &name)
{
    if (name == "MW")
        return &flagWords;
    if (name == "R")
        return &registers;
    if (name == "TV")
        return &timerPresets;
    if (name == "ZV")
        return &counterPresets;
    return nullptr;
}

void VjqControllerPersonality::addDebugCommands()
{
    addCommand("D", [this](const std::string &c) { return readOperands(c.substr(1)); });
    addCommand("M", [this](const std::string &c) { return writeOperands(c.substr(1)); });
    addCommand("BR", [this](const std::string &c) { return breakpointCommands(c); });
}

// Splits "MW12" into the group's name and the index; false for anything else.
static bool splitOperand(const char *&p, std::string &name, long &index)
{
    name.clear();
    while (*p >= 'A' && *p <= 'Z')
        name += *p++;
    if (name.empty() || !(*p >= '0' && *p <= '9'))
        return false;
    return readNumber(p, index);
}

SimReply VjqControllerPersonality::readOperands(const std::string &argument)
{
    std::lock_guard lock(m_mutex);
    const char *p = argument.c_str();
    std::string name;
    long index = 0;
    if (!splitOperand(p, name, index) || std::strcmp(p, "-") != 0)
        return SimReply::error("syntax");
    const std::vector<std::uint16_t> *group = m_state.operandGroup(name);
    if (!group || index < 0 || std::size_t(index) >= group->size())
        return SimReply::error("range");
    std::string answer;
    const std::size_t count = std::size_t(std::clamp(m_state.operandValuesPerRead, 1, kValuesPerRead));
    for (std::size_t i = std::size_t(index); i < group->size() && i < std::size_t(index) + count; ++i) {
        if (!answer.empty())
            answer += '\n';
        answer += "=" + std::to_string((*group)[i]);
    }
    return SimReply::ok(answer);
}

SimReply VjqControllerPersonality::writeOperands(const std::string &argument)
{
    std::lock_guard lock(m_mutex);
    // All items are checked before any is written: a bad item changes nothing.
    std::vector<std::pair<std::uint16_t *, std::uint16_t>> writes;
    const char *p = argument.c_str();
    while (true) {
        std::string name;
        long index = 0;
        long value = 0;
        if (!splitOperand(p, name, index) || *p++ != '=' || !readNumber(p, value))
            return SimReply::error("syntax");
        std::vector<std::uint16_t> *group = m_state.operandGroup(name);
        if (!group || index < 0 || std::size_t(index) >= group->size() || value < -32768 || value > 65535)
            return SimReply::error("range");
        writes.emplace_back(&(*group)[std::size_t(index)], std::uint16_t(value));
        if (*p == 0)
            break;
        if (*p++ != ',')
            return SimReply::error("syntax");
    }
    for (const auto &[place, value] : writes)
        *place = value;
    ++m_state.operandWrites;
    return SimReply::ok();
}

SimReply VjqControllerPersonality::breakpointCommands(const std::string &commands)
{
    std::lock_guard lock(m_mutex);
    auto &table = m_state.breakpoints;
    std::string answer;
    std::size_t start = 0;
    while (start <= commands.size()) {
        const std::size_t end = std::min(commands.find(';', start), commands.size());
        const std::string one = commands.substr(start, end - start);
        start = end + 1;
        if (one == "BRL") {
            answer = "=" + std::to_string(table.size());
            for (std::size_t i = 0; i < table.size(); ++i) {
                char line[80];
                std::snprintf(line, sizeof line, "\n%zu,%d,%d,%u", i + 7, table[i].program, table[i].step,
                              table[i].flags | kControllerOwnFlag);
                answer += line;
            }
            continue;
        }
        if (one == "BRC") {
            table.clear();
            continue;
        }
        int program = 0;
        int step = 0;
        unsigned flags = 0;
        char tail = 0;
        const bool set = one.rfind("BRS", 0) == 0;
        if ((!set && one.rfind("BRD", 0) != 0)
            || std::sscanf(one.c_str() + 3, "%d,%d,%u%c", &program, &step, &flags, &tail) != 3 || program < 0
            || program > 63 || step < 0 || step > 255 || flags > 0xFFFF)
            return SimReply::error("syntax");
        auto found = table.begin();
        while (found != table.end() && !(found->program == program && found->step == step))
            ++found;
        if (!set) {
            if (found == table.end())
                return SimReply::error("no such breakpoint");
            table.erase(found);
        } else if (flags == 0) {
            return SimReply::error("no flags");
        } else if (found != table.end()) {
            found->flags = flags;
        } else if (table.size() >= kBreakpointCapacity) {
            return SimReply::error("table full");
        } else {
            table.push_back({program, step, flags});
        }
    }
    return SimReply::ok(answer);
}

} // namespace qzvsim
