#pragma once
// The application started against a terminal simulator on loopback over the access library, with
// every message recorded instead of shown and the document's full upload counted, not run.

#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace plat {
class UserProfile;
}

namespace apptest {

class OnlineAppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Settings of the test's own, written before the application starts.
    virtual void PrepareProfile(plat::UserProfile &) {}

    QTemporaryDir m_dir;
    std::shared_ptr<qzvsim::QzvModelTerminal> m_terminal;
    std::unique_ptr<qzvsim::TerminalSimulator> m_sim;
    std::vector<std::string> m_messages;
    int m_fullUploads = 0;
    UiMessageBoxHandler m_oldUi;
};

} // namespace apptest
