/*
 * Brings the application into a known state before each test and takes it down again, working on
 * the one object GetApp() returns. The profile is replaced first, because InitInstance reads its
 * settings from there. The online fixture also starts a simulator, writes its address into the
 * profile and swaps the message and upload hooks for recorders. TearDown runs even when an
 * assertion ended SetUp early, so it has to cope with a half-built fixture.
 */
#include "app/tests/appfixtures.h"

#include "app/application.h"
#include "appservices/cisettings.h"
#include "app/splashwnd.h"
#include "app/terminallayers.h"
#include "app/tests/apptestsupport.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/userprofile.h"
#include "project/jqxproject.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/model/qzvdocservices.h"

#include <QCoreApplication>

namespace apptest {

void FreshAppTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    UseFreshProfile(m_dir);
    SetCiIpOverride({});
}

void FreshAppTest::TearDown()
{
    // Ends a splash the test left standing, while the application it belongs to still runs.
    CSplashWnd::HideSplash();
    CancelPendingAnswers();
    GetApp()->ExitInstance();
    // Lets events queued by the shutdown run now instead of in the next test.
    QCoreApplication::processEvents();
}

std::string FreshAppTest::path(const char *name) const
{
    return m_dir.filePath(QString::fromLatin1(name)).toStdString();
}

void StartedAppTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    UseFreshProfile(m_dir);
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    SetProjectsDir(m_dir.filePath("projects").toStdString());
}

void StartedAppTest::TearDown()
{
    CancelPendingAnswers();
    GetApp()->GetProject()->Close();
    GetApp()->ExitInstance();
    QCoreApplication::processEvents();
}

void OnlineAppTest::SetUp()
{
    ASSERT_TRUE(m_dir.isValid());
    UseFreshProfile(m_dir);
    // The access library is built beside the program.
    CControllerLink::SetLibraryFolder(BinFolder());
    m_terminal = std::make_shared<qzvsim::QzvModelTerminal>();
    m_sim = std::make_unique<qzvsim::TerminalSimulator>(m_terminal);
    std::string error;
    ASSERT_TRUE(m_sim->start(&error)) << error;
    auto &profile = plat::UserProfile::instance();
    profile.writeInt("PREFERENCES", "CI_METHOD", 1);
    profile.writeString("PREFERENCES", "IP_CI_ADDRESS", m_sim->address().c_str());
    // Called after the simulator's settings are written and before the start, so a derived fixture
    // can override them.
    PrepareProfile(profile);
    CQZVChildFrame::SetRefreshInterval(-1);
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CSplashWnd::HideSplash();
    m_oldUi = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
        m_messages.push_back(text);
        return 1;
    });
    CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned) {
        m_messages.push_back(text);
        return 1;
    };
    // Every switch to online sends Refresh, which runs the document's full upload. The online
    // functions are opened first, so that they do not put their own upload in place of this one.
    ASSERT_TRUE(OpenTerminalLayer(TerminalLayer::Online));
    CQZVDocServices::instance().runUpload = [this](QZVUploadJob &) {
        ++m_fullUploads;
        return false;
    };
}

void OnlineAppTest::TearDown()
{
    CancelPendingAnswers();
    // The recorders capture this fixture, so none may stay registered once it is destroyed.
    SetUiMessageBoxHandler(m_oldUi);
    GetApp()->GetProject()->Close();
    GetApp()->ExitInstance();
    CQZVDocServices::instance().runUpload = nullptr;
    CQZVDocServices::instance().messageBox = nullptr;
    // The link is closed while the simulator still runs, so its peer is there until the end.
    g_pTerminalLink->Close();
    // Null when SetUp stopped before the simulator was made.
    if (m_sim)
        m_sim->stop();
    CControllerLink::SetLibraryFolder({});
    QCoreApplication::processEvents();
}

} // namespace apptest
