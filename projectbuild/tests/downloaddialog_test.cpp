// The Download and Update commands through their dialog: start checks, login, the run and the summary.

#include "projectbuild/dialogs/download.h"
#include "projectbuild/tests/downloadfixture.h"
#include "projectbuild/tests/soundfolder.h"

#include "ui/uimessagebox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace {

class DownloadDialogTest : public DownloadTest
{
protected:
    // The DOWNLOAD section as a build leaves it for the two files of the fixture's project.
    void writeBuiltSection()
    {
        const std::int64_t runTime = GetFileTime64(local("Project.RUN"));
        GetProject()->SetTimestamp(runTime);
        const std::string size = std::to_string(runImage().size());
        setDownloadKey("MAKE", std::to_string(GetCurrentTime64()));
        setDownloadKey("AUTOSTART", "1");
        setDownloadKey("CHECKDRIVES", "A");
        setDownloadKey("BOOT", "0");
        setDownloadKey("TARGET", "YKV2");
        setDownloadKey("TRANSFERFILE_0", size + "," + std::to_string(runTime) + ",A:\\PROJECT.RUN " + local("Project.RUN"));
        setDownloadKey("TRANSFERFILE_1", "16," + std::to_string(GetFileTime64(local("Startup.BAT")))
                                             + ",A:\\STARTUP.BAT " + local("Startup.BAT"));
        setDownloadKey("MAXDOWNLOADSIZE", std::to_string(runImage().size() + 16));
    }
    // The Download or the Update command against the simulator; the last texts reach the messages bar.
    void runCommand(bool update)
    {
        const int ownerHandle = int(reinterpret_cast<std::intptr_t>(owner.handle()));
        if (update)
            OnUpdateProject(nullptr, sim.ipConnection().c_str(), ownerHandle);
        else
            OnDownloadProject(nullptr, sim.ipConnection().c_str(), ownerHandle);
        QTest::qWait(50);
    }

    std::vector<std::string> boxes;
    void recordBoxes(int answer = 1)
    {
        SetUiMessageBoxHandler([this, answer](const std::string &text, UINT, UINT) {
            boxes.push_back(text);
            return answer;
        });
    }
};

TEST_F(DownloadDialogTest, DownloadCommandRunsTheChainAndKeepsTheDownloadedRunFile)
{
    ASSERT_TRUE(setUpProject());
    writeBuiltSection();
    recordBoxes();
    runCommand(false);
    EXPECT_EQ(GetDownloadState().result, DL_SUCCESS) << log();
    EXPECT_FALSE(IsDownloadRunning());
    EXPECT_NE(log().find("\r\nDownload complete\r\n"), std::string::npos) << log();
    EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), runImage());
    EXPECT_TRUE(controller->state().programsRunning);
    // The last download is kept with the run file's bytes and time.
    EXPECT_EQ(readLocal("Download.RUN"), runImage());
    EXPECT_EQ(GetFileTime64(local("Download.RUN")), GetFileTime64(local("Project.RUN")));
    // The UDP line counts as TCP/IP and the project has no TCP/IP driver: the user was warned.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("no TCP/IP driver"), std::string::npos);
}

// The download's sound: "download.wav" from the current folder after the start checks and before
// the controller gets a file; without the file, or without an audio device, the download
// runs the same.
TEST_F(DownloadDialogTest, DownloadSoundIsAskedForBeforeTheTransfer)
{
    ASSERT_TRUE(setUpProject());
    recordBoxes();
    struct Heard
    {
        std::string name;
        bool runFileSent;
    };
    std::vector<Heard> heard;
    SoundFolder sounds([&](const std::string &name) { heard.push_back({name, files->get("A:\\PROJECT.RUN").has_value()}); });
    ASSERT_TRUE(sounds.entered());

    for (bool withFile : {false, true}) {
        if (withFile) {
            ASSERT_TRUE(sounds.write(QStringLiteral("download.wav"), SoundFolder::SilentWave()));
            files->remove("A:\\PROJECT.RUN");
        }
        writeBuiltSection();
        runCommand(false);
        EXPECT_EQ(GetDownloadState().result, DL_SUCCESS) << log();
        EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), runImage());
        if (!withFile) {
            EXPECT_TRUE(heard.empty());
            continue;
        }
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].name, "download.wav");
        EXPECT_FALSE(heard[0].runFileSent);
    }
}

TEST_F(DownloadDialogTest, UpdateWithoutALastDownloadStopsBeforeTheController)
{
    ASSERT_TRUE(setUpProject());
    writeBuiltSection();
    recordBoxes();
    runCommand(true);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "A new (or first) download is required.");
    EXPECT_FALSE(contains(controller->commandLog(), "L?"));
}

TEST_F(DownloadDialogTest, UpdateAfterADownloadSendsTheUpdateAndRemovesIt)
{
    ASSERT_TRUE(setUpProject());
    writeBuiltSection();
    recordBoxes();
    runCommand(false);
    ASSERT_EQ(GetDownloadState().result, DL_SUCCESS) << log();
    // A changed run file, built again.
    writeLocal("Project.RUN", runImage(3));
    writeBuiltSection();
    controller->clearCommandLog();
    runCommand(true);
    EXPECT_EQ(GetDownloadState().result, DL_SUCCESS) << log();
    EXPECT_NE(log().find("\r\nUpdate complete\r\n"), std::string::npos) << log();
    EXPECT_TRUE(contains(controller->commandLog(), "LUA:\\Update.RUN"));
    EXPECT_EQ(files->get("A:\\PROJECT.RUN").value_or(""), runImage(3));
    EXPECT_FALSE(exists("P1/Update.RUN"));
    EXPECT_EQ(readLocal("Download.RUN"), runImage(3));
}

TEST_F(DownloadDialogTest, FailureIsSummedUpWithItsCodeAndCancelEndsWithThree)
{
    ASSERT_TRUE(setUpProject());
    writeBuiltSection();
    setDownloadKey("CHECKDRIVES", "AD");
    recordBoxes();
    runCommand(false);
    EXPECT_EQ(GetDownloadState().result, DL_NO_DRIVE);
    EXPECT_NE(log().find("\r\nDownload failed with error 9.\r\n"), std::string::npos) << log();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "\r\nDownload failed with error 9.\r\n");
    EXPECT_FALSE(exists("P1/Download.RUN"));

    // A controller in remote IO mode is refused after the login.
    setDownloadKey("CHECKDRIVES", "A");
    controller->withState([](qzvsim::VjqControllerState &s) { s.flags = 0x0908; });
    controller->clearCommandLog();
    runCommand(false);
    EXPECT_EQ(GetDownloadState().result, DL_REMOTE_IO_MODE);
    EXPECT_FALSE(contains(controller->commandLog(), "FP"));
    controller->withState([](qzvsim::VjqControllerState &s) { s.flags = kControllerFlags; });

    // Cancel pressed while the controller is slow to answer: the dialog stays responsive.
    setDownloadKey("CHECKDRIVES", "A");
    sim.setReplyDelay(300);
    QTimer::singleShot(400, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<CDownload *>(w))
                dialog->CancelButton()->click();
        }
    });
    runCommand(false);
    EXPECT_EQ(GetDownloadState().result, DL_CANCELLED);
    EXPECT_NE(log().find("\r\nDownload manually terminated\r\n"), std::string::npos) << log();
}

} // namespace
