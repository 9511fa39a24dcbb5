/*
 * Checks that a version record is found in a binary by reading its file. A record is a run of
 * "name=value" lines between a start and an end mark, where the '#' signs in the sources stand for
 * bytes of value 1. The first tests read a built library and the test program itself. The others
 * write their own files: a broken record, a record behind a lot of padding, and a small ELF file
 * with two records, where the section decides which one counts.
 */
#include "platform/versionrecord.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

namespace {

// The expected numbers come from the build's own macros, so they follow the project version. The
// address of this function also serves below as a place inside the test binary.
void expectProjectVersion(const plat::VersionRecord &r)
{
    const std::array<unsigned, 4> version = {QZV_VERSION_MAJOR, QZV_VERSION_MINOR, QZV_VERSION_PATCH, QZV_VERSION_BUILD};
    EXPECT_EQ(r.fileVersion, version);
    EXPECT_EQ(r.productVersion, version);
}

TEST(VersionRecords, ReadFromABuiltLibraryWithoutLoadingIt)
{
    const auto record = plat::readVersionRecord(QZV_VERSION_FIXTURE);
    ASSERT_TRUE(record.has_value());
    expectProjectVersion(*record);
    EXPECT_EQ(record->productName, "QZV Fixture");
    EXPECT_EQ(record->productVersionText, "QZV Fixture 4.2.0.17");
    // The quotes in the text check that they survive the way from the build into the record.
    EXPECT_EQ(record->fileDescription, "Version record \"test\" library");
    EXPECT_EQ(record->originalFilename, "VersionFixture.DLL");
    EXPECT_EQ(record->companyName, "Valtaro");
    EXPECT_NE(record->legalCopyright.find("Valtaro"), std::string::npos);
}

TEST(VersionRecords, OwnRecordOfTheCallingBinary)
{
    // The address tells the reader which loaded binary is meant; another address within this
    // program would do as well.
    const auto record = plat::readOwnVersionRecord(reinterpret_cast<const void *>(&expectProjectVersion));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->productName, "QZV Platform Tests");
    EXPECT_EQ(record->productVersionText, "QZV Platform Tests 4.2.0.17");
}

TEST(VersionRecords, FilesWithoutARecord)
{
    EXPECT_FALSE(plat::readVersionRecord("/no/such/file").has_value());
    // The platform library itself carries the reader but no record.
    EXPECT_FALSE(plat::readOwnVersionRecord(reinterpret_cast<const void *>(&plat::readVersionRecord)).has_value());
    QTemporaryDir dir;
    QFile f(dir.path() + "/broken.bin");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Both marks are present but the version "1.x" is not a number, so finding the marks alone
    // must not yield a record.
    f.write(QByteArray("#QZV-VERSION-RECORD#FileVersion=1.x\n#END#").replace('#', '\x01'));
    f.close();
    EXPECT_FALSE(plat::readVersionRecord(QString(dir.path() + "/broken.bin").toStdString()).has_value());
}

TEST(VersionRecords, RecordAcrossAChunkBoundaryOfALargeFile)
{
    // Marks put in at run time, or this test program would carry the record itself.
    QByteArray record("#QZV-VERSION-RECORD#"
                      "FileVersion=1.2.3.4\nProductVersion=5.6.7.8\nProductVersionText=X 5.6.7.8\n#END#");
    record.replace('#', '\x01');
    QTemporaryDir dir;
    // The start mark is 20 bytes long. With the first padding it begins 10 bytes before the 1 MiB
    // limit, so half of it lies on either side; with the second the record begins 7 bytes past 3
    // MiB. A reader working in chunks must join the halves.
    for (const qint64 padding : {qint64(1 << 20) - 10, qint64(3 << 20) + 7}) {
        const QString path = dir.path() + "/big.bin";
        QFile f(path);
        // Both rounds write to the same path, so the earlier content has to be cut off first.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(padding, 'x'));
        f.write(record);
        // Bytes after the end mark show that the record need not end the file.
        f.write(QByteArray(100, 'y'));
        f.close();
        const auto r = plat::readVersionRecord(path.toStdString());
        ASSERT_TRUE(r.has_value()) << padding;
        EXPECT_EQ(r->fileVersion, (std::array<unsigned, 4>{1, 2, 3, 4}));
        EXPECT_EQ(r->productVersion, (std::array<unsigned, 4>{5, 6, 7, 8}));
        EXPECT_EQ(r->productVersionText, "X 5.6.7.8");
    }
}

// A small 64-bit ELF file: a stray record in no section right after the header, then the
// qzv_version section (named sectionName) with its own record, the section names and the table.
QByteArray elfWithRecordSection(const char *sectionName)
{
    // The text is added after the marks have been replaced, so only the fixed parts are changed.
    const auto record = [](const char *text) -> QByteArray {
        return QByteArray("#QZV-VERSION-RECORD#FileVersion=1.2.3.4\nProductVersion=1.2.3.4\nProductVersionText=")
            .replace('#', '\x01')
            + text + QByteArray("\n#END#").replace('#', '\x01');
    };
    QByteArray file(64, '\0');
    // The magic, then 2 for 64-bit, 1 for little-endian and 1 for the version. The literal is
    // split because the E would otherwise be read as part of the hexadecimal escape.
    file.replace(0, 7, QByteArray("\x7f" "ELF\x02\x01\x01", 7));
    file += record("stray");
    const qint64 sectionAt = file.size();
    const QByteArray inSection = record("in section");
    file += inSection;
    const qint64 namesAt = file.size();
    // ELF names are given as offsets into this block. Offset 0 is the empty name, sectionName
    // starts at 1, and ".shstrtab" follows its closing zero.
    const QByteArray names = QByteArray(1, '\0') + sectionName + QByteArray(1, '\0') + ".shstrtab" + QByteArray(1, '\0');
    file += names;
    const qint64 tableAt = file.size();
    // Fills only the name, type, file offset and size of a 64-byte section header; the other
    // fields stay zero.
    const auto sectionHeader = [](quint32 name, quint32 type, quint64 offset, quint64 size) -> QByteArray {
        QByteArray h(64, '\0');
        qToLittleEndian(name, h.data());
        qToLittleEndian(type, h.data() + 4);
        qToLittleEndian(offset, h.data() + 0x18);
        qToLittleEndian(size, h.data() + 0x20);
        return h;
    };
    // The ELF format reserves entry 0 as an empty section, so the real ones start at index 1.
    file += sectionHeader(0, 0, 0, 0);
    file += sectionHeader(1, 1, quint64(sectionAt), quint64(inSection.size()));
    // Type 3 is a string table, type 1 above plain program data. The name offset skips the leading
    // zero, sectionName and its closing zero: for "qzv_version" that is 2 + 11 = 13.
    file += sectionHeader(quint32(2 + std::strlen(sectionName)), 3, quint64(namesAt), quint64(names.size()));
    // The file header is completed last, as the table's place is known only now: its offset, the
    // entry size of 64, the count of 3 entries, and index 2 for the section holding the names.
    qToLittleEndian(quint64(tableAt), file.data() + 0x28);
    qToLittleEndian(quint16(64), file.data() + 0x3A);
    qToLittleEndian(quint16(3), file.data() + 0x3C);
    qToLittleEndian(quint16(2), file.data() + 0x3E);
    return file;
}

TEST(VersionRecords, ABinaryIsReadThroughItsRecordSection)
{
    QTemporaryDir dir;
    const struct
    {
        const char *section;
        const char *expected; // the section's record, or the first one in the file without it
    } cases[] = {{"qzv_version", "in section"}, {"other_name", "stray"}};
    // Both files hold both records and differ in the section's name, so the text read back shows
    // which record was chosen.
    for (const auto &c : cases) {
        const QString path = dir.path() + "/elf.bin";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(elfWithRecordSection(c.section));
        f.close();
        const auto r = plat::readVersionRecord(path.toStdString());
        ASSERT_TRUE(r.has_value()) << c.section;
        EXPECT_EQ(r->productVersionText, c.expected);
    }
}

} // namespace
