// The editor frame online against the terminal simulator: going online through the access
// library, the periodic refresh, and the reconnection after a failed refresh.

#include "apptestsupport.h"
#include "appfixtures.h"

#include "app/application.h"
#include "appservices/appframehooks.h"
#include "appservices/cisettings.h"
#include "app/splashwnd.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/editor/qzvkonfview.h"
#include "ui/uimessagebox.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

class OnlineFrameTest : public apptest::OnlineAppTest
{
protected:
    void PrepareProfile(plat::UserProfile &profile) override
    {
        profile.writeInt("PREFERENCES", "ONLINE_REFRESH_INTERVAL", 200);
        profile.writeInt("Wizard", "StartUp", 1);
    }
    void SetUp() override
    {
        apptest::OnlineAppTest::SetUp();
        if (HasFatalFailure())
            return;
        m_frame = GetApp()->GetMainWnd();
    }

    CQZVChildFrame *m_frame = nullptr;
};

TEST_F(OnlineFrameTest, AddressPaneShowsTheTerminalsTotalsOnline)
{
    const std::string file = m_dir.filePath(QStringLiteral("pane.qzv")).toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    CQZVKonfDoc *doc = GetApp()->GetDocument();
    QLabel *pane = m_frame->GetAddressPane();
    ASSERT_NE(pane, nullptr);
    m_frame->UpdateCommandStates();
    const QString editor = pane->text();
    ASSERT_FALSE(editor.isEmpty());

    m_frame->SendCommand(32865);
    ASSERT_TRUE(m_frame->IsOnline());
    m_frame->UpdateCommandStates();
    // The upload is stubbed: the terminal's document stays empty.
    EXPECT_EQ(pane->text().toStdString(), doc->GetAddressPaneText());
    EXPECT_NE(pane->text(), editor);

    m_frame->SendCommand(32864);
    m_frame->UpdateCommandStates();
    EXPECT_EQ(pane->text(), editor);
}

TEST_F(OnlineFrameTest, GoesOnlineRefreshesAndReconnectsAfterAFailedRefresh)
{
    EXPECT_STREQ(GetConnectString(), ("TCPIP " + m_sim->address()).c_str());
    m_frame->SendCommand(32865);
    ASSERT_TRUE(m_frame->IsOnline());
    EXPECT_TRUE(IsOnlineMode());
    EXPECT_TRUE(m_frame->windowTitle().contains(QStringLiteral("[ONLINE TCPIP ")));
    EXPECT_EQ(m_fullUploads, 1);
    if (auto *list = qobject_cast<CQZVKonfView *>(m_frame->GetLowerView())) { // no online view built in
        EXPECT_TRUE(list->IsReadOnly());
    }
    // Online while online does nothing.
    m_frame->SendCommand(32865);
    EXPECT_EQ(m_fullUploads, 1);

    // The periodic refresh reads module diagnosis and process data of the terminal.
    m_terminal->clearCommandLog();
    ASSERT_TRUE(apptest::WaitFor([&] { return m_terminal->commandLog().size() >= 3; }, 5000));

    // The terminal stops answering for a while: the refresh fails and the frame goes online anew.
    m_sim->setFault(qzvsim::TerminalSimulator::Fault::Silent, 3);
    ASSERT_TRUE(apptest::WaitFor([&] { return m_fullUploads >= 2; }, 15000));
    ASSERT_TRUE(apptest::WaitFor([&] { return m_frame->IsOnline(); }, 5000));
    EXPECT_TRUE(g_pTerminalLink->IsOpen());
    m_terminal->clearCommandLog();
    ASSERT_TRUE(apptest::WaitFor([&] { return m_terminal->commandLog().size() >= 3; }, 5000));

    // Back to the editor: the link closes and the document is editable again.
    m_frame->SendCommand(32864);
    EXPECT_FALSE(m_frame->IsOnline());
    EXPECT_FALSE(IsOnlineMode());
    EXPECT_FALSE(g_pTerminalLink->IsOpen());
    EXPECT_FALSE(m_frame->windowTitle().contains(QStringLiteral("[ONLINE")));
    auto *list = qobject_cast<CQZVKonfView *>(m_frame->GetLowerView());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->IsReadOnly());
}

TEST_F(OnlineFrameTest, WhileRefreshReadsTheTerminalThePaneAndPictureSaySo)
{
    const std::string file = m_dir.filePath(QStringLiteral("refresh.qzv")).toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    QString pane;
    QImage picture;
    CQZVDocServices::instance().runUpload = [&](QZVUploadJob &) {
        ++m_fullUploads;
        m_frame->UpdateCommandStates();
        pane = m_frame->GetAddressPane()->text();
        picture = m_frame->GetUpperView()->grab().toImage();
        return false;
    };
    m_frame->SendCommand(32865); // going online runs Refresh
    ASSERT_EQ(m_fullUploads, 1);
    EXPECT_EQ(pane, QStringLiteral("Reading the terminal..."));
    EXPECT_FALSE(pane.contains(QStringLiteral("empty")));
    if (!qEnvironmentVariableIsEmpty("QZV_SHOTS"))
        picture.save(QStringLiteral("/tmp/shot_refreshing.png"));
    m_frame->SendCommand(32864);
    // The picture carries the same words instead of the picture of an empty terminal.
    GetApp()->GetDocument()->DeleteContents();
    const QImage empty = m_frame->GetUpperView()->grab().toImage();
    ASSERT_EQ(empty.size(), picture.size());
    EXPECT_NE(empty, picture);
}

// The terminal goes away for good while online (silent, or vanished: the line hung up and the
// sockets silent); the reconnection's login finds nobody and the user closes its dialog, as a user
// would. The program tells at once, in one notice that is already open when the login dialog waits
// for the user, that the connection to the terminal (by name) was lost, and at the end that it is
// offline; no message box says it a second time.
void ExpectALostConnectionToldAtOnceAndOnce(CQZVChildFrame *frame, qzvsim::TerminalSimulator &sim,
                                            std::vector<std::string> &messages, bool vanish)
{
    frame->SendCommand(32865);
    ASSERT_TRUE(frame->IsOnline());
    const std::string terminal = GetConnectString();
    messages.clear();
    int logins = 0;
    bool toldBeforeLogin = true;
    std::vector<QMessageBox *> notices;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QMessageBox *notice = frame->GetLostConnectionNotice();
        if (notice && notice->isVisible() && std::find(notices.begin(), notices.end(), notice) == notices.end())
            notices.push_back(notice);
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *login = qobject_cast<QDialog *>(widget);
            auto *retry = login ? login->findChild<QPushButton *>(QStringLiteral("1")) : nullptr;
            auto *close = login ? login->findChild<QPushButton *>(QStringLiteral("2")) : nullptr;
            if (login && login->objectName() == "130" && login->isVisible() && retry && retry->isEnabled() && close) {
                ++logins;
                toldBeforeLogin = toldBeforeLogin && notice && notice->isVisible();
                close->click();
            }
        }
    });
    closer.start(20);
    if (vanish)
        sim.vanish();
    else
        sim.setFault(qzvsim::TerminalSimulator::Fault::Silent, -1);
    ASSERT_TRUE(apptest::WaitFor([&] { return !frame->IsOnline(); }, 30000));
    apptest::WaitFor([] { return false; }, 300); // nothing more follows
    closer.stop();
    EXPECT_FALSE(IsOnlineMode());
    EXPECT_FALSE(g_pTerminalLink->IsOpen());
    if (!vanish)
        EXPECT_EQ(logins, 1);
    EXPECT_TRUE(toldBeforeLogin) << "the login dialog waited for the user before the loss was told";
    ASSERT_EQ(notices.size(), 1u);
    QMessageBox *notice = frame->GetLostConnectionNotice();
    ASSERT_EQ(notice, notices.front());
    EXPECT_TRUE(notice->isVisible());
    const std::string text = notice->text().toStdString();
    EXPECT_NE(text.find("connection to the terminal " + terminal + " was lost"), std::string::npos) << text;
    EXPECT_NE(text.find("offline"), std::string::npos) << text;
    for (const std::string &message : messages)
        EXPECT_EQ(message.find("was lost"), std::string::npos) << message;
    notice->close();
    sim.setFault(qzvsim::TerminalSimulator::Fault::None);
}

TEST_F(OnlineFrameTest, ALostConnectionIsToldAtOnceAndOnce)
{
    ExpectALostConnectionToldAtOnceAndOnce(m_frame, *m_sim, m_messages, false);
    EXPECT_EQ(GetConnectString(), "TCPIP " + m_sim->address());
}

TEST_F(OnlineFrameTest, AVanishedTerminalIsToldAtOnceAndOnce)
{
    ExpectALostConnectionToldAtOnceAndOnce(m_frame, *m_sim, m_messages, true);
}

// The same terminal on a serial line (the simulator's pseudo-terminal behind a port name).
class OnlineFrameSerialTest : public OnlineFrameTest
{
protected:
    void PrepareProfile(plat::UserProfile &profile) override
    {
        OnlineFrameTest::PrepareProfile(profile);
        profile.writeString("COMPORTS", "COM40", m_sim->ptyPath().c_str());
        profile.writeInt("PREFERENCES", "CI_METHOD", 0);
        profile.writeString("PREFERENCES", "COM_CI_PORT", "COM40");
    }
};

TEST_F(OnlineFrameSerialTest, ALostConnectionIsToldAtOnceAndOnce)
{
    ExpectALostConnectionToldAtOnceAndOnce(m_frame, *m_sim, m_messages, false);
    EXPECT_EQ(std::string(GetConnectString()).rfind("TCPIP", 0), std::string::npos) << GetConnectString();
}

TEST_F(OnlineFrameSerialTest, AHungUpLineIsToldAtOnceAndOnce)
{
    ExpectALostConnectionToldAtOnceAndOnce(m_frame, *m_sim, m_messages, true);
}

TEST_F(OnlineFrameTest, ClosingTheWindowWhileOnlineLeavesOnlineModeFirst)
{
    m_frame->SendCommand(32865);
    ASSERT_TRUE(m_frame->IsOnline());
    EXPECT_TRUE(m_frame->close());
    EXPECT_FALSE(m_frame->IsOnline());
    EXPECT_FALSE(IsOnlineMode());
    EXPECT_FALSE(g_pTerminalLink->IsOpen());
}

TEST_F(OnlineFrameTest, NoReconnectionWhileAMessageBoxIsOpen)
{
    m_frame->SendCommand(32865);
    ASSERT_TRUE(m_frame->IsOnline());
    m_sim->setFault(qzvsim::TerminalSimulator::Fault::Silent, -1);
    // While a box is open (the message-box routine's mark) failed refreshes are dropped: no new
    // login, still online.
    SetMessageBoxOpen(1);
    QTest::qWait(3000);
    SetMessageBoxOpen(0);
    EXPECT_EQ(m_fullUploads, 1);
    EXPECT_TRUE(m_frame->IsOnline());
    m_sim->setFault(qzvsim::TerminalSimulator::Fault::None);
    m_frame->SendCommand(32864);
}

} // namespace
