// The General page's language list: the program's own language and the language files of the
// same version beside it, read as data.

#include "app/cfgdirectory.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeTable(const QString &path, const char *text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file closes when it goes out of scope, so the text is on disk before the caller goes on
    // to scan the folder.
    file.write(text);
}

TEST(CfgDirectoryTest, OffersOwnLanguageAndFilesOfTheSameVersionOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The locale id decides the text: 0x0407 gives "German" although 6001 says "Deutsch".
    writeTable(dir.filePath("qzv-vkwDEU.lng"), "1\tQZV-VKW 4.2.0.17\n6004\t0x0407\n6001\tDeutsch\n");
    writeTable(dir.filePath("qzv-vkwFRA.lng"), "1\tQZV-VKW 4.1.0.3\n6004\t0x040c\n");
    // Upper and lower case differ from the arguments in both file name and version, yet the file
    // is offered.
    writeTable(dir.filePath("QZV-VKWita.lng"), "1\tqzv-vkw 4.2.0.17\n");
    // The version matches, but four letters follow the program name where the accepted files have
    // three.
    writeTable(dir.filePath("qzv-vkwNLDX.lng"), "1\tQZV-VKW 4.2.0.17\n");
    writeTable(dir.filePath("other.lng"), "1\tQZV-VKW 4.2.0.17\n");

    const auto choices = CCfgDirectory::FindLanguages(dir.path().toStdString(), "qzv-vkw", "QZV-VKW 4.2.0.17");
    std::vector<std::pair<std::string, std::string>> got;
    for (const LanguageChoice &c : choices)
        got.emplace_back(c.text, c.suffix);
    // The program's own language must stay first, so only the entries after it are sorted, which
    // keeps the comparison independent of the order files are found in.
    std::sort(got.begin() + 1, got.end());
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"English", ""}, // the program's own tables: 6004 0x0809
        {"German", "DEU"},
        {"QZV-VKWita.lng", "ita"}, // neither 6004 nor 6001: its file name
    };
    EXPECT_EQ(got, expected);
}

TEST(CfgDirectoryTest, LanguageTextFromLocaleIdOrName)
{
    EXPECT_EQ(CCfgDirectory::LanguageText("0x040c", "Francais"), "French");
    EXPECT_EQ(CCfgDirectory::LanguageText("0x0000", "Deutsch"), "Deutsch");
    EXPECT_EQ(CCfgDirectory::LanguageText("", "Deutsch"), "Deutsch");
    // An id without a known language is shown as it stands, and the name is not used, unlike for
    // 0x0000.
    EXPECT_EQ(CCfgDirectory::LanguageText("0x0477", "Other"), "0x0477");
}

} // namespace
