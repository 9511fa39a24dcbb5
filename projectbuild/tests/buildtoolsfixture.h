#pragma once
// Fixture of the build tools' tests: a projects folder in a temporary folder, a private user
// profile, the program's project opened on it, and a messages bar that keeps what was printed.

#include "appservices/msgwnd.h"
#include "projectbuild/tests/postedmessagebar.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

class BuildToolsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string projectsDir() const { return m_dir.path().toStdString(); }
    std::string projectDir(const std::string &name = "P1") const { return projectsDir() + "/" + name; }
    // Writes (and creates the folders of) a file below the projects folder.
    void writeFile(const std::string &relative, const std::string &bytes);
    std::string readFile(const std::string &relative) const;
    bool exists(const std::string &relative) const;
    // Creates the project folder with this project file and opens it.
    void openProject(const std::string &qdn, const std::string &name = "P1");
    // Sets a file's modification time in the program's time base.
    void setTime(const std::string &relative, std::int64_t time);
    bool printed(const std::string &part) const { return m_bar.text.find(part) != std::string::npos; }

    QTemporaryDir m_dir;
    CapturingMessageBar m_bar;
    std::string m_oldProfile;
};

// Copies the sample run-time library of the tests' data into the folder runtime (made when missing),
// with the argument-recording stub as its outside tool MKDATA.
::testing::AssertionResult CopySampleRuntime(const QString &runtime);

// A run file image made of records (type, payload); every record but the end one with a checksum.
std::vector<std::uint8_t> MakeRunImage(const std::vector<std::pair<int, std::vector<std::uint8_t>>> &records);
