// The programming environment's controller commands through the application's command table, with
// the main window up, against a simulated VJQ controller on loopback: Make, Download and Update of
// a fieldbus project, Cancel of a download whose far end is slow, the breakpoints window, and
// operand backup and restore.
#include "app/application.h"
#include "app/buildcommands.h"
#include "appservices/msgwnd.h"
#include "appservices/registeredmessages.h"
#include "app/tests/appfixtures.h"
#include "app/tests/apptestsupport.h"
#include "projectbuild/dialogs/breakpointsdlg.h"
#include "projectbuild/dialogs/download.h"
#include "projectbuild/dialogs/operandssaverestore.h"
#include "project/dialogs/projectdialog.h"
#include "tests/support/craftedzip.h"
#include "projectbuild/downloadchain.h"
#include "projectbuild/operandbackup.h"
#include "projectbuild/projectmake.h"
#include "projectbuild/tests/postedmessagebar.h"
#include "link/controllerlink.h"
#include "platform/atoms.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/userprofile.h"
#include "project/driverscript.h"
#include "project/jqxproject.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/tftpserver.h"
#include "tests/simulator/vjqcontrollerpersonality.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// The controller type of the projects here; its run-time library folder beside the test program is
// this test's own.
constexpr const char *kTarget = "PRV1";

class ControllerCommandsTest : public apptest::StartedAppTest
{
protected:
    void SetUp() override
    {
        apptest::StartedAppTest::SetUp();
        if (HasFatalFailure())
            return;
        CControllerLink::SetLibraryFolder(apptest::BinFolder());
        std::string error;
        ASSERT_TRUE(m_sim.start(&error)) << error;
        auto &profile = plat::UserProfile::instance();
        profile.writeInt("PREFERENCES", "CI_METHOD", 1);
        profile.writeString("PREFERENCES", "IP_CI_ADDRESS", m_sim.address().c_str());
        // A controller of the projects' type that allows binary file commands, not in remote IO mode,
        // holding no project yet.
        m_controller->withState([](qzvsim::VjqControllerState &s) {
            s.platform = kTarget;
            s.flags = 0x0108;
            s.project.clear();
            s.runFile.clear();
        });
        SetMessageBar(&m_bar);
        m_oldBox = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_boxes.push_back(text);
            return IDOK;
        });
        ProjectMakeSettings settings;
        settings.output = [this](int value, const std::string &text) {
            std::lock_guard lock(m_mutex);
            if (value == 1)
                m_errors += text;
        };
        SetProjectMakeSettings(settings);
        m_runtime = QString::fromStdString(plat::programFolder()) + "/RUNTIME." + kTarget;
        // The folder lies beside the test program: the tests here that run at once take turns.
        m_runtimeLock = std::make_unique<QLockFile>(m_runtime + ".lock");
        m_runtimeLock->setStaleLockTime(0);
        ASSERT_TRUE(m_runtimeLock->lock());
        QDir(m_runtime).removeRecursively();
    }
    void TearDown() override
    {
        FinishLingeringDownload(30000);
        SetDownloadCancelWaitLimit(120000);
        WaitForProjectBuild();
        SetProjectMakeSettings({});
        SetUiMessageBoxHandler(m_oldBox);
        apptest::StartedAppTest::TearDown();
        SetMessageBar(nullptr);
        m_sim.stop();
        CControllerLink::SetLibraryFolder({});
        QDir(m_runtime).removeRecursively();
        m_runtimeLock.reset();
    }

    QString projectPath(const QString &relative) const { return m_dir.filePath("projects/FB/" + relative); }
    QByteArray local(const QString &relative) const { return apptest::ReadFile(projectPath(relative)); }

    // Project FB: one program that reads and writes fieldbus module 5 (4 input and 2 output bytes
    // configured), the fieldbus driver and a TCP/IP driver, both installed for the project's type.
    void writeFieldbusProject()
    {
        apptest::WriteFile(m_runtime + "/FIELDBUS.DMK", "[DRIVER]\r\nDRIVERNO=0\r\nUSESDRIVER=-\r\n");
        apptest::WriteFile(m_runtime + "/NETDRV.DMK", "[DRIVER]\r\nDRIVERNO=26\r\nUSESDRIVER=-\r\n");
        apptest::WriteFile(projectPath("Project.QDN"),
                           QByteArray("[PROJECT]\r\nTARGET=") + kTarget + "\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,1,main\r\n["
                               + kTarget + "_DRV]\r\nDRV_0=FIELDBUS\r\nDRV_1=NETDRV\r\n");
        QByteArray config(700, '\0');
        config[5 * 7] = 0x01;
        config[5 * 7 + 3] = 4;
        config[5 * 7 + 6] = 2;
        apptest::WriteFile(projectPath("CR.CFG"), config);
        apptest::WriteFile(projectPath("ZU0P00V1.awl"), "l EW5.1 q AW5.0\r\n");
    }

    // Runs Make through the command table to its end; the error lines it printed.
    std::string make()
    {
        {
            std::lock_guard lock(m_mutex);
            m_errors.clear();
        }
        EXPECT_TRUE(GetApp()->IsCommandEnabled(ID_PROJECT_MAKE));
        EXPECT_TRUE(GetApp()->OnCommand(ID_PROJECT_MAKE));
        WaitForProjectBuild();
        std::lock_guard lock(m_mutex);
        return GetBuildErrorCount() == 0 ? std::string() : m_errors + "(errors)";
    }

    // Runs a download or an update command; the texts the run logged.
    std::string command(int id)
    {
        m_bar.text.clear();
        EXPECT_TRUE(GetApp()->OnCommand(id));
        // The worker's last texts are still on their way to the messages window.
        apptest::WaitFor([this] { return m_bar.text.find(" complete\r\n") != std::string::npos
                                         || m_bar.text.find("terminated\r\n") != std::string::npos
                                         || m_bar.text.find("failed") != std::string::npos
                                         || m_bar.text.find("ERROR") != std::string::npos; },
                         5000);
        return m_bar.text;
    }

    std::string remoteRunFile() const { return m_files->get("A:\\PROJECT.RUN").value_or(""); }
    std::vector<std::string> sent(const std::string &prefix) const
    {
        std::vector<std::string> out;
        for (const std::string &c : m_controller->commandLog())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    std::shared_ptr<qzvsim::SimFileSystem> m_files = std::make_shared<qzvsim::SimFileSystem>();
    std::shared_ptr<qzvsim::VjqControllerPersonality> m_controller =
        std::make_shared<qzvsim::VjqControllerPersonality>(m_files);
    qzvsim::TerminalSimulator m_sim{m_controller, m_files};
    PostedMessageBar m_bar;
    std::vector<std::string> m_boxes;
    UiMessageBoxHandler m_oldBox;
    std::mutex m_mutex;
    std::string m_errors;
    QString m_runtime;
    std::unique_ptr<QLockFile> m_runtimeLock;
};

TEST_F(ControllerCommandsTest, FieldbusProjectMakesDownloadsAndUpdates)
{
    writeFieldbusProject();
    ASSERT_EQ(GetApp()->GetProject()->Open("FB"), 1);
    // The project's drivers are known as soon as it is open.
    EXPECT_EQ(ProjectHasFieldbusDriver(), 1);
    EXPECT_EQ(ProjectHasTcpIpDriver(), 1);

    ASSERT_EQ(make(), "");
    const QByteArray built = local("Project.RUN");
    ASSERT_FALSE(built.isEmpty());

    const std::string log = command(ID_PROJECT_DOWNLOAD);
    EXPECT_NE(log.find("\r\nDownload complete\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Cannot access controller"), std::string::npos) << log;
    // The project has a TCP/IP driver: no warning, no question.
    EXPECT_EQ(log.find("no TCP/IP driver"), std::string::npos) << log;
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(remoteRunFile(), built.toStdString());
    EXPECT_EQ(local("Download.RUN"), built);
    // The controller took the project's name with its run file.
    EXPECT_EQ(m_controller->state().project, "FB");
    EXPECT_EQ(m_controller->state().loadedRunFile, "A:\\PROJECT.RUN");

    // A changed program, made again, goes by update; the controller's run file is the new one.
    apptest::WriteFile(projectPath("ZU0P00V1.awl"), "l EW5.1 q AW5.0\r\nl EW5.0 q AW5.1\r\n");
    {
        // Newer than its object file even within the second of the first make.
        QFile source(projectPath("ZU0P00V1.awl"));
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        ASSERT_TRUE(source.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(make(), "");
    const QByteArray rebuilt = local("Project.RUN");
    ASSERT_NE(rebuilt, built);
    m_controller->clearCommandLog();
    const std::string updateLog = command(ID_PROJECT_UPDATE);
    EXPECT_NE(updateLog.find("\r\nUpdate complete\r\n"), std::string::npos) << updateLog;
    EXPECT_EQ(sent("LU"), std::vector<std::string>{"LUA:\\Update.RUN"});
    EXPECT_EQ(remoteRunFile(), rebuilt.toStdString());
    EXPECT_EQ(local("Download.RUN"), rebuilt);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);

    // Closing the project empties the lists.
    ASSERT_TRUE(GetApp()->CloseProject());
    EXPECT_EQ(GetDriverCount(), 0);
    EXPECT_EQ(ProjectHasFieldbusDriver(), 0);
}

TEST_F(ControllerCommandsTest, CancelOfASlowTransferStopsWaitingAtTheLimit)
{
    writeFieldbusProject();
    ASSERT_EQ(GetApp()->GetProject()->Open("FB"), 1);
    ASSERT_EQ(make(), "");
    // Every TFTP answer of the controller comes late; Cancel gives the worker no time at all.
    m_sim.tftp().setAnswerDelay(300);
    SetDownloadCancelWaitLimit(0);
    bool cancelled = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<CDownload *>(QApplication::activeModalWidget());
        if (!dialog || cancelled || m_sim.tftp().datagramsReceived() == 0)
            return;
        cancelled = true;
        dialog->CancelButton()->click();
    });
    poll.start();
    const std::string log = command(ID_PROJECT_DOWNLOAD);
    poll.stop();
    ASSERT_TRUE(cancelled);
    EXPECT_NE(log.find("WARNING: The download is still ending its last step.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nDownload manually terminated\r\n"), std::string::npos) << log;
    EXPECT_FALSE(QFile::exists(projectPath("Download.RUN")));
    // The worker ends its step after the dialog has gone; its binding goes with it.
    EXPECT_TRUE(apptest::WaitFor([] { return !IsDownloadThreadAlive() && !IsDownloadRunning(); }, 30000));
    EXPECT_TRUE(apptest::WaitFor([] { return CControllerLink::GetBindingCount() == 0; }, 5000));

    // Afterwards a download runs again.
    m_sim.tftp().setAnswerDelay(0);
    const std::string again = command(ID_PROJECT_DOWNLOAD);
    EXPECT_NE(again.find("\r\nDownload complete\r\n"), std::string::npos) << again;
}

TEST_F(ControllerCommandsTest, BreakpointsWindowShowsTheControllersTable)
{
    // A controller that can do breakpoints.
    m_controller->withState([](qzvsim::VjqControllerState &s) {
        s.flags |= 0x0400;
        s.breakpoints = {{3, 7, 0x0002}, {5, 0, 0x0001}};
    });
    GetApp()->SetOnlineRefreshInterval(100);
    EXPECT_TRUE(GetApp()->OnCommand(ID_BREAKPOINTS));
    CBreakpointsDlg *window = CBreakpointsDlg::Instance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(apptest::WaitFor([] { auto *w = CBreakpointsDlg::Instance(); return w && w->List()->topLevelItemCount() == 2; }, 10000));
    ASSERT_EQ(CBreakpointsDlg::Instance(), window) << "the window must not close itself";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->List()->topLevelItem(0)->text(0), "3");
    EXPECT_EQ(window->List()->topLevelItem(0)->text(1), "7");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    CloseBuildWindows();
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
}

TEST_F(ControllerCommandsTest, OperandBackupAndRestoreReachTheController)
{
    m_controller->withState([](qzvsim::VjqControllerState &s) {
        for (int i = 0; i < 256; ++i)
            s.registers[std::size_t(i)] = std::uint16_t(3000 + i);
    });
    const std::string path = m_dir.filePath("plant.JQXOp").toStdString();
    struct Case
    {
        int id;
        const char *prefix; // of the commands that carry the values
    };
    for (const Case c : {Case{ID_OPERAND_BACKUP, "DR"}, Case{ID_OPERAND_RESTORE, "MR"}}) {
        m_controller->clearCommandLog();
        if (c.id == ID_OPERAND_RESTORE) {
            m_controller->withState([](qzvsim::VjqControllerState &s) {
                std::fill(s.registers.begin(), s.registers.end(), std::uint16_t(0));
            });
        }
        OperandBackupRun::State end = OperandBackupRun::State::Idle;
        apptest::WhenModal<COperandsSaveRestore>([&](COperandsSaveRestore *d) {
            for (int g = 1; g <= kOperandGroupCount; ++g)
                d->GroupCheck(g)->setChecked(g == 2);
            d->FirstEdit(2)->setValue(0);
            d->LastEdit(2)->setValue(40);
            d->FileCombo()->setEditText(QString::fromStdString(path));
            d->StartButton()->click();
            QTest::qWaitFor([d] { return d->Run()->state() != OperandBackupRun::State::Running; }, 20000);
            end = d->Run()->state();
            d->reject();
        });
        EXPECT_TRUE(GetApp()->OnCommand(c.id));
        EXPECT_EQ(end, OperandBackupRun::State::Done) << c.prefix;
        const std::vector<std::string> commands = sent(c.prefix);
        // The controller answers six values a read: 41 registers take seven reads; a write takes 16.
        ASSERT_EQ(commands.size(), c.id == ID_OPERAND_BACKUP ? 7u : 3u) << c.prefix;
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
        // Each command goes out at least 25 ms after the one before, however fast the answer came.
        // The middle gap is taken, so that one command held up on a loaded machine does not count.
        const std::vector<std::string> log = m_controller->commandLog();
        const auto times = m_controller->commandTimes();
        std::vector<double> gaps;
        for (std::size_t i = 1; i < log.size(); ++i)
            if (log[i].rfind(c.prefix, 0) == 0 && log[i - 1].rfind(c.prefix, 0) == 0)
                gaps.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
        ASSERT_FALSE(gaps.empty()) << c.prefix;
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        EXPECT_GE(gaps[gaps.size() / 2], 24.0) << c.prefix;
    }
    const auto registers = m_controller->state().registers;
    for (int i = 0; i <= 40; ++i)
        EXPECT_EQ(registers[std::size_t(i)], 3000 + i) << i;
    EXPECT_EQ(registers[41], 0);
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
}

TEST_F(ControllerCommandsTest, UploadRefusesAPackageWhoseEntriesAreDamaged)
{
    using testsupport::CraftedEntry;
    const CraftedEntry projectFile{"Project.QDN", "[PROJECT]\r\nTARGET=PRV1\r\n", {}, {}};
    const std::string program = "l E0.0";
    struct Case
    {
        const char *name; // of the new project
        std::vector<CraftedEntry> entries;
        const char *reason; // empty: the project is created
    };
    const Case cases[] = {
        {"CUT", {projectFile, {"MAIN.awl", std::string(100, 'x'), 29148, {}}},
         "The entry MAIN.awl is damaged: it holds 100 of the 29148 bytes it declares."},
        {"FLIPPED", {projectFile, {"MAIN.awl", program, {}, testsupport::ContentCrc(program) ^ 0x10}},
         "The entry MAIN.awl is damaged: its CRC is"},
        {"WHOLE", {projectFile, {"MAIN.awl", program, {}, {}}}, ""},
    };
    m_controller->withState([](qzvsim::VjqControllerState &s) { s.runFile = "A:\\PROJECT.RUN"; });
    for (const Case &c : cases) {
        const std::string zip = m_dir.filePath("package.zip").toStdString();
        ASSERT_TRUE(testsupport::WriteCraftedZip(zip, c.entries)) << c.name;
        m_files->put("A:\\PROJECT.ZIP", apptest::ReadFile(QString::fromStdString(zip)).toStdString());
        m_boxes.clear();
        const QString name = QString::fromLatin1(c.name);
        apptest::WhenModal<CProjectDialog>([name](CProjectDialog *dialog) {
            dialog->NameEdit()->setText(name);
            dialog->accept();
        });
        EXPECT_TRUE(GetApp()->OnCommand(ID_PROJECT_UPLOAD));
        const QString folder = m_dir.filePath("projects/" + name);
        if (*c.reason == '\0') {
            EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
            EXPECT_EQ(apptest::ReadFile(folder + "/MAIN.awl"), QByteArray::fromStdString(program));
            EXPECT_NE(m_bar.text.find("New project WHOLE has been created"), std::string::npos) << m_bar.text;
            continue;
        }
        ASSERT_EQ(m_boxes.size(), 1u) << c.name;
        EXPECT_NE(m_boxes[0].find(std::string("Could not create new project ") + c.name), std::string::npos) << m_boxes[0];
        EXPECT_NE(m_boxes[0].find(c.reason), std::string::npos) << m_boxes[0];
        EXPECT_NE(m_bar.text.find(c.reason), std::string::npos) << m_bar.text;
        EXPECT_EQ(m_bar.text.find("has been created"), std::string::npos) << m_bar.text;
        EXPECT_FALSE(QFileInfo::exists(folder)) << c.name;
    }
}

} // namespace
