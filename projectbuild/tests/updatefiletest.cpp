/*
 * Checks the update file that turns the last downloaded run file into the current one. Most tests
 * write an update from two images in memory, apply it to the older image and compare the result
 * byte by byte with the newer one, or read the update's records directly. The last test goes
 * through the project folder, where Download.RUN is the old state, Project.RUN the new one and
 * Update.RUN the result.
 */
#include "projectbuild/runimage.h"
#include "projectbuild/tests/buildtoolsfixture.h"
#include "projectbuild/updatefile.h"

#include "appservices/shellhelpers.h"

#include <cstdio>
#include <random>

namespace {

using Records = std::vector<std::pair<int, std::vector<std::uint8_t>>>;

// Lets the writer fill a temporary file and reads it back whole. Its result goes to *error, and
// the bytes are returned even when that is not 0.
std::vector<std::uint8_t> updateOf(const std::vector<std::uint8_t> &project, const std::vector<std::uint8_t> &download,
                                   int *error)
{
    std::FILE *file = std::tmpfile();
    *error = WriteUpdateRecords(project, download, file);
    std::fseek(file, 0, SEEK_END);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
    return bytes;
}

// Lists the record types up to and including the end record, type 0. The top bit of the type word
// is the checksum flag and is masked off.
std::vector<int> recordTypes(const std::vector<std::uint8_t> &update)
{
    std::vector<int> types;
    std::size_t offset = 0;
    while (offset + 4 <= update.size()) {
        const int type = RunImageWord(update, offset) & 0x7FFF;
        types.push_back(type);
        if (type == 0)
            break;
        std::size_t size = 4 + RunImageWord(update, offset + 2);
        // The length word of a type-21 record covers only its fixed part. The data behind it has
        // its own 32-bit length at offset 10, which must be added to reach the next record.
        if (type == 21)
            size += RunImageLong(update, offset + 10);
        offset += size;
    }
    return types;
}

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }

// The payloads add up to 345 bytes; with 6 more for each of the nine records and 4 for the end
// record the image has 403. Tests pick records by index: 2 is the build line, 5 and 7 are the
// modules.
Records sampleRecords()
{
    return {{4, {0x27, 0x02}}, {8, bytes(22, 'S')}, {6, {'B', 'U', 'I', 'L', 'D', '=', '1', 0}}, {13, {'P', '1', 0}},
            {6, {'Z', 'U', '0', 0}}, {1, bytes(140, 0x90)}, {6, {'Z', 'U', '1', 0}}, {1, bytes(130, 0xC3)},
            {7, bytes(32, 0)}};
}

} // namespace

// Random run files and random changes of their records (same size, grown, shrunk, several at once):
// the controller's rebuild of Download.RUN with Update.RUN always gives Project.RUN.
TEST(UpdateFile, ApplyingTheUpdateToTheDownloadGivesTheProject)
{
    // The fixed seed lets a failing round be repeated.
    std::mt19937 random(20261217);
    for (int round = 0; round < 400; ++round) {
        Records oldRecords;
        const int count = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> payload(random() % 300);
            for (auto &b : payload)
                b = static_cast<std::uint8_t>(random());
            oldRecords.push_back({1 + static_cast<int>(random() % 14), payload});
        }
        // Only payloads change below. Number, order and types of the records stay the same, since
        // an update is refused when they differ.
        Records newRecords = oldRecords;
        for (auto &[type, payload] : newRecords) {
            switch (random() % 5) {
            case 0: // same size, other bytes
                if (!payload.empty())
                    payload[random() % payload.size()] ^= 0x5A;
                break;
            case 1: // grown
                payload.resize(payload.size() + 1 + random() % 50, static_cast<std::uint8_t>(random()));
                break;
            case 2: // shrunk
                payload.resize(payload.size() / 2);
                break;
            default: break;
            }
        }
        const auto download = MakeRunImage(oldRecords);
        const auto project = MakeRunImage(newRecords);
        int error = -1;
        const auto update = updateOf(project, download, &error);
        ASSERT_EQ(error, 0) << round;
        auto image = download;
        ASSERT_TRUE(ApplyUpdateFile(image, update)) << round;
        ASSERT_EQ(image, project) << round;
    }
}

TEST(UpdateFile, RecordsWrittenForTheTypicalChanges)
{
    const Records base = sampleRecords();
    int error = -1;
    // Identical files: the end record alone.
    EXPECT_EQ(updateOf(MakeRunImage(base), MakeRunImage(base), &error), bytes(4, 0));
    EXPECT_EQ(error, 0);

    // Only the build line changed, not its size: one type-21 record.
    Records build = base;
    // Index 6 is the digit in "BUILD=1".
    build[2].second[6] = '2';
    auto update = updateOf(MakeRunImage(build), MakeRunImage(base), &error);
    EXPECT_EQ(recordTypes(update), (std::vector<int>{21, 0}));
    EXPECT_EQ(RunImageWord(update, 0), 0x8015);
    EXPECT_EQ(RunImageWord(update, 2), 10);

    // The first module grew by 6 bytes and the second changed: a move record with D = 6 and the tail
    // behind the first module, and the later record's place includes the 6 bytes.
    Records grown = base;
    grown[5].second.resize(146, 0x90);
    grown[7].second[0] = 0xCB;
    const auto download = MakeRunImage(base);
    update = updateOf(MakeRunImage(grown), download, &error);
    ASSERT_EQ(recordTypes(update), (std::vector<int>{20, 21, 21, 0}));
    EXPECT_EQ(RunImageWord(update, 0), 0x8014);
    EXPECT_EQ(RunImageWord(update, 2), 14);
    // The five records before the module hold 39 payload bytes and 30 bytes of headers, so it
    // starts at 69 and ends at 69 + 6 + 140 = 215. The tail to move is then 403 - 215 = 188 bytes.
    std::size_t moduleOffset = 0;
    for (int i = 0; i < 5; ++i)
        moduleOffset += 6 + base[static_cast<std::size_t>(i)].second.size();
    const std::size_t moduleEnd = moduleOffset + 6 + 140;
    EXPECT_EQ(RunImageLong(update, 6), moduleEnd);
    EXPECT_EQ(static_cast<std::int32_t>(RunImageLong(update, 10)), 6);
    EXPECT_EQ(RunImageLong(update, 14), download.size() - moduleEnd);
    // Skips the 18-byte move record and the first type-21 record, which has 14 bytes of fixed part
    // and carries the whole grown module record of 146 + 6 bytes.
    const std::size_t second = 18 + 14 + 146 + 6;
    // Behind the old module end come the 6 bytes of growth and the 10-byte name record, so the
    // second module starts at 215 + 6 + 10 = 231 in the new file.
    const std::size_t secondModuleNew = moduleEnd + 6 + 6 + 4;
    EXPECT_EQ(RunImageLong(update, second + 6), secondModuleNew);

    // The same payload under another checksum word is sent as well, or the rebuild keeps the old word.
    auto otherSum = download;
    // The checksum word follows the type and length words, so it is at offset 4 of the record.
    otherSum[moduleOffset + 4] ^= 1;
    update = updateOf(otherSum, download, &error);
    EXPECT_EQ(recordTypes(update), (std::vector<int>{21, 0}));
    auto rebuilt = download;
    ASSERT_TRUE(ApplyUpdateFile(rebuilt, update));
    EXPECT_EQ(rebuilt, otherSum);

    // One more record: the types differ.
    Records more = base;
    more.insert(more.begin() + 7, {6, {'X', 0}});
    updateOf(MakeRunImage(more), download, &error);
    EXPECT_EQ(error, UPDATE_TOO_DIFFERENT);

    // A run file cut inside a record, or without its end record, is refused, never read past.
    auto cut = download;
    // Removes the 4-byte end record and the last 6 bytes of the record before it.
    cut.resize(cut.size() - 10);
    updateOf(MakeRunImage(base), cut, &error);
    EXPECT_EQ(error, UPDATE_TOO_DIFFERENT);
    cut = download;
    cut.resize(cut.size() - 4);
    updateOf(cut, download, &error);
    EXPECT_EQ(error, UPDATE_TOO_DIFFERENT);
    // Bytes behind the end record, or an end record with a length, would stay in the rebuilt file.
    auto longer = download;
    longer.push_back(0);
    updateOf(MakeRunImage(base), longer, &error);
    EXPECT_EQ(error, UPDATE_TOO_DIFFERENT);
    auto oddEnd = download;
    // This is the low byte of the end record's length word.
    oddEnd[oddEnd.size() - 2] = 8;
    updateOf(oddEnd, download, &error);
    EXPECT_EQ(error, UPDATE_TOO_DIFFERENT);
}

TEST(UpdateFile, DamagedUpdateFilesAreRefusedByTheRebuild)
{
    const auto download = MakeRunImage(sampleRecords());
    Records changed = sampleRecords();
    changed[5].second.resize(150, 1);
    int error = -1;
    const auto update = updateOf(MakeRunImage(changed), download, &error);
    ASSERT_EQ(error, 0);
    // The update has 192 bytes, so the cuts run from an empty file to one that ends inside the end
    // record at 189.
    for (std::size_t cut = 0; cut < update.size(); cut += 7) {
        auto image = download;
        EXPECT_FALSE(ApplyUpdateFile(image, std::vector<std::uint8_t>(update.begin(), update.begin() + cut))) << cut;
    }
    auto wrongSum = update;
    // Byte 40 is in the data of the type-21 record, which starts at 18 + 14 = 32. All lengths stay
    // right, so only a check of the contents can notice the change.
    wrongSum[40] ^= 1;
    auto image = download;
    EXPECT_FALSE(ApplyUpdateFile(image, wrongSum));
}

class CreateDownloadFilesTest : public BuildToolsTest
{
};

// Update.RUN may exist only after a success; an older one left in place could be taken for the
// update of the current project.
TEST_F(CreateDownloadFilesTest, WritesTheUpdateFileOrLeavesNone)
{
    EXPECT_EQ(CreateDownloadFiles(), 0);
    EXPECT_TRUE(printed("No project open"));

    openProject("[PROJECT]\r\nTARGET=YKV\r\n");
    const auto base = MakeRunImage(sampleRecords());
    writeFile("P1/Project.RUN", std::string(base.begin(), base.end()));
    writeFile("P1/Update.RUN", "stale");
    EXPECT_EQ(CreateDownloadFiles(), 0);
    EXPECT_TRUE(printed("Cannot open last project download file"));
    EXPECT_FALSE(exists("P1/Update.RUN"));

    Records grown = sampleRecords();
    grown[7].second.resize(200, 7);
    const auto project = MakeRunImage(grown);
    writeFile("P1/Download.RUN", std::string(base.begin(), base.end()));
    writeFile("P1/Project.RUN", std::string(project.begin(), project.end()));
    // Set after the file is written, because writing would change the time again. The update file
    // has to take over this time.
    setTime("P1/Project.RUN", 1700000000);
    ASSERT_EQ(CreateDownloadFiles(), 1);
    const std::string written = readFile("P1/Update.RUN");
    auto image = base;
    ASSERT_TRUE(ApplyUpdateFile(image, std::vector<std::uint8_t>(written.begin(), written.end())));
    EXPECT_EQ(image, project);
    EXPECT_EQ(GetFileTime64(projectDir() + "/Update.RUN"), 1700000000);

    Records more = sampleRecords();
    // An additional record changes the record list, so no update is possible, and the Update.RUN
    // from the successful run above has to go.
    more.push_back({10, {1, 0}});
    const auto other = MakeRunImage(more);
    writeFile("P1/Project.RUN", std::string(other.begin(), other.end()));
    m_bar.text.clear();
    EXPECT_EQ(CreateDownloadFiles(), 0);
    EXPECT_TRUE(printed("is too large for an update."));
    EXPECT_FALSE(exists("P1/Update.RUN"));
}
