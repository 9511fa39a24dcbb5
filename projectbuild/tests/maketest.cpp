#include "projectbuild/tests/makefixture.h"

#include "appservices/shellhelpers.h"
#include "projectbuild/projectmake.h"
#include "projectbuild/runfilelisting.h"
#include "projectbuild/tests/soundfolder.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "platform/messages.h"
#include "project/projectarchive.h"

#include "tests/support/filesizelimit.h"

#include <QCoreApplication>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>

namespace {

// The sample project: main program P0 starting P1, a ladder program P2, a CMP module that P1
// calls, and one program that is not selected for download.
class SampleProjectTest : public MakeTest
{
protected:
    void SetUp() override
    {
        MakeTest::SetUp();
        createProject({"ZU0P00V1.awl,1,main", "ZU0P01V1.awl,1,second", "ZU0P02V1.kop,1,ladder",
                       "ZU0B05V1.awl,1,module", "ZU0P03V1.awl,0,not selected"},
                      "[YKV_SETTINGS]\r\nRUN_MODE=13\r\nERROR_PRGM=1\r\n");
        writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0 s P1\r\n");
        writeStl("ZU0P01V1.awl", "w E0.1 d s A0.1 c5\r\n");
        writeLadder("ZU0P02V1.kop", {{"E1.0", "A1.0"}, {"E1.1", "A1.1"}});
        writeStl("ZU0B05V1.awl", "w E2.0 d s M2.0\r\n");
        writeStl("ZU0P03V1.awl", "w E3.0 d s A3.0\r\n");
    }

    std::vector<RunRecord> runRecords() { return ReadRunRecords(readFile("P1/Project.RUN")); }
};

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SampleProjectTest, MakeCompilesLinksAndWritesTheRunFile)
{
    ASSERT_EQ(make(), 0) << errors() << m_output;
    EXPECT_EQ(sorted(GetBuildCompiledModules()),
              (std::vector<std::string>{"ZU0B05V1", "ZU0P00V1", "ZU0P01V1", "ZU0P02V1"}));
    const std::string bytes = readFile("P1/Project.RUN");
    const std::vector<RunRecord> records = ReadRunRecords(bytes);
    ASSERT_GE(records.size(), 10u);

    EXPECT_EQ(records[0].type, 4);
    EXPECT_EQ(records[0].word(0), 0x0227u);
    EXPECT_EQ(records[1].type, 8);
    EXPECT_EQ(records[1].payload.size(), 22u);
    EXPECT_EQ(records[1].text(), "Tesk & Bramo, Germany");
    EXPECT_EQ(records[2].text().rfind("BUILD=", 0), 0u);
    EXPECT_EQ(records[3].type, 13);
    EXPECT_EQ(records[3].text(), "P1");
    EXPECT_EQ(records[4].text(), "TARGET=YKV");
    EXPECT_EQ(records[5].text().rfind("USER=", 0), 0u);
    EXPECT_EQ(records[6].text().rfind("PSE=", 0), 0u);

    // Every record but the end one carries the sum of its payload bytes.
    for (const RunRecord &r : records) {
        if (r.type == 0)
            continue;
        unsigned sum = 0;
        for (std::uint8_t b : r.payload)
            sum += b;
        EXPECT_TRUE(r.checksum) << r.type;
        EXPECT_EQ(r.storedChecksum, sum & 0xFFFF) << r.type;
    }

    // Module records: each after its text line, in the order of the module list, with its identity
    // in header word 30 and the code as long as the object's header says.
    struct Expected { const char *object; unsigned identity; unsigned language; };
    const Expected modules[] = {{"ZU0P00V1.YKV.OBJ", 'P' << 8 | 0, 0}, {"ZU0P01V1.YKV.OBJ", 'P' << 8 | 1, 0},
                                {"ZU0P02V1.YKV.OBJ", 'P' << 8 | 2, 1}, {"ZU0B05V1.YKV.OBJ", 'B' << 8 | 5, 0}};
    std::size_t m = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].type != 1)
            continue;
        ASSERT_LT(m, std::size(modules));
        const Expected &e = modules[m++];
        ASSERT_GT(i, 0u);
        EXPECT_EQ(records[i - 1].type, 6);
        EXPECT_EQ(records[i - 1].text().rfind(std::string(e.object) + ", ", 0), 0u) << records[i - 1].text();
        const std::string object = readFile(std::string("P1/") + e.object);
        ASSERT_GE(object.size(), 128u) << e.object;
        const unsigned length = static_cast<std::uint8_t>(object[24]) | (static_cast<std::uint8_t>(object[25]) << 8);
        EXPECT_EQ(records[i].payload.size(), length) << e.object;
        EXPECT_EQ(records[i].word(30), e.identity) << e.object;
        EXPECT_EQ(records[i].word(2), e.language) << e.object;
        // Header (but for the identity word) and code as the object file holds them.
        std::string copy(records[i].payload.begin(), records[i].payload.end());
        copy[30] = object[30];
        copy[31] = object[31];
        EXPECT_EQ(copy, object.substr(0, length)) << e.object;
    }
    EXPECT_EQ(m, std::size(modules));

    // Run-time mode: auto start, reset programs, no zero outputs (RUN_MODE 13 = bits 0, 2, 3),
    // error program 1, no stop program.
    const auto mode = std::find_if(records.begin(), records.end(), [](const RunRecord &r) { return r.type == 7; });
    ASSERT_NE(mode, records.end());
    ASSERT_EQ(mode->payload.size(), 32u);
    EXPECT_EQ(mode->word(0), 0x000Du);
    EXPECT_EQ(mode->word(6), 1u);
    EXPECT_EQ(mode->word(20), 0xFFFFu);
    EXPECT_EQ(records.back().type, 0);
    EXPECT_FALSE(records.back().checksum);

    // The DOWNLOAD section names what the download must send.
    EXPECT_EQ(download("TARGET"), "YKV");
    EXPECT_EQ(download("AUTOSTART"), "1");
    EXPECT_EQ(download("LINKEDMODULE_0"), "ZU0P00V1.awl");
    EXPECT_EQ(download("LINKEDMODULE_3"), "ZU0B05V1.awl");
    EXPECT_EQ(download("LINKEDMODULE_4"), "");
    EXPECT_EQ(download("TRANSFERFILE_0").rfind(std::to_string(bytes.size()) + ",", 0), 0u) << download("TRANSFERFILE_0");
    EXPECT_NE(download("TRANSFERFILE_0").find(",B:\\PROJECT.RUN " + projectDir() + "/Project.RUN"), std::string::npos)
        << download("TRANSFERFILE_0");
    EXPECT_NE(download("MAKE"), "");
    EXPECT_EQ(download("DELETEFILE_2"), "*:\\PROJECT.RUN");
    // The YKV type's drives: start-up and project B, kernel A, COM digit 0.
    EXPECT_EQ(download("CHECKDRIVES"), "BA");
    const std::string startup = readFile("P1/Startup.BAT");
    EXPECT_EQ(startup, "A:\\JQXPCR22.EXE B:\\PROJECT.RUN -c0") << startup;
    EXPECT_EQ(std::stoul(download("MAXDOWNLOADSIZE")), bytes.size() + startup.size());
    EXPECT_TRUE(said("WARNING: No IO scan table in this project\r\n"));
    EXPECT_TRUE(said("Project complete, Size " + std::to_string(bytes.size()) + " Bytes in Project.RUN File"));
    EXPECT_TRUE(said("0 Error(s) and  1 Warning(s) for Project P1"));

    // The listing decodes the same records.
    std::string listing;
    ListProjectRunFile([&listing](int, const std::string &text) { listing += text; });
    EXPECT_NE(listing.find("Program 00, STL, Version Number: 2.27\r\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Program 02, Ladder Diagram, Version Number: 2.27\r\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("CMP 05, STL, Version Number: 2.27\r\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Run-time Mode:  Auto Start, Reset Programs, Zero Outputs, Error Program 1,\r\n"),
              std::string::npos) << listing;
    EXPECT_NE(listing.find("Total Size  " + std::to_string(bytes.size()) + " Bytes\r\n"), std::string::npos) << listing;
}

TEST_F(SampleProjectTest, SecondMakeCompilesNothingAndAChangedProgramOnly)
{
    ASSERT_EQ(make(), 0) << errors();
    const std::vector<RunRecord> first = runRecords();
    ASSERT_EQ(make(), 0) << errors();
    EXPECT_TRUE(GetBuildCompiledModules().empty());
    const std::vector<RunRecord> second = runRecords();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        const std::string text = first[i].text();
        // Only the build time and the object times may differ.
        if (first[i].type == 6 && (text.rfind("BUILD=", 0) == 0 || text.find(".OBJ, ") != std::string::npos))
            continue;
        EXPECT_EQ(first[i].payload, second[i].payload) << "record " << i;
    }

    // A source 3 seconds newer than its object is compiled again; so is every program on Build.
    const std::int64_t later = GetFileTime64(projectDir() + "/ZU0P01V1.YKV.OBJ") + 3;
    setTime("P1/ZU0P01V1.awl", later);
    ASSERT_EQ(make(), 0) << errors();
    EXPECT_EQ(GetBuildCompiledModules(), std::vector<std::string>{"ZU0P01V1"});
    ASSERT_EQ(make(1), 0) << errors();
    EXPECT_EQ(GetBuildCompiledModules().size(), 4u);
    // A newer allocation list makes every program out of date.
    writeFile("P1/C.BEL", "");
    setTime("P1/C.BEL", GetFileTime64(projectDir() + "/ZU0P01V1.YKV.OBJ") + 10);
    ASSERT_EQ(make(), 0) << errors();
    EXPECT_EQ(GetBuildCompiledModules().size(), 4u);
}

TEST_F(SampleProjectTest, MissingModulesAreReportedAndTheRunFileDeleted)
{
    // P0 now starts P7 and the CMP module is no longer selected.
    writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0 s P1 s P7\r\n");
    GetProject()->GetModuleAt(3)->selectedForDownload = 0;
    EXPECT_EQ(make(), 2) << errors() << m_output;
    EXPECT_NE(errors().find("ERROR: Program 7 missing\r\n"), std::string::npos) << errors();
    EXPECT_NE(errors().find("ERROR: CMP 5 missing\r\n"), std::string::npos) << errors();
    EXPECT_FALSE(exists("P1/Project.RUN"));
    EXPECT_EQ(download("MAKE"), "");
    EXPECT_NE(download("TRANSFERFILE_0"), "");
    EXPECT_EQ(download("DELETEFILE_0"), "*:\\PROJECT.ZIP");
    EXPECT_NE(download("MAXDOWNLOADSIZE"), "");
    EXPECT_EQ(GetBuildErrorCount(), 2);
    EXPECT_TRUE(said("2 Error(s) and  1 Warning(s) for Project P1"));
}

TEST_F(SampleProjectTest, CompileErrorsCountAndTheObjectIsNotLinked)
{
    writeStl("ZU0P01V1.awl", "w E0.1 d s ZZ9\r\n");
    EXPECT_GE(make(), 2) << errors();
    // The compiler removed the object, so the link cannot open it.
    EXPECT_NE(errors().find("ERROR: Link Error 1 and file 'errorlnk.txt' not found\r\n"), std::string::npos) << errors();
    EXPECT_FALSE(exists("P1/Project.RUN"));
}

TEST_F(SampleProjectTest, AFailedRecompileDoesNotLinkTheEarlierObject)
{
    ASSERT_EQ(make(), 0) << errors();
    ASSERT_TRUE(exists("P1/ZU0P01V1.YKV.OBJ"));
    writeStl("ZU0P01V1.awl", "w E0.1 d s ZZ9\r\n");
    setTime("P1/ZU0P01V1.awl", GetFileTime64(projectDir() + "/ZU0P01V1.YKV.OBJ") + 3);
    EXPECT_GE(make(), 2) << errors();
    EXPECT_EQ(GetBuildCompiledModules(), std::vector<std::string>{"ZU0P01V1"});
    EXPECT_FALSE(exists("P1/ZU0P01V1.YKV.OBJ"));
    EXPECT_NE(errors().find("ERROR: Link Error 1 and file 'errorlnk.txt' not found\r\n"), std::string::npos) << errors();
    EXPECT_FALSE(exists("P1/Project.RUN"));
}

// The make's sounds are asked for at their steps: make.wav or build.wav before the make prints
// anything, compileerror.wav once a failed make has deleted its run file. Missing files, and a
// machine without an audio device, leave the make's texts and results as they are.
TEST_F(SampleProjectTest, MakeSoundsAreAskedForAtTheirSteps)
{
    struct Heard
    {
        std::string name;
        bool printedBefore;
        bool runFileThere;
    };
    std::vector<Heard> heard;
    SoundFolder sounds([&](const std::string &name) { heard.push_back({name, !m_output.empty(), exists("P1/Project.RUN")}); });
    ASSERT_TRUE(sounds.entered());
    auto withoutTime = [](std::string text) { return text.substr(0, text.rfind('(')); };

    // No sound files in the current folder: nothing is asked for.
    ASSERT_EQ(make(1), 0) << errors();
    const std::string quietGood = withoutTime(m_output);
    writeStl("ZU0P01V1.awl", "w E0.1 d s ZZ9\r\n");
    setTime("P1/ZU0P01V1.awl", GetFileTime64(projectDir() + "/ZU0P01V1.YKV.OBJ") + 3);
    const int quietErrors = make();
    ASSERT_GE(quietErrors, 2);
    const std::string quietBad = withoutTime(m_output);
    EXPECT_TRUE(heard.empty());

    // The files, named as on Windows without regard to case.
    for (const char *name : {"make.wav", "BUILD.WAV", "CompileError.wav"})
        ASSERT_TRUE(sounds.write(QString::fromLatin1(name), SoundFolder::SilentWave()));
    EXPECT_EQ(make(), quietErrors);
    EXPECT_EQ(withoutTime(m_output), quietBad);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].name, "make.wav");
    EXPECT_FALSE(heard[0].printedBefore);
    EXPECT_EQ(heard[1].name, "CompileError.wav");
    EXPECT_TRUE(heard[1].printedBefore);
    EXPECT_FALSE(heard[1].runFileThere);

    heard.clear();
    writeStl("ZU0P01V1.awl", "w E0.1 d s A0.1 c5\r\n");
    EXPECT_EQ(make(1), 0) << errors();
    EXPECT_EQ(withoutTime(m_output), quietGood);
    ASSERT_EQ(heard.size(), 1u); // no error, no error sound
    EXPECT_EQ(heard[0].name, "BUILD.WAV");
    EXPECT_TRUE(exists("P1/Project.RUN"));
}

// The player itself: the plugin beside the library takes a sound and returns at once, with or
// without an audio device; a name that is not a file plays nothing.
TEST(WaveSoundTest, PlayerTakesAFileAndIgnoresAMissingOne)
{
    SoundFolder folder([](const std::string &) {});
    ASSERT_TRUE(folder.entered());
    EXPECT_EQ(PlayWaveFile("download.wav"), WaveResult::NoFile);
    EXPECT_EQ(PlayWaveFile(""), WaveResult::NoFile);
    EXPECT_EQ(PlayWaveFile(folder.path().toStdString()), WaveResult::NoFile); // a folder is no sound
    ASSERT_TRUE(folder.write(QStringLiteral("download.wav"), SoundFolder::SilentWave()));
    EXPECT_EQ(PlayWaveFile("download.wav"), WaveResult::Queued);
    QCoreApplication::processEvents();
}

TEST_F(MakeTest, RefusesWithoutProjectAndWarnsForAnEmptyOne)
{
    EXPECT_EQ(make(), -1);
    EXPECT_EQ(errors(), "ERROR: No project open\r\n");
    EXPECT_EQ(GetBuildErrorCount(), 1);

    createProject({});
    EXPECT_EQ(make(), 1);
    EXPECT_TRUE(said("WARNING: Neither IO scan table nor program(s) in this project\r\n"));
    EXPECT_EQ(errors(), "ERROR: Neither IO scan table nor program(s) nor driver(s) in this project\r\n");
    EXPECT_EQ(GetBuildWarningCount(), 1);
}

TEST_F(MakeTest, ImportedModulesAndUnknownFiles)
{
    // An imported module is never compiled: its object (here left by an earlier compile) is linked.
    createProject({"ZU0P00V1.awl,1,main", "ZU0B07V1.awl,1,module"});
    writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0 c7\r\n");
    writeStl("ZU0B07V1.awl", "w E0.1 d s A0.1\r\n");
    ASSERT_EQ(make(), 0) << errors();
    GetProject()->Close();
    writeFile("P1/ZU0B07V1.imp", "imported");
    createProject({"ZU0P00V1.awl,1,main", "ZU0B07V1.imp,1,module"});
    ASSERT_EQ(make(1), 0) << errors();
    EXPECT_EQ(GetBuildCompiledModules(), std::vector<std::string>{"ZU0P00V1"});
    EXPECT_TRUE(said("linking  ZU0B07V1.YKV.OBJ\r\n"));

    GetProject()->Close();
    createProject({"ZU0P00V1.awl,1,main", "ZU0B08V1.IMP,1,gone", "ZU0P05V1.xyz,1,other"});
    EXPECT_EQ(make(), 3) << errors();
    EXPECT_EQ(errors(), "ERROR: ZU0B08V1.IMP does not exist.\r\n\r\n"
                        "ERROR: ZU0P05V1.xyz is not a known module type\r\n"
                        "ERROR: CMP 7 missing\r\n");
}

TEST_F(MakeTest, SourceArchiveAndPackedProject)
{
    createProject({"ZU0P00V1.awl,1,main"}, "[YKV_SETTINGS]\r\nDOWNLOAD_SRC=1\r\n");
    writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0\r\n");
    writeFile("P1/C.BEL", "");
    ASSERT_EQ(make(), 0) << errors();
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ASSERT_TRUE(ReadZipDirectory(projectDir() + "/Project.ZIP", &entries, &comment));
    std::vector<std::string> names;
    for (const ZipEntryInfo &e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Project.QDN", "Project.txt", "C.BEL", "ZU0P00V1.awl"}));
    EXPECT_EQ(comment, "P1," + GetProductVersion(QCoreApplication::applicationFilePath().toStdString()));
    const std::string zip = download("TRANSFERFILE_1");
    EXPECT_EQ(zip.rfind(std::to_string(readFile("P1/Project.ZIP").size()) + ",", 0), 0u) << zip;
    EXPECT_NE(zip.find(",B:\\PROJECT.ZIP " + projectDir() + "/Project.ZIP"), std::string::npos) << zip;
    // The packed copy of the download beside the project file, remembered in the preferences.
    EXPECT_TRUE(exists("P1/P1.qdz"));
    EXPECT_TRUE(ReadZipDirectory(projectDir() + "/P1.qdz", &entries, &comment));
    EXPECT_EQ(GetProject()->GetTimestamp(), GetFileTime64(projectDir() + "/Project.RUN") & 0xFFFFFFFF);
}

TEST_F(MakeTest, FieldbusUseWithoutTheFieldbusDriver)
{
    // Module 5 configured with 4 input and 2 output bytes; the project lists no fieldbus driver.
    std::string config(700, '\0');
    config[5 * 7] = 0x01;
    config[5 * 7 + 3] = 4;
    config[5 * 7 + 6] = 2;
    createProject({"ZU0P00V1.awl,1,main"});
    writeFile("P1/CR.CFG", config);
    writeStl("ZU0P00V1.awl", "l EW5.1 q AW5.0\r\n");
    EXPECT_EQ(make(), 2) << errors();
    // The link refuses the module before its fieldbus use is recorded, so the module counts as not
    // linked.
    EXPECT_EQ(errors(), "ERROR: Link Error 25 and file 'errorlnk.txt' not found\r\n"
                        "ERROR: Neither IO scan table nor program(s) nor driver(s) in this project\r\n");
}

TEST_F(MakeTest, RunTimeModeSettings)
{
    struct Case
    {
        const char *settings;
        unsigned flags, word2, word4, word6, word8, word10, word20;
        const char *error;
    };
    const Case cases[] = {
        {"RUN_MODE=12", 0x0C, 0, 0, 0xFFFF, 0, 0, 0xFFFF, ""},
        {"RUN_MODE=2\r\nEXTERNAL_INPUT=255.15", 0x02, 255, 0x8000, 0xFFFF, 0, 0, 0xFFFF, ""},
        {"RUN_MODE=2\r\nEXTERNAL_INPUT=3.16", 0x00, 0, 0, 0xFFFF, 0, 0, 0xFFFF, "ERROR: Invalid Run/Stop Input configured\r\n"},
        {"RUN_MODE=0\r\nEXTERNAL_INPUT=3.1", 0x00, 0, 0, 0xFFFF, 0, 0, 0xFFFF, ""},
        {"RUN_MODE=16\r\nEXTERNAL_OUTPUT=7.3", 0x10, 0, 0, 0xFFFF, 7, 8, 0xFFFF, ""},
        {"RUN_MODE=16\r\nEXTERNAL_OUTPUT=7", 0x00, 0, 0, 0xFFFF, 0, 0, 0xFFFF, "ERROR: Invalid error output configured\r\n"},
        {"RUN_MODE=0\r\nERROR_PRGM=0\r\nSTOP_PRGM=63", 0x00, 0, 0, 0xFFFF, 0, 0, 63, ""},
        {"RUN_MODE=0\r\nERROR_PRGM=64", 0x00, 0, 0, 0xFFFF, 0, 0, 0xFFFF, "ERROR: Invalid number for Error Program\r\n"},
        {"RUN_MODE=0\r\nSTOP_PRGM=70", 0x00, 0, 0, 0xFFFF, 0, 0, 0xFFFF, "ERROR: Invalid number for Stop Program\r\n"},
    };
    for (const Case &c : cases) {
        GetProject()->Close();
        createProject({"ZU0P00V1.awl,1,main"}, std::string("[YKV_SETTINGS]\r\n") + c.settings + "\r\n");
        writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0\r\n");
        make();
        std::string all = errors();
        EXPECT_EQ(all, c.error) << c.settings;
        // The run file is deleted after errors; read the record from a build's own bytes instead.
        if (*c.error)
            continue;
        const std::vector<RunRecord> records = ReadRunRecords(readFile("P1/Project.RUN"));
        const auto mode = std::find_if(records.begin(), records.end(), [](const RunRecord &r) { return r.type == 7; });
        ASSERT_NE(mode, records.end()) << c.settings;
        EXPECT_EQ(mode->word(0), c.flags) << c.settings;
        EXPECT_EQ(mode->word(2), c.word2) << c.settings;
        EXPECT_EQ(mode->word(4), c.word4) << c.settings;
        EXPECT_EQ(mode->word(6), c.word6) << c.settings;
        EXPECT_EQ(mode->word(8), c.word8) << c.settings;
        EXPECT_EQ(mode->word(10), c.word10) << c.settings;
        EXPECT_EQ(mode->word(20), c.word20) << c.settings;
    }
}

TEST_F(MakeTest, ProjectDriveAndKernelSettingsShapeStartupAndDownload)
{
    createProject({"ZU0P00V1.awl,1,main"}, "[YKV_SETTINGS]\r\nDRIVE_PROJECT=\\FLASH\r\nDRIVE_STARTUP=d\r\n"
                                          "DRIVE_KERNEL=E:\r\nKERNEL_PARAMS=-x 5\r\nKERNEL_COM_PORT=2\r\n");
    writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0\r\n");
    ASSERT_EQ(make(), 0) << errors();
    EXPECT_EQ(readFile("P1/Startup.BAT"), "E:\\JQXPCR22.EXE \\FLASH\\PROJECT.RUN -x 5 -c2");
    EXPECT_NE(download("TRANSFERFILE_0").find(",\\FLASH\\PROJECT.RUN "), std::string::npos) << download("TRANSFERFILE_0");
    EXPECT_EQ(download("TRANSFERFILEMODIFIED_0").find(",d:\\STARTUP.BAT "), download("TRANSFERFILEMODIFIED_0").find(','));
    EXPECT_EQ(download("RESCUE"), "d:\\STARTUP.BAT,E:\\JQXPCR22.EXE -c2");
    EXPECT_EQ(download("CHECKDRIVES"), "DE");
    EXPECT_EQ(download("DELETEFILE_1"), "*FLASH\\PROJECT.SAV");
}

TEST_F(MakeTest, ThreadedMakePostsItsEndToTheCallersWindow)
{
    createProject({"ZU0P00V1.awl,1,main"});
    writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0\r\n");
    std::vector<std::pair<UINT, WPARAM>> received;
    plat::MessageTarget window([&](UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        received.emplace_back(message, wParam);
        EXPECT_EQ(lParam, 0);
        return 0;
    });
    ASSERT_EQ(StartProjectMake(0, window.handle(), 0x0111, 1, 77), 1);
    // A second start while the first runs is refused and leaves the first alone.
    EXPECT_EQ(StartProjectMake(0, nullptr, 0, 0, 0), 0);
    WaitForProjectBuild();
    QCoreApplication::processEvents();
    EXPECT_EQ(IsProjectBuildBusy(), 0);
    EXPECT_EQ(GetBuildErrorCount(), 0) << errors();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 0x0111u);
    EXPECT_EQ(received[0].second, 1u);
    EXPECT_TRUE(exists("P1/Project.RUN"));
    EXPECT_TRUE(said("Project complete"));
}

} // namespace

TEST_F(SampleProjectTest, MakeWritesTheProjectFileOncePerStep)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, projectDir().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    ASSERT_EQ(make(), 0) << errors();
    int writes = 0;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *at = buffer; at < buffer + got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            if (event->len && std::string(event->name) == GetProject()->GetFilePath().substr(projectDir().size() + 1))
                ++writes;
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // Each step that changes it writes it once (the start, run mode, modules, drivers, run file,
    // transfer lists, the time stamp), however many keys it writes.
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 10);
    EXPECT_EQ(download("LINKEDMODULE_3"), "ZU0B05V1.awl");
    EXPECT_NE(download("MAXDOWNLOADSIZE"), "");
}

TEST_F(SampleProjectTest, MakeOnAFullDiskIsNotComplete)
{
    ASSERT_EQ(make(), 0) << errors();
    const std::string project = readFile("P1/Project.QDN");
    int result = 0;
    {
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.active());
        result = make();
    }
    EXPECT_GT(result, 0);
    EXPECT_TRUE(said("ERROR: Could not write project file")) << m_output;
    EXPECT_FALSE(said("Project complete")) << m_output;
    EXPECT_FALSE(exists("P1/Project.RUN"));
    EXPECT_EQ(readFile("P1/Project.QDN"), project) << "the project file stays whole";
}
