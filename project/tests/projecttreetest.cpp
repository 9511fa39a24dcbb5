/*
 * Checks the project tree's items against a small project on disk, and the text description made
 * from module file headers. The tree tests use the global project, which the fixture opens before
 * each test and closes afterwards. Update takes a hint and an optional entry, changes the tree's
 * item lists and its selection, and the test reads both back. Changes to the project don't show in
 * the tree until Update is called. The description tests need no project: they build headers in
 * memory and compare the exact text.
 */
#include "project/jqxproject.h"
#include "project/modulefiledescription.h"
#include "project/moduleentry.h"
#include "project/projecttree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class ProjectTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetProjectsDir(m_dir.path().toStdString());
        QDir(m_dir.path()).mkpath("P1");
        QFile file(m_dir.filePath("P1/Project.QDN"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Program 10's short name sorts before program 9's, its file name after it.
        file.write("[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\nSRC_0=ZU0P10V1.awl,1,ten\r\nSRC_1=ZU0P09V1.kop,0,nine\r\n"
                   "SRC_2=ZU0B05V1.IMP,0,lib\r\n[Links]\r\nFile0=/tmp/a.txt\r\nFile1=-\r\nFile2=/tmp/c.pdf\r\n");
        // Closing writes out buffered data, so Open reads the complete file.
        file.close();
        ASSERT_EQ(GetProject()->Open("P1"), 1);
    }
    // Also runs after the test has closed the project itself, so Close must accept a project that
    // is not open.
    void TearDown() override { GetProject()->Close(); }

    static std::vector<std::string> texts(const std::vector<ProjectTreeItem> &items)
    {
        std::vector<std::string> out;
        for (const auto &item : items)
            out.push_back(item.text);
        return out;
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ProjectTreeTest, RebuildAddDeleteAndDownloadState)
{
    CProjectTree tree;
    tree.Update(CProjectTree::HintRebuild, nullptr);
    // The items are sorted although the file lists program 10 first. One-digit numbers are padded
    // with a space, which keeps 9 ahead of 10.
    EXPECT_EQ(texts(tree.Children(CProjectTree::RootPrograms)), (std::vector<std::string>{"P  9 (V1) - nine", "P 10 (V1) - ten"}));
    EXPECT_EQ(texts(tree.Children(CProjectTree::RootCmp)), (std::vector<std::string>{"CMP  5 (V1) - lib"}));
    EXPECT_EQ(texts(tree.Children(CProjectTree::RootLinks)), (std::vector<std::string>{"a.txt", "c.pdf"}));
    // The link number comes from the key, not from the position: the "-" in File1 is skipped, so
    // c.pdf is the second item but keeps number 2.
    EXPECT_EQ(tree.Children(CProjectTree::RootLinks)[1].linkNumber, 2);
    // This reference is read again after later updates, so the tree has to change the same list in
    // place and not hand out a copy.
    const auto &programs = tree.Children(CProjectTree::RootPrograms);
    // The image follows the language: 1 for .awl, 2 for .kop and 3 for .IMP. The state image is 1
    // when the module is selected for download and 2 when it is not.
    EXPECT_EQ(programs[0].image, 2);
    EXPECT_EQ(programs[0].stateImage, 2);
    EXPECT_EQ(programs[1].image, 1);
    EXPECT_EQ(programs[1].stateImage, 1);
    EXPECT_EQ(tree.Children(CProjectTree::RootCmp)[0].image, 3);

    ModuleEntry *added = CreateModuleEntry(ML_STL, MK_PROGRAM, 2, 1, "two");
    GetProject()->AddModule(added);
    // Adding puts the item at its sorted place and selects it.
    tree.Update(CProjectTree::HintAdd, added);
    EXPECT_EQ(texts(programs), (std::vector<std::string>{"P  2 (V1) - two", "P  9 (V1) - nine", "P 10 (V1) - ten"}));
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Selected()->entry, added);

    // Index 0 is the project's list order, where program 10 is first; in the tree it is now last,
    // at index 2.
    ModuleEntry *ten = GetProject()->GetModuleAt(0);
    ten->selectedForDownload = 0;
    tree.Update(CProjectTree::HintDownloadState, ten);
    EXPECT_EQ(programs[2].stateImage, 2);
    EXPECT_EQ(programs[2].entry, ten) << "not moved";

    tree.Update(CProjectTree::HintSelect, ten);
    EXPECT_EQ(tree.Selected()->entry, ten);
    // With no entry given, the selected item is the one removed, and nothing is selected
    // afterwards. The select call above is therefore needed.
    tree.Update(CProjectTree::HintDelete, nullptr);
    EXPECT_EQ(texts(programs), (std::vector<std::string>{"P  2 (V1) - two", "P  9 (V1) - nine"}));
    EXPECT_EQ(tree.Selected(), nullptr);

    // A rebuild keeps the selection.
    tree.Update(CProjectTree::HintSelect, added);
    tree.Update(99, nullptr);
    ASSERT_NE(tree.Selected(), nullptr);
    EXPECT_EQ(tree.Selected()->entry, added);

    // A null value removes the key. With File1 gone the link list stops after File0, so c.pdf
    // disappears, whereas the "-" had kept the list going.
    GetProject()->WriteSetting("Links", "File1", nullptr);
    tree.Update(CProjectTree::HintRebuild, nullptr);
    EXPECT_EQ(texts(tree.Children(CProjectTree::RootLinks)), (std::vector<std::string>{"a.txt"}));

    GetProject()->Close();
    tree.Update(CProjectTree::HintRebuild, nullptr);
    EXPECT_EQ(tree.Children(CProjectTree::RootLinks).size(), 1u) << "nothing happens without a project";
}

namespace {

// Builds a 128-byte header of 16-bit values, low byte first. The last two arguments are the
// positions of the second version's parts; left at 0, they mean there is none.
std::string moduleHeader(int language, int major, int minor, int minorAt = 0, int majorAt = 0)
{
    std::string bytes(128, '\0');
    const auto put = [&](std::size_t at, int value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    put(0, 0x7EEB);
    put(2, language);
    put(4, minor);
    put(6, major);
    put(112, minorAt);
    put(114, majorAt);
    return bytes;
}

} // namespace

TEST(ModuleFileDescriptionTest, HeaderAndSecondVersion)
{
    std::string text;
    // The minor version is printed by its hexadecimal digits, padded to two: 0x15 shows as 15, not
    // 21, and 1 shows as 01.
    EXPECT_EQ(DescribeModuleBytes(text, "m.obj", moduleHeader(1, 2, 0x15)), 1);
    EXPECT_EQ(text, "Language: \tLadder (compiled)\r\nVersion: \t2.15\r\n");

    // Stored positions are 256 higher than the file offset, so these point at offsets 128 and 130,
    // just behind the header. The bytes added there read as minor 0x31 and major 3, giving 3.31.
    std::string withSecond = moduleHeader(0, 2, 0x20, 256 + 128, 256 + 130);
    // The length is given because the bytes contain zeros; without it the string would end after
    // the first byte.
    withSecond += std::string("\x31\x00\x03\x00", 4);
    EXPECT_EQ(DescribeModuleBytes(text, "m.obj", withSecond), 1);
    EXPECT_EQ(text, "Language: \tSTL (compiled)\r\nVersion: \t2.20 (3.31)\r\n");

    // Positions past the end of the file name no second version.
    EXPECT_EQ(DescribeModuleBytes(text, "m.obj", moduleHeader(7, 3, 1, 256 + 5000, 256 + 6000)), 1);
    EXPECT_EQ(text, "Language: \tunknown\r\nVersion: \t3.01\r\n");
    // Position 100 lies below the 256 that is taken off and the other position is 0, so no second
    // version is printed.
    EXPECT_EQ(DescribeModuleBytes(text, "m.obj", moduleHeader(2, 3, 1, 100, 0)), 1);
    EXPECT_EQ(text, "Language: \tC (compiled)\r\nVersion: \t3.01\r\n");

    // A failure returns 0 but still replaces the text with a message naming the file, so callers
    // can show the text either way.
    EXPECT_EQ(DescribeModuleBytes(text, "t.txt", "just some text"), 0);
    EXPECT_EQ(text, "File: \t\tt.txt\r\n\r\r\n\n\tNOT A JQX MODULE\r\n");
    EXPECT_EQ(DescribeModuleFile(text, "/nonexistent/m.obj"), 0);
    EXPECT_EQ(text, "File: \t\t/nonexistent/m.obj\r\n\r\n\r\n\t NOT FOUND\r\n");
}
