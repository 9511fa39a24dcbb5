// The progress dialogs and the refresh job through the real terminal link and access library,
// against the simulator over UDP loopback and over a pseudo-terminal.
#include "terminal/online/qzvdownloaddlg.h"
#include "terminal/online/qzvrefreshjob.h"
#include "terminal/online/qzvuploaddlg.h"
#include "terminal/online/terminalonlineservices.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include "appservices/cisettings.h"
#include "corvane/corvane.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/messages.h"
#include "platform/userprofile.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/editor/qzveditorcommands.h"
#include "terminal/model/qzvkonfdoc.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/simfilesystem.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

using qzvsim::QzvModelTerminal;
using qzvsim::QzvSimTerminal;
using qzvsim::TerminalSimulator;

namespace {

// Closes a login dialog that would otherwise hang the test.
// The guard ends with the test, so that a later test's dialogs are left alone.
QObject *g_dialogGuard = nullptr;

void closeDialogsLater(int ms)
{
    // Qt drops a single-shot call when its context object is destroyed first, so deleting the
    // guard in TearDown cancels a timer that is still pending. With qApp as the context it would
    // fire into a later test.
    QTimer::singleShot(ms, g_dialogGuard ? g_dialogGuard : qApp, [] {
        // Whatever dialogs are visible when the time is up are rejected, progress dialogs
        // included, so ms also limits how long a test's own dialogs may stay open.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                dialog->reject();
    });
}

// Answers the next modal dialog named name (its object name) once it shows.
void answerDialog(const QString &name, const std::function<void(QDialog *)> &answer)
{
    // DoModal blocks its caller, so this must be called before the dialog opens; the timer then
    // fires inside the dialog's own event loop. The guard as parent ends the polling if the dialog
    // never shows.
    auto *timer = new QTimer(g_dialogGuard ? g_dialogGuard : qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, name, answer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            dialog && dialog->objectName() == name && dialog->isVisible()) {
            // Stopped before answer runs, because an answer that enters another event loop would
            // otherwise be called a second time. The timer is deleted later since its own signal
            // is still being delivered.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start(10);
}

// Each test gets a fresh simulated terminal, while the terminal link and the document services are
// global and have to be put back in TearDown. Module records taken from uploads belong to the
// fixture until freeRecords.
class LinkedJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadOnlineStrings();
        g_dialogGuard = new QObject;
        plat::UserProfile::instance().setPath(m_profile.filePath("profile.ini").toStdString());
        CControllerLink::SetLibraryFolder(CorvaneFolder());
        terminal = std::make_shared<QzvModelTerminal>();
        ASSERT_TRUE(terminal->loadConfiguration(WriteQzvFixture(FullTerminalModules())));
        // Message boxes are recorded and answered with OK, so none blocks the test. The hook
        // captures this fixture and therefore has to be cleared before the fixture is destroyed.
        CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned) {
            messages.push_back(text);
            return QZVMsg::IdOk;
        };
    }
    void TearDown() override
    {
        // Pending dialog timers go first. The link is closed while the simulator still runs, as
        // sim is destroyed only with the fixture, after TearDown.
        delete g_dialogGuard;
        g_dialogGuard = nullptr;
        g_pTerminalLink->Close();
        CQZVDocServices::instance().messageBox = nullptr;
    }

    // Starts the simulator and goes online through the terminal link.
    void goOnline(std::shared_ptr<qzvsim::SimPersonality> far, bool serial)
    {
        sim = std::make_unique<TerminalSimulator>(far);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        const std::string connection = serial ? sim->serialConnection(115200) : sim->ipConnection();
        ASSERT_EQ(g_pTerminalLink->Open(owner.handle(), connection.c_str()), 0);
        // Armed before the login, because StartLogin may not return while a dialog waits for
        // input.
        closeDialogsLater(15000);
        ASSERT_EQ(g_pTerminalLink->StartLogin(owner.handle(), 0, LOGIN_CLOSE_ON_SUCCESS | LOGIN_NO_RESULT_MESSAGE), 1);
    }

    // A modal upload; on success the records are kept in records.
    int upload(OperationMask mask, int moduleIndex, std::string *status = nullptr)
    {
        // The tests pass 48 as moduleIndex to read all slots, or a slot number such as 9 to read
        // just that one.
        CQZVUploadDlg dlg;
        dlg.m_autoClose = 1;
        dlg.Engine().m_operationMask = mask;
        dlg.Engine().m_moduleIndex = moduleIndex;
        const int result = dlg.DoModal();
        if (status)
            *status = dlg.Engine().StatusText();
        // Ownership moves from the engine to records: the older record is freed, the new pointer
        // taken and the engine's slot cleared before FreeResults runs. A slot that came back empty
        // leaves the earlier record in place.
        for (int slot = 0; slot < 48; ++slot) {
            if (dlg.Engine().m_modules[slot]) {
                FreeModule(records[slot]);
                records[slot] = dlg.Engine().m_modules[slot];
                dlg.Engine().m_modules[slot] = nullptr;
            }
        }
        dlg.Engine().FreeResults();
        return result;
    }

    void freeRecords()
    {
        // The loop variable is a reference, so the array entry itself becomes null and the
        // destructor can call this again after a test already has.
        for (ModuleRecord *&rec : records) {
            FreeModule(rec);
            rec = nullptr;
        }
    }

    QTemporaryDir m_profile;
    // Supplies a window handle for the link calls; messages sent to it are ignored.
    plat::MessageTarget owner{[](UINT, WPARAM, LPARAM) -> LRESULT { return 0; }};
    std::shared_ptr<QzvModelTerminal> terminal;
    std::unique_ptr<TerminalSimulator> sim;
    // Owning pointers, indexed by slot; null where nothing was uploaded.
    ModuleRecord *records[48] = {};
    std::vector<std::string> messages;

public:
    ~LinkedJobsTest() override { freeRecords(); }
};

// Reads all 48 slots, changes one output and one parameter byte in slot 9, downloads these, then
// uploads the slot again to prove that the values reached the terminal.
TEST_F(LinkedJobsTest, FullUploadOverUdpThenDownloadReadBack)
{
    goOnline(terminal, false);
    ASSERT_EQ(upload(0xC504EF | QZVOp::ForceTable | QZVOp::IdleTable | QZVOp::UpFailSafeTable, 48), QDialog::Accepted);
    // A copy of the simulator's state, so the comparison does not depend on later changes in the
    // terminal.
    const QzvSimTerminal t = terminal->terminal();
    for (int slot = 0; slot < 48; ++slot) {
        ASSERT_NE(records[slot], nullptr) << slot;
        EXPECT_EQ(records[slot]->typeCode, t.modules[std::size_t(slot)].typeCode);
        EXPECT_EQ(std::uint32_t(records[slot]->serialNumber), t.modules[std::size_t(slot)].serial);
    }
    EXPECT_EQ(g_pTerminalLink->GetBusyCount(), 0);

    // Outputs follow the inputs in channelTable. The fixture gives slot 9 no inputs and eight
    // outputs, so this is entry 0 + 5, the sixth output.
    ChannelEntry &out = records[9]->channelTable[records[9]->inputCount + 5];
    out.forced = 1;
    out.forceValue = 1;
    records[9]->paramImage[3] = 0x99;
    CQZVDownloadDlg dlg;
    dlg.m_autoClose = 1;
    dlg.Engine().m_operationMask = QZVOp::ForceTable | QZVOp::Parameters;
    dlg.Engine().m_moduleIndex = 9;
    // The record is only lent to the engine; records keeps the pointer and freeRecords releases it
    // after the download.
    dlg.Engine().m_modules[9] = records[9];
    ASSERT_EQ(dlg.DoModal(), QDialog::Accepted) << dlg.Engine().StatusText();
    // Without this, an upload that returned nothing for slot 9 would leave the edited record in
    // place, and the checks below would compare it with itself.
    freeRecords();
    ASSERT_EQ(upload(QZVOp::ForceTable | QZVOp::Parameters, 9), QDialog::Accepted);
    EXPECT_EQ(records[9]->channelTable[records[9]->inputCount + 5].forced, 1);
    EXPECT_EQ(records[9]->paramImage[3], 0x99);
}

// The controller relays commands carrying the prefix !49 to the terminal. The logs show both
// sides: the controller receives !49DM47, the terminal plain DM47, and DF goes to the controller
// without a prefix.
TEST_F(LinkedJobsTest, TerminalBehindAControllerOverAPseudoTerminal)
{
    auto controller = std::make_shared<qzvsim::VjqControllerPersonality>(std::make_shared<qzvsim::SimFileSystem>());
    controller->setTerminal(terminal);
    // The first number of this answer, 4, is expected in ykvDiagnosis[0] of slot 0.
    controller->addCommand("DF", [](const std::string &) { return qzvsim::SimReply::ok("=4,5,6"); });
    goOnline(controller, true);
    ASSERT_EQ(CControllerLink::RemotePlatform(), REMOTE_VJQ);
    ASSERT_EQ(upload(QZVOp::Parameters, 48), QDialog::Accepted);
    EXPECT_EQ(records[0]->ykvDiagnosis[0], 4); // asked of the controller itself
    const std::vector<std::string> seen = terminal->commandLog();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "DM47"), seen.end());
    const std::vector<std::string> relayed = controller->commandLog();
    EXPECT_NE(std::find(relayed.begin(), relayed.end(), "!49DM47"), relayed.end());
    EXPECT_NE(std::find(relayed.begin(), relayed.end(), "DF"), relayed.end());
}

TEST_F(LinkedJobsTest, LockedTerminalAsksForThePassword)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.writeAccess = false;
        t.password = "4711";
    });
    goOnline(terminal, false);
    // The wrong password comes first, while forceMode is still 0; after the accepted one it is 1
    // and a refused change could no longer be told from a successful one.
    for (const char *entered : {"1234", "4711"}) {
        SCOPED_TRACE(entered);
        // Makes messages[0] the first message of this round and not of the one before.
        messages.clear();
        answerDialog("137", [entered](QDialog *dialog) {
            auto *edit = dialog->findChild<QLineEdit *>("1026");
            edit->setText("47115"); // longer than a terminal password
            EXPECT_EQ(edit->text(), "4711");
            edit->setText(entered);
            dialog->findChild<QPushButton *>("1")->click();
        });
        CQZVDownloadDlg dlg;
        dlg.m_autoClose = 1;
        dlg.Engine().m_operationMask = QZVOp::ForceMode;
        dlg.Engine().m_forceMode = 1;
        const int result = dlg.DoModal();
        ASSERT_GE(messages.size(), 1u);
        EXPECT_EQ(messages[0].substr(0, 24), "If you modify settings, ");
        // Converted to std::string because comparing two char pointers would compare addresses,
        // not text.
        if (std::string(entered) == "4711") {
            EXPECT_EQ(result, QDialog::Accepted) << dlg.Engine().StatusText();
            EXPECT_EQ(terminal->terminal().forceMode, 1);
        } else {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(messages.back(), "The password is not correct.");
            EXPECT_EQ(terminal->terminal().forceMode, 0);
        }
    }
}

TEST_F(LinkedJobsTest, FailedUploadShowsTheCopyableLogWithMaskedPasswords)
{
    goOnline(terminal, false);
    // Replaced after the login, so just the upload meets the silent DL command. A reply of kind
    // none reaches the engine as a time-out.
    sim->personality().addCommand("DL", [](const std::string &) { return qzvsim::SimReply::none(); });
    CQZVUploadDlg dlg;
    dlg.m_autoClose = 1;
    dlg.Engine().m_operationMask = QZVOp::WriteAccess | QZVOp::UpMenuSet;
    answerDialog("614", [](QDialog *dialog) {
        auto *log = dialog->findChild<QListWidget *>("2018");
        auto *copy = dialog->findChild<QPushButton *>("57634");
        auto *close = dialog->findChild<QPushButton *>("2");
        // The answer runs as soon as the dialog shows, when the log may still be hidden. A second
        // timer waits for the log, and as a child of the dialog it ends with it.
        auto *timer = new QTimer(dialog);
        QObject::connect(timer, &QTimer::timeout, dialog, [=] {
            if (!log->isVisible())
                return;
            timer->stop();
            EXPECT_TRUE(copy->isVisible());
            EXPECT_EQ(close->text(), "Close");
            copy->click();
            close->click();
        });
        timer->start(20);
    });
    EXPECT_EQ(dlg.DoModal(), QDialog::Rejected);
    EXPECT_EQ(dlg.Engine().StatusText(), "Command 'DL' failed.");
    // The copied log must show the password command masked and the time-out that ended the upload.
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains("PW=****\r\n")) << copied.toStdString();
    EXPECT_FALSE(copied.contains("7391"));
    EXPECT_TRUE(copied.contains("<-- timeout.\r\n"));
    EXPECT_EQ(g_pTerminalLink->GetBusyCount(), 0);
}

// The same job runs twice, once to its end and once with the terminal disappearing midway. No
// dialog is involved: the frame passes link replies to the job and collects the completion
// messages.
TEST_F(LinkedJobsTest, RefreshJobEndsFailedWhenTheTerminalVanishes)
{
    goOnline(terminal, true);
    UINT complete = GetUploadCompleteMsg();
    std::vector<WPARAM> ends;
    CQZVRefreshJob job(0x402);
    // The handler refers to job and ends, so both are declared before the frame and outlive it.
    plat::MessageTarget frame([&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (int(message) == int(CQZVTerminalLink::GetReplyMessage()))
            return job.OnReply(w, l);
        if (message == complete)
            ends.push_back(w);
        return 0;
    });
    ASSERT_TRUE(job.Start(frame.handle()));
    ASSERT_TRUE(RunUntil([&] { return !ends.empty(); }, 30000));
    // A completion value of 0 means success; the lost job below reports 0x10000.
    EXPECT_EQ(ends[0], 0u);
    EXPECT_NE(job.Modules()[47], nullptr);

    CQZVRefreshJob lost(0x402);
    plat::MessageTarget frame2([&](UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (int(message) == int(CQZVTerminalLink::GetReplyMessage()))
            return lost.OnReply(w, l);
        if (message == complete)
            ends.push_back(w);
        return 0;
    });
    ASSERT_TRUE(lost.Start(frame2.handle()));
    // Lets more than 30 commands go out first, so that the connection breaks with part of the
    // upload already done.
    RunUntil([&] { return lost.Engine().CommandsSent() > 30; }, 10000);
    sim->vanish();
    ASSERT_TRUE(RunUntil([&] { return ends.size() == 2; }, 30000));
    EXPECT_EQ(ends[1], 0x10000u);
    EXPECT_NE(lost.Engine().StatusText().find("failed"), std::string::npos);
    // A failed job must not hand out the slots it had read before the break.
    for (int slot = 0; slot < 48; ++slot)
        EXPECT_EQ(lost.Modules()[slot], nullptr);
    EXPECT_EQ(g_pTerminalLink->GetBusyCount(), 0);
}

} // namespace

namespace {

// The document's commands through the hooks the online functions fill at start-up.
TEST_F(LinkedJobsTest, DocumentRefreshAndDownloadSettingsThroughTheRegisteredServices)
{
    RegisterTerminalOnlineServices();
    // goOnline is not used here, because the document opens the link through its own services.
    sim = std::make_unique<TerminalSimulator>(terminal);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    // These settings select the network: the connection string holds the simulator's address, and
    // neither COM1 nor 57600 appears in it.
    SetCiSettings(1, "COM1", 57600, sim->address(), false);
    EXPECT_EQ(std::string(GetTerminalConnectionString()), "TCPIP " + sim->address());

    // A marker value set before the refresh; finding 9 in the document afterwards shows that it
    // was read from the terminal.
    terminal->withTerminal([](QzvSimTerminal &t) { t.systemInfo[2] = 9; });
    CQZVKonfDoc doc;
    closeDialogsLater(15000);
    ASSERT_TRUE(CQZVDocServices::instance().openTerminal());
    ASSERT_TRUE(doc.OnRefresh());
    const QzvSimTerminal t = terminal->terminal();
    for (int slot = 0; slot < 48; ++slot) {
        ASSERT_NE(doc.GetModule(slot), nullptr) << slot;
        EXPECT_EQ(doc.GetModule(slot)->typeCode, t.modules[std::size_t(slot)].typeCode);
    }
    EXPECT_EQ(doc.m_systemInfo[2], 9);
    // Closed first, since the download below opens the link itself and must leave it closed again.
    CQZVDocServices::instance().closeTerminal();

    // Download Settings, system settings only: opens the link itself and writes SYS_DATA.
    doc.m_sysData[0] = 0x42;
    closeDialogsLater(15000);
    ASSERT_TRUE(CQZVEditorCommands::DownloadSettings(doc, false, false, true));
    EXPECT_EQ(terminal->terminal().systemParams[0], 0x42);
    EXPECT_FALSE(g_pTerminalLink->IsOpen());
}

} // namespace
