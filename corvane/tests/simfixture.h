/*
 * Gives a test a simulated terminal and a library connection to it over the chosen line. connect()
 * starts the simulator, asks it for the matching connection string and opens the library with
 * that; disconnect() or the destructor closes it again.
 */
#pragma once
// A simulated far end and a connection of the library to it, over a pseudo-terminal or UDP.

#include "corvane/tests/corvaneapi.h"

#include "tests/simulator/qzvterminalpersonality.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

enum class Line { Serial, Udp };

inline std::string lineName(const testing::TestParamInfo<Line> &info)
{
    return info.param == Line::Serial ? "Serial" : "Udp";
}

class SimConnection
{
public:
    // The parameter hides the member and is empty once moved from, so sim must take
    // this->personality; that works only while personality is declared before sim.
    explicit SimConnection(std::shared_ptr<qzvsim::SimPersonality> personality,
                           std::shared_ptr<qzvsim::SimFileSystem> files = {})
        : personality(std::move(personality)), sim(this->personality, std::move(files))
    {}
    // Runs before the members are destroyed, so the library disconnects while the simulator and
    // the owner window still exist.
    ~SimConnection() { disconnect(); }

    // Starts the simulator and connects the library; the owner is a window of its own.
    ::testing::AssertionResult connect(Line line, int baud = 115200)
    {
        std::string error;
        if (!sim.start(&error))
            return ::testing::AssertionFailure() << error;
        // baud matters only for Serial; Udp ignores it.
        connection = line == Line::Serial ? sim.serialConnection(baud) : sim.ipConnection();
        owner = int(reinterpret_cast<std::intptr_t>(ownerWindow.handle()));
        const int result = corvane().Connect(owner, connection.c_str());
        if (result != 0)
            return ::testing::AssertionFailure() << "Connect(" << connection << ") gave " << result;
        // Set only after success, so a failed connect leaves disconnect() nothing to do.
        connected = true;
        return ::testing::AssertionSuccess();
    }
    void disconnect()
    {
        if (connected)
            corvane().Disconnect(owner);
        connected = false;
    }

    std::shared_ptr<qzvsim::SimPersonality> personality;
    qzvsim::TerminalSimulator sim;
    ReplyWindow ownerWindow;
    std::string connection;
    int owner = 0;
    bool connected = false;
};
