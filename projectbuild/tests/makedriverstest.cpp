/*
 * Checks how a make brings IO modules and drivers of the run-time folder into its results. The
 * fixture writes the module description, the driver scripts and their data, and puts a recorder
 * program where a script expects its tool. Each test then runs the make and looks at what it
 * leaves: run file records, start-up batch, DOWNLOAD settings and texts. The cases are a good
 * build, one with two faults, and one for another target.
 */
#include "projectbuild/tests/makefixture.h"

#include "projectbuild/projectmake.h"
#include "projectbuild/runfilelisting.h"
#include "project/jqxproject.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>

namespace {

// A project whose make takes in an IO module and two drivers of the run-time library folder
// (program folder/RUNTIME.YKV), one of which runs an outside program before linking.
class MakeWithRuntimeTest : public MakeTest
{
protected:
    // The base comes first: it sets the program folder of the make to projectsDir()/program, where
    // these files go.
    void SetUp() override
    {
        MakeTest::SetUp();
        m_runtime = projectsDir() + "/program/RUNTIME.YKV";
        // Switch positions count from 0, so position 2 in the project's IO entry selects $320.
        writeFile("program/RUNTIME.YKV/SAMPLE.IOD", ";$EA Sample module $300 $310 $320\r\n"
                                                    ";$CE\r\nINPUTMOVEBYTEIO <addr> <ew>\r\n"
                                                    ";$CA\r\nOUTPUTMOVEBYTEIO <addr+1> <aw>\r\n");
        writeFile("program/RUNTIME.YKV/NETDATA.BIN", "net data");
        // The content is of no interest, but the 300 bytes are: the size comes back in the
        // transfer entry and in the download total.
        writeFile("program/RUNTIME.YKV/NETDRV.EXE", std::string(300, 'x'));
        // The make replaces the names in triple brackets: the run-time folder, the project folder
        // and the project name P1. The quoted argument contains a blank on purpose, to show that
        // it stays one argument.
        writeFile("program/RUNTIME.YKV/NET.DMK",
                  "[DRIVER]\r\nDRIVERNO=26\r\nUSESDRIVER=STRINGS\r\n"
                  "[LINK_LOAD]\r\n"
                  "EXECBEFORELINK_0=<<<RUNTIMEDIR>>>\\RECORD.EXE \"<<<CURRENTPROJECT>>>\\net data.cfg\" -p <<<PROJECT>>>\r\n"
                  "FILETOLINK_0=<<<RUNTIMEDIR>>>\\NETDATA.BIN\r\n"
                  "FILETOLOAD_0=D:\\NETDRV.EXE <<<RUNTIMEDIR>>>\\NETDRV.EXE\r\n"
                  "STARTUPLINE_0=D:\\NETDRV.EXE -q\r\n");
        writeFile("program/RUNTIME.YKV/STRINGS.DMK", "[DRIVER]\r\nDRIVERNO=27\r\n");
        // The copy has no extension although the script calls RECORD.EXE, so the make has to find
        // the program under the shorter name.
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/projectbuild_argrecorder",
                                QString::fromStdString(m_runtime + "/RECORD")));
        m_record = projectsDir() + "/arguments.txt";
        // A started program inherits the environment of this process, so the variables must be set
        // before the make and are removed again in TearDown for the tests that follow.
        qputenv("QZV_ARGRECORDER_OUT", QByteArray::fromStdString(m_record));
        qputenv("QZV_ARGRECORDER_EXIT", "0");
        createProject({"ZU0P00V1.awl,1,main"}, "[YKV_IO]\r\nIO_0=SAMPLE.IOD,2,4,6\r\n"
                                               "[YKV_DRV]\r\nDRV_0=NET\r\nDRV_1=STRINGS\r\n");
        writeStl("ZU0P00V1.awl", "w E0.0 d s A0.0\r\n");
    }
    void TearDown() override
    {
        qunsetenv("QZV_ARGRECORDER_OUT");
        qunsetenv("QZV_ARGRECORDER_EXIT");
        MakeTest::TearDown();
    }

    std::string m_runtime;
    std::string m_record;
};

TEST_F(MakeWithRuntimeTest, ScanTablesDriverDataAndCommandsGoIntoTheBuild)
{
    ASSERT_EQ(make(), 0) << errors() << m_output;
    // The outside program got its arguments as a list (the quoted one with its blank), no shell.
    EXPECT_EQ(readFile("arguments.txt"), projectDir() + "/net data.cfg\n-p\nP1\n--\n");

    const std::string bytes = readFile("P1/Project.RUN");
    const std::vector<RunRecord> records = ReadRunRecords(bytes);
    // Gives the first record of a type, or end() if there is none, which is why a check against
    // end() stands before the first use.
    auto find = [&records](int type) {
        return std::find_if(records.begin(), records.end(), [type](const RunRecord &r) { return r.type == type; });
    };
    ASSERT_NE(find(2), records.end());
    // word() does not check its range, so the size is asserted before offset 6 is read. The 8
    // bytes are one command: opcode at 0, address at 2, operand at 6.
    ASSERT_EQ(find(2)->payload.size(), 8u);
    EXPECT_EQ(find(2)->word(0), 1u);       // INPUTMOVEBYTEIO
    EXPECT_EQ(find(2)->word(2), 0x320u);   // address of switch position 2
    EXPECT_EQ(find(2)->word(6), 4u);       // input word
    ASSERT_NE(find(3), records.end());
    // The output command writes to <addr+1>, so 0x320 becomes 0x321, and its operand is output
    // word 6.
    EXPECT_EQ(find(3)->word(0), 5u);
    EXPECT_EQ(find(3)->word(2), 0x321u);
    EXPECT_EQ(find(3)->word(6), 6u);
    ASSERT_NE(find(10), records.end());
    EXPECT_EQ(find(10)->word(0), 26u);
    // The payload is the driver number in 2 bytes followed by the unchanged file. The listing
    // counts only the 8 bytes of the file.
    EXPECT_EQ(std::string(find(10)->payload.begin() + 2, find(10)->payload.end()), "net data");
    // Scan tables stand before the modules, driver data after the run-time mode.
    EXPECT_LT(find(3), find(1));
    EXPECT_LT(find(7), find(10));

    // The driver's line stands before the kernel call, and the last line has no line end.
    EXPECT_EQ(readFile("P1/Startup.BAT"), "D:\\NETDRV.EXE -q\r\nA:\\JQXPCR22.EXE B:\\PROJECT.RUN -c0");
    // B and A are there without drivers too; D comes from the driver's file to load.
    EXPECT_EQ(download("CHECKDRIVES"), "BAD");
    EXPECT_EQ(download("LINKEDDATA_0"), m_runtime + "/NETDATA.BIN");
    const std::string newer = download("TRANSFERFILENEWER_0");
    EXPECT_EQ(newer.rfind("300,", 0), 0u) << newer;
    EXPECT_NE(newer.find(",D:\\NETDRV.EXE "), std::string::npos) << newer;
    const int total = std::stoi(download("MAXDOWNLOADSIZE"));
    // The total takes in the driver's file as well as the run file and the batch.
    EXPECT_EQ(total, 300 + static_cast<int>(bytes.size() + readFile("P1/Startup.BAT").size()));
    EXPECT_FALSE(said("WARNING: No IO scan table"));

    std::string listing;
    ListProjectRunFile([&listing](int, const std::string &text) { listing += text; });
    // The listing shows operands in decimal and hexadecimal: 0x320 is 800.
    EXPECT_NE(listing.find("Input Scan Table  (1 Commands)\r\n 0: INPUTMOVEBYTEIO, 800(320h), 4(4h)\r\n"), std::string::npos)
        << listing;
    EXPECT_NE(listing.find("Driver Data 1 for Driver 26, 8 Bytes\r\n"), std::string::npos) << listing;
}

TEST_F(MakeWithRuntimeTest, FailingCommandAndMissingDriverFailTheBuild)
{
    qputenv("QZV_ARGRECORDER_EXIT", "3");
    // DRV_2 continues the numbering of the two drivers in the fixture.
    GetProject()->WriteSetting("YKV_DRV", "DRV_2", "NOSUCH");
    // Both faults are counted, so the missing script does not keep the make from running the
    // command of NET.
    EXPECT_EQ(make(), 2) << errors();
    EXPECT_NE(errors().find("ERROR: Driver script not found ["), std::string::npos) << errors();
    EXPECT_NE(errors().find("failed [3]"), std::string::npos) << errors();
    EXPECT_FALSE(exists("P1/Project.RUN"));
    EXPECT_EQ(download("MAKE"), "");
}

TEST_F(MakeWithRuntimeTest, YkvxGetsItsOwnDriverAndNoScanTables)
{
    // The project file is replaced on disk, so the project is closed before and opened again after
    // to take up the new target.
    GetProject()->Close();
    writeFile("program/RUNTIME.YKVX/YKVQZV.DMK", "[DRIVER]\r\nDRIVERNO=49\r\n[LINK_LOAD]\r\nSTARTUPLINE_0=C:\\QZV.EXE\r\n");
    // No driver is listed, yet YKVQZV must be included. The IO entry names a description that this
    // target's folder lacks; it must give neither a scan table nor an error.
    writeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKVX\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,1,main\r\n"
                                "[YKVX_IO]\r\nIO_0=SAMPLE.IOD,2,4,6\r\n");
    ASSERT_EQ(GetProject()->Open("P1"), 1);
    ASSERT_EQ(make(), 0) << errors();
    const std::vector<RunRecord> records = ReadRunRecords(readFile("P1/Project.RUN"));
    EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const RunRecord &r) { return r.type == 2 || r.type == 3; }), 0);
    EXPECT_TRUE(said("include driver: YKVQZV"));
    // A find from the back limited to position 0 is a test for the beginning of the text.
    EXPECT_EQ(readFile("P1/Startup.BAT").rfind("C:\\QZV.EXE\r\n", 0), 0u);
    EXPECT_FALSE(said("WARNING: No IO scan table"));
}

} // namespace
