// Merging the terminal module into an existing L5K file.
#include "exportfixture.h"

#include "terminal/export/l5kexport.h"
#include "platform/codepage.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <cstring>

namespace {

// Merges the terminal module into L5K files written to the test's temporary folder and compares
// the resulting bytes with those from before the merge. A test opens a configuration, puts the
// file in place, sets m_blockAnswer where a choice of block is expected, calls MergeL5K and reads
// the file back. The answer has to be set before the call because the merge asks while it runs.
// The helper below cuts CRLF text into lines so that the first test can address a block by line
// index; the others compare whole strings or parts of them.
std::vector<std::string> crlfLines(const std::string &bytes)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        // Text after the last CRLF becomes the final entry, while a CRLF at the very end adds no
        // empty one. "a\r\nb" and "a\r\nb\r\n" both give {"a", "b"}, so this split does not show
        // whether the final line end survived.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(pos));
            break;
        }
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

} // namespace

TEST_F(ExportTest, L5kMergeReplacesTheChosenBlockOnly)
{
    auto doc = OpenConfig("eip_full.qzv");
    const std::string path = Temp("plant.L5K");
    const std::string original = ReadBytes(ExportTestData("foreign.L5K"));
    WriteBytes(path, original);
    // The answer is fixed before the merge, which takes it when it asks which block to replace.
    // Answer 1 leads to the block that starts at index 35 below.
    m_blockAnswer = 1;
    ASSERT_TRUE(MergeL5K(*doc, path));
    EXPECT_EQ(m_blockDialogs, 1);
    // The first octet sits in the lowest byte: 0xC0 is 192, 0xA8 is 168, 0x01 is 1 and 0x14 is 20.
    EXPECT_EQ(m_blockPreselect, 0x1401A8C0u); // the bus node's address parameter, 192.168.1.20
    EXPECT_TRUE(m_messages.empty());

    const std::vector<std::string> before = crlfLines(original);
    const std::vector<std::string> after = crlfLines(ReadBytes(path));
    // Zero-based indexes into the split lines, tied to the content of foreign.L5K. The two
    // assertions after them stop the test at once if that data is edited and the block moves.
    const std::size_t moduleLine = 35, endLine = 52;
    // rfind with position 0 tests for a prefix, as it can match nowhere but at the start. The two
    // escaped bytes are the UTF-8 form of the o with umlaut.
    ASSERT_EQ(before[moduleLine].rfind("\tMODULE Valves_F\xC3\xB6rderband", 0), 0u);
    ASSERT_EQ(before[endLine], "\tEND_MODULE");
    for (std::size_t i = 0; i < moduleLine; ++i)
        ASSERT_EQ(after[i], before[i]) << i;
    // The twelve attributes are broken after each fifth one, giving lines of 5, 5 and 2. A broken
    // line keeps the comma and the blank at its end, so both belong to the expected text.
    EXPECT_EQ(after[moduleLine], "\tMODULE Valves_F\xC3\xB6rderband (Description := \"Ventilinsel $\"F\xC3\xB6rderband$\", "
                                 "(links)\", Parent := \"Local\", CatalogNumber := \"ETHERNET-MODULE\", Vendor := 1, "
                                 "ProductType := 0, ");
    EXPECT_EQ(after[moduleLine + 1], "\t\tProductCode := 18, Major := 1, NodeAddress := \"192.168.1.20\", CommMethod := "
                                     "536870916, PrimCxnInputSize := 13, ");
    EXPECT_EQ(after[moduleLine + 2], "\t\tPrimCxnOutputSize := 11, SecCxnInputSize := 0)");
    EXPECT_EQ(after[moduleLine + 3], "\t\tConfigData");
    // Number of lines behind the block's END_MODULE. The new block may be longer or shorter than
    // the old one, so these lines are matched from the end of both files: k = 1 is the last line,
    // k = tail the first one after the block.
    const std::size_t tail = before.size() - endLine - 1;
    ASSERT_GT(after.size(), tail);
    for (std::size_t k = 1; k <= tail; ++k)
        EXPECT_EQ(after[after.size() - k], before[before.size() - k]);
    EXPECT_EQ(after[after.size() - tail - 1], "\tEND_MODULE");
    EXPECT_EQ(after[after.size() - tail - 2], "\t\tEND_CONNECTION");
}

TEST_F(ExportTest, L5kMergeIntoItsOwnExport)
{
    auto doc = OpenConfig("eip_full.qzv");
    const std::string path = Temp("own.L5K");
    ExportL5K(*doc, path, {}, false);
    const std::string exported = ReadBytes(path);
    // Another configuration: fewer modules, other sizes; one candidate, so no dialog.
    doc->DeleteModule(9);
    // Changes a configuration value as well as the module list, so that the merged file has to
    // differ from the export in its data and not just in its sizes.
    doc->GetModule(1)->paramImage[1] = 0x7F;
    ASSERT_TRUE(MergeL5K(*doc, path));
    EXPECT_EQ(m_blockDialogs, 0);
    const std::string merged = ReadBytes(path);
    EXPECT_NE(merged, exported);
    // Without module 9 the output size is 10, where the first test gets 11 from the full
    // configuration; the input size stays 13. The sizes therefore come from the open configuration
    // and not from the header found in the file.
    EXPECT_NE(merged.find("PrimCxnInputSize := 13, \r\n\t\tPrimCxnOutputSize := 10, "), std::string::npos);
    // Parent and CatalogNumber stand here without quotes, whereas the foreign file's block has
    // them quoted.
    EXPECT_NE(merged.find("\tMODULE eip_full (Parent := LocalENB, CatalogNumber := ETHERNET-MODULE, Vendor := 1, "),
              std::string::npos);
    // Exporting the changed configuration gives the same configuration values.
    const std::string fresh = Temp("fresh.L5K");
    ExportL5K(*doc, fresh, {}, false);
    const std::string freshBytes = ReadBytes(fresh);
    // Both texts are compared from their first ConfigData line to the end of the file. What comes
    // before it, the module header included, is left out of this comparison.
    const std::size_t a = merged.find("\t\tConfigData"), b = freshBytes.find("\t\tConfigData");
    ASSERT_NE(a, std::string::npos);
    EXPECT_EQ(merged.substr(a), freshBytes.substr(b));
}

TEST_F(ExportTest, L5kMergeFailuresLeaveTheFileAsItWas)
{
    auto doc = OpenConfig("eip_full.qzv");
    const std::string path = Temp("plant.L5K");
    const std::string original = ReadBytes(ExportTestData("foreign.L5K"));
    WriteBytes(path, original);
    // The selection is cancelled: no message.
    m_blockAnswer = -1;
    EXPECT_FALSE(MergeL5K(*doc, path));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(ReadBytes(path), original);
    // No generic Ethernet module of vendor 1 (in a file whose name is not plain ASCII).
    const std::string none = Temp("n\u00f6ne.L5K");
    // The product type and code fit, so vendor 2 alone keeps this module from being a candidate.
    const std::string noneBytes = "CONTROLLER C ()\r\n\tMODULE S (Vendor := 2, ProductType := 0, ProductCode := 18)\r\n"
                                  "\tEND_MODULE\r\nEND_CONTROLLER\r\n";
    WriteBytes(none, noneBytes);
    EXPECT_FALSE(MergeL5K(*doc, none));
    // The message is held in the ANSI code page, so it is converted before it is compared with the
    // path, which is read as UTF-8.
    EXPECT_EQ(plat::fromAnsi(MessageTexts().back()),
              QStringLiteral("QZV block not found in file '%1'!").arg(QString::fromStdString(none)));
    EXPECT_EQ(ReadBytes(none), noneBytes);
    // A configuration above 400 bytes.
    m_blockAnswer = 0;
    // Fills slots 10 to 47 with 38 copies of module 3, enough to pass the limit.
    for (int s = 10; s < 48; ++s)
        doc->SetModule(s, CopyModule(doc->GetModule(3)));
    EXPECT_FALSE(MergeL5K(*doc, path));
    EXPECT_EQ(MessageTexts().back(), "Max. parameter count exceeded (400 bytes).\nExport aborted.");
    EXPECT_EQ(ReadBytes(path), original);
    // A file that cannot be read.
    EXPECT_FALSE(MergeL5K(*doc, Temp("missing.L5K")));
    // Compares the start of the message alone, leaving open what follows the file name.
    EXPECT_EQ(MessageTexts().back().rfind("Unable to open file '" + Temp("missing.L5K") + "'!", 0), 0u);
}

TEST_F(ExportTest, L5kMergeKeepsTheFilesOwnLineEnds)
{
    auto doc = OpenConfig("eip_full.qzv");
    const std::string crlf = ReadBytes(ExportTestData("foreign.L5K"));
    // Rebuilds the text with another line end. The source has to end in CRLF, since each pass
    // steps to the found end plus 2. After the last line pos equals the size, and finalEnd alone
    // decides whether an end is added: "A\r\nB\r\n" with "\n" and false gives "A\nB".
    auto withEnds = [&crlf](const std::string &eol, bool finalEnd) {
        std::string bytes;
        for (std::size_t pos = 0; pos < crlf.size();) {
            const std::size_t end = crlf.find("\r\n", pos);
            bytes += crlf.substr(pos, end - pos);
            pos = end + 2;
            if (pos < crlf.size() || finalEnd)
                bytes += eol;
        }
        return bytes;
    };
    struct Case
    {
        const char *eol;
        bool finalEnd;
    };
    const Case cases[] = {{"\n", false}, {"\n", true}, {"\r\n", false}, {"\r", true}};
    for (const Case &c : cases) {
        const std::string original = withEnds(c.eol, c.finalEnd);
        const std::string path = Temp("ends.L5K");
        WriteBytes(path, original);
        m_blockAnswer = 1;
        ASSERT_TRUE(MergeL5K(*doc, path)) << c.eol;
        const std::string merged = ReadBytes(path);
        // The chosen block starts and ends where it did; everything around it is byte-identical.
        const std::size_t blockStart = original.find("\tMODULE Valves_F");
        // The end lies directly behind the word END_MODULE, so the line end after it belongs to
        // the tail and is checked as part of the untouched text.
        const std::size_t blockEnd = original.find("\tEND_MODULE", blockStart) + std::strlen("\tEND_MODULE");
        ASSERT_NE(blockStart, std::string::npos);
        EXPECT_EQ(merged.substr(0, blockStart), original.substr(0, blockStart)) << c.eol;
        const std::string tail = original.substr(blockEnd);
        ASSERT_GE(merged.size(), tail.size());
        EXPECT_EQ(merged.substr(merged.size() - tail.size()), tail) << c.eol;
        // The new lines take the file's line end, and no other.
        const std::string block = merged.substr(blockStart, merged.size() - tail.size() - blockStart);
        // The character that must not turn up: CR in an LF file, LF in a CR file. A CRLF file
        // contains both, so the string stays empty and the search is skipped.
        const std::string other = std::string(c.eol) == "\r\n" ? "" : std::string(c.eol) == "\n" ? "\r" : "\n";
        EXPECT_NE(block.find(std::string(c.eol) + "\t\tConfigData"), std::string::npos) << c.eol;
        if (!other.empty()) {
            EXPECT_EQ(merged.find(other), std::string::npos) << c.eol;
        }
        // The file's last word ends in "ER", so the merged text ends in these two letters exactly
        // when the original had no final line end. The size test comes first because size() - 2
        // would wrap on a shorter text.
        EXPECT_EQ(merged.size() >= 2 && merged.compare(merged.size() - 2, 2, "ER") == 0, !c.finalEnd) << c.eol;
    }
}
