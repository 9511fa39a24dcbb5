#pragma once
// Fixtures of the application tests: a fresh profile for a test that starts the application itself,
// and the application started against a terminal simulator on loopback.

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

// A fresh profile in a temporary folder and no address override; the test starts the application,
// the fixture ends it.
class FreshAppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const char *name) const;

    QTemporaryDir m_dir;
};

// A fresh profile and the application started, with the projects folder "projects" in the
// temporary folder (not made); the fixture closes the project and ends the application.
class StartedAppTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    QTemporaryDir m_dir;
};

// The application started against a terminal simulator over the access library, with every
// message recorded instead of shown and the document's full upload counted, not run.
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
