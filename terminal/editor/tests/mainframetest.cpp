// The frame's bars: toolbar layout saved and restored, reset, docking state verification,
// the registered message that identifies the program, and the editor frame's mode switch
// without a terminal.

#include "shell/mainframe.h"
#include "shell/logo.h"

#include <QAction>

#include "appservices/appframehooks.h"
#include "appservices/registeredmessages.h"
#include "link/qzvterminallink.h"
#include "platform/messages.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/editor/qzvkonfview.h"
#include "ui/uimessagebox.h"

#include "viewsfixture.h"

#include <QApplication>
#include <QDockWidget>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QTemporaryDir>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_oldProfile = plat::UserProfile::instance().path();
        plat::UserProfile::instance().setPath(m_dir.filePath(QStringLiteral("profile.ini")).toStdString());
        CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned) {
            m_messages.push_back(text);
            return QZVMsg::IdOk;
        };
        m_oldUiHandler = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            m_messages.push_back(text);
            return 1;
        });
    }
    void TearDown() override
    {
        CQZVDocServices::instance().messageBox = nullptr;
        SetUiMessageBoxHandler(m_oldUiHandler);
        CAppFrameHooks::instance().closeProject = nullptr;
        plat::UserProfile::instance().setPath(m_oldProfile);
    }

    QTemporaryDir m_dir;
    std::string m_oldProfile;
    std::vector<std::string> m_messages;
    UiMessageBoxHandler m_oldUiHandler;
};

TEST_F(MainFrameTest, ToolbarLayoutIsSavedRestoredAndReset)
{
    std::vector<int> custom;
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.OnCreate());
        EXPECT_EQ(frame.GetToolbarLayout().size(), 26u);
        EXPECT_EQ(frame.GetToolbarLayout(), frame.GetInitialToolbarLayout());
        custom = {57601, 0, 32865, 32864};
        frame.SetToolbarLayout(custom);
        EXPECT_TRUE(frame.OnClose());
    }
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.OnCreate());
        EXPECT_EQ(frame.GetToolbarLayout(), custom);
        frame.ResetToolbar();
        EXPECT_EQ(frame.GetToolbarLayout().size(), 26u);
    }
    // Ids the toolbar does not own are not placed.
    CMainFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    frame.SetToolbarLayout({57601, 12345});
    EXPECT_EQ(frame.GetToolbarLayout(), std::vector<int>{57601});
}

TEST_F(MainFrameTest, DockingStateNamingAnUnknownBarIsIgnored)
{
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.OnCreate());
        frame.GetCatalogDock()->setFloating(false);
        frame.addDockWidget(Qt::LeftDockWidgetArea, frame.GetCatalogDock());
        frame.GetCatalogDock()->show();
        EXPECT_TRUE(frame.OnClose());
    }
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.OnCreate());
        EXPECT_FALSE(frame.GetCatalogDock()->isFloating());
        EXPECT_EQ(frame.dockWidgetArea(frame.GetCatalogDock()), Qt::LeftDockWidgetArea);
    }
    plat::UserProfile::instance().writeString("DockBarState", "Bars", "59392,59412,59647");
    CMainFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    EXPECT_TRUE(frame.GetCatalogDock()->isFloating()); // the default place
}

TEST_F(MainFrameTest, ClosingWhenTheProjectCloseIsCancelledKeepsTheFrame)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    CAppFrameHooks::instance().closeProject = [] { return false; };
    EXPECT_FALSE(frame.OnClose());
    // The layout was saved all the same.
    EXPECT_FALSE(plat::UserProfile::instance().getString("Customize", "ToolBar03").empty());
}

TEST_F(MainFrameTest, AnswersIAmAJqxProgram)
{
    CMainFrame frame;
    EXPECT_EQ(plat::SendMessage(frame.GetSafeHwnd(), RegisterIAmAJQXProgramMsg(), 0, 0), 1);
}

TEST_F(MainFrameTest, HelpWithoutHelpFileShowsOneMessage)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    CAppFrameHooks::instance().helpFile = m_dir.filePath(QStringLiteral("missing.chm")).toStdString();
    frame.SendCommand(FrameCmd::Help);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Failed to launch help.");
}

TEST_F(MainFrameTest, ContextHelpIsOfferedAndTheLogoPointsAtAReservedAddress)
{
    struct Frame : CMainFrame
    {
        using CMainFrame::OnUpdateCmdUI;
    } frame;
    ASSERT_TRUE(frame.OnCreate());
    // Context help is offered; without a help file a click in its mode says so.
    QAction action;
    action.setEnabled(false);
    EXPECT_TRUE(frame.OnUpdateCmdUI(FrameCmd::ContextHelp, &action));
    EXPECT_TRUE(action.isEnabled());
    // Without a setting of its own the logo leads to an example address, never a real site.
    EXPECT_TRUE(frame.GetLogo()->text().endsWith(QStringLiteral(".example"))) << frame.GetLogo()->text().toStdString();
}

TEST_F(MainFrameTest, EditorFrameStaysOfflineWhenTheTerminalCannotBeReached)
{
    CQZVKonfDoc doc;
    doc.OnNewDocument();
    CQZVChildFrame frame(&doc);
    ASSERT_TRUE(frame.Create());
    QWidget *list = frame.GetLowerView();
    ASSERT_NE(qobject_cast<CQZVKonfView *>(list), nullptr);
    // Editor while in the editor: nothing asked, nothing reloaded.
    frame.SendCommand(FrameCmd::Editor);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(frame.GetLowerView(), list);
    // No access library beside the test: the link reports it and the frame stays in the editor.
    CQZVFrameLink &link = CQZVFrameLink::instance();
    link.openAndLogin = [](HWND owner, const char *connection) {
        return CQZVFrameLink::OpenAndLogin(*g_pTerminalLink, owner, connection);
    };
    plat::UserProfile::instance().writeInt("PREFERENCES", "CI_METHOD", 1);
    frame.SendCommand(FrameCmd::Online);
    EXPECT_FALSE(frame.IsOnline());
    EXPECT_FALSE(IsOnlineMode());
    EXPECT_EQ(frame.GetLowerView(), list);
    EXPECT_FALSE(m_messages.empty());
    link = CQZVFrameLink();
}

} // namespace

namespace {

TEST_F(MainFrameTest, LogoShowsItsAddressAndGivesWayToTheToolbar)
{
    plat::UserProfile::instance().writeString("PREFERENCES", "LOGO_URL", "https://example.invalid/");
    CMainFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    CLogo *logo = frame.GetLogo();
    ASSERT_NE(logo, nullptr);
    // Pointing at it shows the address in the message pane, leaving it the idle text.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(logo, &enter);
    EXPECT_EQ(frame.GetMessagePane()->text(), QStringLiteral("https://example.invalid/"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(logo, &leave);
    EXPECT_EQ(frame.GetMessagePane()->text(), QStringLiteral("For Help, press F1"));

    QPixmap picture(110, 26);
    picture.fill(Qt::blue);
    logo->SetBitmap(picture); // the program's pictures are not linked into this test
    logo->FitToBitmap();
    // Room to spare right of the toolbar's buttons: the logo shows.
    frame.resize(frame.GetToolBar()->sizeHint().width() + 300, 500);
    frame.show();
    QTest::qWait(20);
    frame.PlaceLogo();
    EXPECT_TRUE(logo->isVisible());
    // A narrow window: the toolbar reaches the logo, which hides.
    frame.resize(frame.GetToolBar()->sizeHint().width(), 500);
    QTest::qWait(20);
    frame.PlaceLogo();
    EXPECT_FALSE(logo->isVisible());
}

} // namespace
