/*
 * Checks the text listing of a run file, first from images built in memory and then from a
 * project's file on disk. The helpers build record payloads and collect the output in one string,
 * which is compared literally, so wording, order and line ends all count. Damaged images must end
 * in a read error after the lines that could still be listed.
 */
#include "projectbuild/runfilelisting.h"
#include "projectbuild/tests/buildtoolsfixture.h"

#include "project/jqxproject.h"

namespace {

// Stores each value as two bytes, low byte first, so 0x0227 becomes 27 02; higher bits are
// dropped.
std::vector<std::uint8_t> bytesOf(std::initializer_list<unsigned> words)
{
    std::vector<std::uint8_t> bytes;
    for (unsigned w : words) {
        bytes.push_back(static_cast<std::uint8_t>(w));
        bytes.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    return bytes;
}

// The terminating zero is part of the payload.
std::vector<std::uint8_t> text(const std::string &t)
{
    return std::vector<std::uint8_t>(t.c_str(), t.c_str() + t.size() + 1);
}

// Output sent with a nonzero value, as the errors are, gets a "!" in front so that the comparison
// shows it.
std::string list(const std::vector<std::uint8_t> &image, bool *complete = nullptr)
{
    std::string out;
    const bool done = ListRunFileImage(image, [&out](int value, const std::string &t) { out += (value ? "!" : "") + t; });
    if (complete)
        *complete = done;
    return out;
}

TEST(RunFileListing, DecodesEveryRecordType)
{
    std::vector<std::uint8_t> module(140, 0);
    module[2] = 1;          // ladder
    module[4] = 0x27;
    module[6] = 0x02;
    module[7] = 0x01;       // 32-bit: mode 258
    module[30] = 7;
    module[31] = 'F';
    // The stop input comes from words 1 and 2: byte 3 and mask 0x0020, which is bit 5, giving 3.5.
    // Word 3 is the error program 9, and words 4 and 5 give output 4.15 in the same way.
    std::vector<std::uint8_t> mode = bytesOf({0x00BF, 3, 0x0020, 9, 4, 0x8000, 5, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0});
    // Each command takes four words: the code, a 32-bit operand with its low word first, and a
    // 16-bit operand. In the second one 0x1234 and 0x0001 give 11234h, or 70196; code 75 has no
    // name and is listed as unknown.
    std::vector<std::uint8_t> scan = bytesOf({24, 0x0010, 0, 0, 75, 0x1234, 0x0001, 0xFFFF});
    const std::vector<std::uint8_t> image = MakeRunImage({
        {4, bytesOf({0x0227})},
        {8, text("Tesk & Bramo, Germany")},
        {6, text("TARGET=YKV")},
        {13, text("P1")},
        {14, text("secret")},
        {2, scan},
        {3, {}},
        {1, module},
        {9, {2, 0, 3, 8, 4, 9, 12, 1, 0, 2}},
        {7, mode},
        {11, bytesOf({33, 0xAAAA})},
        {15, {1, 2, 3}},
    });
    bool complete = false;
    const std::string out = list(image, &complete);
    EXPECT_TRUE(complete);
    // The record of type 8 leaves no line, and the password is shown only as asterisks.
    EXPECT_EQ(out,
              "Version Number: 2.27\r\n"
              "TARGET=YKV\r\n"
              "Project Name: P1\r\n"
              "Password: ******\r\n"
              "Input Scan Table  (2 Commands)\r\n"
              " 0: JUMPONZERO, 16(10h), 0(0h)\r\n"
              " 1: unknown (75), 70196(11234h), 65535(FFFFh)\r\n"
              "Output Scan Table  (0 Commands)\r\n"
              "CFM 07, Ladder Diagram, Version Number: 102.27\r\n"
              "Valtaro Fieldbus, 10 bytes\r\n"
              "Slave: 3, Type: 8, Inputs: 4, Outputs: 9\r\n"
              "Slave: 12, Type: 1, Inputs: 0, Outputs: 2\r\n"
              "Run-time Mode:  Auto Start, Run/Stop Input 3.5, Reset Programs, Zero Outputs, Error Output 4.15,"
              " Error Program 9, Valtaro Fieldbus, Valtaro Fieldbus Soft Errors,\r\n"
              "Driver Data 2 for Driver 33, 2 Bytes\r\n"
              "Unknown record type 15\r\n"
              "Total Size  " + std::to_string(image.size()) + " Bytes\r\n");
}

TEST(RunFileListing, TemplateRunModeAndDamagedFiles)
{
    // With 0xFFFF in word 3 and both masks zero, the error program, stop input and error output
    // are left out. The size is 32 bytes of payload, 6 of record header with checksum and 4 of end
    // record.
    std::vector<std::uint8_t> mode = bytesOf({0x000C, 0, 0, 0xFFFF, 0, 0, 5, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0});
    EXPECT_EQ(list(MakeRunImage({{7, mode}})), "Run-time Mode:  Reset Programs, Zero Outputs,\r\nTotal Size  42 Bytes\r\n");

    const std::vector<std::uint8_t> whole = MakeRunImage({{6, text("BUILD=1")}, {13, text("P1")}});
    // Cut anywhere before the end record: the lines so far, then the read error.
    for (std::size_t cut = 0; cut + 4 < whole.size(); ++cut) {
        std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        bool complete = true;
        const std::string out = list(part, &complete);
        EXPECT_FALSE(complete) << cut;
        const std::string error = "!\r\nCannot read project run file\r\n";
        ASSERT_GE(out.size(), error.size()) << cut;
        EXPECT_EQ(out.substr(out.size() - error.size()), error) << cut;
    }
    // A module record too short for its header, a checksum flag without room for the checksum.
    EXPECT_EQ(list(MakeRunImage({{1, std::vector<std::uint8_t>(100)}})), "!\r\nCannot read project run file\r\n");
    // 0x8006 is type 6 with the checksum flag, but a length of 1 cannot hold a two-byte checksum.
    EXPECT_EQ(list(bytesOf({0x8006, 1, 0, 0})), "!\r\nCannot read project run file\r\n");
}

class ProjectRunFileListingTest : public BuildToolsTest
{
};

TEST_F(ProjectRunFileListingTest, HeadingPathAndMissingFile)
{
    std::string out;
    auto output = [&out](int value, const std::string &t) { out += (value ? "!" : "") + t; };
    // The heading comes before the check for an open project, so it appears even when there is
    // none.
    ListProjectRunFile(output);
    EXPECT_EQ(out, "\r\nJQX Project Run File Content\r\n\r\n!No project open\r\n");
    openProject("[PROJECT]\r\nTARGET=YKV\r\n");
    out.clear();
    ListProjectRunFile(output);
    EXPECT_EQ(out, "\r\nJQX Project Run File Content\r\n\r\n" + projectDir() + "/Project.RUN\r\n!Cannot open project run file\r\n");
    const std::vector<std::uint8_t> image = MakeRunImage({{13, text("P1")}});
    // The file is found although its name differs in case from Project.RUN, and the heading shows
    // the name as it is on disk.
    writeFile("P1/PROJECT.run", std::string(image.begin(), image.end()));
    out.clear();
    ListProjectRunFile(output);
    EXPECT_NE(out.find("PROJECT.run\r\nProject Name: P1\r\nTotal Size  13 Bytes\r\n"), std::string::npos) << out;
}

} // namespace
