// Whole compiles: source file through the compile chain to the object module, run in the emulator.
#include "compiler/stlcompiledriver.h"
#include "kernelemulator.h"
#include "modulecheck.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

// Each cycle() call is one pass of the program, and header word 34 is offset 0x22, where the
// generated code records the current step. The order of the inputs matters, as every cycle
// continues from the step and flags the one before left behind.
TEST(StlCompile, SourceToRunningModuleIn16And32Bit)
{
    const char *source = "\"a two-step chain\n"
                         "#START\n"
                         "d s A0.0\n"
                         "w E0.0 d l MW2 + @1 q MW2\n"
                         "#COUNT\n"
                         "w (MW2 > @2) u E0.1 d r A0.0 b START\n"
                         "w E0.2 d a\n";
    for (const char *target : {"YKV", "WRV4"}) {
        SCOPED_TRACE(target);
        // The emulator must run the module at the width the target was compiled for.
        const bool mode32 = std::string(target) == "WRV4";
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string folder = dir.path().toStdString();
        std::ofstream(folder + "/ZU0P01V1.AWL") << source;
        StlCompileDriver driver;
        driver.setTarget(target);
        driver.setMessageOutput([](int, const char *) {});
        ASSERT_TRUE(driver.compileNow(folder.c_str(), "ZU0P01V1"));
        // The log is read only when the assertion fails, since gtest evaluates the streamed
        // message just then.
        ASSERT_EQ(driver.errors(), 0) << [&] {
            std::ifstream log(driver.logPath());
            return std::string((std::istreambuf_iterator<char>(log)), {});
        }();
        const std::vector<uint8_t> module = modcheck::readBytes(folder + "/ZU0P01V1." + target + ".OBJ");
        ASSERT_GT(module.size(), 128u);

        KernelEmulator k(module, mode32);
        ASSERT_TRUE(k.cycle()) << k.error();
        EXPECT_TRUE(k.output(0, 0));
        EXPECT_EQ(k.header(34), 1);
        // E0.0 completes step 1: MW2 goes from 0 to 1 and step 2 becomes current within the same
        // cycle.
        k.setInput(0, 0, true);
        ASSERT_TRUE(k.cycle()) << k.error();
        EXPECT_EQ(k.flagWord(2), 1);
        EXPECT_EQ(k.header(34), 2);
        k.setInput(0, 0, false);
        // 3 > 2 meets the comparison, so only E0.1 still holds the reset and the jump back.
        k.setFlagWord(2, 3);
        ASSERT_TRUE(k.cycle()) << k.error();
        EXPECT_TRUE(k.output(0, 0)) << "E0.1 still off";
        EXPECT_EQ(k.header(34), 2);
        k.setInput(0, 1, true);
        ASSERT_TRUE(k.cycle()) << k.error();
        // The output stays off because START's body, which would set it again, runs only in the
        // next cycle.
        EXPECT_FALSE(k.output(0, 0));
        EXPECT_EQ(k.header(34), 1) << "the jump made step 1 current";
        ASSERT_TRUE(k.cycle()) << k.error();
        EXPECT_TRUE(k.output(0, 0));
    }
}

TEST(StlCompile, BackEndErrorsLeaveNoObjectAndCountInTheChain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // the front end lets a double word through as a TO target; 16-bit code cannot store it
    std::ofstream(folder + "/ZU0P02V1.AWL") << "l MW1 q MD4\n";
    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setMessageOutput([](int, const char *) {});
    // compileNow returns true even though the compile has errors; they are counted separately in
    // errors().
    ASSERT_TRUE(driver.compileNow(folder.c_str(), "ZU0P02V1"));
    EXPECT_GT(driver.errors(), 0);
    EXPECT_TRUE(modcheck::readBytes(folder + "/ZU0P02V1.YKV.OBJ").empty());
    std::ifstream log(folder + "/ZU0P02V1.LOG");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("No16 code generated yet"), std::string::npos) << text;

    // The same driver and source now succeed as 32-bit code, so the error count must start anew
    // with each compile.
    driver.setTarget("WRV4");
    ASSERT_TRUE(driver.compileNow(folder.c_str(), "ZU0P02V1"));
    EXPECT_EQ(driver.errors(), 0);
    EXPECT_FALSE(modcheck::readBytes(folder + "/ZU0P02V1.WRV4.OBJ").empty());
}
