#pragma once
// A QZV terminal with the module state a real one keeps: module codes and IO layout, parameter
// images, force, idle and fail-safe tables, process data, condition counters, interface-module
// lines, counter-module objects, DIP switches, diagnosis, system data, trace, password and write
// access. It answers every command the terminal tool's upload and download send, so a download
// can be proven by reading back with an upload. Its modules come from a .qzv configuration.

#include "tests/simulator/qzvterminalpersonality.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qzvsim {

struct QzvSimChannel
{
    int bits = 1;
    std::int64_t value = 0;
    bool forced = false;
    std::int64_t forceValue = 0;
    std::uint32_t forceMask = 0; // bit fields of counter-module channel 2
    bool idleValid = false;
    std::int64_t idleValue = 0;
    bool failSafeValid = false;
    std::int64_t failSafeValue = 0;
    int diag = 0;
};

struct QzvSimParamItem
{
    int number = 0, channel = 64, byte = 0, bit = 0, width = 8;
};

struct QzvSimKvrLine
{
    int ident = 0, inBytes = 0, outBytes = 0;
    std::uint32_t order = 0, serial = 0;
};

struct QzvSimModule
{
    int typeCode = 0;
    int subcode = 0;
    std::string typeText = "QZV";
    std::string moduleText;
    int sizeCode = 1; // "DME"/"DMA" size code
    std::vector<QzvSimChannel> inputs;
    std::vector<QzvSimChannel> outputs;
    int iwStart = -1, owStart = -1;
    int revision = 0;
    std::uint32_t serial = 0;
    int paramBytes = 64;
    std::array<std::uint8_t, 64> params{};
    std::array<std::uint8_t, 128> custom{}; // counter-module objects: 64 bytes per channel
    std::array<int, 4> diag{};
    std::vector<std::int32_t> counters;
    std::vector<QzvSimParamItem> paramItems, readOnlyItems;
    std::array<QzvSimKvrLine, 16> kvr{};
    std::uint32_t dil1 = 0, dil2 = 0;
    std::array<int, 3> ykvErrors{};
    std::vector<std::uint8_t> channelInfo; // "QH" description buffer, none when empty
};

struct QzvSimTerminal
{
    std::vector<QzvSimModule> modules;
    std::array<std::uint8_t, 16> systemInfo{};
    std::array<std::uint8_t, 8> systemDiagnosis{};
    std::array<std::uint8_t, 8> systemParams{};
    std::vector<QzvSimParamItem> systemParamItems, configInfoItems;
    std::string menu = "D,M,FO,F,ID,I,P";
    int forceMode = 0, idleMode = 0, failSafeMode = 0;
    // Write access and password. The factory password stands for "none set".
    bool writeAccess = true;
    std::string password = "7391";
    std::string factoryPassword = "7391";
    bool passwordGiven = false;
    int traceMode = 0, traceTrigger = 0;
    std::array<int, 3> traceDefinitions{};
    int traceStatus = 0;
    std::array<int, 5> time{};
    std::vector<std::array<int, 10>> traceEntries;
    std::map<int, std::string> errorTexts;
    std::map<int, std::pair<std::string, std::vector<std::uint8_t>>> paramDescriptions;
    int systemStart = 0; // "PG2.6": 1 while a restart is pending
    int systemRestarts = 0;
    // Optional queries the terminal answers.
    bool answersChannelInfo = true, answersCounters = true, answersMapping = true;
    // "BR2" answers busy this many times before the result.
    int busyPolls = 1;
    // Writes refused even with write access (tests of refused writes).
    bool refuseWrites = false;
    // How an accepted write is answered: by default with nothing but the prompt (an empty
    // reply), as the terminal may; set, with "=" and the value it now holds.
    bool writeRepliesValue = false;
};

class QzvModelTerminal : public QzvTerminalPersonality
{
public:
    QzvModelTerminal();

    // Modules and system data from a .qzv file (section YKVX_IO); false when it cannot be read.
    // Slot n of the file is terminal position n; an empty slot before the last module (a base
    // plate's empty sub-slot) is a position with the code 0 and nothing in it.
    bool loadConfiguration(const std::string &path, std::string *error = nullptr);
    // Run under the personality's lock.
    template<typename F>
    auto withTerminal(F &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_terminal);
    }
    QzvSimTerminal terminal() const;

private:
    SimReply dispatch(const std::string &command);
    SimReply write(const std::string &command);
    SimReply moduleRead(const std::string &command);

    QzvSimTerminal m_terminal;
    // The interface-module or counter-module job that "BR2" reports.
    std::string m_pendingJob;
    int m_pendingBusy = 0;
};

} // namespace qzvsim
