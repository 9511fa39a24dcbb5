/*
 * Checks the language model below the drawing level: variables sorted into signature classes, type
 * compatibility, watch lines and POUs made from module information files. The module test installs
 * its own host, whose file map decides which modules exist, and then looks names up through
 * FindModulePOU. Host and module list are global state, so that test clears both before it ends.
 */
#include "laddertestutil.h"

#include "ladder/modulepou.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/pou.h"
#include "ladder/signature.h"
#include "ladder/watchline.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace ladder;

TEST(Signature, VariablesByClass)
{
    Signature sig(25, "abc");
    EXPECT_EQ(sig.GetName(), "ABC");
    ASSERT_NE(sig.AddVariable("x", '(', nullptr), nullptr);
    EXPECT_EQ(sig.GetClassCount(0), 1);
    // The class comes from the character, and one that stands for no class is refused with null.
    EXPECT_EQ(sig.AddVariable("y", '*', nullptr), nullptr);
    ASSERT_NE(sig.AddVariable("in", '$', new WordType()), nullptr);
    auto *twin = new WordType();
    // Names are compared without regard to case, so IN collides with in. A refused variable leaves
    // the type with the caller, which is why twin is deleted here.
    EXPECT_EQ(sig.AddVariable("IN", '$', twin), nullptr);
    delete twin;
    EXPECT_EQ(sig.GetClassCount(1), 1);
    for (int i = 0; i < 16; ++i)
        sig.AddVariable(("o" + std::to_string(i)).c_str(), '%', new BoolType());
    EXPECT_EQ(sig.GetClassCapacity(2), 16);
    // The class is full with o0 to o15, so the seventeenth variable raises the capacity from 16 to
    // 32.
    sig.AddVariable("o16", '%', new BoolType());
    EXPECT_EQ(sig.GetClassCapacity(2), 32);
    ASSERT_NE(sig.AddVariable("io", '&', new WordType()), nullptr);
    // A variable of class '&' counts on both sides. The inputs are in and io, and among the
    // outputs io follows o0 to o16 at index 17.
    EXPECT_EQ(sig.GetInputCount(), 2);
    EXPECT_EQ(sig.GetInput(1)->GetName(), "io");
    EXPECT_EQ(sig.GetOutput(17)->GetName(), "io");
    EXPECT_EQ(sig.GetModuleSignature().inputs.size(), 2u);
    EXPECT_EQ(sig.GetModuleSignature().outputs.back().name, "io");
}

TEST(Types, Compatibility)
{
    WordType word;
    BoolType boolean;
    EXPECT_FALSE(word.IsCompatible(boolean));
    EXPECT_FALSE(boolean.IsCompatible(word));
    // A word has kind 3 but accepts kind 17, so compatibility is more than equality of kinds.
    EXPECT_TRUE(word.IsCompatible(Type(17)));
    std::unique_ptr<Type> clone(word.Clone());
    EXPECT_EQ(clone->GetKind(), 3);
    EXPECT_EQ(clone->GetSize(), 2);
}

TEST(WatchLine, ConstantsHoldTheirValue)
{
    std::unique_ptr<WatchLine> constant(MakeWatchLine(new WordType(), "K100"));
    EXPECT_TRUE(constant->HasFlag(0x121));
    bool valid = false;
    const auto &bytes = constant->GetValue(valid);
    EXPECT_TRUE(valid);
    ASSERT_EQ(bytes.size(), 2u);
    // The value is stored low byte first: 100 is the bytes 100 and 0.
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 100);
    std::unique_ptr<WatchLine> variable(MakeWatchLine(new BoolType(), "E1.0"));
    EXPECT_FALSE(variable->HasFlag(WatchLine::Valid));
    std::unique_ptr<WatchLine> copy(constant->Clone());
    EXPECT_TRUE(copy->HasFlag(WatchLine::Constant));
    WatchList list;
    // release() gives up the test's ownership, so the copy must not be deleted here.
    list.Add(copy.release());
    list.SetFirst(5);
    list.SetLast(9);
    // The list has one line, so the range 5 to 9 shrinks to 1 to 1.
    list.ClampRange();
    EXPECT_EQ(list.GetLast(), 1);
    EXPECT_EQ(list.GetFirst(), 1);
}

namespace {

// A host whose project has the module CMP 12 with an information file in a temporary folder.
class ModuleHost : public LadderHost
{
public:
    // The name must match a key exactly, case included. For an unknown name the result is 0 and
    // both output strings stay as they were.
    int GetModuleInfoFile(std::string_view text, std::string *path, std::string *comment) const override
    {
        auto it = files.find(std::string(text));
        if (it == files.end())
            return 0;
        *path = it->second;
        *comment = "module " + std::string(text);
        return 1;
    }
    std::map<std::string, std::string> files;
};

} // namespace

TEST(ModulePOU, BuiltFromTheInformationFile)
{
    ModuleHost host;
    SetLadderHost(&host);
    const std::string dir = laddertest::TempDir();
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the lookup reads it.
    std::ofstream(dir + "/c12.mfu") << "[MODULE]\r\nINFO_GB=Counts pulses\r\nFU33_GB=reset\r\nFO32_GB=count\r\n";
    host.files["c12"] = dir + "/c12.mfu";
    // The host knows c13 but its file does not exist, which leads to the fallback signature
    // checked below.
    host.files["c13"] = dir + "/missing.mfu";
    PouList list;
    // Text that names no POU gives null, unlike Motor below, which gets a POU without a signature.
    EXPECT_EQ(FindModulePOU(list, "???"), nullptr);
    EXPECT_EQ(FindModulePOU(list, "+"), nullptr);
    POU *pou = FindModulePOU(list, "c12");
    ASSERT_NE(pou, nullptr);
    // The same pointer must come back, so a different case does not build a second POU.
    EXPECT_EQ(FindModulePOU(list, "C12"), pou);
    Signature *sig = pou->GetInterface().GetSignature();
    ASSERT_NE(sig, nullptr);
    ASSERT_EQ(sig->GetInputCount(), 1);
    EXPECT_EQ(sig->GetInput(0)->GetName(), "FU33_GB");
    EXPECT_EQ(sig->GetOutput(0)->GetName(), "FO32_GB");
    // Pin texts lose the _GB ending, and the output FO32_GB is listed as FU32.
    EXPECT_EQ(pou->GetInfoText().str(),
              "Counts pulses\r\n FU33 - reset\r\n\r\nOutput Parameters:\r\n FU32 - count\r\n");
    EXPECT_EQ(pou->GetInterface().GetKindText().str(), "PROGRAM");
    EXPECT_TRUE(pou->GetInterface().GetBitmap()->tried);
    POU *fallback = FindModulePOU(list, "c13");
    ASSERT_NE(fallback, nullptr);
    ASSERT_NE(fallback->GetInterface().GetSignature(), nullptr);
    // Without a readable file the POU still gets a signature, with seven inputs and generated
    // output names, but its information text stays empty.
    EXPECT_EQ(fallback->GetInterface().GetSignature()->GetInputCount(), 7);
    EXPECT_EQ(fallback->GetInterface().GetSignature()->GetOutput(6)->GetName(), "OUT7");
    EXPECT_EQ(fallback->GetInfoText().str(), "");
    POU *other = FindModulePOU(list, "Motor");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetName().str(), "Motor");
    EXPECT_EQ(other->GetInterface().GetSignature(), nullptr);
    // Three different POUs were returned but the list counts two, so a successful lookup does not
    // imply a new entry.
    EXPECT_EQ(list.GetCount(), 2);

    // A box calling the module is a module-call box with the module's pins.
    ModulePOUs().Clear();
    // The host is still installed here, so the box can find c12 again after the list was cleared.
    NewBoxExpr box("c12", "MW1", new OperandExpr("E0.0"), true);
    EXPECT_EQ(box.GetTypeCode(), TypeModuleBox);
    EXPECT_EQ(box.GetOutputs().GetCount(), 0);
    ModulePOUs().Clear();
    // The host is a local object, so the global pointer is reset before it goes out of scope.
    SetLadderHost(nullptr);
}
