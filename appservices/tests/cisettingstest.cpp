// Connection settings: switch over project file over user profile, and the connection string.

#include "appservices/cisettings.h"

#include "platform/privateprofile.h"
#include "platform/userprofile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the connection settings against two files in a temporary folder, one as user profile and
// one as project file. The installed callbacks read m_projectOpen and m_adapterPort at each call,
// so a test can open or close the project or plug in an adapter halfway through.
class CiSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath(QStringLiteral("profile.ini")).toStdString());
        m_projectFile = m_dir.filePath(QStringLiteral("Project.QDN")).toStdString();
        // The project file as the project model reads and writes it.
        SetCiProjectAccess({[this] { return m_projectOpen; },
                            [this](const char *section, const char *key) {
                                return plat::GetPrivateProfileString(section, key, "", m_projectFile);
                            },
                            [this](const char *section, const char *key, const char *value) {
                                plat::WritePrivateProfileString(section, key, value, m_projectFile);
                            }});
        SetCiAdapterPortProbe([this] { return m_adapterPort; });
        SetCiIpOverride({});
    }
    void TearDown() override
    {
        // The callbacks hold this fixture's address and live in process-wide state, so they must
        // be emptied before the fixture is destroyed.
        SetCiProjectAccess({});
        SetCiAdapterPortProbe({});
        SetCiIpOverride({});
        plat::UserProfile::instance().setPath(m_oldProfile);
    }
    void project(const char *key, const char *value)
    {
        // Writes straight to the file and not through the callbacks, so a test can prepare project
        // values while the project still counts as closed.
        plat::WritePrivateProfileString("PREFERENCES", key, value, m_projectFile);
    }
    plat::UserProfile &profile() { return plat::UserProfile::instance(); }

    QTemporaryDir m_dir;
    std::string m_oldProfile;
    std::string m_projectFile;
    bool m_projectOpen = false;
    // 0 stands for no adapter found; the port then falls back to COM1.
    int m_adapterPort = 0;
};

TEST_F(CiSettingsTest, DefaultsGiveComOneAt57600)
{
    EXPECT_STREQ(GetConnectString(), "COM1 57600");
    // With no port stored anywhere, the probed number replaces the 1 in COM1; the baud rate keeps
    // its default.
    m_adapterPort = 7;
    EXPECT_STREQ(GetConnectString(), "COM7 57600");
    int interval = 0;
    // The getters return 1 when the value came from the project and 0 otherwise, here with the
    // built-in 1000.
    EXPECT_EQ(GetOnlineRefreshInterval(&interval), 0);
    EXPECT_EQ(interval, 1000);
}

TEST_F(CiSettingsTest, ConnectionStringForEachMethod)
{
    // Method 0 joins port and baud rate, method 1 puts TCPIP before the address. Other numbers
    // give an empty string, not a fallback to the serial port.
    struct Case
    {
        int method;
        const char *expected;
    } cases[] = {{0, "COM3 19200"}, {1, "TCPIP 10.0.0.2"}, {2, ""}, {-5, ""}};
    profile().writeString("PREFERENCES", "COM_CI_PORT", "COM3");
    profile().writeInt("PREFERENCES", "COM_CI_BAUDRATE", 19200);
    profile().writeString("PREFERENCES", "IP_CI_ADDRESS", "10.0.0.2");
    for (const Case &c : cases) {
        profile().writeInt("PREFERENCES", "CI_METHOD", c.method);
        EXPECT_STREQ(GetConnectString(), c.expected) << c.method;
    }
}

TEST_F(CiSettingsTest, ProjectFileGoesBeforeProfileAndSwitchBeforeBoth)
{
    profile().writeInt("PREFERENCES", "CI_METHOD", 0);
    profile().writeString("PREFERENCES", "COM_CI_PORT", "COM3");
    project("CI_METHOD", "1");
    project("IP_CI_ADDRESS", "10.0.0.2");
    // Without a loaded project the file does not count.
    EXPECT_STREQ(GetConnectString(), "COM3 57600");
    // Only this flag changes; both files stay as they are, so the different string below shows
    // that the open state is asked anew.
    m_projectOpen = true;
    EXPECT_STREQ(GetConnectString(), "TCPIP 10.0.0.2");
    int method = 0;
    std::string ip;
    EXPECT_EQ(GetCiMethod(&method), 1);
    EXPECT_EQ(GetCiIpAddress(&ip), 1);
    // The override replaces just the address. Method 1 still comes from the project, which is why
    // the string begins with TCPIP.
    SetCiIpOverride("192.168.1.7");
    EXPECT_STREQ(GetConnectString(), "TCPIP 192.168.1.7");
    // An empty override counts as none.
    SetCiIpOverride("");
    EXPECT_STREQ(GetConnectString(), "TCPIP 10.0.0.2");
}

TEST_F(CiSettingsTest, ProjectValuesThatCountAsAbsent)
{
    m_projectOpen = true;
    profile().writeInt("PREFERENCES", "COM_CI_BAUDRATE", 9600);
    profile().writeInt("PREFERENCES", "ONLINE_REFRESH_INTERVAL", 500);
    // Each setting has its own value for "not set": -1 for the method and the refresh interval, 0
    // for the baud rate. The search then goes on to the profile, so the baud rate becomes 9600 and
    // the interval 500.
    project("CI_METHOD", "-1");
    project("COM_CI_BAUDRATE", "0");
    project("ONLINE_REFRESH_INTERVAL", "-1");
    // Starts at 7 so that the 0 expected below must have been written; the profile has no
    // CI_METHOD, so that 0 is the default.
    int method = 7, interval = 0;
    long baud = 0;
    EXPECT_EQ(GetCiMethod(&method), 0);
    EXPECT_EQ(method, 0);
    EXPECT_EQ(GetCiBaudRate(&baud), 0);
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(GetOnlineRefreshInterval(&interval), 0);
    EXPECT_EQ(interval, 500);
    // For the interval 0 is a real value, unlike for the baud rate, and it wins over the profile's
    // 500.
    project("ONLINE_REFRESH_INTERVAL", "0");
    EXPECT_EQ(GetOnlineRefreshInterval(&interval), 1);
    EXPECT_EQ(interval, 0);
}

TEST_F(CiSettingsTest, WritingTheSettingsEmptiesTheOverrideAndMovesThemToTheRightPlace)
{
    m_projectOpen = true;
    project("CI_METHOD", "1");
    project("IP_CI_ADDRESS", "10.0.0.2");
    SetCiIpOverride("192.168.1.7");

    SetCiSettings(1, "COM4", 115200, "10.9.9.9", true);
    EXPECT_TRUE(GetCiIpOverride().empty());
    EXPECT_EQ(plat::GetPrivateProfileString("PREFERENCES", "COM_CI_BAUDRATE", "", m_projectFile), "115200");
    EXPECT_EQ(plat::GetPrivateProfileString("PREFERENCES", "IP_CI_ADDRESS", "", m_projectFile), "10.9.9.9");
    EXPECT_FALSE(profile().hasKey("PREFERENCES", "CI_METHOD"));

    // To the profile: the project's four keys go, so the profile applies to it from now on.
    SetCiSettings(0, "COM2", 38400, "1.2.3.4", false);
    int method = 9;
    EXPECT_EQ(GetCiMethod(&method), 0);
    EXPECT_EQ(method, 0);
    // The default "gone" comes back only if the key is really missing. A key left with an empty
    // value would return "" and fail here.
    for (const char *key : {"CI_METHOD", "COM_CI_PORT", "COM_CI_BAUDRATE", "IP_CI_ADDRESS"})
        EXPECT_EQ(plat::GetPrivateProfileString("PREFERENCES", key, "gone", m_projectFile), "gone") << key;
    EXPECT_STREQ(GetConnectString(), "COM2 38400");

    // Without a loaded project the values land in the profile.
    m_projectOpen = false;
    // The project is asked for again, but none is open, so the values go to the profile instead of
    // being lost.
    SetCiSettings(1, "COM2", 38400, "5.6.7.8", true);
    EXPECT_STREQ(GetConnectString(), "TCPIP 5.6.7.8");
}

TEST_F(CiSettingsTest, OverlongConnectionTextIsNotHandedOnCut)
{
    profile().writeInt("PREFERENCES", "CI_METHOD", 1);
    // With the prefix the text would be 126 characters long. A shortened address could name a
    // different host, so the result is empty instead.
    profile().writeString("PREFERENCES", "IP_CI_ADDRESS", std::string(120, '1').c_str());
    EXPECT_STREQ(GetConnectString(), "");
}

} // namespace
