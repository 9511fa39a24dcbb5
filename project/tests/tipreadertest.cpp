/*
 * Checks which tip a reader delivers over successive openings, how the language folder is chosen,
 * and how a search without any tip ends. Each test writes its own tips files with a fixed
 * modification time, because the reader uses that time to notice a replaced file. The position
 * between openings lives in the profile, which the fixture moves into a temporary folder. Message
 * texts are recorded, so tests can demand that none appeared.
 */
#include "platform/userprofile.h"
#include "project/tipreader.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

namespace {

class TipReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath("profile.ini").toStdString());
        m_previous = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_messages.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        SetUiMessageBoxHandler(m_previous);
        plat::UserProfile::instance().setPath(m_oldProfile);
    }
    void writeTips(const QString &relative, const QByteArray &text, time_t time)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Closed before the time is set, since a later flush of buffered data would overwrite it
        // with the current time.
        file.close();
        utimbuf times{time, time};
        ::utime(path.toLocal8Bit().constData(), &times);
    }
    // One full opening: the constructor reads a tip and the destructor stores the position from
    // which the next call goes on.
    std::string tipOnce(const std::string &suffix = {})
    {
        CTipReader reader(suffix, m_dir.path().toStdString());
        return reader.GetTip();
    }

    QTemporaryDir m_dir;
    std::string m_oldProfile;
    std::vector<std::string> m_messages;
    UiMessageBoxHandler m_previous;
};

} // namespace

TEST_F(TipReaderTest, ConsecutiveOpeningsShowConsecutiveTipsAndWrap)
{
    // Lines starting with a semicolon, blank, tab or line feed are no tips, which leaves One, Two
    // and Three.
    writeTips("tips.txt", "; comment\n\n first blank line\nOne\n\tindented\nTwo\nThree\n", 1000000);
    EXPECT_EQ(tipOnce(), "One\n");
    EXPECT_EQ(tipOnce(), "Two\n");
    EXPECT_EQ(tipOnce(), "Three\n");
    EXPECT_EQ(tipOnce(), "One\n");
    {
        // Moving on within one reader has to follow the same order and the same wrap as separate
        // openings.
        CTipReader reader({}, m_dir.path().toStdString());
        EXPECT_EQ(reader.GetTip(), "Two\n");
        EXPECT_TRUE(reader.NextTip());
        EXPECT_EQ(reader.GetTip(), "Three\n");
        EXPECT_TRUE(reader.NextTip());
        EXPECT_EQ(reader.GetTip(), "One\n");
    }
    // A replaced file (new time) starts at its first tip.
    writeTips("tips.txt", "First\nSecond\n", 2000000);
    EXPECT_EQ(tipOnce(), "First\n");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(TipReaderTest, SuffixFolderPreferredAndSectionNamed)
{
    writeTips("tips.txt", "Plain\n", 1000000);
    writeTips("DE/tips.txt", "Deutsch\n", 1000000);
    EXPECT_EQ(tipOnce("DE"), "Deutsch\n");
    // There is no FR folder, so the file in the base folder is used.
    EXPECT_EQ(tipOnce("FR"), "Plain\n");
    // The position stored is the one behind the line read, hence above 0.
    EXPECT_GT(plat::UserProfile::instance().getInt("TipDE", "FilePos", -1), 0);
    CTipReader reader("DE", m_dir.path().toStdString());
    EXPECT_EQ(reader.GetSection(), "TipDE");
    EXPECT_TRUE(reader.GetShowAtStartup());
    reader.StoreShowAtStartup(false);
    // Stored inverted: 1 means do not show, so an absent entry counts as show.
    EXPECT_EQ(plat::UserProfile::instance().getInt("TipDE", "StartUp", 0), 1);
}

TEST_F(TipReaderTest, NoFileOrNoTipLineEndsTheSearch)
{
    {
        // The inner block ends the reader's life, so its destructor has run before the profile is
        // checked.
        CTipReader reader({}, m_dir.path().toStdString());
        EXPECT_FALSE(reader.HasFile());
        EXPECT_EQ(reader.GetTip(), "Tips file does not exist in the prescribed directory");
        EXPECT_FALSE(reader.NextTip());
    }
    // Without a file no position is written, and the default comes back.
    EXPECT_EQ(plat::UserProfile::instance().getInt("Tip", "FilePos", -1), -1);
    writeTips("tips.txt", "; only comments\n\n  \n", 1000000);
    CTipReader reader({}, m_dir.path().toStdString());
    // The search has gone through the file, started over and closed it, without a message.
    EXPECT_FALSE(reader.HasFile());
    EXPECT_FALSE(reader.NextTip());
    EXPECT_TRUE(m_messages.empty());
}
