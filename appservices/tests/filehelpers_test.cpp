/*
 * Checks file comparison, folder creation and file copying against real files in a temporary
 * folder. The copy tests set times and permissions on the source through POSIX calls, copy it and
 * then inspect the target with stat. CompareFiles is tested first by itself and then serves to
 * check copied content. The largest case uses a sparse file, so that sizes beyond 32 bits can be
 * tested without filling the disk.
 */
#include "appservices/filehelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>

namespace {

class FileHelpers : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    std::string path(const std::string &name) const { return m_dir.path().toStdString() + "/" + name; }
    // Returns the full path so that a call can stand directly as an argument. Opening with
    // WriteOnly empties an existing file, which lets the cases reuse the names "a" and "b".
    std::string write(const std::string &name, const std::string &bytes) const
    {
        QFile f(QString::fromStdString(path(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path(name);
    }
};

TEST_F(FileHelpers, CompareFiles)
{
    // Two files that agree for 10000 bytes and differ in the last one can only be told apart by
    // reading to the very end.
    const std::string big(10000, 'z');
    struct Case
    {
        const char *what;
        std::string a;
        std::string b;
        int equal;
    };
    const Case cases[] = {
        {"equal", "hello\r\n", "hello\r\n", 1},
        {"two empty files", "", "", 1},
        {"last byte differs", big + "a", big + "b", 0},
        {"lengths differ", "abc", "abcd", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareFiles(write("a", c.a), write("b", c.b)), c.equal) << c.what;
    EXPECT_EQ(CompareFiles(write("a", "x"), path("missing")), 0);
    // Even the same path on both sides is not equal if it can't be read: 1 means that contents
    // were compared.
    EXPECT_EQ(CompareFiles(path("missing"), path("missing")), 0);
    EXPECT_EQ(CompareFiles(m_dir.path().toStdString(), m_dir.path().toStdString()), 0) << "a folder";
}

TEST_F(FileHelpers, CreateDirectoryPathMakesEveryLevel)
{
    // A backslash is an ordinary character in a Linux file name, so it has to be turned into a
    // separator; otherwise one folder named "one\two" would appear.
    const std::string deep = path("one\\two/three");
    CreateDirectoryPath(deep);
    EXPECT_TRUE(QDir(QString::fromStdString(path("one/two/three"))).exists());
    CreateDirectoryPath(deep); // exists: nothing happens
    EXPECT_TRUE(QDir(QString::fromStdString(path("one/two/three"))).exists());
    write("file", "x");
    CreateDirectoryPath(path("file/sub")); // cannot be made: silent
    EXPECT_FALSE(QDir(QString::fromStdString(path("file/sub"))).exists());
}

TEST_F(FileHelpers, CopyFileKeepTimeCopiesContentTimesAndPermissions)
{
    std::string content;
    // Since 7 is odd, i * 7 runs through all 256 byte values, including zero and line ends, which
    // a text-mode or string-based copy would damage.
    for (int i = 0; i < 10000; ++i)
        content += static_cast<char>(i * 7);
    const std::string src = write("src.bin", content);
    ASSERT_EQ(::chmod(src.c_str(), 0640), 0);
    // The first entry is the access time, the second the modification time. They differ, so
    // swapping them in the copy would be noticed.
    const struct timespec times[2] = {{1000000000, 123}, {1100000000, 456000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, src.c_str(), times, 0), 0);
    const std::string dst = write("dst.bin", std::string(20000, 'o')); // longer: emptied first
    ASSERT_EQ(CopyFileKeepTime(dst, src), 1);
    struct stat st;
    ASSERT_EQ(::stat(dst.c_str(), &st), 0); // before reading it changes the access time

    EXPECT_EQ(st.st_mtim.tv_sec, 1100000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 456000);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(CompareFiles(dst, src), 1);

    EXPECT_EQ(CopyFileKeepTime(path("x"), path("missing")), 0);
    EXPECT_EQ(CopyFileKeepTime(path("no/such/dir/x"), src), 0);
}

TEST_F(FileHelpers, CopyFileKeepTimeCopiesFilesOfFourGigabytesAndMore)
{
    // A sparse source: 4 GiB of hole with a few bytes on either side of the 4 GiB mark.
    const std::string src = path("huge.bin");
    const int fd = ::open(src.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // 0x100000000 is 2 to the power of 32, the first size that no longer fits in 32 bits.
    const off_t mark = 0x100000000LL;
    ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
    // Starting two bytes before the mark, "ta" lies below it and "il!" above, so the file ends at
    // mark + 3. Cut to 32 bits, that size would be 3.
    ASSERT_EQ(::pwrite(fd, "tail!", 5, mark - 2), 5);
    ::close(fd);
    struct stat st;
    ASSERT_EQ(::stat(src.c_str(), &st), 0);
    // st_blocks counts units of 512 bytes. More than 64 MiB in use means that the hole was really
    // stored, and the copy would cost gigabytes.
    if (st.st_blocks * 512 > 64 * 1024 * 1024)
        GTEST_SKIP() << "the file system does not keep holes";

    const std::string dst = path("huge-copy.bin");
    ASSERT_EQ(CopyFileKeepTime(dst, src), 1);
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, mark + 3) << "not cut to the low 32 bits";
    const int in = ::open(dst.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    char buffer[8] = {};
    EXPECT_EQ(::pread(in, buffer, 4, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "head");
    EXPECT_EQ(::pread(in, buffer, 5, mark - 2), 5);
    EXPECT_EQ(std::string(buffer, 5), "tail!");
    // Offset 1000 lies in the hole, which must read as zeros in the copy.
    EXPECT_EQ(::pread(in, buffer, 4, 1000), 4);
    EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0'));
    ::close(in);
}

} // namespace
