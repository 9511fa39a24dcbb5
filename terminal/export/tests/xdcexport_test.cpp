// The POWERLINK XDC export: files that the POWERLINK schema accepts, and the module objects.
#include "exportfixture.h"

#include "terminal/export/xdcexport.h"
#include "terminal/export/xdcmoduleobjects.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QFileInfo>
#include <QProcess>

namespace {

// xmllint's verdict on a file against the POWERLINK schema; empty when it validates.
std::string schemaErrors(const std::string &path)
{
    QProcess xmllint;
    // The schema messages come on standard error, so both channels are merged for readAll() to
    // return them as the failure text.
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"),
                   QString::fromStdString(ExportTestData("powerlink-xsd/Powerlink_Main.xsd")), QString::fromStdString(path)});
    // False covers a program that could not be started as well as one still running after 60
    // seconds.
    if (!xmllint.waitForFinished(60000))
        return "xmllint did not run";
    return xmllint.exitCode() == 0 ? std::string() : xmllint.readAll().toStdString();
}

// Returns the line around the first match of part, without its line ending. A missing part gives
// an empty string, so a find() on the result fails the expectation and does not match some other
// line.
std::string lineWith(const std::string &text, const std::string &part)
{
    const std::size_t at = text.find(part);
    if (at == std::string::npos)
        return {};
    // On the first line rfind() gives npos, and adding 1 wraps it to 0, the start of the text. The
    // end is found by '\r', so the text must have CR LF line endings.
    const std::size_t start = text.rfind('\n', at) + 1;
    return text.substr(start, text.find('\r', at) - start);
}

} // namespace

// Gives each test the real templates and a fixed export time, so that the dates in the file can be
// compared.
class XdcTest : public ExportTest
{
protected:
    void SetUp() override
    {
        ExportTest::SetUp();
        SetExportTemplateFolderForTest(QZV_EXPORT_TEMPLATES);
        // This is 2023-11-14 22:13:20 UTC, which is already the 15th in time zones further east.
        SetExportTimeForTest(1700000000);
    }
    void TearDown() override
    {
        // Template folder and time are set through free functions, not in the fixture, so they are
        // put back before the base class cleans up.
        SetExportTemplateFolderForTest({});
        SetExportTimeForTest(0);
        ExportTest::TearDown();
    }
};

TEST_F(XdcTest, ExportedFilesValidateAgainstThePowerlinkSchema)
{
    struct Case
    {
        const char *config;
        int forceMode;
    };
    for (const Case &c : {Case{"epl.qzv", 1}, Case{"epl.qzv", 2}, Case{"eip_full.qzv", 1}, Case{"eip_only.qzv", 2}}) {
        auto doc = OpenConfig(c.config);
        doc->SetForceMode(c.forceMode);
        // Each round writes the same path, so the schema check must come before the next export.
        const std::string path = Temp(XdcFileName(7));
        ExportXdc(*doc, path, 7);
        EXPECT_EQ(schemaErrors(path), "") << c.config << " force " << c.forceMode;
    }
}

TEST_F(XdcTest, FileNamesIdentifiersAndModuleObjects)
{
    // The maker's vendor id is written as eight hexadecimal digits, and the node id is padded to
    // three decimal digits.
    EXPECT_EQ(XdcFileName(5), "000000B5_QZV_WX52_005.xdc");
    auto doc = OpenConfig("epl.qzv");
    doc->SetForceMode(1);
    const std::string path = Temp(XdcFileName(5));
    ExportXdc(*doc, path, 5);
    const std::string text = ReadBytes(path);
    // The product name takes the node id without padding: 5 here, but 005 in the file name.
    EXPECT_NE(text.find("<productName readOnly=\"true\">QZV-WX52_5</productName>"), std::string::npos);
    EXPECT_NE(text.find("fileName=\"000000B5_QZV_WX52_005.xdc\""), std::string::npos);
    // The day is cut after its first digit because local time may give the 14th or the 15th.
    EXPECT_NE(text.find("fileCreationDate=\"2023-11-1"), std::string::npos);
    EXPECT_NE(text.find("modular Valtaro QZV-terminal"), std::string::npos);
    // Slot 10: hexadecimal in identifiers, decimal in names.
    EXPECT_NE(text.find("uniqueID=\"Index200A_Sub01_DT\""), std::string::npos);
    EXPECT_NE(text.find("name=\"slot_10_TechnologyOutput_CH\""), std::string::npos);
    // The module in slot 3 is the second module: channel object 2001, parameters of slot 3.
    EXPECT_NE(lineWith(text, "<Object index=\"2001\"").find("name=\"slot 3 - QZV-2I4O - Mixed module\""), std::string::npos);
    // Inputs take sub-index 01 and outputs 02 because this module has both.
    EXPECT_NE(text.find("PDOmapping=\"TPDO\" uniqueIDRef=\"Index2003_Sub01\""), std::string::npos);
    EXPECT_NE(text.find("PDOmapping=\"RPDO\" uniqueIDRef=\"Index2003_Sub02\""), std::string::npos);
    // Module identification of the bus node (one input channel) and of the mixed module.
    EXPECT_NE(lineWith(text, "Slot0_IdentNumber_U64").find("actualValue=\"0x000100000000E004\""), std::string::npos);
    // Read by bytes: 02 input bytes, 02 input channels, 04 output bytes, 04 output channels, two
    // zero bytes, type code AA and subcode 00. AA is 170, above 127, so the sizes are in bytes and
    // not in bits.
    EXPECT_NE(lineWith(text, "Slot3_IdentNumber_U64").find("actualValue=\"0x020204040000AA00\""), std::string::npos);
    // The mixed module: 3 parameters, 4 fail-safe values, 4 forced outputs, 2 forced inputs.
    const std::size_t object = text.find("<Object index=\"2103\"");
    // Module objects are numbered by slot, 2103 for slot 3, while the channel object of the same
    // module is 2001. The assertion must come first, since substr() throws when it is given npos.
    ASSERT_NE(object, std::string::npos);
    const std::string block = text.substr(object, text.find("</Object>", object) - object);
    // Each byte, lowest first, is the last sub-index of a group: parameters end at 09, fail-safe
    // values at 0D, forced outputs at 11 and forced inputs at 13. With 3, 4, 4 and 2 entries from
    // sub-index 07 on, this gives 7+3-1=9, then 13, 17 and 19.
    EXPECT_NE(block.find("subIndex=\"06\" name=\"SubIndexSummary_U32\" objectType=\"7\" dataType=\"0007\" accessType=\"ro\" "
                         "PDOmapping=\"no\" actualValue=\"0x13110D09\""),
              std::string::npos);
    // The count is written in decimal, unlike the sub-indexes: 20 is 0x14.
    EXPECT_NE(block.find("subIndex=\"00\" name=\"NumberOfEntries\" objectType=\"7\" dataType=\"0005\" accessType=\"const\" "
                         "PDOmapping=\"no\" defaultValue=\"20\""),
              std::string::npos);
    // The tag closes right after PDOmapping, which proves that no actualValue is written for this
    // channel.
    EXPECT_NE(block.find("subIndex=\"0B\" name=\"Failsafe_CH1\" objectType=\"7\" dataType=\"0005\" accessType=\"rw\" "
                         "PDOmapping=\"no\"/>"),
              std::string::npos); // no valid fail-safe value
    EXPECT_NE(block.find("subIndex=\"0C\" name=\"Failsafe_CH2\" objectType=\"7\" dataType=\"0005\" accessType=\"rw\" "
                         "PDOmapping=\"no\" actualValue=\"0x3\""),
              std::string::npos);
    EXPECT_NE(block.find("subIndex=\"12\" name=\"ForceInput_CH0\" objectType=\"7\" dataType=\"0002\""), std::string::npos);
    EXPECT_NE(block.find("actualValue=\"0xAA00\""), std::string::npos);
    EXPECT_NE(block.find("actualValue=\"0x00000011\""), std::string::npos); // serial number
    // Reserved sub-indexes are skipped: 7, then 10.
    const std::size_t skip = text.find("<Object index=\"210A\"");
    ASSERT_NE(skip, std::string::npos);
    const std::string skipBlock = text.substr(skip, text.find("</Object>", skip) - skip);
    // The names show that sub-indexes 08 and 09 stay unused: the parameter after 07 lands on 0A.
    EXPECT_NE(skipBlock.find("subIndex=\"07\" name=\"Node_address\""), std::string::npos);
    EXPECT_NE(skipBlock.find("subIndex=\"0A\" name=\"Baud_rate\" objectType=\"7\" dataType=\"0006\""), std::string::npos);
    EXPECT_NE(skipBlock.find("actualValue=\"0x1234\""), std::string::npos);
    // Catalogue texts are escaped and UTF-8 like the declaration says.
    EXPECT_NE(text.find("name=\"slot 11 - QZV-A&amp;B - Module &quot;quoted&quot; &lt;x&gt; &apos;y&apos; Groesse caf\xC3\xA9\""),
              std::string::npos);
    // The text searches above say nothing about structure, so the whole file is checked as well.
    EXPECT_EQ(schemaErrors(path), "");
}

TEST_F(XdcTest, MissingTemplateWritesNothing)
{
    // This folder is never created, so reading the template fails and no lines are built.
    SetExportTemplateFolderForTest(Temp("none"));
    auto doc = OpenConfig("epl.qzv");
    ExportXdc(*doc, Temp("x.xdc"), 1);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Temp("x.xdc"))));
    ASSERT_EQ(m_messages.size(), 1u);
    // Exactly one message is expected, and it names the template, not the target. Comparing with
    // rfind() at position 0 tests the beginning and leaves the system's reason open.
    EXPECT_EQ(m_messages[0].text.rfind("Unable to open file '" + Temp("none") + "/000000B5_QZV_WX52_basic.xdc'", 0), 0u);
}

TEST_F(XdcTest, OfflineNodeChoiceAndCancel)
{
    auto doc = OpenConfig("epl.qzv");
    // Any node below 1 counts as a cancel, and the export ends before a folder is asked for.
    GetExportPrompts().chooseNode = [] { return -1; };
    OnExportXdc(*doc);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Export cancelled by the user."});
    GetExportPrompts().chooseNode = [] { return 12; };
    m_folderAnswers = {Temp("")};
    OnExportXdc(*doc);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Temp(XdcFileName(12)))));
    // The cancel message is still in the list, so the last one is compared.
    EXPECT_EQ(MessageTexts().back(), "Export of file '" + Temp(XdcFileName(12)) + "' finished.");
}

TEST(XdcIdentifiers, MakeIdentifierEscapesAndSpellsOutUmlauts)
{
    // The flag decides whether spaces stay: false turns them into underscores, while '&' is
    // escaped either way.
    EXPECT_EQ(MakeIdentifier("A & B", false), "A_&amp;_B");
    EXPECT_EQ(MakeIdentifier("A & B", true), "A &amp; B");
    // The input bytes are Latin-1, one byte per letter, not UTF-8.
    EXPECT_EQ(MakeIdentifier("\xC4\xD6\xDC\xE4\xF6\xFC\xDF", true), "AeOeUeaeoeuess");
    EXPECT_EQ(MakeIdentifier("<\"'>", true), "&lt;&quot;&apos;&gt;");
}
