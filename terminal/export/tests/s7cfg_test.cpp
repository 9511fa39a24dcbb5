// The STEP 7 configuration export, its reader and the merge.
#include "exportfixture.h"

#include "terminal/export/terminalexportservices.h"
#include "goldenfile.h"

#include "terminal/export/gsdreader.h"
#include "terminal/export/s7cfgexport.h"
#include "terminal/export/s7cfgreader.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// Exports terminal configurations as STEP 7 configuration files, reads such files back into
// records and merges a changed configuration into an existing file. The fixture fixes what would
// vary between runs: the template folder, the export time, and the answers to the device file and
// record dialogs. Tests steer an export through m_answer, m_gsd and m_gsdml, which have to be set
// before the call. Results are compared with golden files, with searched fragments or, for merges,
// byte by byte with the file as it was.
class S7CfgTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        SetExportTemplateFolderForTest(QZV_EXPORT_TEMPLATES);
        // A constant time keeps the exported bytes the same from run to run, which the golden
        // files rely on.
        SetExportTimeForTest(1700000000);
        ResetDeviceFileFolder();
        // One prompt serves both device file kinds; the filter text tells which one is wanted. An
        // empty path returns false, which the export treats as a cancelled dialog.
        GetExportPrompts().chooseDeviceFile = [this](const ExportFileRequest &request, const std::string &,
                                                     std::string &path) {
            path = request.filter.find("GSDML") != std::string::npos ? m_gsdml : m_gsd;
            return !path.empty();
        };
        GetExportPrompts().chooseS7Record = [this](const std::vector<S7CfgRecord> &records) {
            // Cleared on each call, so the list holds what the latest dialog offered.
            m_recordTexts.clear();
            for (const S7CfgRecord &r : records)
                m_recordTexts.push_back(r.GetMasterSystemText());
            return m_recordAnswer;
        };
    }
    void TearDown() override
    {
        // These settings live outside the fixture object and would carry over into the next test,
        // so they are put back before the base class cleans up.
        SetExportTemplateFolderForTest({});
        SetExportTimeForTest(0);
        ResetDeviceFileFolder();
        ExportTest::TearDown();
    }
    // The file with its date line made fixed (the locale decides its form).
    std::string exportFile(CQZVKonfDoc &doc, const std::string &name)
    {
        const std::string path = Temp(name);
        ExportSiemensCfg(doc, path, {}, false);
        std::string bytes = ReadBytes(path);
        const std::size_t at = bytes.find("#CREATED \"");
        // Replaces the text up to, but not including, the CR, so the line end stays part of the
        // comparison. If there is no such line, the bytes are returned as read.
        if (at != std::string::npos)
            bytes.replace(at, bytes.find('\r', at) - at, "#CREATED \"date\"");
        return bytes;
    }

    // Emptying one of these two paths makes the matching dialog count as cancelled.
    std::string m_gsd = ExportTestData("QZV_0B52.GSD");
    std::string m_gsdml = ExportTestData("GSDML-V2.3-Valtaro-QZV-20240101.xml");
    std::vector<std::string> m_recordTexts;
    int m_recordAnswer = 0;
};

TEST_F(S7CfgTest, ProfinetExportNamesModulesAsTheGsdmlDoes)
{
    auto doc = OpenConfig("pn.qzv");
    m_answer = QZVMsg::IdNo; // no fast start-up
    const std::string bytes = exportFile(*doc, "pn.cfg");
    EXPECT_TRUE(MatchesGolden(bytes, "pn.cfg"));
    // The wide output module is not in the GSDML: placeholder and one warning at the end.
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[1].text, "Module 'QZV-1AO32 - Wide analogue output module' in slot 5 not found in GSDML - "
                                  "replaced by placeholder!\n\n");
    // The placeholder takes slot 5 itself, so the unknown module leaves no gap in the numbering.
    EXPECT_NE(bytes.find("IOSUBSYSTEM 100, IOADDRESS 2, SLOT 5, \"GSDML-V2.3-Valtaro-QZV-20240101.xml<QZV_215_000_NODE>\""),
              std::string::npos);
    // The same question answered with Yes selects the access point with FSU in its name, while
    // Cancel ends the export before a file exists.
    m_answer = QZVMsg::IdYes;
    EXPECT_NE(exportFile(*doc, "fsu.cfg").find("<DAP CU FSU R20>"), std::string::npos);
    m_messages.clear();
    m_answer = QZVMsg::IdCancel;
    exportFile(*doc, "cancel.cfg");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Temp("cancel.cfg"))));
    EXPECT_EQ(MessageTexts().back(), "Export cancelled by the user.");
}

TEST_F(S7CfgTest, ProfibusExportUsesTheGsdModules)
{
    auto doc = OpenConfig("dp.qzv");
    const std::string bytes = exportFile(*doc, "dp.cfg");
    EXPECT_TRUE(MatchesGolden(bytes, "dp.cfg"));
    // The template's master system ("DPV1") numbers its slots from 1, and so does the export.
    EXPECT_NE(bytes.find("DP_VERSION \"DPV1\""), std::string::npos);
    EXPECT_NE(bytes.find("DPSUBSYSTEM 1, DPADDRESS 3, SLOT 1, \"QZV-DP bus node\", \"0\""), std::string::npos);
    // Slot numbers start at 1 here, with the bus node in the first one; a zero would mean the
    // wrong base was taken for this master system.
    EXPECT_EQ(bytes.find("SLOT 0"), std::string::npos);
    m_gsd.clear(); // the dialog is cancelled
    // Emptied so that the list compared below holds the messages of the cancelled export alone.
    m_messages.clear();
    exportFile(*doc, "none.cfg");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Temp("none.cfg"))));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Export cancelled by the user."});
}

TEST_F(S7CfgTest, WithoutItsTemplateNothingIsWrittenAndNoSuccessIsSaid)
{
    // The folder does not exist, so the export cannot load a template for either bus type.
    SetExportTemplateFolderForTest(Temp("no templates"));
    for (const char *config : {"dp.qzv", "pn.qzv"}) {
        SCOPED_TRACE(config);
        auto doc = OpenConfig(config);
        m_messages.clear();
        m_answer = QZVMsg::IdNo;
        ExportSiemensCfg(*doc, Temp("station.cfg"), {}, false);
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Temp("station.cfg"))));
        // Exactly one message, the error, means that no "finished" text followed it.
        ASSERT_EQ(m_messages.size(), 1u) << ::testing::PrintToString(MessageTexts());
        EXPECT_EQ(m_messages[0].text.rfind("Unable to open file '", 0), 0u) << m_messages[0].text;
        EXPECT_NE(m_messages[0].text.find("CfgTemplate.txt'"), std::string::npos) << m_messages[0].text;
    }
}

TEST_F(S7CfgTest, ReaderSplitsBlocksAndRefusesCompactFiles)
{
    S7CfgReader reader(false);
    bool error = false;
    // Gives three records: the master system with the lines before it, then the stations at
    // addresses 7 and 9. Some lines are indented or hold nothing but blanks, to show how the
    // reader stores them.
    reader.Parse({"FILEVERSION \"3.2\"", "MASTER DPSUBSYSTEM 4, \"DP\"", "BEGIN", "  DP_VERSION \"DPV1\"", "END", "   ",
                  "  DPSUBSYSTEM 4, DPADDRESS 7, \"QZV_0B52.GSD\", \"T1\"", "BEGIN", "END", "",
                  "DPSUBSYSTEM 4, DPADDRESS 9, \"QZV_0B52.GSD\", \"T2\"", "BEGIN", "END"},
                 error);
    ASSERT_FALSE(error);
    ASSERT_EQ(reader.m_records.size(), 3u);
    // The line was three blanks in the input and is stored empty, just as the next check finds the
    // station's line without its indentation.
    EXPECT_EQ(reader.m_records[0].lines.back(), ""); // blank lines after END stay with the block
    EXPECT_EQ(reader.m_records[1].lines.front(), "DPSUBSYSTEM 4, DPADDRESS 7, \"QZV_0B52.GSD\", \"T1\"");
    // Subsystem 4 has DP_VERSION "DPV1", so its slots count from 1.
    EXPECT_EQ(reader.GetDpSlotBase(4), 1);
    const std::vector<S7CfgRecord> masters = reader.GetMasterSystems();
    // Two of the three records qualify: the MASTER line names no DPADDRESS and is not offered.
    ASSERT_EQ(masters.size(), 2u);
    EXPECT_EQ(masters[0].GetMasterSystemText(), "Mastersystem Nr. 4, Adr. 7:T1");
    reader.Parse({"FORMAT COMPACT", "x"}, error);
    EXPECT_TRUE(error);
    // The three records of the first parse are gone, so a refused file cannot leave old ones
    // behind.
    EXPECT_TRUE(reader.m_records.empty());
    // The line after a record's heading has to be BEGIN; anything else stops the parse with an
    // error.
    reader.Parse({"A", "END", "DPSUBSYSTEM 1, DPADDRESS 3, \"x\", \"y\"", "NOT BEGIN"}, error);
    EXPECT_TRUE(error);
    EXPECT_EQ(MessageTexts().back(), "Format error - BEGIN not found");
}

TEST_F(S7CfgTest, ProfinetMergeReplacesTheEntriesAfterPort2)
{
    auto doc = OpenConfig("pn.qzv");
    m_answer = QZVMsg::IdNo;
    const std::string path = Temp("plant.cfg");
    ExportSiemensCfg(*doc, path, {}, false);
    std::string original = ReadBytes(path);
    // Another device's module entry after ours stays.
    original += "IOSUBSYSTEM 100, IOADDRESS 7, SLOT 1, \"other.xml<X>\", \"other\"\r\nBEGIN\r\nEND\r\n\r\n";
    WriteBytes(path, original);
    // Index 4 is the module in slot 5, so that slot has to be gone from the merged file while slot
    // 4 stays.
    doc->DeleteModule(4);
    m_messages.clear();
    ASSERT_TRUE(MergeSiemensCfg(*doc, path));
    const std::string merged = ReadBytes(path);
    EXPECT_EQ(ReadBytes(path + ".bak"), original);
    EXPECT_EQ(merged.find("IOADDRESS 2, SLOT 5, "), std::string::npos);
    EXPECT_NE(merged.find("IOADDRESS 2, SLOT 4, \"GSDML-V2.3-Valtaro-QZV-20240101.xml<QZV_130_000_4AI_U>\""), std::string::npos);
    EXPECT_NE(merged.find("IOSUBSYSTEM 100, IOADDRESS 7, SLOT 1"), std::string::npos);
    // Everything before the first SUBSLOT 32770 has to be unchanged, as the module entries are
    // replaced behind that point.
    EXPECT_EQ(merged.substr(0, merged.find("SUBSLOT 32770")), original.substr(0, original.find("SUBSLOT 32770")));
    EXPECT_EQ(MessageTexts().back(), "Export of file '" + path + "' finished.");
    // A second merge keeps the first backup.
    doc->DeleteModule(3);
    ASSERT_TRUE(MergeSiemensCfg(*doc, path));
    // The file has been rewritten once by now, yet the backup still holds the text from before the
    // first merge, not the state between the two.
    EXPECT_EQ(ReadBytes(path + ".bak"), original);
}

TEST_F(S7CfgTest, MergeKeepsEveryByteOutsideTheChangedEntries)
{
    // Registers the export services because this test goes through the document's menu command
    // instead of calling the merge directly; m_fileAnswer then supplies the path.
    RegisterTerminalExportServices();
    auto doc = OpenConfig("pn.qzv");
    m_answer = QZVMsg::IdNo;
    const std::string path = Temp("lf.cfg");
    ExportSiemensCfg(*doc, path, {}, false);
    // A file edited elsewhere: LF line ends, a block indented, blank lines with blanks, and blank
    // lines at its end.
    std::string original;
    for (char c : ReadBytes(path))
        if (c != '\r')
            original += c;
    // Indentation and blanks are dropped when the reader stores a line, so this block would come
    // out altered if the merge wrote the file from its records alone.
    const std::string other = "  IOSUBSYSTEM 100, IOADDRESS 7, SLOT 1, \"other.xml<X>\", \"other\"\nBEGIN\nEND\n  \n";
    original += other + "\n\n";
    WriteBytes(path, original);
    doc->DeleteModule(4);
    m_messages.clear();
    m_fileAnswer = path;
    ASSERT_TRUE(doc->OnCommand(QZVCmd::ExportSiemensMerge));
    EXPECT_EQ(MessageTexts().back(), "Export of file '" + path + "' finished.");
    EXPECT_EQ(ReadBytes(path + ".bak"), original);
    const std::string merged = ReadBytes(path);
    EXPECT_EQ(merged.find('\r'), std::string::npos) << "the file's own line ends";
    EXPECT_EQ(merged.find("IOADDRESS 2, SLOT 5, "), std::string::npos);
    const std::size_t entries = original.find("SUBSLOT 32770");
    ASSERT_NE(entries, std::string::npos);
    EXPECT_EQ(merged.substr(0, entries), original.substr(0, entries));
    // Checked first because the sizes are unsigned and the subtraction below would wrap on a
    // shorter file.
    ASSERT_GT(merged.size(), other.size() + 2);
    // The extra 2 covers the two line ends added after the block, so the blank lines at the end of
    // the file are compared as well.
    EXPECT_EQ(merged.substr(merged.size() - other.size() - 2), other + "\n\n");
}

TEST_F(S7CfgTest, ProfibusMergeNumbersSlotsByTheMasterSystem)
{
    auto doc = OpenConfig("dp.qzv");
    const std::string path = Temp("dp.cfg");
    ExportSiemensCfg(*doc, path, {}, false);
    const std::string original = ReadBytes(path);
    ASSERT_TRUE(MergeSiemensCfg(*doc, path));
    const std::string merged = ReadBytes(path);
    // DP_VERSION "DPV1" has no 5: slots from 1.
    EXPECT_NE(merged.find("DPSUBSYSTEM 1, DPADDRESS 3, SLOT 1, \"QZV-DP bus node\""), std::string::npos);
    EXPECT_EQ(merged.find("DPADDRESS 3, SLOT 0, "), std::string::npos) << merged;
    // A merge that succeeds leaves a backup even when, as here, the result has the same bytes.
    EXPECT_EQ(ReadBytes(path + ".bak"), original);
    // The program's own export and its merge agree: nothing moves.
    EXPECT_EQ(merged, original);
}

TEST_F(S7CfgTest, MergeRefusalsLeaveTheFileAsItWas)
{
    auto doc = OpenConfig("pn.qzv");
    m_answer = QZVMsg::IdNo;
    const std::string path = Temp("noport.cfg");
    ExportSiemensCfg(*doc, path, {}, false);
    std::string bytes = ReadBytes(path);
    const std::size_t port = bytes.find("\"Port 2\"");
    ASSERT_NE(port, std::string::npos);
    // Takes away the entry the merge looks for as its insertion point. The new text has the same 8
    // characters, quotes included, so nothing else in the file shifts.
    bytes.replace(port, 8, "\"Port 9\"");
    WriteBytes(path, bytes);
    m_messages.clear();
    EXPECT_FALSE(MergeSiemensCfg(*doc, path));
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(MessageTexts().back(), "No place to insert the terminal's modules found in file '" + path
                                         + "'.\nThe file was not changed.");
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path + ".bak"))); // no backup of an unchanged file

    // The compact format is refused while the file is being read, before a backup is made.
    const std::string compact = Temp("compact.cfg");
    WriteBytes(compact, "FORMAT COMPACT\r\nx\r\n");
    EXPECT_FALSE(MergeSiemensCfg(*doc, compact));
    EXPECT_EQ(MessageTexts().back().rfind("Cannot process compact format", 0), 0u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(compact + ".bak")));

    const std::string empty = Temp("empty.cfg");
    // A well-formed file with no station in it: there is nothing to replace, which gives a
    // different message from a missing insertion point.
    WriteBytes(empty, "FILEVERSION \"3.2\"\r\n");
    EXPECT_FALSE(MergeSiemensCfg(*doc, empty));
    EXPECT_EQ(MessageTexts().back(), "QZV block not found in file '" + empty + "'!");
    EXPECT_EQ(ReadBytes(empty), "FILEVERSION \"3.2\"\r\n");
}

TEST_F(S7CfgTest, QuotesInsideTextsCannotEndTheirField)
{
    // A catalogue whose module text holds double quotes.
    std::string catalogue = ReadBytes(ExportTestData("QZV/QZV_GB.INI"));
    const std::string text = "Text=Analogue input module";
    const std::size_t at = catalogue.find(text);
    ASSERT_NE(at, std::string::npos);
    catalogue.replace(at, text.size(), "Text=Analogue \"4AI\" input module");
    QDir().mkpath(QString::fromStdString(Temp("cat/QZV")));
    WriteBytes(Temp("cat/QZV/QZV_GB.INI"), catalogue);
    // Has to come before the configuration is opened, so that the export works with the altered
    // module text.
    ASSERT_EQ(SetCatalogFile(Temp("cat"), "QZV", "GB", 0, "4.20"), 1);
    auto doc = OpenConfig("pn.qzv");
    m_answer = QZVMsg::IdNo;
    const std::string bytes = exportFile(*doc, "quotes.cfg");
    // The double quotes from the catalogue must not reach the file, since they delimit its fields;
    // the check on the line shows single quotes in their place.
    EXPECT_EQ(bytes.find("\"4AI\""), std::string::npos);
    const std::size_t line = bytes.find("SLOT 4, ");
    ASSERT_NE(line, std::string::npos);
    const std::string head = bytes.substr(line, bytes.find('\r', line) - line);
    EXPECT_NE(head.find(" - Analogue '4AI' input module\""), std::string::npos) << head;
    // From SLOT 4 to the end of the line there are two quoted fields, the device reference and the
    // name, which makes four quotes. An inner pair left as it was would make six.
    EXPECT_EQ(std::count(head.begin(), head.end(), '"'), 4) << head;
}
