/*
 * Checks loading and saving of ladder programs against files assembled byte by byte, and the text
 * form written along with them. A current file holds -1, the version, the network count, the
 * network records, the zoom and a line table; older versions lack some of these parts. The helpers
 * build such bytes and loadBytes() passes them through a memory device into a NetworkListWindow,
 * which is then inspected or saved again. Load and save give 1 or 0, and after a 0 the reason is
 * read from LadderFileError(), which is not tied to one list.
 */
#include "laddertestutil.h"

#include "ladder/exprtree.h"
#include "ladder/fileserdev.h"
#include "ladder/ladderfile.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <fstream>
#include <memory>

using namespace ladder;
using laddertest::Bytes;

namespace {

// One rung: contact E0.0 in front of coil A1.0.
Bytes &rungRecord(Bytes &b, const std::string &comment = "", const std::string &label = "")
{
    return b.longStr(comment).shortStr(label).b({0x08, 0xFF, 0x0B}).shortStr("E0.0").i16(1).b({0}).shortStr("A1.0");
}

std::string v143File()
{
    Bytes b;
    b.i16(-1).i16(143).i16(2);
    rungRecord(b, "Start\r\nmotor", "GO");
    rungRecord(b);
    b.i32(120).i32(0).i32(7);
    return b.data;
}

const char *const v143Text = "\r\n"
                             "\"\"*** 0001 ***\r\n"
                             "#GO;\r\n"
                             "\"\"Start\r\n"
                             "\"\"motor\r\n"
                             "w E0.0\r\n"
                             "q A1.0\r\n"
                             "\r\n"
                             "\"\"*** 0002 ***\r\n"
                             "w E0.0\r\n"
                             "q A1.0\r\n";

std::string readFile(const std::string &path)
{
    // Binary mode keeps each \r\n as it is on disk, which the exact comparisons need.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int loadBytes(NetworkListWindow &list, const std::string &bytes)
{
    MEMSERDEV d(bytes);
    return list.Load(d);
}

} // namespace

TEST(LadderFile, Version143ReadsAndWritesBackByteIdentical)
{
    NetworkListWindow list;
    ASSERT_EQ(loadBytes(list, v143File()), 1) << LadderFileError();
    EXPECT_EQ(LadderFileVersion(), 143);
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetZoom(), 120);
    EXPECT_EQ(list.GetLineTable()[1], 7);
    std::string text;
    EXPECT_EQ(laddertest::SaveBytes(list, &text), v143File());
    EXPECT_EQ(text, v143Text);
}

TEST(LadderFile, OlderVersions)
{
    // No marker: version 140 with the first int16 as the count; zoom, no line table.
    Bytes headerless;
    headerless.i16(1);
    rungRecord(headerless);
    headerless.i32(100);
    NetworkListWindow v140;
    ASSERT_EQ(loadBytes(v140, headerless.data), 1) << LadderFileError();
    EXPECT_EQ(v140.GetCount(), 1);
    std::string text;
    const std::string resaved = laddertest::SaveBytes(v140, &text);
    // Saving always writes the current header: -1, 143 and count 1, low byte first. The explicit
    // length 6 is needed because the literal contains zero bytes.
    EXPECT_EQ(resaved.substr(0, 6), std::string("\xFF\xFF\x8F\x00\x01\x00", 6));
    // The first 4 is the added marker and version, the second is the line table with one 32-bit
    // entry for the single network.
    EXPECT_EQ(resaved.size(), headerless.data.size() + 4 + 4);

    // Version 81: no zoom; the bytes after the last network are not read.
    Bytes v81;
    // The bytes {1, 0, 0} are the same three that rungRecord() writes as i16(1) and b({0}).
    v81.i16(-1).i16(81).i16(1).longStr("").shortStr("").b({0x08, 0xFF, 0x0B}).shortStr("E0.0").b({1, 0, 0})
        .shortStr("A1.0").b({0xEE, 0xEE});
    NetworkListWindow old;
    // A zoom other than 100 is set first to show that loading a file without one resets it to 100
    // instead of keeping the old value.
    old.SetZoom(55);
    ASSERT_EQ(loadBytes(old, v81.data), 1) << LadderFileError();
    EXPECT_EQ(old.GetZoom(), 100);

    // Version 142: zoom but no line table.
    Bytes v142;
    v142.i16(-1).i16(142).i16(1);
    rungRecord(v142);
    v142.i32(90);
    NetworkListWindow noTable;
    ASSERT_EQ(loadBytes(noTable, v142.data), 1) << LadderFileError();
    EXPECT_EQ(noTable.GetZoom(), 90);

    // Version 0: a first byte 127 announces a comment; the label is in the long form.
    Bytes v0;
    v0.i16(-1).i16(0).i16(2);
    v0.b({127}).longStr("old comment").longStr("L0").b({0x01}).i16(0).longStr("E1.0");
    // This record has no 127 in front, so it starts directly with the label and its comment stays
    // empty.
    v0.longStr("L1").b({0x01}).i16(0).longStr("E1.1");
    NetworkListWindow zero;
    ASSERT_EQ(loadBytes(zero, v0.data), 1) << LadderFileError();
    ASSERT_EQ(zero.GetCount(), 2);
    EXPECT_EQ(zero.GetNetwork(0)->GetComment().str(), "old comment");
    EXPECT_EQ(zero.GetNetwork(0)->GetLabel().str(), "L0");
    EXPECT_EQ(zero.GetNetwork(1)->GetComment().str(), "");
    EXPECT_EQ(zero.GetNetwork(1)->GetLabel().str(), "L1");
    // The result is 143 even after a version 0 file was loaded, so it cannot tell which version a
    // list came from.
    EXPECT_EQ(LadderFileVersion(), 143);
}

TEST(LadderFile, RootTypeBytes)
{
    Bytes negated;
    // 0x81 is the operand byte 0x01 with the top bit set, and that bit loads as negation. The 0x0C
    // further down is a type the loader does not know, so the whole file is refused.
    negated.i16(-1).i16(143).i16(1).longStr("").shortStr("").b({0x81}).shortStr("E0.0").i32(100).i32(0);
    NetworkListWindow list;
    ASSERT_EQ(loadBytes(list, negated.data), 1);
    ASSERT_EQ(list.GetNetwork(0)->GetRoot()->GetTypeCode(), TypeOperand);
    EXPECT_TRUE(list.GetNetwork(0)->GetRoot()->IsNegated());
    Bytes unknown;
    unknown.i16(-1).i16(143).i16(1).longStr("").shortStr("").b({0x0C}).shortStr("E0.0").i32(100).i32(0);
    NetworkListWindow bad;
    EXPECT_EQ(loadBytes(bad, unknown.data), 0);
    EXPECT_FALSE(LadderFileError().empty());
}

TEST(LadderFile, DamagedFilesAreRefused)
{
    const std::string good = v143File();
    // Tries each shorter prefix, from the empty file to one missing just its last byte, so even a
    // cut inside the line table must fail.
    for (size_t n = 0; n < good.size(); ++n) {
        NetworkListWindow list;
        EXPECT_EQ(loadBytes(list, good.substr(0, n)), 0) << "cut at " << n;
        EXPECT_FALSE(LadderFileError().empty());
    }
    struct Case
    {
        const char *name;
        std::string bytes;
    };
    std::string newer = good;
    // The version starts at offset 2, the count at 4 and the first comment's length at 6, low byte
    // first. Setting byte 5 to 0x40 turns count 2 into 0x4002 = 16386, and two 0xFF bytes turn it
    // into -1.
    newer[2] = static_cast<char>(144);
    std::string negativeCount = good;
    negativeCount[4] = static_cast<char>(0xFF);
    negativeCount[5] = static_cast<char>(0xFF);
    std::string hugeCount = good;
    hugeCount[5] = 0x40;
    std::string longComment = good;
    longComment[9] = 0x10;
    const Case cases[] = {
        {"newer version", newer},
        {"negative count", negativeCount},
        {"count beyond the data", hugeCount},
        {"comment length beyond the data", longComment},
    };
    for (const Case &c : cases) {
        NetworkListWindow list;
        EXPECT_EQ(loadBytes(list, c.bytes), 0) << c.name;
        EXPECT_FALSE(LadderFileError().empty()) << c.name;
    }
}

TEST(LadderFile, KeepsAtMostTenThousandNetworks)
{
    Bytes b;
    b.i16(-1).i16(143).i16(10005);
    // The file holds five networks more than a list keeps. Loading still succeeds, but the surplus
    // records have to be read past, since the zoom and line table come after them.
    for (int i = 0; i < 10005; ++i)
        b.longStr("").shortStr("").b({0x01}).shortStr("E0.0");
    b.i32(100);
    for (int i = 0; i < 10005; ++i)
        b.i32(i);
    NetworkListWindow list;
    ASSERT_EQ(loadBytes(list, b.data), 1) << LadderFileError();
    EXPECT_EQ(list.GetCount(), 10000);
    // A refused network stays with the caller, so the unique_ptr frees it.
    std::unique_ptr<Network> refused(new Network(new LDContact("X")));
    EXPECT_FALSE(list.AppendNetwork(refused.get()));
    EXPECT_EQ(list.GetCount(), 10000);
    const std::string text = laddertest::TextForm(list);
    EXPECT_NE(text.find("\"\"*** 10000 ***\r\n"), std::string::npos);
}

TEST(LadderFile, TextFormFrame)
{
    NetworkListWindow list;
    auto *first = new Network(new LDAssign("A1.0", new LDContact("E0.0")), "ABCDEFGHIJKL");
    first->GetComment().Assign("first\r\n\r\nthird");
    list.AppendNetwork(first);
    auto *second = new Network(new LDAssign("A1.1", nullptr));
    second->GetComment().Assign("one line\r\n");
    list.AppendNetwork(second);
    auto *third = new Network(new LDAssign(nullptr, nullptr));
    third->GetComment().Assign("lf\nonly\rcr");
    list.AppendNetwork(third);
    // The label is cut to nine characters. \r\n, a lone \n and a lone \r each end a comment line,
    // an inner empty line is kept, and a final line break adds none. A missing input is written as
    // wa, and a missing coil leaves out the q line.
    EXPECT_EQ(laddertest::TextForm(list), "\r\n\"\"*** 0001 ***\r\n#ABCDEFGHI;\r\n\"\"first\r\n\"\"\r\n\"\"third\r\n"
                                          "w E0.0\r\nq A1.0\r\n"
                                          "\r\n\"\"*** 0002 ***\r\n\"\"one line\r\nwa\r\nq A1.1\r\n"
                                          "\r\n\"\"*** 0003 ***\r\n\"\"lf\r\n\"\"only\r\n\"\"cr\r\nwa\r\n");
    EXPECT_EQ(list.GetLineTable()[0], 0);
    // Building the text form also fills the line table: the first network has eight lines and the
    // second five, giving 0, 8 and 13.
    EXPECT_EQ(list.GetLineTable()[1], 8);
    EXPECT_EQ(list.GetLineTable()[2], 13);
    // The label is cut in the text form only.
    const std::string bytes = laddertest::SaveBytes(list);
    // 0x0C is the length byte for all twelve characters. The literal is split because the hex
    // escape would otherwise take in the letters A to F as digits.
    EXPECT_NE(bytes.find("\x0C" "ABCDEFGHIJKL"), std::string::npos);
}

TEST(LadderFile, SaveFileWritesTheTextFormBeside)
{
    const std::string dir = laddertest::TempDir();
    NetworkListWindow list;
    ASSERT_EQ(loadBytes(list, v143File()), 1);
    ASSERT_EQ(list.SaveFile(dir + "/ZU0P01V1.KOP"), 1) << LadderFileError();
    EXPECT_EQ(readFile(dir + "/ZU0P01V1.KOP"), v143File());
    EXPECT_EQ(readFile(dir + "/ZU0P01V1.OUT"), v143Text);
    NetworkListWindow again;
    ASSERT_EQ(again.LoadFile(dir + "/ZU0P01V1.KOP"), 1);
    EXPECT_EQ(again.GetCount(), 2);
    // Saving through a file device writes the text form beside it as well.
    {
        // The inner scope destroys the device before the text file beside it is read back.
        FILESERDEV device(dir + "/second.kop", FILESERDEV::WriteMode);
        ASSERT_EQ(again.Save(device), 1);
    }
    EXPECT_EQ(readFile(dir + "/second.OUT"), v143Text);
    EXPECT_EQ(again.LoadFile(dir + "/missing.KOP"), 0);
}

TEST(LadderFile, TextFormNames)
{
    // Only a KOP extension is replaced, in either case, as second.kop above shows. Other names get
    // .OUT appended, and a dot in a directory name does not count as an extension.
    EXPECT_EQ(NetworkListWindow::TextFormPath("/p/ZU0P01V1.KOP"), "/p/ZU0P01V1.OUT");
    EXPECT_EQ(NetworkListWindow::TextFormPath("/p.d/ladder"), "/p.d/ladder.OUT");
    EXPECT_EQ(NetworkListWindow::TextFormPath("/p/x.out"), "/p/x.out.OUT");
}

TEST(LadderFile, TooLongTextIsReportedNotCut)
{
    NetworkListWindow list;
    // A short string has a one-byte length, so 300 characters cannot be stored. Save fails as a
    // whole and the message names the limit of 255.
    list.AppendNetwork(new Network(new LDAssign(std::string(300, 'A').c_str(), nullptr)));
    MEMSERDEV out;
    EXPECT_EQ(list.Save(out, nullptr), 0);
    EXPECT_NE(LadderFileError().find("255"), std::string::npos);
}

// The fuzz seeds are ladder files of their own: each loads, and the tree seed gives its text form.
TEST(LadderFile, FuzzSeedsLoad)
{
    // QZV_SOURCE_DIR must be set to the source tree; when it is unset the path begins at /ladder
    // and the seeds are not found.
    const std::string dir = qgetenv("QZV_SOURCE_DIR").toStdString() + "/ladder/fuzz/corpus_ladder_kop/";
    for (const char *name : {"v143_two_rungs.kop", "v140_headerless.kop", "v0_operand.kop", "v143_tree.kop"}) {
        NetworkListWindow list;
        EXPECT_EQ(list.LoadFile(dir + name), 1) << name << ": " << LadderFileError();
    }
    NetworkListWindow tree;
    ASSERT_EQ(tree.LoadFile(dir + "v143_tree.kop"), 1);
    EXPECT_EQ(laddertest::TextForm(tree), "\r\n\"\"*** 0001 ***\r\n"
                                          "w( E0.0 \"c\r\no(n E0.1\r\nu E0.2\r\n)\r\n)\r\n"
                                          "s A1.0\r\nl(MW1+:???; qA2.0)\r\nb L1;\r\n"
                                          "\r\n\"\"*** 0002 ***\r\n#J;\r\n");
}
