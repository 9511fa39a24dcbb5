// The export frame: source copy, target choice, the line writer and the shared helpers.
#include "exportfixture.h"

#include "terminal/export/exportframe.h"
#include "platform/codepage.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// What the export callback was given. configExisted has to be recorded during the call, because a
// temporary copy is removed again before RunExport returns.
struct Call
{
    std::string target, config;
    bool temporary = false;
    bool configExisted = false;
};

// The callback writes no target file, so these tests see only what RunExport does itself. It keeps
// a reference to calls, which must outlive it.
ExportCallback recorder(std::vector<Call> &calls)
{
    return [&calls](CQZVKonfDoc &, const std::string &target, const std::string &config, bool temporary) {
        calls.push_back({target, config, temporary, QFileInfo::exists(QString::fromStdString(config))});
    };
}

// Counts the files directly in the temporary folder, leaving out subfolders and hidden files.
int tempCopies()
{
    return int(QDir(QDir::tempPath()).entryList(QDir::Files).size());
}

} // namespace

TEST_F(ExportTest, SavedDocumentExportsFromItsOwnFile)
{
    // The extra dot shows that only the last extension is replaced: Line.A.qzv is proposed as
    // Line.A.L5K.
    const std::string config = Temp("Line.A.qzv");
    QFile::copy(QString::fromStdString(ExportTestData("eip_small.qzv")), QString::fromStdString(config));
    CQZVKonfDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(config));
    m_fileAnswer = Temp("out/Report");
    QDir().mkpath(QString::fromStdString(Temp("out")));
    std::vector<Call> calls;
    std::string path;
    ASSERT_TRUE(RunExport(doc, 230, ExportFlags::Save, "L5K", path, recorder(calls)));
    EXPECT_EQ(m_lastRequest.proposedName, "Line.A.L5K");
    EXPECT_FALSE(m_lastRequest.open);
    ASSERT_EQ(calls.size(), 1u);
    // An unmodified document with a file of its own is exported from that file, without a copy.
    EXPECT_EQ(calls[0].config, config);
    EXPECT_FALSE(calls[0].temporary);
    EXPECT_EQ(calls[0].target, Temp("out/Report.L5K")); // typed without extension
    EXPECT_EQ(path, calls[0].target);
    // The next dialog starts where this one ended.
    path.clear();
    m_fileAnswer = Temp("x.L5K");
    ASSERT_TRUE(RunExport(doc, 230, ExportFlags::Open, "L5K", path, recorder(calls)));
    EXPECT_EQ(m_lastRequest.startFolder, Temp("out"));
    EXPECT_TRUE(m_lastRequest.open);
}

TEST_F(ExportTest, UnsavedDocumentWorksOnATemporaryCopyRemovedOnEveryPath)
{
    // A temporary folder of the test's own, so other processes' files do not count.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    QDir().mkpath(QString::fromStdString(Temp("tmp")));
    qputenv("TMPDIR", QByteArray::fromStdString(Temp("tmp")));
    // The guard puts TMPDIR back even when an ASSERT leaves the test early. Otherwise later tests
    // would use a folder that has been deleted.
    struct Restore
    {
        QByteArray value;
        ~Restore() { qputenv("TMPDIR", value); }
    } restore{savedTmp};
    // Everything below depends on Qt following the new TMPDIR. If it did not, the counts would be
    // those of the shared folder.
    ASSERT_EQ(QDir::tempPath().toStdString(), Temp("tmp"));
    CQZVKonfDoc doc;
    // A document that has no path and is marked as modified has no file the export could use,
    // which forces the temporary copy.
    doc.SetModule(0, CreateModule(0));
    doc.SetModifiedFlag(true);
    const int before = tempCopies();
    ASSERT_EQ(before, 0);
    std::vector<Call> calls;
    std::string path;
    // Cancelled: message 161, no callback, no copy left behind.
    EXPECT_FALSE(RunExport(doc, 230, ExportFlags::Save, "L5K", path, recorder(calls)));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Export cancelled by the user."});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(tempCopies(), before);
    EXPECT_EQ(m_lastRequest.proposedName, "Untitled.L5K");

    m_fileAnswer = Temp("a.L5K");
    ASSERT_TRUE(RunExport(doc, 230, ExportFlags::Save, "L5K", path, recorder(calls)));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].temporary);
    // The copy exists while the callback runs, and the count below is back at its old value once
    // RunExport has returned. Only the two checks together prove both creation and removal.
    EXPECT_TRUE(calls[0].configExisted);
    EXPECT_NE(calls[0].config.find("afx"), std::string::npos);
    EXPECT_EQ(tempCopies(), before);
    EXPECT_TRUE(doc.IsModified()); // the copy does not change the document's state
}

TEST_F(ExportTest, FolderModeAsksBeforeOverwritingAndStartsAgainAtTheNewFolder)
{
    const std::string config = Temp("t.qzv");
    QFile::copy(QString::fromStdString(ExportTestData("eip_small.qzv")), QString::fromStdString(config));
    CQZVKonfDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(config));
    QDir().mkpath(QString::fromStdString(Temp("a")));
    QDir().mkpath(QString::fromStdString(Temp("b")));
    WriteBytes(Temp("a/dev.xdc"), "old");
    // In a the file exists and the answer is No, so the folder is asked for again, starting at a.
    // In b nothing is in the way, so no second question appears.
    m_folderAnswers = {Temp("a"), Temp("b")};
    m_answer = QZVMsg::IdNo;
    std::vector<Call> calls;
    // With flags 0 path brings in a bare file name and returns the full path of the target.
    std::string path = "dev.xdc";
    ASSERT_TRUE(RunExport(doc, 233, 0, "xdc", path, recorder(calls)));
    EXPECT_EQ(path, Temp("b/dev.xdc"));
    ASSERT_EQ(m_folderStarts.size(), 2u);
    EXPECT_EQ(m_folderStarts[1], Temp("a"));
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Overwrite the existing file '" + Temp("a/dev.xdc") + "'?"});
    EXPECT_EQ(ReadBytes(Temp("a/dev.xdc")), "old");

    // The call before replaced path with a full path, so the bare name has to be set again.
    path = "dev.xdc";
    m_folderAnswers = {""};
    EXPECT_FALSE(RunExport(doc, 233, 0, "xdc", path, recorder(calls)));
    // The start is b, where the last export ended, and not a, which was turned down.
    EXPECT_EQ(m_folderStarts.back(), Temp("b"));
    EXPECT_EQ(MessageTexts().back(), "Export cancelled by the user.");
    // Still the one call of the first export: cancelling does not reach the callback.
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ExportTest, LineWriterWritesCrLfAndLeavesTheFileAloneOnFailure)
{
    const std::string path = Temp("lines.txt");
    // The third argument selects UTF-8 with a byte order mark, so the code-page byte E9 becomes C3
    // A9. The fourth suppresses the closing message.
    ASSERT_TRUE(WriteExportLines(path, {"caf\xE9", "two"}, true, false));
    // The literal is split because c, a and f are hexadecimal digits, which would otherwise be
    // taken into the escape \xBF.
    EXPECT_EQ(ReadBytes(path), "\xEF\xBB\xBF" "caf\xC3\xA9\r\ntwo\r\n");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Export of file '" + path + "' finished."});
    // Without UTF-8 the byte E9 is written as it is, with no mark in front. The message count
    // stays at 1 because this call is silent.
    ASSERT_TRUE(WriteExportLines(path, {"caf\xE9"}, false, true));
    EXPECT_EQ(ReadBytes(path), "caf\xE9\r\n");
    EXPECT_EQ(m_messages.size(), 1u);
    // An empty list writes nothing and says nothing.
    WriteExportLines(path, {}, true, false);
    EXPECT_EQ(ReadBytes(path), "caf\xE9\r\n");
    EXPECT_EQ(m_messages.size(), 1u);
    // A folder that does not exist: message 565.
    EXPECT_FALSE(WriteExportLines(Temp("missing/x.txt"), {"a"}, false, false));
    ASSERT_EQ(m_messages.size(), 2u);
    // Only the start is compared, since the reason that follows comes from the system and may
    // differ.
    EXPECT_EQ(m_messages[1].text.rfind("Unable to open file '" + Temp("missing/x.txt") + "'!\n\nReason: ", 0), 0u);
}

TEST_F(ExportTest, FileNamesOutsideAsciiReadRightInMessages)
{
    // The name is the file system's (UTF-8); the message is shown through the code-page table.
    const std::string path = Temp("Pr\u00fcfstand \u00e4 \u00df.L5K");
    ASSERT_TRUE(WriteExportLines(path, {"x"}, false, false));
    ASSERT_EQ(m_messages.size(), 1u);
    // The message is in the program's code page while path is UTF-8, so their bytes differ for
    // these letters. Both are turned into QString before they are compared.
    EXPECT_EQ(plat::fromAnsi(m_messages[0].text),
              QStringLiteral("Export of file '%1' finished.").arg(QString::fromStdString(path)));
    EXPECT_FALSE(WriteExportLines(Temp("Gr\u00f6\u00dfe/x.L5K"), {"a"}, false, false));
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(plat::fromAnsi(m_messages[1].text).contains(QString::fromStdString(Temp("Gr\u00f6\u00dfe/x.L5K"))));
}

TEST(ExportHelpers, SortAndMirrorParamItems)
{
    ParamItem a, b, c, d;
    a.byteOffset = 1;
    b.byteOffset = 0, b.bitOffset = 4;
    c.byteOffset = 0, c.bitOffset = 4; // same place as b: stays behind it
    d.byteOffset = 0, d.bitOffset = 0;
    std::vector<ParamItem *> items = {&a, &b, &c, &d};
    // The same vector is passed as input and output, so sorting must cope with the two being one
    // object.
    SortParamItems(items, items);
    // The byte offset decides first, then the bit offset: d at 0.0, b and c at 0.4 in their old
    // order, a at byte 1.
    EXPECT_EQ(items, (std::vector<ParamItem *>{&d, &b, &c, &a}));

    ParamItem wide, narrow;
    wide.byteOffset = 0, wide.bitWidth = 16;
    narrow.byteOffset = 3, narrow.bitWidth = 8;
    std::vector<ParamItem *> out;
    // Within the four bytes an item moves to 4 minus its offset minus its size in bytes: wide goes
    // to 4 - 0 - 2 = 2 and narrow to 4 - 3 - 1 = 0. The items themselves are changed, and the
    // result is sorted by the new offsets.
    MirrorParamItems(out, {&wide, &narrow}, 0, 4);
    EXPECT_EQ(wide.byteOffset, 2);
    EXPECT_EQ(narrow.byteOffset, 0);
    EXPECT_EQ(out, (std::vector<ParamItem *>{&narrow, &wide}));
}

TEST(ExportHelpers, IecTypeNamesAndValueTexts)
{
    // A width of 1 gives BOOL only when the first argument is 1. With 3 it is a BITSTRING, and
    // with 0 it falls back to the integer names.
    EXPECT_EQ(GetIecTypeName(1, 1), "BOOL");
    EXPECT_EQ(GetIecTypeName(3, 1), "BITSTRING");
    EXPECT_EQ(GetIecTypeName(0, 1), "USINT");
    EXPECT_EQ(GetIecTypeName(1, 0), "USINT");
    // Integer widths are rounded up to the next type: 8 bits still fit USINT, 9 need UINT, and 33
    // go past UDINT to LINT.
    EXPECT_EQ(GetIecTypeName(1, 8), "USINT");
    EXPECT_EQ(GetIecTypeName(1, 9), "UINT");
    EXPECT_EQ(GetIecTypeName(1, 32), "UDINT");
    EXPECT_EQ(GetIecTypeName(1, 33), "LINT");
    struct Case
    {
        std::uint32_t low, high;
        int type;
        bool hex;
        const char *text;
    };
    // Bits above the width of the type are cut off before the sign is applied: 0x1FF as type 2
    // keeps 0xFF and reads -1, and 0x18000 as type 3 keeps 0x8000 and reads -32768. Types 21 and
    // 27 join both words, so 1 and 1 give 4294967297. The first row shows that type 1 is true
    // through the high word alone.
    const Case cases[] = {
        {0, 1, 1, false, "true"},       {0, 0, 1, false, "false"},    {0x1FF, 0, 2, false, "-1"},
        {0x18000, 0, 3, false, "-32768"}, {0xFFFFFFFF, 0, 4, false, "-1"}, {0x1AB, 0, 5, true, "0xAB"},
        {0x1AB, 0, 5, false, "171"},    {0x12345, 0, 6, true, "0x2345"}, {0xFFFFFFFF, 0, 7, false, "4294967295"},
        {1, 1, 27, true, "0x100000001"}, {1, 1, 21, false, "4294967297"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatParamValue(c.low, c.high, c.type, c.hex), c.text) << c.type;
}
