/*
 * Exercises the ladder library through the project host: operand texts are converted between
 * mnemonic sets, single host answers are checked, and a small network is written as program code.
 */
#include "ladder/projecthost/projectladderhost.h"

#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/memserdev.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/operandtext.h"
#include "project/operand.h"

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// Ties the host to a scope, so that a later test does not find it still installed.
struct Installed
{
    Installed() { InstallProjectLadderHost(); }
    ~Installed() { SetLadderHost(nullptr); }
};

} // namespace

// Operands typed in the user's set reach the files in the canonical set and come back displayed.
TEST(ProjectLadderHost, OperandFormsFollowTheMnemonicSet)
{
    Installed host;
    // The set is shared by the whole process, so it is put back at the end. EXPECT checks carry on
    // after a failure, so that line is still reached.
    const int saved = MnemonicSet;
    MnemonicSet = 1;
    EXPECT_EQ(ToFileText("I0.3"), "E0.3");
    EXPECT_EQ(ToDisplayText("E0.3"), "I0.3");
    EXPECT_EQ(ToFileText("NoSuchSymbol"), ":NoSuchSymbol;");
    EXPECT_EQ(Host().KeywordFromDisplay("Timer"), "@TIMER");
    EXPECT_EQ(Host().GetLabelText(), "<Label>");
    EXPECT_EQ(Host().IsWordOperand("I1.5"), 0);
    EXPECT_EQ(Host().IsDocumentOnline(-1), 0);
    // A document is identified by the address of its flag word, so a local int can play an online
    // one.
    int online = 1;
    EXPECT_NE(Host().IsDocumentOnline(reinterpret_cast<intptr_t>(&online)), 0);

    NetworkListWindow list;
    list.AppendNetwork(new Network(new LDAssign("O1.0", new LDContact("I0.0"))));
    MEMSERDEV text;
    list.GenerateProgramCode(text);
    EXPECT_EQ(text.GetBytes(), "\r\n\"\"*** 0001 ***\r\nw E0.0\r\nq A1.0\r\n");
    MnemonicSet = saved;
}
