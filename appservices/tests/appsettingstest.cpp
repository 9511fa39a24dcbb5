// Print margins, font-setting texts and online display options of the user settings.

#include "appservices/appsettings.h"

#include "appservices/cisettings.h"
#include "platform/privateprofile.h"
#include "platform/userprofile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Points the process-wide user profile at a fresh profile.ini in a temporary folder, so set() and
// the functions under test meet in the same empty file and no real settings are touched.
class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath(QStringLiteral("profile.ini")).toStdString());
    }
    void TearDown() override
    {
        // Project access is process-wide too, and the last test's reader refers to a local
        // variable of that test, so it has to go before another test runs.
        SetCiProjectAccess({});
        plat::UserProfile::instance().setPath(m_oldProfile);
    }
    void set(const char *key, const char *value) { plat::UserProfile::instance().writeString("PREFERENCES", key, value); }

    QTemporaryDir m_dir;
    std::string m_oldProfile;
};

TEST_F(AppSettingsTest, PrintMarginsNeedExactlyFourNumbers)
{
    // Text with three or five numbers is dropped as a whole, not padded or cut, and the defaults
    // apply: 20 on the left, 8 elsewhere.
    struct Case
    {
        const char *text;
        QRect expected; // left, top, right, bottom
    } cases[] = {{"", QRect()}, {"1,2,3", QRect()}, {"1,2,3,4,5", QRect()}, {"5,6,7,9", QRect()}};
    cases[0].expected.setCoords(20, 8, 8, 8);
    cases[1].expected.setCoords(20, 8, 8, 8);
    cases[2].expected.setCoords(20, 8, 8, 8);
    // The text is in the order left, right, top, bottom, while setCoords takes left, top, right,
    // bottom. So "5,6,7,9" has its middle two numbers swapped here.
    cases[3].expected.setCoords(5, 7, 6, 9);
    for (const Case &c : cases) {
        set("PRINT_MARGINS", c.text);
        QRect margins;
        GetPrintMargins(&margins);
        EXPECT_EQ(margins, c.expected) << c.text;
    }
}

TEST_F(AppSettingsTest, FontSettingTexts)
{
    LogFont font;
    set("STL_FONT", "Courier New,10,400,0");
    EXPECT_EQ(GetFontSetting("PREFERENCES", "STL_FONT", &font, 96), 1);
    // 10 * 96 / 72 is 13.33, rounded to 13. The minus sign marks a character height, not a cell
    // height.
    EXPECT_EQ(font.height, -13); // 10 points at 96 dpi
    EXPECT_EQ(font.weight, 400);
    EXPECT_EQ(font.italic, 0);
    // The character set is an optional fifth field; with four fields it becomes 1.
    EXPECT_EQ(font.charSet, 1);
    EXPECT_STREQ(font.faceName, "Courier New");

    set("STL_FONT", "Arial,12,700,1,0");
    EXPECT_EQ(GetFontSetting("PREFERENCES", "STL_FONT", &font, 72), 1);
    EXPECT_EQ(font.height, -12);
    EXPECT_EQ(font.italic, 1);
    EXPECT_EQ(font.charSet, 0);

    set("STL_FONT", "Courier New,10,400");
    EXPECT_EQ(GetFontSetting("PREFERENCES", "STL_FONT", &font, 96), 0);
    // Three fields are too few. The height of -12 left by the call before is cleared as well, so a
    // caller can't go on with the old font.
    EXPECT_EQ(font.height, 0);

    // Without QZV_FONT the default GUI font stands in.
    GetQZVFontOrDefault(&font);
    EXPECT_NE(font.height, 0);
    EXPECT_NE(font.faceName[0], 0);
}

TEST_F(AppSettingsTest, OnlineDisplayOptionsFromProfileAndProject)
{
    // No option has -1 as its value, so a variable that was not written shows up.
    int strings = -1, ffb = -1, b32 = -1, b64 = -1, floats = -1;
    EXPECT_EQ(GetOnlineDisplayOptions(&strings, &ffb, &b32, &b64, &floats), 0);
    EXPECT_EQ(strings, 1);
    EXPECT_EQ(ffb, 0);
    set("ONLINE_32", "5");
    GetOnlineDisplayOptions(&strings, &ffb, &b32, &b64, &floats);
    // Options come out as 0 or 1: the stored 5 reads as 1.
    EXPECT_EQ(b32, 1);

    const std::string projectFile = m_dir.filePath(QStringLiteral("Project.QDN")).toStdString();
    plat::WritePrivateProfileString("PREFERENCES", "ONLINE_32", "0", projectFile);
    plat::WritePrivateProfileString("PREFERENCES", "ONLINE_FLOAT", "x", projectFile);
    SetCiProjectAccess({[] { return true; },
                        [&](const char *section, const char *key) {
                            return plat::GetPrivateProfileString(section, key, "", projectFile);
                        },
                        {}});
    // The last argument brings in the project, and the result 1 reports that it was used. The
    // project's "0" for ONLINE_32 then beats the profile's 5, and the non-numeric "x" for
    // ONLINE_FLOAT ends as 1.
    EXPECT_EQ(GetOnlineDisplayOptions(&strings, &ffb, &b32, &b64, &floats, false, true), 1);
    EXPECT_EQ(strings, 0); // the project has no strings driver
    EXPECT_EQ(ffb, 1);
    EXPECT_EQ(b32, 0);
    EXPECT_EQ(floats, 1);
}

} // namespace
