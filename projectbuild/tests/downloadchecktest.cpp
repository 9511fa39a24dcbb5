/*
 * Runs CheckProjectBeforeDownload on a small project on disk whose file times are set relative to
 * a build moment in the recent past. check() turns a CheckSetup into source files and a project
 * text, opens the project, then moves file times, deletes files and returns the check's code. One
 * test walks a table of scenarios and compares code and message; the other breaks two rules at
 * once and looks at the outputs. check() leaves the project open, so its callers close it before
 * the next step.
 */
#include "projectbuild/downloadcheck.h"
#include "projectbuild/tests/buildtoolsfixture.h"

#include "appservices/shellhelpers.h"
#include "project/jqxproject.h"

#include <functional>
#include <map>

namespace {

// One scenario: the project as a build left it, changed in one way, with the check's answer.
struct CheckSetup
{
    std::int64_t buildAge = 100;                  // seconds between the build and now
    std::map<std::string, std::string> download;  // DOWNLOAD keys over the defaults ("" removes)
    std::map<std::string, std::int64_t> touched;  // file -> seconds after the build
    std::string timestamp;                        // PROJECT/TIMESTAMP, default the build time
    // Written as the 1 or 0 in the SRC_0 and SRC_1 lines of [MODULES]. The LINKEDMODULE keys go on
    // listing both programs, so false makes the selection differ from what was linked.
    bool firstSelected = true, secondSelected = true;
    std::vector<std::string> removed;             // files deleted after the build
};

struct Scenario
{
    const char *name;
    std::function<void(CheckSetup &)> change;
    // 0 lets the download go on. In this table 1 stands for an old build or a newer source,
    // allocation list or linked data; 2 stands for the other refusals, among them a newer driver
    // file.
    int result;
    const char *text;
};

class DownloadCheckTest : public BuildToolsTest
{
protected:
    // Rebuilds the whole project on each call, so a scenario inherits no file, time or key from
    // the one before.
    int check(const CheckSetup &setup, DownloadCheckOutputs &outputs)
    {
        // Counted back from the real clock, so the age seen by the check also includes the time
        // this set-up takes.
        const std::int64_t build = GetCurrentTime64() - setup.buildAge;
        const std::string dir = projectDir();
        writeFile("P1/Project.RUN", std::string(40, 'R'));
        writeFile("P1/Startup.BAT", "C:\\JQXPCR22.EXE C:\\PROJECT.RUN");
        writeFile("P1/ZU0P00V1.awl", "w E0.0 d s A0.0\r\n");
        writeFile("P1/ZU0P01V1.awl", "w E0.1 d s A0.1\r\n");
        writeFile("P1/C.BEL", "");
        writeFile("Runtime/DRV.BIN", std::string(100, 'D'));
        writeFile("Runtime/DATA.BIN", "data");
        const std::string t = std::to_string(build);
        // Transfer entries hold size, time, destination and source; the TRANSFERFILEMODIFIED entry
        // has no time. The sizes match the files written above: 100 for DRV.BIN, 40 for
        // Project.RUN and 30 for Startup.BAT, together the 170 of MAXDOWNLOADSIZE. Changing the
        // length of one of these files means changing its entry and the total.
        std::map<std::string, std::string> keys = {
            {"TARGET", "YKV"}, {"BOOT", "0"}, {"AUTOSTART", "1"}, {"CHECKDRIVES", "CD"}, {"MAKE", t + ", Thu Dec 17"},
            {"LINKEDMODULE_0", "ZU0P00V1.awl"}, {"LINKEDMODULE_1", "ZU0P01V1.awl"},
            {"TRANSFERFILENEWER_0", "100," + t + ",D:\\DRV.BIN " + projectsDir() + "/Runtime/DRV.BIN"},
            {"TRANSFERFILE_0", "40," + t + ",C:\\PROJECT.RUN " + dir + "/Project.RUN"},
            {"TRANSFERFILEMODIFIED_0", "30,C:\\STARTUP.BAT\t" + dir + "/Startup.BAT"},
            {"LINKEDDATA_0", projectsDir() + "/Runtime/DATA.BIN"}, {"MAXDOWNLOADSIZE", "170"}};
        // An empty value replaces the default here and is skipped when the section is written
        // below, so the key is absent rather than present without a value.
        for (const auto &[key, value] : setup.download)
            keys[key] = value;
        std::string qdn = "[PROJECT]\r\nTARGET=YKV\r\nCOMMENT=sample\r\nTIMESTAMP="
            + (setup.timestamp.empty() ? t : setup.timestamp) + "\r\n[YKV_SETTINGS]\r\nKERNEL_COM_PORT=2\r\n"
            + "DOWNLOAD_STOP_PROGRAMS=2\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl," + (setup.firstSelected ? "1" : "0")
            + ",main\r\nSRC_1=ZU0P01V1.awl," + (setup.secondSelected ? "1" : "0") + ",second\r\n[DOWNLOAD]\r\n";
        for (const auto &[key, value] : keys)
            if (!value.empty())
                qdn += key + "=" + value + "\r\n";
        openProject(qdn);
        // Times are set after the writes, since writing stamps a file with the present time.
        // Project.RUN gets the build time itself, equal to the default TIMESTAMP; the others are
        // 10 s older, so an unchanged project has nothing newer than its build.
        for (const char *file : {"P1/Project.RUN", "P1/Startup.BAT", "P1/ZU0P00V1.awl", "P1/ZU0P01V1.awl", "P1/C.BEL",
                                 "Runtime/DRV.BIN", "Runtime/DATA.BIN"})
            setTime(file, build - 10 + (std::string(file) == "P1/Project.RUN" ? 10 : 0));
        // Replaces the time set above; a negative offset lies before the build. With -5,
        // Project.RUN no longer matches TIMESTAMP.
        for (const auto &[file, offset] : setup.touched)
            setTime(file, build + offset);
        // Deleting comes last, so that the loops above still find the files whose times they set.
        for (const std::string &file : setup.removed)
            std::remove((projectsDir() + "/" + file).c_str());
        return CheckProjectBeforeDownload(dir, "YKV", "P1", dir + "/Project.RUN", outputs);
    }
};

TEST_F(DownloadCheckTest, ScenariosWithControlledFileTimes)
{
    // Limits are pinned from both sides: an age of 64800 s (18 * 3600) passes and 64804 s fails; a
    // driver file may be 3 s newer but not 4, a source 6 s but not 7. Both deselections name
    // ZU0P01V1.awl: with the first program off it is the first one selected, while LINKEDMODULE_0
    // still says ZU0P00V1.awl.
    const Scenario scenarios[] = {
        {"current build", [](CheckSetup &) {}, 0, "Ok\r\n"},
        {"built 18 hours ago", [](CheckSetup &s) { s.buildAge = 64800; }, 0, "Ok\r\n"},
        {"built 18 hours and 4 s ago", [](CheckSetup &s) { s.buildAge = 64804; }, 1, "too old to be downloaded"},
        {"settings saved after the build", [](CheckSetup &s) { s.touched["P1/Project.RUN"] = -5; }, 2,
         "Controller Settings or else has been changed"},
        {"time stamp 0", [](CheckSetup &s) { s.timestamp = "0"; }, 2, "Controller Settings"},
        {"driver file touched 4 s after the build", [](CheckSetup &s) { s.touched["Runtime/DRV.BIN"] = 4; }, 2,
         "Driver file " },
        {"driver file touched 3 s after the build", [](CheckSetup &s) { s.touched["Runtime/DRV.BIN"] = 3; }, 0, "Ok\r\n"},
        {"source saved 7 s after the build", [](CheckSetup &s) { s.touched["P1/ZU0P01V1.awl"] = 7; }, 1,
         "Linked program (ZU0P01V1.awl)  is newer"},
        {"source saved 6 s after the build", [](CheckSetup &s) { s.touched["P1/ZU0P01V1.awl"] = 6; }, 0, "Ok\r\n"},
        {"allocation list saved later", [](CheckSetup &s) { s.touched["P1/C.BEL"] = 20; }, 1,
         "Linked program (Allocation List)"},
        {"linked data changed", [](CheckSetup &s) { s.touched["Runtime/DATA.BIN"] = 20; }, 1, "Linked data ("},
        {"first program deselected", [](CheckSetup &s) { s.firstSelected = false; }, 2,
         "selection has been changed (ZU0P01V1.awl)"},
        {"last program deselected", [](CheckSetup &s) { s.secondSelected = false; }, 2,
         "selection has been changed (ZU0P01V1.awl)"},
        {"no download size", [](CheckSetup &s) { s.download["MAXDOWNLOADSIZE"] = ""; }, 2,
         "download size, is 170, but was 0."},
        {"transfer file gone", [](CheckSetup &s) { s.removed.push_back("Runtime/DRV.BIN"); }, 2, "DRV.BIN not found"},
        {"built for another type", [](CheckSetup &s) { s.download["TARGET"] = "QRV1"; }, 2,
         "different controller type [QRV1]"},
        {"no drives (after a clean-up)", [](CheckSetup &s) { s.download["CHECKDRIVES"] = ""; }, 2,
         "A new Project Build is required"},
        {"no boot key", [](CheckSetup &s) { s.download["BOOT"] = ""; }, 2, "not recent or incomplete"},
    };
    for (const Scenario &scenario : scenarios) {
        CheckSetup setup;
        scenario.change(setup);
        // Without this, an "Ok" left by an earlier scenario could satisfy a later one.
        m_bar.text.clear();
        DownloadCheckOutputs outputs;
        EXPECT_EQ(check(setup, outputs), scenario.result) << scenario.name << "\n" << m_bar.text;
        EXPECT_TRUE(printed(scenario.text)) << scenario.name << "\n" << m_bar.text;
        GetProject()->Close();
    }
}

TEST_F(DownloadCheckTest, OutputsAndOnlyTheFirstReasonLogged)
{
    CheckSetup setup;
    // 70000 s is over the 18 hour limit, and the source touched below is also too new. Only the
    // age may be reported.
    setup.buildAge = 70000;
    setup.touched["P1/ZU0P00V1.awl"] = 100;
    DownloadCheckOutputs outputs;
    EXPECT_EQ(check(setup, outputs), 1);
    EXPECT_TRUE(printed("too old"));
    EXPECT_FALSE(printed("Linked program"));
    EXPECT_FALSE(printed("Ok\r\n"));
    // The outputs are expected even though the check refuses the download. They mirror the project
    // text: port '2' from KERNEL_COM_PORT, drives "CD" from CHECKDRIVES, and 170 as the sum of the
    // three transfer sizes.
    EXPECT_TRUE(outputs.autostart);
    EXPECT_EQ(outputs.portDigit, '2');
    EXPECT_TRUE(outputs.stopFirst);
    EXPECT_FALSE(outputs.unloadFirst);
    EXPECT_EQ(outputs.requiredDrives, "CD");
    EXPECT_FALSE(outputs.rebootNeeded);
    EXPECT_EQ(outputs.totalSize, 170u);
    GetProject()->Close();

    // The project was closed just above, so the same folder and run file must now be refused for
    // want of an open project.
    m_bar.text.clear();
    EXPECT_EQ(CheckProjectBeforeDownload(projectDir(), "YKV", "P1", projectDir() + "/Project.RUN", outputs), 2);
    EXPECT_TRUE(printed("There is no project open"));
}

} // namespace
