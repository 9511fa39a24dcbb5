/*
 * Checks text replacement over ladder and statement-list programs, first on single files and then
 * over a whole project. The fixture writes three small programs and an allocation list and opens a
 * project that names them. One test calls the ladder rewrite directly and reads the result back
 * from disk. The other runs the project-wide replace twice, once in the calling thread and once
 * through the worker with a stop request, and the second run searches for what the first one
 * wrote.
 */
#include "projectbuild/globalreplace.h"
#include "projectbuild/tests/buildtoolsfixture.h"

#include "appservices/shellhelpers.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "project/globalfind.h"
#include "project/jqxproject.h"
#include "project/operand.h"

#include <mutex>

namespace {

class GlobalReplaceTest : public BuildToolsTest
{
protected:
    void SetUp() override
    {
        BuildToolsTest::SetUp();
        // MnemonicSet is a global that outlives the test, so its value is kept here and put back
        // in TearDown.
        m_oldSet = MnemonicSet;
        MnemonicSet = 2; // German display: E0.0
        writeFile("P1/ZU0P00V1.awl", "w E0.0 d s A0.0\r\nw E0.1 d s A0.1\r\n");
        ladder::NetworkListWindow first;
        first.AppendNetwork(new ladder::Network(new ladder::LDAssign("A0.1", new ladder::LDContact("E0.0"))));
        first.AppendNetwork(new ladder::Network(new ladder::LDAssign("A0.2", new ladder::LDContact("START"))));
        first.AppendNetwork(new ladder::Network(new ladder::LDAssign("A0.3", new ladder::LDContact("STARTX"))));
        ASSERT_EQ(first.SaveFile(projectDir() + "/ZU0P01V1.kop"), 1);
        ladder::NetworkListWindow second;
        second.AppendNetwork(new ladder::Network(new ladder::LDAssign("A1.0", new ladder::LDContact("E1.0"))));
        ASSERT_EQ(second.SaveFile(projectDir() + "/ZU0P02V1.kop"), 1);
        // This entry ties START to E0.0, so a search for START can also hit a contact that is
        // stored as E0.0.
        writeFile("P1/AllocList.INI", "[BELEGLISTE]\r\n[E0.0]\r\nSYMBOL=START\r\nCOMMENT=\r\n");
        openProject("[PROJECT]\r\nTARGET=YKV\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,1,stl\r\nSRC_1=ZU0P01V1.kop,1,ladder\r\n"
                    "SRC_2=ZU0P02V1.kop,0,other\r\n");
        // A fixed old time makes a write visible: a saved file would no longer carry 1600000000.
        setTime("P1/ZU0P02V1.kop", 1600000000);
    }
    void TearDown() override
    {
        MnemonicSet = m_oldSet;
        BuildToolsTest::TearDown();
    }
    int m_oldSet = 1;
};

TEST_F(GlobalReplaceTest, OperandsOnlyReplacesTheSymbolAndTheOperandButNotLongerNames)
{
    // Two contacts change: START by its own name and E0.0 through the allocation list. STARTX only
    // begins with the name and stays.
    EXPECT_EQ(RewriteLadderOperands(projectDir() + "/ZU0P01V1.kop", "START", "E1.1", false, true), 2);
    const std::string text = readFile("P1/ZU0P01V1.OUT");
    EXPECT_EQ(text.find("E0.0"), std::string::npos) << text;
    // The colon and semicolon enclose the whole name, so STARTX cannot satisfy this search.
    EXPECT_EQ(text.find(":START;"), std::string::npos) << text;
    EXPECT_NE(text.find(":STARTX;"), std::string::npos) << text;
    ladder::NetworkListWindow reloaded;
    ASSERT_EQ(reloaded.LoadFile(projectDir() + "/ZU0P01V1.kop"), 1);
    EXPECT_EQ(reloaded.GetCount(), 3);

    // No match: the program is not written.
    EXPECT_EQ(RewriteLadderOperands(projectDir() + "/ZU0P02V1.kop", "START", "E1.1", false, true), 0);
    EXPECT_EQ(GetFileTime64(projectDir() + "/ZU0P02V1.kop"), 1600000000);
    // A file that does not exist gives 0, the same result as a file without a match.
    EXPECT_EQ(RewriteLadderOperands(projectDir() + "/missing.kop", "E0.0", "E1.1", false, false), 0);
}

TEST_F(GlobalReplaceTest, ProgressOverTheProjectAndCancel)
{
    GlobalReplaceSettings settings;
    settings.findText = "E0.";
    settings.replaceText = "E7.";
    std::vector<std::string> shown;
    std::atomic<bool> stop{false};
    // The first report comes before any module and has no object text; then one follows per
    // module, deselected SRC_2 included. Percentages are cut, not rounded: 2 of 3 gives 66.
    const int total = RunGlobalReplace(settings, stop, [&](const GlobalReplaceProgress &p) {
        shown.push_back(p.objectText + "|" + p.percentText + "|" + std::to_string(p.position) + "/" +
                        std::to_string(p.range));
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"|0 %|0/3", "Program  0 (V1)|0 %|0/3", "Program  1 (V1)|33 %|1/3",
                                               "Program  2 (V1)|66 %|2/3"}));
    // Two hits in the statement list (E0.0, E0.1) and one ladder contact; E1.0 and the symbol
    // contacts do not contain "E0.".
    EXPECT_EQ(total, 3);
    EXPECT_NE(readFile("P1/ZU0P00V1.awl").find("E7.1"), std::string::npos);
    EXPECT_NE(readFile("P1/ZU0P01V1.OUT").find("E7.0"), std::string::npos);

    // Cancel while the second module is shown: it is finished, the third is not started, and the
    // total counts what was replaced.
    settings.findText = "E7.";
    settings.replaceText = "E6.";
    GlobalReplaceWorker worker;
    std::mutex mutex;
    std::vector<std::string> objects;
    bool finished = false;
    ASSERT_TRUE(worker.Start(
        settings,
        [&](const GlobalReplaceProgress &p) {
            std::lock_guard lock(mutex);
            objects.push_back(p.objectText);
            if (p.position == 1)
                worker.RequestStop();
        },
        [&] { finished = true; }));
    // The callbacks write to locals of this test, so the results are read only after Wait has
    // reported the end.
    ASSERT_TRUE(worker.Wait(60000));
    EXPECT_TRUE(finished);
    // This list is the proof of the cancel. The total of 3 would be the same without it, because
    // the third module holds no "E7.".
    EXPECT_EQ(objects, (std::vector<std::string>{"", "Program  0 (V1)", "Program  1 (V1)"}));
    EXPECT_EQ(worker.Total(), 3);
    EXPECT_NE(readFile("P1/ZU0P01V1.OUT").find("E6.0"), std::string::npos);
}

} // namespace
