/*
 * Checks BuildCrossReference on a small project, and ReadObjectUsage and CompareXRefEntries on
 * their own. compileProject prepares the input: two compiled sources with their XREF files, two
 * object files made by objectWith, and one module that is not selected. The tests then read the
 * shared GetCrossReference(), whose content changes with a rebuild, so entries and module maps
 * have to be fetched after the build they belong to.
 */
#include "projectbuild/crossreference.h"
#include "projectbuild/tests/buildtoolsfixture.h"

#include "appservices/shellhelpers.h"
#include "compiler/ladderfrontend.h"
#include "compiler/stlcompiledriver.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "project/jqxproject.h"

namespace {

// An object file with a valid header whose usage map marks the given word offsets (map, then the
// c table at 27298 and the g table at 27498).
std::string objectWith(std::initializer_list<std::size_t> offsets, int language = 0)
{
    // 144 bytes come before the map, the same value that is stored at 0x18. The last 400 bytes
    // hold the c and g tables, 200 bytes each, so an offset must stay below 27698.
    std::string bytes(128 + 16 + 27298 + 400, '\0');
    bytes[1] = 0x7E;
    bytes[2] = static_cast<char>(language);
    bytes[4] = 39;
    bytes[6] = 2;
    bytes[0x18] = static_cast<char>(144);
    for (std::size_t offset : offsets)
        bytes[144 + offset] = 1;
    return bytes;
}

class CrossReferenceTest : public BuildToolsTest
{
protected:
    // Everything is written and compiled before openProject, so the project opens on finished
    // files. E0.0 is used by both the statement list and the ladder network, which gives one
    // operand with two modules.
    void compileProject()
    {
        const std::string dir = projectDir();
        writeFile("P1/ZU0P00V1.awl", "w E0.0 u M1.0 d s A0.0\r\nw E0.1 d l MW2 q MW4\r\n");
        writeFile("P1/C.bel", "");
        writeFile("P1/AllocList.INI", "[BELEGLISTE]\r\n[E0.0]\r\nSYMBOL=START\r\nCOMMENT=start button\r\n");
        StlCompileDriver stl;
        stl.setTarget("YKV");
        stl.setMessageOutput([](int, const char *) {});
        ASSERT_TRUE(stl.compileNow(dir.c_str(), "ZU0P00V1"));
        ASSERT_EQ(stl.errors(), 0);

        ladder::NetworkListWindow list;
        list.AppendNetwork(new ladder::Network(new ladder::LDAssign("A0.1", new ladder::LDContact("E0.0"))));
        ASSERT_EQ(list.SaveFile(dir + "/ZU0P01V1.kop"), 1);
        StlCompileDriver chain;
        UseLadderChain(chain);
        chain.setTarget("YKV");
        chain.setMessageOutput([](int, const char *) {});
        ASSERT_TRUE(chain.compileNow(dir.c_str(), "ZU0P01V1"));
        ASSERT_EQ(chain.errors(), 0);

        writeFile("P1/ZU0B05V1.IMP", "imported");
        // Offsets count bytes, two to a word: 6 becomes EW3, 0x400 + 20 becomes MW10, 27298 + 8
        // becomes c4 and 27498 + 18 becomes g9. The other four marks account for Z7, T2, TV2 and F
        // in the expected list.
        writeFile("P1/ZU0B05V1.YKV.OBJ", objectWith({3 * 2, 0x400 + 20, 0x5420 + 42, 0x5AA0 + 20, 0x5AA2 + 20, 0x64A0,
                                                      27298 + 8, 27498 + 18}));
        writeFile("P1/ZU0B06V1.IMP", "c module");
        // Language 2 makes ReadObjectUsage return 41, so the mark at offset 0 must not show up as
        // an operand, although the module is still announced as analysed.
        writeFile("P1/ZU0B06V1.YKV.OBJ", objectWith({0}, 2));
        openProject("[PROJECT]\r\nTARGET=YKV\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,1,stl\r\nSRC_1=ZU0P01V1.kop,1,ladder\r\n"
                    "SRC_2=ZU0B05V1.IMP,1,imported\r\nSRC_3=ZU0B06V1.IMP,1,C module\r\nSRC_4=ZU0P02V1.awl,0,not selected\r\n");
    }
    std::vector<std::string> operands() const
    {
        std::vector<std::string> list;
        for (const AllocEntry &entry : GetCrossReference().Entries())
            list.push_back(entry.operand);
        return list;
    }
    // Entries() and Modules() run in parallel, so the index of the operand finds its module map.
    // An unknown operand fails the test but still returns a reference, to a static empty map that
    // outlives the call.
    const XRefModuleMap &modulesOf(const std::string &operand) const
    {
        const auto &entries = GetCrossReference().Entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (operand == entries[i].operand)
                return GetCrossReference().Modules()[i];
        static const XRefModuleMap none;
        ADD_FAILURE() << operand;
        return none;
    }
};

TEST_F(CrossReferenceTest, StatementListLadderAndImportedModules)
{
    compileProject();
    ASSERT_EQ(BuildCrossReference(), 1) << m_bar.text;
    EXPECT_FALSE(GetCrossReference().IsNotRecent());
    // The order is part of the check: words sort by number, so MW10 follows MW4, and E0.0 sits at
    // index 2, where the symbol check below expects it.
    EXPECT_EQ(operands(), (std::vector<std::string>{"A0.0", "A0.1", "E0.0", "E0.1", "EW3", "F", "M1.0", "MW2", "MW4",
                                                    "MW10", "T2", "TV2", "Z7", "c4", "g9"}));
    const XRefModuleMap &start = modulesOf("E0.0");
    ASSERT_EQ(start.size(), 2u);
    EXPECT_EQ(start.at("P00V1.awl").size(), 1u);
    EXPECT_EQ(start.at("P00V1.awl")[0].front(), '1'); // line 1
    EXPECT_EQ(start.count("P01V1.kop"), 1u);
    // An object file marks only that an operand is used, not where, so its single place is an
    // empty string instead of a line number.
    EXPECT_EQ(modulesOf("MW10").at("B05V1.IMP"), std::vector<std::string>{""});
    const AllocEntry &first = GetCrossReference().Entries()[2];
    EXPECT_STREQ(first.symbol, "START");
    EXPECT_STREQ(first.comment, "start button");
    EXPECT_TRUE(printed("analysing ZU0B06V1.IMP"));
    EXPECT_FALSE(printed("ZU0P02V1"));
}

TEST_F(CrossReferenceTest, RecentOnlyWhenTheFilesAreNewerThanTheirSources)
{
    compileProject();
    const std::int64_t source = GetFileTime64(projectDir() + "/ZU0P00V1.awl");
    // An XREF file three seconds older than its source already makes the result not recent, yet
    // the build itself still succeeds.
    setTime("P1/ZU0P00V1.XREF", source - 3);
    ASSERT_EQ(BuildCrossReference(), 1);
    EXPECT_TRUE(GetCrossReference().IsNotRecent());
    setTime("P1/ZU0P00V1.XREF", source + 4);
    setTime("P1/ZU0P01V1.XREF", source + 4);
    ASSERT_EQ(BuildCrossReference(), 1);
    EXPECT_FALSE(GetCrossReference().IsNotRecent());

    // A missing XREF file does not stop the build: it is reported, the result counts as not
    // recent, and E0.0 keeps only the statement list module.
    std::remove((projectDir() + "/ZU0P01V1.XREF").c_str());
    ASSERT_EQ(BuildCrossReference(), 1);
    EXPECT_TRUE(GetCrossReference().IsNotRecent());
    EXPECT_TRUE(printed("Cross Reference: Cannot access "));
    EXPECT_EQ(modulesOf("E0.0").size(), 1u);
}

TEST_F(CrossReferenceTest, NoProjectAndNoSelectedModules)
{
    EXPECT_EQ(BuildCrossReference(), 0);
    EXPECT_TRUE(printed("Cross Reference: No project open"));
    // An open project whose modules are all deselected is a success with no entries, unlike the
    // case without a project, which returns 0.
    openProject("[PROJECT]\r\nTARGET=YKV\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,0,off\r\n");
    EXPECT_EQ(BuildCrossReference(), 1);
    EXPECT_TRUE(GetCrossReference().Entries().empty());
}

TEST(ObjectUsage, HeaderChecks)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    auto write = [&](const std::string &name, const std::string &bytes) {
        std::FILE *file = std::fopen((folder + "/" + name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    std::string good = objectWith({0});
    write("ZU0P01V1.YKV.OBJ", good);
    std::string bad = good;
    bad[6] = 1;
    write("ZU0P02V1.YKV.OBJ", bad);
    // 1000 bytes keep the header whole but cut the map short, which gives result 3.
    write("ZU0P03V1.YKV.OBJ", good.substr(0, 1000));
    write("ZU0P04V1.YKV.OBJ", objectWith({0}, 2));
    struct Case { const char *name; bool mode32; int result; };
    // The good file fails with 7 in 32-bit mode, the same code as a changed byte 6. Names are
    // judged before the file is opened: number 64 gives 20 and XX gives 21 though neither file
    // exists, while the well-formed P09 gives 1 for the absent file.
    const Case cases[] = {
        {"ZU0P01V1.YKV.OBJ", false, 0}, {"ZU0P01V1.YKV.OBJ", true, 7}, {"ZU0P02V1.YKV.OBJ", false, 7},
        {"ZU0P03V1.YKV.OBJ", false, 3}, {"ZU0P04V1.YKV.OBJ", false, 41}, {"ZU0P09V1.YKV.OBJ", false, 1},
        {"ZU0P64V1.YKV.OBJ", false, 20}, {"ZU0BXXV1.YKV.OBJ", false, 21}, {"ZU0X01V1.YKV.OBJ", false, 40},
        {"ZU0P", false, 40},
    };
    for (const Case &c : cases) {
        ObjectUsage usage;
        EXPECT_EQ(ReadObjectUsage(folder, c.name, c.mode32, usage), c.result) << c.name;
    }
    AllocEntry a, b;
    // Types do not sort by their value: 23 comes before 21. Only with equal types does the word
    // decide.
    a.operandType = 23;
    b.operandType = 21;
    EXPECT_EQ(CompareXRefEntries(a, b), -1);
    b.operandType = 23;
    b.word = 1;
    EXPECT_EQ(CompareXRefEntries(a, b), -1);
    EXPECT_EQ(CompareXRefEntries(b, a), 1);
    EXPECT_EQ(CompareXRefEntries(a, a), 0);
}

} // namespace
