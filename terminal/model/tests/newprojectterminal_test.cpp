/*
 * Creates projects in a temporary folder and reads them back, through the profile functions and
 * through CJQXProject, to pin down which files and keys a new project starts with. The fixture
 * points the project root at that folder, installs the terminal defaults and collects message box
 * texts in m_messages, so a refusal shows as a return value of 0 plus a text. Each fixture object
 * has its own folder, so the tests share no files.
 */
#include "platform/privateprofile.h"
#include "project/jqxproject.h"
#include "project/newproject.h"
#include "terminal/model/newprojectterminal.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class NewProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetProjectsDir(m_dir.path().toStdString());
        InstallNewProjectTerminalDefaults();
        // The handler captures this and answers 1 to every box, so it must not outlive the
        // fixture; the previous handler is kept in m_old for TearDown to put back.
        m_old = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_messages.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        SetUiMessageBoxHandler(m_old);
        SetNewProjectTerminalProvider({});
    }
    std::string file(const char *name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
    std::vector<std::string> m_messages;
    UiMessageBoxHandler m_old;
};

} // namespace

TEST_F(NewProjectTest, NewProjectReadsBackWithItsDefaults)
{
    ASSERT_EQ(CreateNewProject("P1", "YKV2", "No comment"), 1);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_TRUE(QFileInfo(m_dir.filePath("P1/Project.txt")).isFile());
    EXPECT_EQ(QFileInfo(m_dir.filePath("P1/Project.txt")).size(), 0);
    EXPECT_GT(QFileInfo(m_dir.filePath("P1/YKVQZV.BIN")).size(), 0);

    const std::string path = file("P1/Project.QDN");
    EXPECT_EQ(plat::GetPrivateProfileString("PROJECT", "TARGET", "", path), "YKV2");
    EXPECT_EQ(plat::GetPrivateProfileString("PROJECT", "COMMENT", "", path), "No comment");
    EXPECT_EQ(plat::GetPrivateProfileString("PROJECT", "USE_MPRAM_IO", "", path), "0");
    const std::string created = plat::GetPrivateProfileString("PROJECT", "CREATED", "", path);
    // The value changes with each run, so only its fixed separators are checked.
    EXPECT_NE(created.find(": "), std::string::npos);
    EXPECT_NE(created.find(" by "), std::string::npos);
    EXPECT_FALSE(plat::GetPrivateProfileString("PROJECT", "TIMESTAMP", "", path).empty());
    EXPECT_EQ(plat::GetPrivateProfileString("YKV_IO", "IO_0", "", path), "YKV.IOD,0,0,0");
    EXPECT_EQ(plat::GetPrivateProfileString("QRV0_IO", "IO_0", "", path), "QRV0.IOD,0,0,0");
    for (const char *key : {"IO_0", "PARAM_0", "IDLE_0", "FAIL_0", "SYS_DATA", "TRACE_PARAMS"})
        EXPECT_FALSE(plat::GetPrivateProfileString("YKVX_IO", key, "", path).empty()) << key;
    EXPECT_EQ(plat::GetPrivateProfileString("YKVX_DRV_TCPIPQZV", "MASK", "", path), "255.255.255.0");
    EXPECT_EQ(plat::GetPrivateProfileString("YKVX_DRV_WEB_SRVR", "ROOTDIR", "", path), "B:\\WEB");
    EXPECT_TRUE(plat::IniFile(path).hasKey("YKVX_DRV_YKVQZV", "SOLL"));

    // Opened as YKVX, the driver list reads back in order and ends at DRV_4.
    SetProjectTargetOf("YKVX", "P1");
    // The project was created for YKV2 and its target changed afterwards, so this also shows that
    // the YKVX sections are written for a YKV2 project.
    CJQXProject project;
    ASSERT_EQ(project.Open("P1"), 1);
    EXPECT_EQ(project.GetDriverNames(), (std::vector<std::string>{"YKVQZV", "MODBUSTCP", "TCPIPQZV", "WEB_SRVR"}));
    EXPECT_EQ(project.GetControllerTypeIndex(), 3);
    EXPECT_EQ(project.GetWebRootDir(), "B:\\WEB");
}

TEST_F(NewProjectTest, ExistingFolderAndBadNamesAreRefused)
{
    ASSERT_EQ(CreateNewProject("P1", "YKVX", "first"), 1);
    // Read in full before the second attempt, to prove that a refusal leaves the existing project
    // byte for byte as it was.
    const QByteArray before = [&] {
        QFile f(m_dir.filePath("P1/Project.QDN"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_EQ(CreateNewProject("P1", "YKVX", "second"), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "A directory with the same name already exists.");
    QFile after(m_dir.filePath("P1/Project.QDN"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);

    // This name would climb out of the projects folder to a sibling of the temporary directory;
    // nothing may appear there.
    EXPECT_EQ(CreateNewProject("../P2", "YKVX", ""), 0);
    EXPECT_EQ(m_messages.back(), "Failed to create project directory.");
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("../P2")));
}
