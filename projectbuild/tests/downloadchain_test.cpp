// The download's chain of steps against the simulated controller over UDP on loopback.

#include "projectbuild/downloadchain.h"
#include "projectbuild/tests/downloadfixture.h"

#include "projectbuild/updatefile.h"

#include <QTest>

namespace {

TEST_F(DownloadTest, FullDownloadSendsTheFilesAndStartsTheProject)
{
    ASSERT_TRUE(setUpProject());
    // A wildcard delete on every drive, a file that must exist, a driver that is missing on the
    // controller, and a data file of equal size but other content.
    files->store("A:\\OLD.DAT", "old");
    files->store("C:\\OLD.DAT", "old");
    files->store("A:\\KERNEL.EXE", "kernel");
    writeLocal("Data.bin", "NEWDATA!");
    files->store("A:\\DATA.BIN", "OLDDATA!");
    writeLocal("Drv.bin", std::string(3000, 'd'));
    const std::int64_t kernelTime = simFileTime("A:\\KERNEL.EXE");
    setDownloadKey("DELETEFILE_0", "*:\\OLD.DAT");
    setDownloadKey("CHECKFILEEXISTS_0", std::to_string(kernelTime + 2) + ",A:\\KERNEL.EXE");
    setDownloadKey("TRANSFERFILENEWER_0", "3000," + std::to_string(kernelTime) + ",A:\\DRV.BIN " + local("Drv.bin"));
    setDownloadKey("TRANSFERFILEMODIFIED_0", "8,A:\\DATA.BIN " + local("Data.bin"));
    ASSERT_TRUE(connect());

    DownloadState &s = prepare(false);
    s.autostart = true;
    EXPECT_EQ(run(), DL_SUCCESS) << log();

    EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), runImage());
    EXPECT_EQ(files->get("A:\\STARTUP.BAT").value_or(""), "A:\\PROJECT.RUN\r\n");
    EXPECT_EQ(files->get("A:\\DRV.BIN").value_or(""), std::string(3000, 'd'));
    EXPECT_EQ(files->get("A:\\DATA.BIN").value_or(""), "NEWDATA!");
    EXPECT_FALSE(files->exists("A:\\OLD.DAT"));
    EXPECT_FALSE(files->exists("C:\\OLD.DAT"));
    // The compare fetch leaves no temporary file behind.
    EXPECT_TRUE(QDir(QString::fromStdString(projectDir())).entryList({"_*.tmp"}).isEmpty());

    // The new driver makes the end a reboot (not answered) instead of a reload.
    EXPECT_EQ(controller->state().boots, 1);
    // On UDP (TCP/IP) without stop or unload: identify, drives, then the lists.
    const auto sent = commandHeads();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0], "L?");
    EXPECT_EQ(sent[1], "FP");
    EXPECT_EQ(sent[2], "FDA:\\OLD.DAT");
    EXPECT_EQ(sent[3], "FDC:\\OLD.DAT");
    EXPECT_EQ(sent.back(), "L_BOOT");
    EXPECT_FALSE(contains(sent, "LPA:\\PROJECT.RUN"));
    EXPECT_EQ(DownloadPercent(), 100);
    EXPECT_NE(log().find("Ok\r\n"), std::string::npos);
}

TEST_F(DownloadTest, StopModesOnEachLineThenReloadAndAutostart)
{
    ASSERT_TRUE(setUpProject());
    struct Case {
        bool serial, unload, stop;
        std::vector<std::string> head;
    };
    // On TCP/IP the unload setting has no effect and the port is not checked.
    const Case cases[] = {
        {false, true, false, {"L?", "FP"}},
        {false, false, true, {"L?", "S", "LS=3", "MF=0", "FP"}},
        {false, true, true, {"L?", "S", "LS=3", "MF=0", "FP"}},
        {true, false, false, {"L?", "LV", "FP"}},
        {true, true, true, {"L?", "Y!", "MF=0", "LV", "FP"}},
        {true, false, true, {"L?", "S", "LS=3", "MF=0", "LV", "FP"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "serial " << c.serial << " unload " << c.unload << " stop " << c.stop);
        controller->withState([](qzvsim::VjqControllerState &st) {
            st.project = "P1";
            st.programsRunning = true;
            st.ioScanMode = 0;
            st.errorFlag = 1;
        });
        ASSERT_TRUE(connect(c.serial));
        DownloadState &s = prepare(false);
        s.unloadFirst = c.unload;
        s.stopFirst = c.stop;
        s.autostart = true;
        EXPECT_EQ(run(), DL_SUCCESS) << log();
        const auto sent = commandHeads();
        ASSERT_GE(sent.size(), c.head.size());
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + std::ptrdiff_t(c.head.size())), c.head);
        const auto state = controller->state();
        EXPECT_EQ(state.errorFlag, c.stop || (c.serial && c.unload) ? 0 : 1);
        EXPECT_EQ(state.ioScanMode, c.stop && !(c.serial && c.unload) ? 3 : 0);
        // An unloaded project is gone until the reload gives the controller the run file's name again.
        EXPECT_EQ(contains(sent, "Y!"), c.serial && c.unload);
        EXPECT_EQ(state.project, "P1");
        // The end: reload, then the programs started after a second.
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[sent.size() - 2], "LPA:\\PROJECT.RUN");
        EXPECT_EQ(sent.back(), "R");
        EXPECT_EQ(state.loadedRunFile, "A:\\PROJECT.RUN");
        EXPECT_TRUE(state.programsRunning);
        EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), runImage());
    }
}

TEST_F(DownloadTest, UpdateSendsOnlyTheUpdateFileAndLetsTheControllerApplyIt)
{
    ASSERT_TRUE(setUpProject());
    // The last download differs from the current run file in one record.
    writeLocal("Download.RUN", runImage(2));
    ASSERT_EQ(CreateDownloadFiles(), 1) << log();
    files->store("A:\\PROJECT.RUN", runImage(2));
    controller->withState([](qzvsim::VjqControllerState &st) { st.loadedRunFile = "A:\\PROJECT.RUN"; });
    setDownloadKey("DELETEFILE_0", "A:\\PROJECT.RUN");
    ASSERT_TRUE(connect());

    DownloadState &s = prepare(true);
    EXPECT_EQ(run(), DL_SUCCESS) << log();

    const auto sent = commandHeads();
    // The run file is neither deleted nor sent; Update.RUN goes instead and is applied with "LU",
    // which rebuilds the current run file on the controller.
    EXPECT_FALSE(contains(sent, "FDA:\\PROJECT.RUN"));
    EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), runImage());
    EXPECT_EQ(files->get("A:\\UPDATE.RUN").value_or(""), readLocal("Update.RUN"));
    EXPECT_EQ(controller->state().updates, std::vector<std::string>{"A:\\Update.RUN"});
    EXPECT_TRUE(contains(sent, "LUA:\\Update.RUN"));
    EXPECT_TRUE(contains(sent, "LPA:\\PROJECT.RUN"));
    EXPECT_EQ(s.remoteUpdateFile, "A:\\Update.RUN");
}

TEST_F(DownloadTest, ModuleModeSendsTheModuleAloneAndLoadsItWithoutStarting)
{
    ASSERT_TRUE(setUpProject());
    // The project's lists would delete and send files: module mode leaves them alone.
    files->store("A:\\OLD.DAT", "old");
    setDownloadKey("DELETEFILE_0", "A:\\OLD.DAT");
    writeLocal("MODULE.RUN", runImage(3));
    ASSERT_TRUE(connect());

    DownloadState &s = prepare(false);
    s.moduleMode = true;
    s.moduleNumber = 3;
    s.autostart = true;
    EXPECT_EQ(run(), DL_SUCCESS) << log();

    EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), runImage(3));
    EXPECT_TRUE(files->exists("A:\\OLD.DAT"));
    EXPECT_FALSE(files->exists("A:\\STARTUP.BAT"));
    // "DP" answers "=3,0,5,7,9,11": the sub-number is the third number.
    EXPECT_EQ(s.moduleSubNumber, 7);
    const auto sent = commandHeads();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], "L?");
    EXPECT_EQ(sent[1], "FP");
    EXPECT_EQ(sent[2], "DP3");
    EXPECT_EQ(sent.back(), "LZA:\\PROJECT.RUN");
    EXPECT_FALSE(contains(sent, "FDA:\\OLD.DAT"));
    const auto state = controller->state();
    EXPECT_EQ(state.loadedRunFile, "A:\\PROJECT.RUN");
    EXPECT_FALSE(state.programsRunning);
}

TEST(ModuleStateReplyTest, ReadsTheThirdNumberOfAWellFormedAnswer)
{
    const struct
    {
        const char *reply;
        bool ok;
        int subNumber;
    } cases[] = {
        {"=3,0,5,7,9,11", true, 7},     {"=3,0, -5,+8,9,11\r\n", true, 8}, {"=3,0,5,2147483647,0,0", true, 2147483647},
        {"=3,1,5,7,9,11", false, 0},    {"=3,0,5,7,9", false, 0},         {"=3,0,5,2147483648,0,0", false, 0},
        {"=99999999999,0,1,2,3,4", false, 0}, {"=3,0,5,+-7,9,11", false, 0}, {"ERROR", false, 0}, {"", false, 0},
    };
    for (const auto &c : cases) {
        int subNumber = -1;
        EXPECT_EQ(ParseModuleStateReply(c.reply, &subNumber), c.ok) << c.reply;
        EXPECT_EQ(subNumber, c.ok ? c.subNumber : -1) << c.reply;
    }
}

TEST_F(DownloadTest, ModifiedCheckTakesASizeWithoutTime)
{
    ASSERT_TRUE(setUpProject());
    // Each size check gets "=5" alone (as often as the step asks): a size that differs, so the
    // file is sent.
    controller->withState([](qzvsim::VjqControllerState &st) { st.fileSizeAlone = 4; });
    writeLocal("Long.bin", "LONGER DATA");
    files->store("A:\\LONG.BIN", "short");
    setDownloadKey("TRANSFERFILEMODIFIED_0", "11,A:\\LONG.BIN " + local("Long.bin"));
    ASSERT_TRUE(connect());
    prepare(false);
    EXPECT_EQ(run(), DL_SUCCESS) << log();
    EXPECT_EQ(files->get("A:\\LONG.BIN").value_or(""), "LONGER DATA");
}

TEST_F(DownloadTest, FileTimesWithinThreeSecondsCountAsCurrent)
{
    ASSERT_TRUE(setUpProject());
    files->store("A:\\KERNEL.EXE", "kernel");
    files->store("A:\\DRV.BIN", "driver");
    writeLocal("Drv.bin", "DRIVER");
    const std::int64_t t = simFileTime("A:\\KERNEL.EXE");
    setDownloadKey("CHECKFILEEXISTS_0", std::to_string(t + 2) + ",A:\\KERNEL.EXE");
    setDownloadKey("CHECKFILEEXISTS_1", std::to_string(t + 4) + ",A:\\KERNEL.EXE");
    // Same size, 2 s older: current, not sent. The second entry is 4 s older: sent.
    setDownloadKey("TRANSFERFILENEWER_0", "6," + std::to_string(simFileTime("A:\\DRV.BIN") + 2) + ",A:\\DRV.BIN "
                                              + local("Drv.bin"));
    ASSERT_TRUE(connect());
    prepare(false);
    EXPECT_EQ(run(), DL_SUCCESS) << log();
    EXPECT_EQ(files->get("A:\\DRV.BIN").value_or(""), "driver");
    // The 4 s case of the exists list only informs.
    EXPECT_NE(log().find("INFO: File A:\\KERNEL.EXE on the remote controller is older"), std::string::npos) << log();

    setDownloadKey("TRANSFERFILENEWER_0", "6," + std::to_string(simFileTime("A:\\DRV.BIN") + 4) + ",A:\\DRV.BIN "
                                              + local("Drv.bin"));
    DownloadState &s = prepare(false);
    EXPECT_EQ(run(), DL_SUCCESS) << log();
    EXPECT_EQ(files->get("A:\\DRV.BIN").value_or(""), "DRIVER");
    // A newer driver makes the end a reboot, which the controller does not answer.
    EXPECT_TRUE(s.rebootNeeded);
    EXPECT_EQ(controller->state().boots, 1);
    EXPECT_EQ(commandHeads().back(), "L_BOOT");
}

// Without new drivers an older or other-sized driver on the controller stays there: the run says so
// and goes on without sending it, and so without a reboot.
TEST_F(DownloadTest, WithoutNewDriversTheControllersDriverStays)
{
    ASSERT_TRUE(setUpProject());
    files->store("A:\\DRV.BIN", "driver");
    writeLocal("Drv.bin", "DRIVER");
    const std::int64_t t = simFileTime("A:\\DRV.BIN");
    const struct {
        std::string entry, warning;
    } cases[] = {
        {"6," + std::to_string(t + 60), "INFO: File A:\\DRV.BIN on the remote controller is older"},
        {"7," + std::to_string(t), "INFO: File A:\\DRV.BIN on the controller is different in size"},
    };
    ASSERT_TRUE(connect());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        setDownloadKey("TRANSFERFILENEWER_0", c.entry + ",A:\\DRV.BIN " + local("Drv.bin"));
        DownloadState &s = prepare(false);
        s.downloadNewDrivers = false;
        EXPECT_EQ(run(), DL_SUCCESS) << log();
        EXPECT_EQ(files->get("A:\\DRV.BIN").value_or(""), "driver");
        EXPECT_NE(log().find(c.warning), std::string::npos) << log();
        EXPECT_FALSE(s.rebootNeeded);
        EXPECT_NE(commandHeads().back(), "L_BOOT");
    }
}

// Each failure of the chain ends the run with its code.
TEST_F(DownloadTest, FailureResults)
{
    struct Case {
        const char *name;
        std::function<void(DownloadTest &, DownloadState &)> arrange;
        int result;
        bool serial = false;
    };
    const Case cases[] = {
        {"other controller type", [](DownloadTest &t, DownloadState &) {
             t.controller->withState([](qzvsim::VjqControllerState &c) { c.platform = "QRV1"; });
         }, DL_WRONG_CONTROLLER},
        {"no answer", [](DownloadTest &t, DownloadState &) {
             t.sim.setFault(qzvsim::TerminalSimulator::Fault::Silent);
         }, DL_NO_REPLY},
        {"port not offered", [](DownloadTest &t, DownloadState &) {
             t.controller->withState([](qzvsim::VjqControllerState &c) { c.comPorts = "3"; });
         }, DL_NO_PORT, true},
        {"port answer unreadable", [](DownloadTest &t, DownloadState &) {
             t.controller->withState([](qzvsim::VjqControllerState &c) { c.comPorts = "x"; });
         }, DL_NO_REPLY, true},
        {"drive missing", [](DownloadTest &, DownloadState &s) { s.requiredDrives = "AD"; }, DL_NO_DRIVE},
        {"file missing", [](DownloadTest &t, DownloadState &s) {
             s.existsList = {std::to_string(t.simFileTime("A:\\OLD.DAT")) + ",A:\\GONE.EXE"};
         }, DL_FILE_MISSING},
        {"update refused", [](DownloadTest &, DownloadState &s) {
             // The update file names a place the controller cannot find.
             s.updateMode = true;
             s.transferList.clear();
             s.remoteUpdateFile = "A:\\NOWHERE\\Update.RUN";
         }, DL_UPDATE_REFUSED},
        {"local file missing", [](DownloadTest &t, DownloadState &s) {
             s.transferList = {"10,0,A:\\X.DAT " + t.local("missing.dat")};
         }, DL_TRANSFER_FAILED + FT_NO_SOURCE},
        {"reload refused", [](DownloadTest &, DownloadState &s) {
             s.transferList.clear();
             s.remoteRunFile = "A:\\NONE.RUN";
         }, DL_NO_REPLY},
    };
    ASSERT_TRUE(setUpProject());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        files->store("A:\\OLD.DAT", "x");
        ASSERT_TRUE(connect(c.serial));
        DownloadState &s = prepare(false);
        c.arrange(*this, s);
        EXPECT_EQ(run(), c.result) << log();
        sim.setFault(qzvsim::TerminalSimulator::Fault::None);
        controller->withState([](qzvsim::VjqControllerState &st) {
            st.platform = "YKV2";
            st.comPorts = "12";
        });
        disconnect();
    }
}

TEST_F(DownloadTest, ACommandTheLibraryRefusesEndsTheRun)
{
    ASSERT_TRUE(setUpProject());
    ASSERT_TRUE(connect());
    DownloadState &s = prepare(false);
    // The connection goes; the library then refuses every command at once.
    link.reset();
    CControllerLink offline(int(reinterpret_cast<std::intptr_t>(owner.handle())), "");
    s.binding = &offline;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(run(), DL_NO_REPLY);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_NE(log().find("could not be sent"), std::string::npos) << log();
}

TEST_F(DownloadTest, CancelDuringATransferAbortsItAndEndsWithThree)
{
    ASSERT_TRUE(setUpProject());
    writeLocal("Big.bin", std::string(200000, 'b'));
    setDownloadKey("TRANSFERFILE_2", "200000,0,A:\\BIG.BIN " + local("Big.bin"));
    ASSERT_TRUE(connect());
    prepare(false);
    ASSERT_EQ(StartDownloadThread(), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return IsFileTransferBusy() != 0; }, 10000));
    GetDownloadState().cancelRequest = true;
    EXPECT_TRUE(QTest::qWaitFor([] { return !IsDownloadThreadAlive(); }, 20000));
    JoinDownloadThread();
    EXPECT_EQ(GetDownloadState().result, DL_CANCELLED);
    EXPECT_FALSE(IsFileTransferBusy());
    EXPECT_FALSE(controller->state().programsRunning && contains(commandHeads(), "R"));
}

} // namespace
