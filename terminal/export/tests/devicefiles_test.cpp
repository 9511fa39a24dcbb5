// The GSD and GSDML readers of the STEP 7 export.
#include "exportfixture.h"

#include "terminal/export/gsdmlreader.h"
#include "terminal/export/gsdreader.h"

#include <QDir>

// Parsing works on a prefix: leading blanks and a sign are accepted, trailing text is ignored
// ("+7x" gives 7), and text without a number at its start gives 0 instead of an error.
TEST(GsdNumbers, ParseAndSplit)
{
    struct Case
    {
        const char *text;
        int value;
    };
    // The hexadecimal prefix counts in lower case only. "0xff" gives 255, while "0X10" gives 0, as
    // if reading ended at the X.
    const Case cases[] = {{"  0x10", 16}, {"0X10", 0}, {"-12", -12}, {"+7x", 7}, {"abc", 0}, {"0xff", 255}, {"", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(ParseGsdNumber(c.text), c.value) << c.text;
    // Empty fields are dropped, not read as 0: the five fields between these commas give three
    // numbers.
    EXPECT_EQ(SplitGsdNumberList(" 0xC1,,0x05, 5 ,"), (std::vector<int>{0xC1, 5, 5}));
    EXPECT_EQ(ExtractQuoted("Module = \"8DI\" 0x10"), "8DI");
    // Without a closing quote the result is empty, not the rest of the line.
    EXPECT_EQ(ExtractQuoted("Module = \"open"), "");
}

TEST(GsdModules, SubcodeFollowsTheSelectionBytes)
{
    GsdModule m;
    // The subcode sits at index 3 plus one for each low bit set in bytes 1 and 2. 0x40 and 0x80
    // have no low bits set, so index 3 is read here.
    m.SetPrmConst({0xA0, 0x40, 0x80, 0x05});
    EXPECT_EQ(m.typeCode, 160);
    EXPECT_EQ(m.subcode, 5);
    // 0x43 has bits 0 and 1 set and 0x81 has bit 0 set, which moves the subcode three places on,
    // to index 6.
    m.SetPrmConst({0x14, 0x43, 0x81, 0, 0, 0, 9});
    EXPECT_EQ(m.subcode, 9); // byte 3 + 2 + 1
    // The same selection bytes point at index 6 of a four-byte list. The result must be 0 and not
    // the 9 left by the call before.
    m.SetPrmConst({0x14, 0x43, 0x81, 0});
    EXPECT_EQ(m.subcode, 0); // the byte does not exist
    // An empty list sets the type code to -1, which no byte value can equal.
    m.SetPrmConst({});
    EXPECT_EQ(m.typeCode, -1);
    m.hasIdentifierByte = true;
    m.identifierByte = 0x10;
    EXPECT_EQ(m.GetShortName(), "8DI");
    // An identifier byte without a short text of its own is shown as its decimal number.
    m.identifierByte = 193;
    EXPECT_EQ(m.GetShortName(), "193");
}

TEST_F(ExportTest, GsdFileModulesWithContinuationLines)
{
    CGSD gsd;
    ASSERT_TRUE(gsd.Load(ExportTestData("QZV_0B52.GSD")));
    EXPECT_EQ(gsd.GetFileName(), "QZV_0B52.GSD");
    ASSERT_EQ(gsd.m_modules.size(), 7u); // the last module has no EndModule
    GsdModule m;
    // The lookup uses the codes derived from the parameter bytes, not the name: 0x14 is type code
    // 20, and the subcode 5 is read from index 6.
    ASSERT_TRUE(gsd.FindModule(20, 5, 0, m));
    EXPECT_EQ(m.name, "8DO sub 5");
    EXPECT_EQ(m.prmConst, (std::vector<int>{0x14, 0x43, 0x81, 0, 0, 0, 5}));
    // The third argument counts from 0 through the modules that share type code and subcode. 1
    // finds the second of them, and 2 fails because there is no third.
    ASSERT_TRUE(gsd.FindModule(130, 0, 1, m));
    EXPECT_EQ(m.name, "4AI second");
    EXPECT_EQ(m.GetShortName(), "193");
    EXPECT_FALSE(gsd.FindModule(130, 0, 2, m));
    ASSERT_TRUE(gsd.FindModule(10, 31, 0, m));
    EXPECT_EQ(m.GetShortName(), "0"); // 0X11 reads as 0
    EXPECT_FALSE(CGSD().Load(Temp("missing.GSD")));
    // rfind with position 0 can match only at the start of the text, so this is a prefix test and
    // the rest of the message is left open.
    EXPECT_EQ(MessageTexts().back().rfind("Unable to open file", 0), 0u);
}

TEST_F(ExportTest, GsdmlUsableModulesOfEachAccessPoint)
{
    GsdmlUsableModules gsdml;
    ASSERT_TRUE(gsdml.Parse(ExportTestData("GSDML-V2.3-Valtaro-QZV-20240101.xml")));
    EXPECT_EQ(gsdml.GetFileName(), "GSDML-V2.3-Valtaro-QZV-20240101.xml");
    std::vector<const GsdmlModule *> found;
    ASSERT_TRUE(gsdml.Query(false, false, 20, 0, found)); // an element over three lines
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->id, "QZV_020_000_8DO");
    // found still holds the entry of the query before. A size of 2 and not 3 shows that Query
    // replaces its result and does not append.
    ASSERT_TRUE(gsdml.Query(false, false, 10, 0, found)); // a second item of the same ID adds
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->id, "QZV_010_000_8DI");
    ASSERT_TRUE(gsdml.Query(false, false, 130, 0, found));
    EXPECT_EQ(found.size(), 2u);
    EXPECT_FALSE(gsdml.Query(false, false, 13, 0, found)); // an id of 9 characters
    // A failed query empties the list too, although two entries were left in it.
    EXPECT_TRUE(found.empty());
    // The first switch selects the _FO placeholder and the second the _FSU one. For both together
    // there is none, which shows as an empty id and not as a failure.
    EXPECT_EQ(gsdml.GetPlaceholder(false, false).id, "QZV_215_000_NODE");
    EXPECT_EQ(gsdml.GetPlaceholder(false, true).id, "QZV_215_000_NODE_FSU");
    EXPECT_EQ(gsdml.GetPlaceholder(true, false).id, "QZV_217_000_NODE_FO");
    EXPECT_EQ(gsdml.GetPlaceholder(true, true).id, "");
    // Nothing from inside comments.
    for (const auto &map : gsdml.m_modules)
        for (const auto &[key, list] : map)
            for (const GsdmlModule &m : list)
                EXPECT_EQ(m.id.find("COMMENTED"), std::string::npos);
    ASSERT_TRUE(gsdml.Query(false, false, 20, 0, found));
    EXPECT_EQ(found.size(), 1u); // the commented-out HIDDEN entry is not there
    // The type code is shifted above the low 16 bits, which hold the subcode: 210 and 1 give
    // 13762561.
    EXPECT_EQ(GsdmlUsableModules::MakeModuleKey(210, 1), (210 << 16) | 1);
}

TEST_F(ExportTest, DeviceFileDialogStartsAtHomeThenAtTheLastFolder)
{
    // The last folder outlives a test, so it is cleared here for a known start and again at the
    // end for the tests that follow.
    ResetDeviceFileFolder();
    std::vector<std::string> starts;
    std::vector<std::string> proposals;
    // The handler captures local vectors by reference. That holds because TearDown puts the saved
    // prompts back before another test can run.
    GetExportPrompts().chooseDeviceFile = [&](const ExportFileRequest &request, const std::string &, std::string &path) {
        starts.push_back(request.startFolder);
        proposals.push_back(path);
        path = ExportTestData("qzv_0b52.gsd");
        return true;
    };
    std::string path;
    // The call fails although the dialog was answered, yet the folder of that answer is
    // remembered: the second dialog starts there.
    EXPECT_FALSE(SelectDeviceFile(232, GetGsdFilePattern(), path, "t"));
    // path carries the proposal in and the answer out, so the old answer is cleared before the
    // next call.
    path.clear();
    EXPECT_FALSE(SelectDeviceFile(234, "GSDML-V*-Valtaro-QZV-*.xml", path, "t"));
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0], QDir::homePath().toStdString());
    EXPECT_EQ(starts[1], ExportTestData());
    EXPECT_EQ(proposals[1], ExportTestData("GSDML-V2.3-Valtaro-QZV-20240101.xml"));
    // A file whose name differs from the pattern only in case is proposed too.
    QDir().mkpath(QString::fromStdString(Temp("dev")));
    WriteBytes(Temp("dev/qzv_0b52.gsd"), "");
    GetExportPrompts().chooseDeviceFile = [&](const ExportFileRequest &, const std::string &, std::string &path) {
        proposals.push_back(path);
        path = Temp("dev/other.gsd");
        return true;
    };
    // This call serves to move the remembered folder to dev. The proposal checked below comes from
    // the second call, which starts there.
    EXPECT_FALSE(SelectDeviceFile(232, GetGsdFilePattern(), path, "t"));
    path.clear();
    EXPECT_FALSE(SelectDeviceFile(232, GetGsdFilePattern(), path, "t"));
    EXPECT_EQ(proposals.back(), Temp("dev/qzv_0b52.gsd"));
    ResetDeviceFileFolder();
}
