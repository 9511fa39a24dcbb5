// The L5K export: whole files against golden copies and the rules of the configuration array.
#include "exportfixture.h"
#include "goldenfile.h"

#include "terminal/export/l5kconfigdata.h"
#include "terminal/export/l5kexport.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QFile>
#include <QFileInfo>

namespace {

std::string exportBytes(CQZVKonfDoc &doc, const std::string &path)
{
    ExportL5K(doc, path, {}, false);
    return ReadBytes(path);
}

} // namespace

TEST_F(ExportTest, L5kExportMatchesGoldenFiles)
{
    for (const char *name : {"eip_full", "eip_small", "eip_only"}) {
        auto doc = OpenConfig(std::string(name) + ".qzv");
        const std::string bytes = exportBytes(*doc, Temp(std::string(name) + ".L5K"));
        EXPECT_TRUE(MatchesGolden(bytes, std::string(name) + ".L5K"));
        EXPECT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0);
        EXPECT_NE(bytes.find("  Exported  := Mon Feb 07 14:12:57 2011\r\n"), std::string::npos);
    }
    EXPECT_EQ(MessageTexts().back(), "Export of file '" + Temp("eip_only.L5K") + "' finished.");
}

TEST_F(ExportTest, L5kModuleNameAndAddress)
{
    CQZVKonfDoc doc;
    EXPECT_EQ(GetL5KModuleName(doc), "Valtaro_QZV");
    doc.SetPathName("/plant/Hall 3-Line.qzv");
    EXPECT_EQ(GetL5KModuleName(doc), "Hall_3_Line");
    doc.SetPathName("/plant/Line 4.QZV");
    EXPECT_EQ(GetL5KModuleName(doc), "Line_4_QZV");
    // One character of the file name, one of the Logix name, whatever its length in UTF-8.
    doc.SetPathName("/plant/Kühlung Süd.qzv");
    EXPECT_EQ(GetL5KModuleName(doc), "K_hlung_S_d");
    doc.SetPathName("/plant/\xF0\x9F\x94\xA7ß.qzv");
    EXPECT_EQ(GetL5KModuleName(doc), "__");

    auto full = OpenConfig("eip_full.qzv");
    std::vector<std::string> lines;
    BuildL5K(*full, lines);
    const std::string text = [&] {
        std::string all;
        for (const std::string &l : lines)
            all += l + "\n";
        return all;
    }();
    EXPECT_NE(text.find("NodeAddress := 192.168.1.20,"), std::string::npos);
    full->GetModule(0)->paramImage[0] = full->GetModule(0)->paramImage[1] = 0;
    full->GetModule(0)->paramImage[2] = full->GetModule(0)->paramImage[3] = 0;
    BuildL5K(*full, lines);
    EXPECT_EQ(lines[25].find("\t\tNodeAddress := 192.168.1.2,"), 0u);
}

TEST_F(ExportTest, L5kConfigurationEntriesFollowTheSelectionMask)
{
    auto doc = OpenConfig("eip_full.qzv");
    L5kConfigData data(*doc);
    data.Build();
    const std::vector<std::int8_t> &c = data.m_config;
    ASSERT_GE(c.size(), 16u);
    EXPECT_EQ(c[0], 0x11);
    EXPECT_EQ(c[15], 0);
    // The element of a slot's type code byte, from its module comment.
    auto entryOf = [&](int slot) {
        const std::string mark = "] := \"#" + std::to_string(slot) + ": ";
        for (const std::string &comment : data.m_configComments)
            if (comment.find(mark) != std::string::npos)
                return std::size_t(std::stoul(comment.substr(13)));
        return std::size_t(0);
    };
    const std::size_t npn = entryOf(5);
    ASSERT_NE(npn, 0u);
    // 16 NPN inputs, 64 parameter bytes, no items, subcode 31: code, 0x40, 0x80, the subcode.
    EXPECT_EQ(std::vector<std::int8_t>(c.begin() + std::ptrdiff_t(npn), c.begin() + std::ptrdiff_t(npn) + 4),
              (std::vector<std::int8_t>{10, 0x40, std::int8_t(0x80), 31}));
    const std::size_t inputs = entryOf(1);
    // The 8DI (code 10, no subcode, four parameter bytes): bytes 0 and 1 present, no extension.
    EXPECT_EQ(std::uint8_t(c[inputs + 1]), 0x03);
    EXPECT_EQ(c[inputs + 2], 0x05);
    EXPECT_EQ(c[inputs + 3], 0x0A);
    // The start-up limited module (L5K_StartupParam 2): bytes 6 and 7 only, after the byte
    // reversal of its 32-bit item at byte 6.
    const std::size_t limited = entryOf(6);
    ASSERT_NE(limited, 0u);
    EXPECT_EQ(std::vector<std::int8_t>(c.begin() + std::ptrdiff_t(limited), c.begin() + std::ptrdiff_t(limited) + 6),
              (std::vector<std::int8_t>{-106, 0x40, 2, 4, 3, -115}));
    // The wide output: no parameter bytes, fail-safe mode 2 writes the value most significant
    // byte first.
    const std::size_t wide = entryOf(7);
    ASSERT_NE(wide, 0u);
    EXPECT_EQ(std::uint8_t(c[wide + 1]), 0x80);
    const std::vector<std::int8_t> tail(c.begin() + std::ptrdiff_t(wide) + 3, c.begin() + std::ptrdiff_t(wide) + 7);
    EXPECT_EQ(tail, (std::vector<std::int8_t>{1, 2, 3, 4}));
    // The quotes and dollar sign of a catalogue text stay inside the comment.
    bool escaped = false;
    for (const std::string &comment : data.m_configComments)
        escaped = escaped || comment.find("Mode $\"fast$\" & <b>slow</b> $$1") != std::string::npos;
    EXPECT_TRUE(escaped);
}

TEST_F(ExportTest, L5kIoArraysGroupBitsAndKeepOutputsZero)
{
    auto doc = OpenConfig("eip_small.qzv");
    ModuleRecord *mixed = doc->GetModule(1);
    ASSERT_TRUE(mixed && mixed->channelTable);
    mixed->channelTable[0].value = 1;
    mixed->channelTable[2].value = 1;
    mixed->channelTable[4].value = 1; // an output: not in the array
    L5kConfigData data(*doc);
    data.Build();
    EXPECT_EQ(data.m_input, std::vector<std::int8_t>{0x05});
    EXPECT_EQ(data.m_output, std::vector<std::int8_t>{0});
    EXPECT_EQ(data.m_inputComments, std::vector<std::string>{"COMMENT.DATA[0] := \"#1: QZV-4DIO - (I0-3)\""});
    EXPECT_EQ(data.m_outputComments, std::vector<std::string>{"COMMENT.DATA[0] := \"#1: QZV-4DIO - (O0-3)\""});
}

TEST_F(ExportTest, L5kExportAbove400BytesWritesNothing)
{
    CQZVKonfDoc doc;
    doc.SetModule(0, CreateModule(FindCatalogIndex(212, 0)));
    for (int s = 1; s < 48; ++s)
        doc.SetModule(s, CreateModule(FindCatalogIndex(130, 0)));
    const std::string path = Temp("big.L5K");
    WriteBytes(path, "previous");
    ExportL5K(doc, path, {}, false);
    EXPECT_EQ(ReadBytes(path), "previous");
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Max. parameter count exceeded (400 bytes).\nExport aborted."});
    ExportL5K(doc, Temp("big2.L5K"), {}, false);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Temp("big2.L5K"))));
}
