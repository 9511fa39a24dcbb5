/*
 * Tests packing a project folder into a zip and restoring it, with the stress on what survives a
 * failure. The fixture builds a project P1 in a temporary projects folder and collects message box
 * texts instead of showing them. Tests pack it and read the zip back, or write special archives
 * through the zip library and try to restore them. After a failed restore the old project must be
 * unchanged, with no work folder left beside it; after a failed backup the older archive must
 * still be there.
 */
#include "appservices/shellhelpers.h"
#include "project/jqxproject.h"
#include "project/projectarchive.h"
#include "tests/support/filesizelimit.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <algorithm>
#include <tuple>

#include <unistd.h>

namespace {

void writeFile(const QString &path, const QByteArray &text)
{
    // Creates missing parent folders, so tests can name nested paths directly.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failed assert leaves just this helper, not the calling test, and works only because the
    // function returns void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing file reads as empty, so comparing with expected content also proves that the file
    // exists.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An archive with the given entry names written raw, as a hostile tool could.
void craftArchive(const QString &path, const std::vector<std::string> &names)
{
    zipFile zip = zipOpen64(path.toStdString().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const std::string &name : names) {
        zip_fileinfo info{};
        // The name is stored as given, without any change of separators, which PackProjectFolder
        // could not be made to do.
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, "evil", 4);
        zipCloseFileInZip(zip);
    }
    zipClose(zip, "");
}

class ProjectArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The projects folder lies one level below the temporary one, so a file that lands outside
        // it can still be found and is deleted with the rest.
        SetProjectsDir(m_dir.filePath("projects").toStdString());
        // The handler answers each box with 1 at once, so a test cannot hang on a dialog, and
        // keeps the text for checking.
        m_previous = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_messages.push_back(text);
            return 1;
        });
        m_project = m_dir.filePath("projects/P1");
        writeFile(m_project + "/Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n");
        // The lock file must stay out of a backup, whereas the password file below must go in.
        writeFile(m_project + "/Project._PA", "lock");
        writeFile(m_project + "/Project._PW", "secret");
        writeFile(m_project + "/MAIN.awl", "l E0.0\r\n");
        // A file whose name starts with a dot is packed, but the .git folder is skipped as a
        // whole.
        writeFile(m_project + "/sub/deeper/.hidden", "dot file");
        writeFile(m_project + "/.git/config", "skipped");
    }
    // The installed handler captures this fixture, so it has to go before the object does.
    void TearDown() override { SetUiMessageBoxHandler(m_previous); }

    QTemporaryDir m_dir;
    QString m_project;
    std::vector<std::string> m_messages;
    UiMessageBoxHandler m_previous;
};

} // namespace

TEST_F(ProjectArchiveTest, BackupRoundTripWithNamesTimesAndComment)
{
    const QString archive = m_dir.filePath("P1.zip");
    ASSERT_EQ(PackProjectFolder(m_project.toStdString(), archive.toStdString(), "P1,QZV-VKW 1.0"), 1);
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ASSERT_TRUE(ReadZipDirectory(archive.toStdString(), &entries, &comment));
    EXPECT_EQ(comment, "P1,QZV-VKW 1.0");
    std::vector<std::string> names;
    for (const auto &entry : entries)
        names.push_back(entry.name);
    // Sorted because the order in which the folder is walked is not part of the contract.
    std::sort(names.begin(), names.end());
    // Sub folders are joined with backslashes inside the archive, also on systems that use slashes
    // on disk.
    EXPECT_EQ(names, (std::vector<std::string>{"MAIN.awl", "Project.QDN", "Project._PW", "sub\\deeper\\.hidden"}));
    WORD dos[2] = {};
    ASSERT_EQ(GetFileDosTime(dos, QString(m_project + "/MAIN.awl").toStdString()), 1);
    // The zip format keeps the date in the upper 16 bits and the time in the lower ones, so dos[1]
    // is shifted up and dos[0] fills the rest.
    for (const auto &entry : entries)
        if (entry.name == "MAIN.awl")
            EXPECT_EQ(entry.dosDate, (static_cast<std::uint32_t>(dos[1]) << 16) | dos[0]);
    std::string content;
    ASSERT_TRUE(ReadZipEntry(archive.toStdString(), "sub\\deeper\\.hidden", &content));
    EXPECT_EQ(content, "dot file");

    // Restored under another name: the same files, the password file included.
    ASSERT_EQ(UnpackProjectArchive("P2", archive.toStdString()), 1);
    EXPECT_EQ(readFile(m_dir.filePath("projects/P2/sub/deeper/.hidden")), "dot file");
    EXPECT_EQ(readFile(m_dir.filePath("projects/P2/Project._PW")), "secret");
    EXPECT_FALSE(QFile::exists(m_dir.filePath("projects/P2/Project._PA")));
    // Restoring over an existing project replaces its content.
    writeFile(m_dir.filePath("projects/P2/stale.txt"), "old");
    // The stale file disappears because the folder is replaced and not merged with the archive.
    ASSERT_EQ(UnpackProjectArchive("P2", archive.toStdString()), 1);
    EXPECT_FALSE(QFile::exists(m_dir.filePath("projects/P2/stale.txt")));
    // No work folders are left beside the projects.
    const QStringList left = QDir(m_dir.filePath("projects")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // Hidden folders are listed too, so a work folder starting with a dot would be noticed.
    EXPECT_EQ(left, (QStringList{"P1", "P2"}));
}

TEST_F(ProjectArchiveTest, BackupFailsOnAnUnreadableFileInASubFolder)
{
    // Root can read a file without any permission bits, so the failure could not be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString locked = m_project + "/sub/locked.bin";
    writeFile(locked, "x");
    // An empty permission set takes away every right, including the owner's own read access.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    EXPECT_EQ(PackProjectFolder(m_project.toStdString(), m_dir.filePath("P1.zip").toStdString(), "c"), 0);
    EXPECT_FALSE(m_messages.empty());
    // Starts as "x" so that the empty result is seen to come from the call. Whether the archive
    // could be read is ignored; what counts is that no comment marks it as complete.
    std::string comment = "x";
    ReadZipDirectory(m_dir.filePath("P1.zip").toStdString(), nullptr, &comment);
    EXPECT_EQ(comment, "");
}

TEST_F(ProjectArchiveTest, EntryNamesThatLeaveTheTargetAreRefused)
{
    const struct
    {
        const char *name;
        // An empty text means refused. Backslashes become slashes, and absolute paths, drive
        // letters, ".." and "." parts, empty parts and a trailing slash are turned down.
        const char *safe;
    } cases[] = {
        {"a.txt", "a.txt"},       {"sub\\b.txt", "sub/b.txt"}, {"../x", ""},       {"..\\x", ""},
        {"sub/../../x", ""},      {"/etc/passwd", ""},         {"\\x", ""},        {"C:\\x", ""},
        {"c:x", ""},              {"sub//x", ""},              {"./x", ""},        {"dir/", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SafeZipEntryPath(c.name), c.safe) << c.name;

    for (const char *evil : {"../escaped.txt", "/tmp/absolute.txt", "sub\\..\\..\\escaped.txt"}) {
        SCOPED_TRACE(evil);
        const QString archive = m_dir.filePath("evil.zip");
        QFile::remove(archive);
        // Project.QDN is included so that the restore fails because of the second name and not for
        // lack of a project file.
        craftArchive(archive, {"Project.QDN", evil});
        EXPECT_EQ(UnpackProjectArchive("P1", archive.toStdString()), 0);
        // From a folder directly in projects, "../escaped.txt" would land here; the next check
        // covers one level higher.
        EXPECT_FALSE(QFile::exists(m_dir.filePath("projects/escaped.txt")));
        EXPECT_FALSE(QFile::exists(m_dir.filePath("escaped.txt")));
        // The refusal must come before the old project is touched.
        EXPECT_EQ(readFile(m_project + "/MAIN.awl"), "l E0.0\r\n");
    }
}

TEST_F(ProjectArchiveTest, RestoreWithABrokenArchiveKeepsTheProject)
{
    const QString archive = m_dir.filePath("P1.zip");
    ASSERT_EQ(PackProjectFolder(m_project.toStdString(), archive.toStdString(), "c"), 1);
    // Just bytes from 60 up to the middle are changed. The directory at the end of the file stays
    // in place, so the damage shows up in the entries and not in the file's structure.
    QByteArray data = readFile(archive);
    // Damage the compressed data of the entries: the CRC check fails while unpacking.
    for (int i = 60; i < data.size() / 2; ++i)
        data[i] = static_cast<char>(data[i] ^ 0x5a);
    writeFile(m_dir.filePath("broken.zip"), data);
    writeFile(m_dir.filePath("garbage.zip"), "not a zip at all");
    // Three stages of failure: damaged entries, a file that is no zip, and no file at all.
    for (const char *name : {"broken.zip", "garbage.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(UnpackProjectArchive("P1", m_dir.filePath(name).toStdString()), 0);
        EXPECT_EQ(readFile(m_project + "/MAIN.awl"), "l E0.0\r\n");
        EXPECT_EQ(readFile(m_project + "/Project._PW"), "secret");
    }
    // A failed restore must clear away whatever it had unpacked so far.
    EXPECT_EQ(QDir(m_dir.filePath("projects")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"P1"});
    // The archive is good here; the project name alone makes the call fail.
    EXPECT_EQ(UnpackProjectArchive("../P1", archive.toStdString()), 0);
}

TEST_F(ProjectArchiveTest, SourceArchiveNamesAndPackedArchive)
{
    writeFile(m_dir.filePath("drivers/SAVE.SRC"), "driver source");
    // The third path lies outside the project folder, to show how such files are named in the
    // archive.
    const std::vector<std::string> paths = {QString(m_project + "/Project.QDN").toStdString(),
                                            QString(m_project + "/MAIN.awl").toStdString(),
                                            m_dir.filePath("drivers/SAVE.SRC").toStdString()};
    std::vector<std::string> errors;
    const QString zip = m_project + "/Project.ZIP";
    // This function returns 0 on success, unlike PackProjectFolder, which returns 1. Errors go to
    // the callback passed in.
    EXPECT_EQ(WriteSourceArchive(paths, m_project.toStdString(), zip.toStdString(), "P1,1.0",
                                 [&](const std::string &text) { errors.push_back(text); }),
              0);
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ASSERT_TRUE(ReadZipDirectory(zip.toStdString(), &entries, &comment));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].name, "MAIN.awl");
    // A file below the base folder is stored relative to it, any other under its full path.
    EXPECT_EQ(entries[2].name, m_dir.filePath("drivers/SAVE.SRC").toStdString());
    EXPECT_EQ(comment, "P1,1.0");

    // The global project is opened because the transfer entry is written through it; it must be
    // closed again at the end of the test.
    ASSERT_TRUE(GetProject()->Open("P1"));
    writeFile(m_project + "/Project.RUN", "run");
    // The value is two numbers, a target and a source path. The source is a full path here, and
    // the packed copy must name just the file.
    GetProject()->WriteSetting("DOWNLOAD", "TRANSFERFILE_0",
                               QString("12,34,C:\\PROJECT.RUN " + m_project + "/Project.RUN").toStdString().c_str());
    const QString packed = m_dir.filePath("P1.qdz");
    // Without AllocList.INI the archive is incomplete: nothing of it stays.
    EXPECT_EQ(CreateProjectZip(QString(m_project + "/Project.QDN").toStdString(), packed.toStdString()), 0);
    // The wildcard also catches temporary files that begin with the archive's name.
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"P1.qdz*"}).isEmpty());
    // An empty C.bel is enough for the archive to be made.
    writeFile(m_project + "/C.bel", "");
    writeFile(m_project + "/AllocList.INI", "[x]\r\n");
    m_messages.clear();
    EXPECT_EQ(CreateProjectZip(QString(m_project + "/Project.QDN").toStdString(), packed.toStdString()), 1);
    ASSERT_TRUE(ReadZipDirectory(packed.toStdString(), &entries, &comment));
    EXPECT_TRUE(comment.starts_with("P1, "));
    std::string ini;
    ASSERT_TRUE(ReadZipEntry(packed.toStdString(), "Project.ini", &ini));
    // The packed ini carries the source as plain Project.RUN, so the archive does not depend on
    // where the project folder was.
    EXPECT_NE(ini.find("TRANSFERFILE_0=12,34,C:\\PROJECT.RUN Project.RUN"), std::string::npos);
    EXPECT_NE(ini.find("NAME=P1"), std::string::npos);
    // The ini exists just inside the archive; none may be left in the project folder.
    EXPECT_FALSE(QFile::exists(m_project + "/Project.ini"));
    GetProject()->Close();
}

namespace {

// An archive of (name, content, DOS time) entries written as given.
void writeArchive(const QString &path, const std::vector<std::tuple<std::string, std::string, uLong>> &entries)
{
    // Lets a test write the same path twice and start from an empty file each time.
    QFile::remove(path);
    zipFile zip = zipOpen64(path.toStdString().c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto &[name, content, dosDate] : entries) {
        zip_fileinfo info{};
        info.dosDate = dosDate;
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, "");
}

// Sets the uncompressed size that the central directory declares for every entry.
void declareSize(const QString &path, quint32 size)
{
    QByteArray data = readFile(path);
    const QByteArray signature("PK\x01\x02", 4);
    // In a central directory record the uncompressed size stands 24 bytes after the signature, in
    // four bytes with the lowest first. The stored data and the local headers are not touched, so
    // the directory contradicts what is really there.
    for (qsizetype at = data.indexOf(signature); at >= 0; at = data.indexOf(signature, at + 4))
        for (int i = 0; i < 4; ++i)
            data[at + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    writeFile(path, data);
}

// DOS format: the year since 1980, month and day in the upper half, and hour, minute and seconds
// in the lower. Seconds are kept in steps of two, so the time has an even 6, stored as 3. For 3
// February 2001, 04:05:06, the halves are 10819 and 8355.
constexpr uLong kDos2001 = (uLong((2001 - 1980) << 9 | 2 << 5 | 3) << 16) | (4 << 11 | 5 << 5 | 6 / 2);

} // namespace

TEST_F(ProjectArchiveTest, LongEntryNamesAreReadWhole)
{
    const std::string folder(1100, 'd');
    // The name is 1100 + 1 + 300 + 4 = 1405 characters long, so a reader with a fixed buffer of
    // 1024 would cut it.
    const std::string name = folder + "\\" + std::string(300, 'n') + ".awl";
    const QString archive = m_dir.filePath("long.zip");
    writeArchive(archive, {{"Project.QDN", "[PROJECT]\r\n", 0}, {name, "long", 0}});
    std::vector<ZipEntryInfo> entries;
    ASSERT_TRUE(ReadZipDirectory(archive.toStdString(), &entries, nullptr));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, name);
    // The file system refuses a name part of 1,100 bytes: the restore fails and changes nothing.
    EXPECT_EQ(UnpackProjectArchive("P1", archive.toStdString()), 0);
    EXPECT_EQ(readFile(m_project + "/MAIN.awl"), "l E0.0\r\n");
}

TEST_F(ProjectArchiveTest, RestoreNeedsAProjectFileAndGivesTheEntriesTheirTimes)
{
    const QString archive = m_dir.filePath("noproject.zip");
    // A readable archive that lacks Project.QDN, so just the missing project file can make the
    // restore fail.
    writeArchive(archive, {{"MAIN.awl", "other\r\n", kDos2001}});
    std::string reason;
    EXPECT_EQ(UnpackProjectArchive("P1", archive.toStdString(), &reason), 0);
    EXPECT_EQ(reason, "ERROR: Uploaded project.ZIP file does not contain an JQX project.");
    // The check has to come before the old folder is replaced, otherwise the project would be lost
    // to a foreign archive.
    EXPECT_EQ(readFile(m_project + "/MAIN.awl"), "l E0.0\r\n");
    EXPECT_EQ(readFile(m_project + "/Project._PW"), "secret");

    writeArchive(archive, {{"Project.QDN", "[PROJECT]\r\n", kDos2001}, {"src\\MAIN.awl", "new\r\n", kDos2001}});
    ASSERT_EQ(UnpackProjectArchive("P1", archive.toStdString(), &reason), 1);
    EXPECT_EQ(readFile(m_project + "/src/MAIN.awl"), "new\r\n");
    // A DOS time has no time zone and is taken as local time, which is also what this constructor
    // assumes.
    const QDateTime expected(QDate(2001, 2, 3), QTime(4, 5, 6));
    EXPECT_EQ(QFileInfo(m_project + "/src/MAIN.awl").lastModified(), expected);
    EXPECT_EQ(QFileInfo(m_project + "/Project.QDN").lastModified(), expected);
}

TEST_F(ProjectArchiveTest, ArchivesDeclaringMoreThanAProjectHoldsAreRefusedUnread)
{
    const QString archive = m_dir.filePath("huge.zip");
    writeArchive(archive, {{"Project.QDN", "[PROJECT]\r\n", 0}, {"big.bin", std::string(1000, 'z'), 0}});
    // Two entries add up to 6 GiB, which needs a sum wider than 32 bits: a narrower one would wrap
    // to 2 GiB. The real data is tiny, so the refusal can rest only on the declared sizes.
    declareSize(archive, 0xC0000000u); // 3 GiB each
    std::string reason;
    EXPECT_EQ(UnpackProjectArchive("P1", archive.toStdString(), &reason), 0);
    EXPECT_EQ(reason, ArchiveTooLargeText());
    EXPECT_NE(reason.find("more than a project holds"), std::string::npos);
    EXPECT_EQ(readFile(m_project + "/MAIN.awl"), "l E0.0\r\n");
    // With the sizes checked first, not even a work folder remains.
    EXPECT_EQ(QDir(m_dir.filePath("projects")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"P1"});
}

TEST_F(ProjectArchiveTest, BackupOnAFullDiskKeepsTheOlderBackup)
{
    const QString archive = m_dir.filePath("P1.zip");
    writeFile(m_project + "/big.bin", QByteArray(200000, 'q').append(QByteArray::number(qHash(m_project))));
    // The many files make the archive large however well their text compresses: each entry costs
    // at least 30 bytes of local header and 46 in the directory, so 200 of them need over 15,000
    // bytes against a limit of 8192.
    for (int i = 0; i < 200; ++i)
        writeFile(m_project + "/many/f" + QString::number(i) + ".txt", QByteArray::number(i * 7919).repeated(50));
    // The content need not be a zip; it just has to be recognised again afterwards.
    writeFile(archive, "older backup");
    {
        // The limit object is confined to this block, around the one call that is meant to run out
        // of space.
        FileSizeLimit limit(8192);
        // Without a working limit the backup would succeed and the test would prove nothing, so it
        // stops here.
        ASSERT_TRUE(limit.active());
        EXPECT_EQ(PackProjectFolder(m_project.toStdString(), archive.toStdString(), "c"), 0);
    }
    EXPECT_EQ(readFile(archive), "older backup");
    // Exactly one message for the whole failure, not one for each file that could not be written.
    EXPECT_EQ(m_messages, std::vector<std::string>{"ERROR: Could not write Project.ZIP.\r\n"});
    // The new archive must not leave its partial file beside the old one.
    EXPECT_FALSE(QFile::exists(archive + ".part"));
}
