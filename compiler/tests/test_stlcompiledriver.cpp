// The statement-list compile chain: starting, the busy flag and error count, the log and its
// summary, which files a compile leaves, the real back end behind the front end, module and folder
// names on a case-sensitive file system, and the post-compile batch file of the WZJ type.

#include "compiler/backend.h"
#include "compiler/ladderfrontend.h"
#include "compiler/tests/stlfrontendfixture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using stltest::CompileResult;
using stltest::FrontEndProject;
using stltest::fileExists;
using stltest::readFile;
using stltest::writeFile;

std::mutex g_messagesMutex;
std::string g_messages;

void collectMessage(int, const char *text)
{
    std::lock_guard lock(g_messagesMutex);
    g_messages += text;
}

std::string takeMessages()
{
    std::lock_guard lock(g_messagesMutex);
    return std::exchange(g_messages, {});
}

bool waitWhileBusy()
{
    for (int i = 0; i < 500 && IsStlCompilerBusy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !IsStlCompilerBusy();
}

TEST(StlCompileDriver, MissingSourceDoesNotStart)
{
    FrontEndProject project;
    StlCompileChain().setMessageOutput(&collectMessage);
    takeMessages();
    EXPECT_EQ(StartStlCompile(project.folder().c_str(), "ZU0P09V1"), 0);
    EXPECT_EQ(IsStlCompilerBusy(), 0);
    EXPECT_EQ(GetStlCompileErrors(), 0);
    const std::string log = readFile(project.path("ZU0P09V1.LOG"));
    EXPECT_NE(log.find("\ncompiling ZU0P09V1\n File not found \n"), std::string::npos) << log;
    EXPECT_EQ(takeMessages(), "compiling ZU0P09V1\r\n\r\n File not found \r\n");
}

TEST(StlCompileDriver, ThreadRunsTheChainAndReportsTheSummary)
{
    FrontEndProject project;
    std::string source;
    for (int i = 0; i < 10; ++i)
        source += "w E0." + std::to_string(i) + " d s A0." + std::to_string(i) + "\n";
    writeFile(project.path("ZU0P01V1.AWL"), source);
    StlCompileChain().setMessageOutput(&collectMessage);
    StlCompileChain().setBackEnd(&stltest::captureTokens);
    takeMessages();
    ASSERT_EQ(StartStlCompile(project.folder().c_str(), "ZU0P01V1"), 1);
    ASSERT_TRUE(waitWhileBusy());
    EXPECT_EQ(GetStlCompileErrors(), 0);
    const std::string log = readFile(project.path("ZU0P01V1.LOG"));
    // First line: the local time as "Www Mmm dd hh:mm:ss yyyy".
    ASSERT_GT(log.size(), 25u);
    EXPECT_EQ(log[24], '\n');
    EXPECT_EQ(log.substr(25), "compiling ZU0P01V1\n0 Error(s) in statement list ZU0P01V1, 11 Lines\n");
    EXPECT_EQ(takeMessages(), "compiling ZU0P01V1\r\n0 Error(s) in statement list ZU0P01V1, 11 Lines\r\n");
    EXPECT_TRUE(fileExists(project.path("ZU0P01V1.XREF")));
    EXPECT_FALSE(fileExists(project.path("ZU0P01V1.INT")));
}

TEST(StlCompileDriver, ErrorsLeaveOnlyTheLog)
{
    FrontEndProject project;
    const CompileResult result = project.compile("w E0.0 d s A0.0\nw MW1 d s A0.1\n", false);
    EXPECT_EQ(result.errors, 1);
    EXPECT_NE(result.log.find(" Line: 2 Missing comparison operator\n"), std::string::npos) << result.log;
    EXPECT_NE(result.log.find("1 Error(s) in statement list ZU0P01V1, 3 Lines\n"), std::string::npos);
    EXPECT_FALSE(result.xrefKept);
    EXPECT_FALSE(result.tokenFileKept);
}

TEST(StlCompileDriver, FilesThatCannotBeWritten)
{
    // A token file or cross reference on a full device: the compile ends with one more error, the
    // log is removed and the summary goes to the messages window only.
    for (const char *file : {"ZU0P01V1.INT", "ZU0P01V1.XREF"}) {
        SCOPED_TRACE(file);
        FrontEndProject project;
        writeFile(project.path("ZU0P01V1.AWL"), "w E0.0 d s A0.0\n");
        ASSERT_EQ(symlink("/dev/full", project.path(file).c_str()), 0);
        StlCompileDriver driver;
        driver.setTarget("YKV");
        driver.setBackEnd(&stltest::captureTokens);
        driver.setMessageOutput(&collectMessage);
        takeMessages();
        ASSERT_TRUE(driver.compileNow(project.folder().c_str(), "ZU0P01V1"));
        EXPECT_EQ(driver.errors(), 1);
        EXPECT_EQ(takeMessages(), "compiling ZU0P01V1\r\n\r\n ERROR while writing the file \r\n"
                                  "1 Error(s) in statement list ZU0P01V1, 2 Lines\r\n");
        EXPECT_FALSE(fileExists(project.path("ZU0P01V1.LOG")));
    }
    // A token file that cannot be opened at all counts one error without a message.
    FrontEndProject project;
    writeFile(project.path("ZU0P01V1.AWL"), "s A0.0\n");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(project.path("ZU0P01V1.INT"))));
    const CompileResult result = project.compileExisting();
    EXPECT_EQ(result.errors, 1);
    EXPECT_TRUE(result.logged.empty());
    EXPECT_NE(result.log.find("1 Error(s) in statement list"), std::string::npos);
}

TEST(StlCompileDriver, RealBackEndWritesTheObjectModule)
{
    FrontEndProject project;
    writeFile(project.path("ZU0P01V1.AWL"), "#S1\nw E0.0 d s A0.0 b S2\n#S2\nw E0.1 d r A0.0 b S1\n");
    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setMessageOutput(&collectMessage);
    ASSERT_TRUE(driver.compileNow(project.folder().c_str(), "ZU0P01V1"));
    EXPECT_EQ(driver.errors(), 0) << readFile(project.path("ZU0P01V1.LOG"));
    EXPECT_TRUE(fileExists(project.path("ZU0P01V1.YKV.OBJ")));
    EXPECT_FALSE(fileExists(project.path("ZU0P01V1.INT")));
    takeMessages();
}

// The object module of an earlier good compile must not outlive a compile that fails, wherever it
// fails: the next make would link it as this compile's result.
TEST(StlCompileDriver, FailedCompileLeavesNoObjectModule)
{
    FrontEndProject project;
    const struct
    {
        const char *why;
        const char *target;
        std::function<void()> breakIt;
    } failures[] = {
        {"front-end error", "YKV", [&] { writeFile(project.path("ZU0P01V1.AWL"), "w E0.0 d s X0\n"); }},
        {"pass 1 error", "YKV", [&] { writeFile(project.path("ZU0P01V1.AWL"), "#A\n#A\n"); }},
        // SHIFT has no 32-bit code: only the back end refuses it.
        {"back-end error", "WRV4", [&] { writeFile(project.path("ZU0P01V1.AWL"), "l E0.0 v M0.0\n"); }},
        {"missing source", "YKV", [&] { std::remove(project.path("ZU0P01V1.AWL").c_str()); }},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.why);
        StlCompileDriver driver;
        driver.setTarget(f.target);
        driver.setMessageOutput(&collectMessage);
        const std::string object = project.path(std::string("ZU0P01V1.") + f.target + ".OBJ");
        writeFile(project.path("ZU0P01V1.AWL"), "w E0.0 d s A0.0\n");
        ASSERT_TRUE(driver.compileNow(project.folder().c_str(), "ZU0P01V1"));
        ASSERT_EQ(driver.errors(), 0) << readFile(project.path("ZU0P01V1.LOG"));
        ASSERT_TRUE(fileExists(object));
        f.breakIt();
        const bool started = driver.compileNow(project.folder().c_str(), "ZU0P01V1");
        EXPECT_TRUE(!started || driver.errors() > 0);
        EXPECT_FALSE(fileExists(object));
    }
    takeMessages();
}

// A NUL byte used to end the source: the lines after it were dropped without a word and the
// shortened program got an object module.
TEST(StlCompileDriver, NulByteIsReportedAtItsLineAndColumn)
{
    using namespace std::string_literals;
    const struct
    {
        const char *why;
        bool ladder;
        std::string source;
        const char *message; // position and message as the messages window shows them
        const char *logged;
    } cases[] = {
        {"line start", false, "w E0.0 d s A0.0\n\0w E0.1 d s A0.1\n"s,
         "ZU0P01V1.AWL(2) Invalid character NUL in column 1\r\n", " Line: 2 Invalid character NUL in column 1\n"},
        {"mid-line before an invalid operand", false, "w E0.0 d s A0.0\n\nw E0.1 d s A0.1\0 s X9\n"s,
         "ZU0P01V1.AWL(3) Invalid character NUL in column 16\r\n", " Line: 3 Invalid character NUL in column 16\n"},
        {"ladder text", true, "w E0.0 q A0.0\nw E0.1\0 q A0.1\n"s,
         "ZU0P01V1.OUT(2) Invalid character NUL in column 7\r\n", " Line: 2 Invalid character NUL in column 7\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        FrontEndProject project;
        writeFile(project.path(c.ladder ? "ZU0P01V1.OUT" : "ZU0P01V1.AWL"), c.source);
        const std::string object = project.path("ZU0P01V1.YKV.OBJ");
        // The make's entry and the driver called directly.
        for (const bool throughTheMake : {true, false}) {
            SCOPED_TRACE(throughTheMake ? "StartStlCompile/StartLadderCompile" : "compileNow");
            StlCompileDriver own;
            if (c.ladder)
                UseLadderChain(own);
            StlCompileDriver &driver = throughTheMake ? (c.ladder ? LadderCompileChain() : StlCompileChain()) : own;
            driver.setTarget("YKV");
            if (!c.ladder)
                driver.setBackEnd(&CompileToObject);
            driver.setMessageOutput(&collectMessage);
            takeMessages();
            if (throughTheMake) {
                ASSERT_EQ((c.ladder ? StartLadderCompile : StartStlCompile)(project.folder().c_str(), "ZU0P01V1"), 1);
                for (int i = 0; i < 500 && driver.busy(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ASSERT_FALSE(driver.busy());
                EXPECT_GE((c.ladder ? GetLadderCompileErrors : GetStlCompileErrors)(), 1);
            } else {
                ASSERT_TRUE(driver.compileNow(project.folder().c_str(), "ZU0P01V1"));
                EXPECT_GE(driver.errors(), 1);
            }
            EXPECT_NE(takeMessages().find(c.message), std::string::npos);
            const std::string log = readFile(project.path("ZU0P01V1.LOG"));
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_FALSE(fileExists(object));
        }
    }
}

TEST(StlCompileDriver, FolderAndModuleNamesKeepTheirCase)
{
    QTemporaryDir root;
    const std::string folder = root.path().toStdString() + "/My Project";
    QDir().mkpath(QString::fromStdString(folder));
    writeFile(folder + "/zu0p02v1.awl", "s A0.0\n");
    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setBackEnd(nullptr);
    driver.setMessageOutput(&collectMessage);
    ASSERT_TRUE(driver.compileNow(folder.c_str(), "zu0p02v1"));
    EXPECT_EQ(driver.errors(), 0);
    EXPECT_EQ(driver.sourcePath(), folder + "/zu0p02v1.awl");
    EXPECT_TRUE(fileExists(folder + "/ZU0P02V1.LOG"));
    EXPECT_TRUE(fileExists(folder + "/ZU0P02V1.XREF"));
    const std::string messages = takeMessages();
    EXPECT_NE(messages.find("compiling ZU0P02V1"), std::string::npos);
}

// The log, the cross reference and the object module are written over the last compile's files:
// what a shorter compile leaves must be exactly what it would write into an empty folder.
TEST(StlCompileDriver, ShorterCompileLeavesNothingOfTheLongerOne)
{
    std::string longer;
    for (int i = 0; i < 300; ++i)
        longer += "w E0." + std::to_string(i % 16) + " u M" + std::to_string(i) + ".1 d s A1." + std::to_string(i % 16) + "\n";
    const std::string shorter = "w E0.0 d s A0.0\n";
    FrontEndProject reused;
    FrontEndProject fresh;
    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setMessageOutput(&collectMessage);
    writeFile(reused.path("ZU0P01V1.AWL"), longer);
    ASSERT_TRUE(driver.compileNow(reused.folder().c_str(), "ZU0P01V1"));
    ASSERT_EQ(driver.errors(), 0);
    writeFile(reused.path("ZU0P01V1.AWL"), shorter);
    ASSERT_TRUE(driver.compileNow(reused.folder().c_str(), "ZU0P01V1"));
    ASSERT_EQ(driver.errors(), 0);
    writeFile(fresh.path("ZU0P01V1.AWL"), shorter);
    ASSERT_TRUE(driver.compileNow(fresh.folder().c_str(), "ZU0P01V1"));
    ASSERT_EQ(driver.errors(), 0);
    // The log's first line is the time of the compile.
    const auto withoutTime = [](const std::string &log) { return log.substr(std::min(log.size(), log.find('\n'))); };
    EXPECT_EQ(withoutTime(readFile(reused.path("ZU0P01V1.LOG"))), withoutTime(readFile(fresh.path("ZU0P01V1.LOG"))));
    EXPECT_EQ(readFile(reused.path("ZU0P01V1.XREF")), readFile(fresh.path("ZU0P01V1.XREF")));
    EXPECT_EQ(readFile(reused.path("ZU0P01V1.YKV.OBJ")), readFile(fresh.path("ZU0P01V1.YKV.OBJ")));
    EXPECT_FALSE(readFile(fresh.path("ZU0P01V1.YKV.OBJ")).empty());

    // A compile that fails keeps a log of its own only.
    writeFile(reused.path("ZU0P01V1.AWL"), longer);
    ASSERT_TRUE(driver.compileNow(reused.folder().c_str(), "ZU0P01V1"));
    writeFile(reused.path("ZU0P01V1.AWL"), "s X0\n");
    ASSERT_TRUE(driver.compileNow(reused.folder().c_str(), "ZU0P01V1"));
    const std::string log = readFile(reused.path("ZU0P01V1.LOG"));
    EXPECT_EQ(withoutTime(log), "\ncompiling ZU0P01V1\n Line: 1 Unknown operand X0\n Line: 1 Invalid operand \n"
                                "2 Error(s) in statement list ZU0P01V1, 2 Lines\n");
    takeMessages();
}

// Every file of the module is found whatever the case of its name, also in a folder named with a
// doubled and a trailing slash; none is made anew beside a differently spelled one.
TEST(StlCompileDriver, ModuleFilesAreFoundWithoutRegardToCase)
{
    FrontEndProject project;
    project.setSymbols({{"A0.0", "MOTOR"}});
    const auto rename = [&](const char *from, const char *to) {
        ASSERT_EQ(std::rename(project.path(from).c_str(), project.path(to).c_str()), 0) << from;
    };
    rename("C.BEL", "c.bel");
    rename("AllocList.INI", "alloclist.ini");
    writeFile(project.path("zu0p01v1.awl"), "w E0.0 d s :MOTOR;\n");
    writeFile(project.path("zu0p01v1.log"), "old log");
    writeFile(project.path("Zu0P01V1.Xref"), "old cross reference");
    const std::string folder = project.folder();
    const std::string given = folder.substr(0, folder.rfind('/')) + "/" + folder.substr(folder.rfind('/')) + "/";

    StlCompileDriver driver;
    driver.setTarget("YKV");
    driver.setMessageOutput(&collectMessage);
    ASSERT_TRUE(driver.compileNow(given.c_str(), "ZU0P01V1"));
    EXPECT_EQ(driver.errors(), 0) << readFile(project.path("zu0p01v1.log"));
    EXPECT_NE(readFile(project.path("zu0p01v1.log")).find("0 Error(s) in statement list ZU0P01V1"), std::string::npos);
    EXPECT_NE(readFile(project.path("Zu0P01V1.Xref")).find("A0.0"), std::string::npos);
    EXPECT_TRUE(fileExists(project.path("zu0p01v1.YKV.OBJ")));
    const QStringList names = QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(names.join(' ').toStdString(), "AllocList.CSV AllocList.txt Zu0P01V1.Xref alloclist.ini c.bel "
                                             "zu0p01v1.YKV.OBJ zu0p01v1.awl zu0p01v1.log");

    // A failed compile removes an object module of any spelling.
    rename("zu0p01v1.YKV.OBJ", "zu0p01v1.ykv.obj");
    writeFile(project.path("zu0p01v1.awl"), "w E0.0 d s :PUMP;\n");
    ASSERT_TRUE(driver.compileNow(given.c_str(), "ZU0P01V1"));
    EXPECT_GE(driver.errors(), 1);
    EXPECT_FALSE(fileExists(project.path("zu0p01v1.ykv.obj")));
    takeMessages();
}

// Runs in a folder of its own so that compile.bat is found in the current directory.
class BatchFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_oldCwd = cwd;
        ASSERT_EQ(chdir(m_programDir.path().toLocal8Bit().constData()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_oldCwd.c_str()), 0); }

    std::string programFile(const std::string &name) const { return m_programDir.path().toStdString() + "/" + name; }

    QTemporaryDir m_programDir;
    std::string m_oldCwd;
};

TEST_F(BatchFileTest, WzjRunsCompileBatWithItsArgumentsAsAList)
{
    // The batch file is a plain script without the executable bit; it records its arguments and the
    // token file it was handed.
    writeFile(programFile("compile.bat"), "printf '%s\\n' \"$#\" \"$1\" \"$2\" > args.txt\ncat \"$2\" > tokens.txt\n");
    QTemporaryDir root;
    // A folder name that a shell would take apart.
    const std::string folder = root.path().toStdString() + "/a b;$(touch pwned)";
    QDir().mkpath(QString::fromStdString(folder));
    writeFile(folder + "/ZU0P01V1.AWL", "w E0.0 d s A0.0\n");

    StlCompileDriver driver;
    driver.setTarget("WZJ");
    driver.setBackEnd(nullptr);
    driver.setMessageOutput(&collectMessage);
    ASSERT_TRUE(driver.compileNow(folder.c_str(), "ZU0P01V1"));
    EXPECT_EQ(driver.errors(), 0);
    EXPECT_EQ(readFile(programFile("args.txt")), "2\nWZJ\n" + folder + "/ZU0P01V1.INT\n");
    EXPECT_EQ(readFile(programFile("tokens.txt")), "wE0.0dsA0.0");
    EXPECT_FALSE(fileExists(programFile("pwned")));
    EXPECT_FALSE(fileExists(folder + "/ZU0P01V1.INT"));

    // Other types never run it, nor does a compile with front-end errors.
    for (const auto &[target, source] : {std::pair<std::string, std::string>{"YKV", "s A0.0"}, {"WZJ", "s X0"}}) {
        std::remove(programFile("args.txt").c_str());
        writeFile(folder + "/ZU0P01V1.AWL", source);
        driver.setTarget(target);
        ASSERT_TRUE(driver.compileNow(folder.c_str(), "ZU0P01V1"));
        EXPECT_FALSE(fileExists(programFile("args.txt"))) << target << " " << source;
    }
    takeMessages();
}

TEST_F(BatchFileTest, MissingBatchFileIsReportedNotCounted)
{
    FrontEndProject project;
    writeFile(project.path("ZU0P01V1.AWL"), "s A0.0\n");
    StlCompileDriver driver;
    driver.setTarget("WZJ");
    driver.setBackEnd(nullptr);
    driver.setMessageOutput(&collectMessage);
    takeMessages();
    ASSERT_TRUE(driver.compileNow(project.folder().c_str(), "ZU0P01V1"));
    EXPECT_EQ(driver.errors(), 0);
    EXPECT_NE(takeMessages().find("compile.bat could not be started"), std::string::npos);
}

} // namespace
