/*
 * Tests opening a project by folder name and reading and writing its settings, both through a
 * CJQXProject object and through functions that take the project's name. Each test works in its
 * own temporary projects folder, where makeProject writes the raw project file and fileText reads
 * it back, so changes are checked on disk as well as through the getters. Settings need an open
 * project or a valid name; otherwise reads fall back to a default and writes fail.
 */
#include "platform/privateprofile.h"
#include "project/controllertype.h"
#include "project/jqxproject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class JQXProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Given with a trailing slash, although GetProjectsDir hands the folder out without one.
        SetProjectsDir(m_dir.path().toStdString() + "/");
    }

    // A project folder with a project file of the given text (CR LF lines).
    void makeProject(const char *name, const char *text)
    {
        // The folder must exist first, because opening a file for writing does not create it.
        QDir(m_dir.path()).mkpath(name);
        QFile file(m_dir.filePath(QString(name) + "/Project.QDN"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray fileText(const char *name) const
    {
        QFile file(m_dir.filePath(QString(name) + "/Project.QDN"));
        // A file that cannot be opened reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    CJQXProject m_project;
};

} // namespace

TEST_F(JQXProjectTest, WithoutOpenProjectSettingsComeFromNowhere)
{
    EXPECT_FALSE(m_project.IsOpen());
    EXPECT_EQ(m_project.ReadSetting("PREFERENCES", "CI_METHOD", "dflt"), "dflt");
    EXPECT_EQ(m_project.ReadInt("PREFERENCES", "ONLINE_REFRESH_INTERVAL", 1000), 1000);
    EXPECT_FALSE(m_project.WriteSetting("PREFERENCES", "CI_METHOD", "1"));
    EXPECT_EQ(m_project.GetControllerTypeIndex(), 0);
    // Filled beforehand, so the check for a zero shows that the call wrote the terminator itself.
    char buffer[16] = {'x', 'x'};
    EXPECT_EQ(m_project.ReadSectionKeys("PROJECT", buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(JQXProjectTest, OpenTakesTheControllerTypeFromTarget)
{
    const struct
    {
        const char *name;
        const char *text; // nullptr: no project file
        // Row 0 is the fallback. It is used for an empty target, for a missing project file, and
        // for maxx, which the lookup by name does not find.
        int row;
    } cases[] = {
        {"P1", "[PROJECT]\r\nTARGET=ykv2\r\n", 2},
        {"P2", "[PROJECT]\r\nTARGET=YKVX\r\n", 3},
        {"P3", "[PROJECT]\r\nTARGET=maxx\r\n", 0},
        {"P4", "[PROJECT]\r\nTARGET=\r\n", 0},
        {"P5", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text)
            makeProject(c.name, c.text);
        else
            QDir(m_dir.path()).mkpath(c.name);
        // One object goes through all cases, so this also checks that Close leaves it ready for
        // the next Open.
        ASSERT_EQ(m_project.Open(c.name), 1);
        EXPECT_TRUE(m_project.IsOpen());
        EXPECT_EQ(m_project.GetName(), c.name);
        EXPECT_EQ(m_project.GetFilePath(), m_dir.path().toStdString() + "/" + c.name + "/Project.QDN");
        EXPECT_EQ(m_project.GetControllerTypeIndex(), c.row);
        ControllerType type;
        // The record is traced back to its row through its name, which shows that
        // GetControllerType and GetControllerTypeIndex agree.
        EXPECT_EQ(FindControllerType(m_project.GetControllerType(&type)->name), c.row);
        m_project.Close();
        EXPECT_FALSE(m_project.IsOpen());
        EXPECT_EQ(m_project.GetName(), "");
    }
}

TEST_F(JQXProjectTest, ProjectFileSettingsReadAndWriteThroughTheIniRules)
{
    makeProject("P1", "[PROJECT]\r\nTARGET=YKVX\r\nCOMMENT=first\r\n[PREFERENCES]\r\nCI_METHOD=1\r\nIP_CI_ADDRESS=127.0.0.5\r\n");
    ASSERT_EQ(m_project.Open("P1"), 1);
    // Section and key are matched without regard to case.
    EXPECT_EQ(m_project.ReadSetting("preferences", "ip_ci_address", ""), "127.0.0.5");
    EXPECT_EQ(m_project.ReadSetting("PREFERENCES", "COM_CI_PORT", "COM1"), "COM1");
    EXPECT_EQ(m_project.ReadInt("PREFERENCES", "CI_METHOD", 0), 1);
    EXPECT_EQ(m_project.GetTarget(), "YKVX");
    EXPECT_EQ(m_project.GetComment(), "first");
    EXPECT_EQ(m_project.GetPassword(), "");

    m_project.SetComment("second");
    m_project.SetPassword("secret");
    // A null value deletes the key, so the ReadInt below gets its default 9 back.
    EXPECT_TRUE(m_project.WriteSetting("PREFERENCES", "CI_METHOD", nullptr));
    EXPECT_TRUE(m_project.WriteSetting("YKVX_SETTINGS", "RUN_MODE", "12"));
    EXPECT_EQ(m_project.GetComment(), "second");
    EXPECT_EQ(m_project.GetPassword(), "secret");
    EXPECT_EQ(m_project.ReadInt("PREFERENCES", "CI_METHOD", 9), 9);
    // An exact comparison: the changed comment keeps its place, the new section goes to the end,
    // and the password is not in this file although GetPassword returns it.
    EXPECT_EQ(fileText("P1"), QByteArray("[PROJECT]\r\nTARGET=YKVX\r\nCOMMENT=second\r\n"
                                         "[PREFERENCES]\r\nIP_CI_ADDRESS=127.0.0.5\r\n"
                                         "[YKVX_SETTINGS]\r\nRUN_MODE=12\r\n"));

    // A null key deletes the whole section.
    EXPECT_TRUE(m_project.WriteSetting("PREFERENCES", nullptr, nullptr));
    EXPECT_EQ(m_project.ReadSetting("PREFERENCES", "IP_CI_ADDRESS", "none"), "none");

    // A value is handed out with at most 259 characters.
    const std::string longValue(400, 'v');
    EXPECT_TRUE(m_project.WriteSetting("PROJECT", "COMMENT", longValue.c_str()));
    EXPECT_EQ(m_project.GetComment(), std::string(259, 'v'));
}

TEST_F(JQXProjectTest, SectionKeysAreAZeroSeparatedList)
{
    makeProject("P1", "[DOWNLOAD]\r\nA=1\r\nBB=2\r\nCCC=3\r\n");
    ASSERT_EQ(m_project.Open("P1"), 1);
    char buffer[32];
    // Each key counts with its terminator: 2 for A, 3 for BB and 4 for CCC make 9. The extra zero
    // that ends the list is not counted.
    EXPECT_EQ(m_project.ReadSectionKeys("download", buffer, sizeof buffer), 9u);
    EXPECT_EQ(std::string(buffer, 10), std::string("A\0BB\0CCC\0\0", 10));
    // Too small: cut, double terminator, size - 2.
    char small[6];
    // Six bytes hold A, zero, BB and two zeros. The result 4 leaves out both final zeros, and CCC
    // is dropped.
    EXPECT_EQ(m_project.ReadSectionKeys("DOWNLOAD", small, sizeof small), 4u);
    EXPECT_EQ(std::string(small, 6), std::string("A\0BB\0\0", 6));
    EXPECT_EQ(m_project.ReadSectionKeys("MISSING", buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(JQXProjectTest, ProjectNamesStayInsideTheProjectsFolder)
{
    // A project name is a single folder name: empty text, "..", and anything with a slash or
    // backslash is refused alike by opening, by the existence check and by writing.
    for (const char *name : {"", "..", "../P1", "a/b", "a\\b", "/tmp/x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(m_project.Open(name), 0);
        EXPECT_FALSE(m_project.IsOpen());
        EXPECT_EQ(ProjectExists(name), 0);
        EXPECT_FALSE(WriteProjectSettingOf("PROJECT", "TARGET", "YKV", name));
    }
}

TEST_F(JQXProjectTest, SettingsOfAProjectByName)
{
    EXPECT_EQ(GetProjectsDir(), m_dir.path().toStdString());
    // A trailing backslash is removed like a slash. The real folder is set again right after,
    // because the calls below need it.
    SetProjectsDir("C:\\Projects\\");
    EXPECT_EQ(GetProjectsDir(), "C:\\Projects");
    SetProjectsDir(m_dir.path().toStdString());

    EXPECT_EQ(ProjectExists("P1"), 0);
    makeProject("P1", "[PROJECT]\r\nTARGET=QRV0\r\n");
    EXPECT_EQ(ProjectExists("P1"), 1);
    // These calls work by name and need no open project.
    EXPECT_EQ(ReadProjectSettingOf("PROJECT", "TARGET", "", "P1"), "QRV0");
    EXPECT_TRUE(WriteProjectSettingOf("PROJECT", "TARGET", "WRV4", "P1"));
    EXPECT_EQ(ReadProjectSettingOf("PROJECT", "TARGET", "", "P1"), "WRV4");
    // The global project is one object, created before or at the first call and the same at every
    // later one.
    EXPECT_EQ(GetProject(), GetProject());
    EXPECT_NE(GetProject(), nullptr);
}
