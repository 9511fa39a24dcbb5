#pragma once
// The simulated VJQ controller on loopback with its file system, the link's test surroundings and
// an owner window for the link: what the tests that talk to a controller start from.

#include "link/tests/linktestsupport.h"

#include "link/controllerlink.h"
#include "platform/messages.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct SimulatedController
{
    // The link loads the stand-in library; the simulator listens.
    ::testing::AssertionResult startSimulator()
    {
        CControllerLink::SetLibraryFolder(corvaneBinFolder());
        std::string error;
        if (!sim.start(&error))
            return ::testing::AssertionFailure() << error;
        return ::testing::AssertionSuccess();
    }

    LinkTestEnvironment env;
    std::shared_ptr<qzvsim::SimFileSystem> files = std::make_shared<qzvsim::SimFileSystem>();
    std::shared_ptr<qzvsim::VjqControllerPersonality> controller =
        std::make_shared<qzvsim::VjqControllerPersonality>(files);
    qzvsim::TerminalSimulator sim{controller, files};
    plat::MessageTarget owner{[](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }};
};
