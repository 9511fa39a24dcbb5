// Start-up, switches, splash, message boxes and the call file of the application object.

#include "appfixtures.h"
#include "apptestsupport.h"

#include "app/application.h"
#include "app/callfile.h"
#include "appservices/appframehooks.h"
#include "appservices/cisettings.h"
#include "app/splashwnd.h"
#include "link/wizard.h"
#include "link/wizproject.h"
#include "platform/privateprofile.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/editor/qzvgraphview.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/editor/qzvkonfview.h"
#include "tests/support/filesizelimit.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Leaves the start to each test, so that a test can write profile values or files before it calls
// InitInstance.
class AppTest : public apptest::FreshAppTest
{
};

// Covers a start without a file argument on an empty profile: the document has no path, the splash
// is up and the default language has been written.
TEST_F(AppTest, StartsWithNewDocumentSplashAndSettings)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_NE(CSplashWnd::Instance(), nullptr);
    EXPECT_TRUE(GetApp()->GetDocument()->GetPathName().empty());
    EXPECT_EQ(plat::UserProfile::instance().getString("PREFERENCES", "LANGUAGE"), "GB");
    EXPECT_EQ(MnemonicSet, 1);
    // The one template: the module list below, the catalogue bar docked in the frame.
    EXPECT_NE(qobject_cast<CQZVKonfView *>(frame->GetLowerView()), nullptr);
    EXPECT_NE(frame->GetCatalogDock(), nullptr);
    // Separators are actions too and count towards the 26.
    EXPECT_EQ(frame->GetToolBar()->actions().size(), 26);
    // Every button shows a picture of its own.
    QSet<QByteArray> pictures;
    for (QAction *action : frame->GetToolBar()->actions()) {
        if (action->isSeparator())
            continue;
        // One fixed format makes the raw bytes comparable: 18 x 18 pixels of 4 bytes are 1296
        // bytes, with no padding at the end of a row.
        const QImage picture = action->icon().pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(18, 18)) << action->data().toInt();
        // Counts the pixels that are not fully transparent. An icon that failed to load would have
        // none of the 324, and the limit of 20 also catches a nearly empty one.
        int drawn = 0;
        for (int y = 0; y < 18; ++y)
            for (int x = 0; x < 18; ++x)
                drawn += qAlpha(picture.pixel(x, y)) != 0;
        EXPECT_GT(drawn, 20) << action->data().toInt();
        pictures.insert(QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes()));
    }
    // The set drops duplicates, so two buttons with the same picture would make this 17.
    EXPECT_EQ(pictures.size(), 18);
}

// Threads of Qt's global pool that this process has started so far.
static int pooledThreads()
{
    // Linux lists one folder per thread here, and comm holds the thread's name with a line break,
    // hence trimmed(). The kernel keeps 15 characters of a name, which "Thread (pooled)" just
    // fills. A thread that ends between the listing and the open is simply not counted.
    int count = 0;
    for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)")
            ++count;
    }
    return count;
}

// Guards the start-up cost: painting the first windows must not wake a pool thread for each
// processor.
TEST_F(AppTest, SplashAndMainWindowPaintWithOnePoolThreadAtMost)
{
    // The pool as a fresh process has it, whatever ran before in this one: no limit set by an
    // earlier start and no thread of it left. The pool's threads are detached: each is gone from
    // the process a moment after the pool has let it go.
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(QThread::idealThreadCount());
    ASSERT_TRUE(pool->waitForDone(30000));
    // waitForDone alone is not enough, since a finished thread may still be listed for a moment;
    // one left over would be counted against this start.
    ASSERT_TRUE(apptest::WaitFor([] { return pooledThreads() == 0; }, 30000));
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    frame->repaint();
    QTest::qWait(50); // the repaints that follow the first
    // A fill spread over the pool gets the one thread the pool always keeps; never one per processor.
    EXPECT_LE(pooledThreads(), 1);
}

// Counts the writes from outside, through the kernel's file notifications, so it does not matter
// which part of the closing code asks for them.
TEST_F(AppTest, ClosingTheMainWindowWritesTheProfileOnce)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // Every write of the profile puts a new file in its place.
    const QFileInfo profile(QString::fromLocal8Bit(qgetenv("QZV_PROFILE")));
    // Non-blocking, so that the read loop below ends with an error once the queue is empty instead
    // of waiting for another event.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched, not the file: a watch on the file would stay with the old one when a
    // new file takes its name. A rename into place arrives as IN_MOVED_TO, a write in place as
    // IN_CLOSE_WRITE, so either way of saving is noticed.
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(profile.absolutePath()).constData(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    ASSERT_TRUE(frame->close());
    int written = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        // One read can return several records of different length, so the loop steps through the
        // buffer record by record.
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Other files in the folder, such as a temporary one written before the rename, do not
            // count.
            if (event->len && profile.fileName() == QString::fromLocal8Bit(event->name))
                ++written;
            // A record is its fixed header plus len bytes of name, padding included; with a
            // 16-byte header and len 16 the next one starts 32 bytes on.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(written, 1);
    // All of it is there: the bars and the window placement.
    EXPECT_FALSE(plat::UserProfile::instance().getString("DockBarState", "Bars").empty());
    EXPECT_FALSE(plat::UserProfile::instance().getString("PREFERENCES", "MAIN_WINDOW").empty());
}

// A file on the command line takes the place of the splash, is opened with its modules and goes to
// the top of the recent files.
TEST_F(AppTest, StartsWithFileArgumentWithoutSplash)
{
    const std::string file = path("given.qzv");
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", file}));
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    EXPECT_EQ(GetApp()->GetDocument()->GetPathName(), file);
    EXPECT_NE(GetApp()->GetDocument()->GetModule(0), nullptr);
    EXPECT_TRUE(GetApp()->GetMainWnd()->windowTitle().startsWith(QStringLiteral("given.qzv - ")));
    EXPECT_EQ(GetApp()->GetRecentFiles().front(), file);
}

TEST_F(AppTest, StartingAgainWithTheSameFileLeavesTheProfileUntouched)
{
    const std::string file = path("again.qzv");
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    auto &profile = plat::UserProfile::instance();
    // The values the start would otherwise write are there beforehand, so there is nothing left
    // for it to change.
    profile.writeString("PREFERENCES", "LANGUAGE", "GB");
    profile.writeString("Recent File List", "File1", file.c_str());
    const QString profileFile = QString::fromLocal8Bit(qgetenv("QZV_PROFILE"));
    // The metadata change time also moves when a file is replaced by a rename, and a program
    // cannot set it back as it can the modification time.
    const auto changed = [&] { return QFileInfo(profileFile).fileTime(QFileDevice::FileMetadataChangeTime); };
    // Every profile write replaces the file: an untouched profile keeps the file it had.
    const QDateTime changedBefore = changed();
    // File times advance in coarse steps; the pause makes sure that a write during the start would
    // get a later one.
    QTest::qWait(20);
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", file}));
    EXPECT_EQ(GetApp()->GetRecentFiles().front(), file);
    EXPECT_EQ(profile.getString("PREFERENCES", "LANGUAGE"), "GB");
    EXPECT_EQ(changed(), changedBefore);
}

// Stands in for a full disk by limiting the size a file may reach, then checks that the old
// content survives and the document still counts as changed.
TEST_F(AppTest, FileSaveOnAFullDiskKeepsTheFileAndSaysSo)
{
    const std::string file = path("given.qzv");
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", file}));
    QFile stored(QString::fromStdString(file));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();
    // The file has to be larger than the limit set below; otherwise the save could fit and nothing
    // would fail.
    ASSERT_GT(before.size(), 256);
    GetApp()->GetDocument()->SetModifiedFlag(true);
    apptest::SeenBox box;
    // Arranged before the command, because the box is modal and SendCommand does not return until
    // it is answered.
    apptest::AnswerNextBox(&box);
    {
        // The limit lives only in this block, so it covers the save and not the reading back
        // afterwards.
        FileSizeLimit limit(256);
        ASSERT_TRUE(limit.active());
        GetApp()->GetMainWnd()->SendCommand(57603); // File > Save, as its menu item sends it
    }
    EXPECT_TRUE(box.seen) << "the failed save is shown";
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
    EXPECT_TRUE(GetApp()->GetDocument()->IsModified());
}

TEST_F(AppTest, KeyPressClosesSplashOffersWizardAndIsConsumed)
{
    // With 0 the wizard is offered when the splash goes; the next test writes 1 and expects no
    // offer.
    plat::UserProfile::instance().writeInt("Wizard", "StartUp", 0);
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    int wizardOffers = 0;
    // Replaces the wizard command with a counter, so no modal wizard opens and blocks the test.
    CSplashWnd::SetWizardPoster([&] { ++wizardOffers; });
    ASSERT_NE(CSplashWnd::Instance(), nullptr);
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    // Without an active window there is no focus widget to send the key to.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    CQZVKonfView *view = qobject_cast<CQZVKonfView *>(frame->GetLowerView());
    ASSERT_EQ(QApplication::focusWidget(), view); // where the user's keys go
    // A known starting row makes the result clear: it stays 0 while the splash takes the key, and
    // becomes 1 with the second press.
    view->SelectRow(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    EXPECT_EQ(wizardOffers, 1);
    EXPECT_EQ(view->GetSelectedRow(), 0); // the key did not reach the list
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(view->GetSelectedRow(), 1);
    // Still 1, because the second press found no splash to hide.
    EXPECT_EQ(wizardOffers, 1);
}

// The counterpart of the test above: the splash is gone just the same, but the poster is not
// called.
TEST_F(AppTest, SplashGoesWithoutWizardWhenSwitchedOff)
{
    plat::UserProfile::instance().writeInt("Wizard", "StartUp", 1);
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    int wizardOffers = 0;
    CSplashWnd::SetWizardPoster([&] { ++wizardOffers; });
    CSplashWnd::HideSplash();
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    EXPECT_EQ(wizardOffers, 0);
}

// Checks what DoMessageBox does around the box: the splash goes first, with its wizard offer, and
// the open mark is set only while the box is up.
TEST_F(AppTest, MessageBoxHidesSplashAndMarksItselfOpen)
{
    plat::UserProfile::instance().writeInt("Wizard", "StartUp", 0);
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    int wizardOffers = 0;
    CSplashWnd::SetWizardPoster([&] { ++wizardOffers; });
    ASSERT_NE(CSplashWnd::Instance(), nullptr);
    apptest::SeenBox seen;
    // Neither 0 nor 1, so a timer that did not fire shows up as a failure.
    int openWhileShown = -1;
    // Fires inside the event loop of the modal box, the one moment when the mark can be seen set,
    // since DoMessageBox blocks until the answer.
    QTimer::singleShot(0, [&] { openWhileShown = IsMessageBoxOpen(); });
    apptest::AnswerNextBox(&seen, QStringLiteral("No"));
    const int answer = GetApp()->DoMessageBox("Really?", MB_YESNO);
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(openWhileShown, 1);
    EXPECT_EQ(IsMessageBoxOpen(), 0);
    EXPECT_EQ(CSplashWnd::Instance(), nullptr);
    EXPECT_EQ(wizardOffers, 1);
    // A plain Yes/No box gets the exclamation icon and the application name as caption.
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    EXPECT_EQ(seen.title.toStdString(), GetApp()->GetAppName());
    EXPECT_EQ(seen.text, QStringLiteral("Really?"));
}

// An icon asked for in the type wins. Without one, the plain OK, OK/Cancel and Yes/No/Cancel boxes
// get the exclamation mark, while the two Retry types stay without an icon.
TEST_F(AppTest, MessageBoxIconRules)
{
    struct Case
    {
        UINT type;
        int icon;
    } cases[] = {{0, QMessageBox::Warning},
                 {MB_OKCANCEL, QMessageBox::Warning},
                 {MB_YESNOCANCEL, QMessageBox::Warning},
                 {MB_ABORTRETRYIGNORE, QMessageBox::NoIcon},
                 {MB_RETRYCANCEL, QMessageBox::NoIcon},
                 {MB_ICONHAND, QMessageBox::Critical},
                 {MB_YESNO | MB_ICONQUESTION, QMessageBox::Question}};
    for (const Case &c : cases) {
        // A new record for each type, so a box that does not appear cannot pass on the result of
        // the one before.
        apptest::SeenBox seen;
        apptest::AnswerNextBox(&seen);
        GetApp()->DoMessageBox("x", c.type);
        EXPECT_TRUE(seen.seen);
        EXPECT_EQ(seen.icon, c.icon) << "type " << c.type;
    }
}

// Runs the switch parser alone, without starting the application; the first argument stands for
// the program's name.
TEST_F(AppTest, CommandLineSwitches)
{
    struct Case
    {
        std::vector<std::string> args;
        int projectCommands;
        std::string ipOverride;
    } cases[] = {
        {{"p", "-KTQ"}, 0, ""},
        {{"p", "/ktq", "-IP10.0.0.9"}, 0, ""},               // nothing after KTQ counts
        {{"p", "-IP192.168.1.7"}, 1, "192.168.1.7"},
        {{"p", "-IP10.0.0.1", "/IP10.0.0.2"}, 1, "10.0.0.2"}, // the last one counts
        {{"p", "-ip10.0.0.3"}, 1, ""},                       // lower case is not the switch
        {{"p", "IP10.0.0.4"}, 1, ""},                        // not a switch without - or /
        {{"p", "-IP"}, 1, ""},
    };
    for (const Case &c : cases) {
        // A new object for each case starts with its own project command setting. The address
        // override is global and outlives the object, so it is cleared by hand.
        CJQXApp app;
        SetCiIpOverride({});
        app.ScanSwitches(c.args);
        EXPECT_EQ(app.GetProjectCommandsEnabled(), c.projectCommands) << c.args[1];
        EXPECT_EQ(GetCiIpOverride(), c.ipOverride) << c.args[1];
    }
    // Leaves no override behind for later tests in the same process.
    SetCiIpOverride({});
}

TEST_F(AppTest, IpSwitchGoesIntoTheConnectionString)
{
    plat::UserProfile::instance().writeInt("PREFERENCES", "CI_METHOD", 1);
    plat::UserProfile::instance().writeString("PREFERENCES", "IP_CI_ADDRESS", "10.1.1.1");
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", "-IP192.168.1.7"}));
    EXPECT_STREQ(GetApp()->GetConnectString(), "TCPIP 192.168.1.7");
}

// Follows a call file from parsing to the Online command: the configuration is created, the
// address goes into the settings, and the failed connection leaves the frame offline with the
// document open.
TEST_F(AppTest, CallFileCreatesMissingConfigurationAndGoesOnline)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CSplashWnd::HideSplash();
    const QString project = m_dir.filePath(QStringLiteral("Proj"));
    // Only the folder is made. The configuration in it is missing, which is the case under test.
    QDir().mkpath(project);
    const std::string callFile = path("call.xml");
    QFile f(QString::fromStdString(callFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version=\"1.0\"?>\n"
                           "<tpf:TciCall xmlns:tpf=\"urn:tci-tpf\">\n"
                           "  <tpf:General ProjectRelatedPath=\"%1\"/>\n"
                           "  <tpf:ParameterItem Name=\"IPAddress\" Value=\"127.0.0.1\"/>\n"
                           "  <tpf:ParameterItem Name=\"NameOfStation\" Value=\"station1\"/>\n"
                           "</tpf:TciCall>\n")
                .arg(project)
                .toUtf8());
    f.close();
    // The Online command follows; no terminal answers, so the link reports its failure in a box.
    apptest::SeenBox linkFailure;
    apptest::AnswerNextBox(&linkFailure);
    CQZVKonfDoc *doc = GetApp()->OpenDocumentFile(callFile);
    // Gives the Online command, which follows the opening, time to run and to show its box.
    QTest::qWait(50);
    EXPECT_TRUE(linkFailure.seen);
    ASSERT_NE(doc, nullptr);
    // The path is the project folder, the station's name and the extension: Proj, station1 and
    // .qzv.
    const std::string config = project.toStdString() + "/station1.qzv";
    EXPECT_EQ(doc->GetPathName(), config);
    // A newly created configuration holds one section with a single key and no modules.
    EXPECT_EQ(plat::GetPrivateProfileSectionNames(config), std::vector<std::string>{"YKVX_IO"});
    EXPECT_EQ(plat::GetPrivateProfileKeys("YKVX_IO", config), std::vector<std::string>{"Timestamp"});
    int method = -1;
    std::string ip;
    GetCiMethod(&method);
    GetCiIpAddress(&ip);
    EXPECT_EQ(method, 1);
    EXPECT_EQ(ip, "127.0.0.1");
    EXPECT_FALSE(GetApp()->GetMainWnd()->IsOnline());

    // A second time the file exists and is opened unchanged.
    const std::string stamp = plat::GetPrivateProfileString("YKVX_IO", "Timestamp", "", config);
    // A marker the program would not write itself: had the file been created again, a new time
    // would stand here in place of 17.
    plat::WritePrivateProfileString("YKVX_IO", "Timestamp", "17", config);
    apptest::AnswerNextBox(nullptr);
    GetApp()->OpenDocumentFile(callFile);
    QTest::qWait(50);
    EXPECT_EQ(plat::GetPrivateProfileString("YKVX_IO", "Timestamp", "", config), "17");
}

// Takes names with umlauts through the command line, Save As, a drop and a call file, and compares
// the full path after each, so a wrong conversion on any of these ways shows.
TEST_F(AppTest, NonAsciiFileNamesOpenSaveShowAndComeBack)
{
    // File names are the file system's own (UTF-8) strings from every source.
    const QString folder = m_dir.filePath(QStringLiteral("Prüfstände"));
    QDir().mkpath(folder);
    const std::string given = QString(folder + QStringLiteral("/Größe ß.qzv")).toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(given));

    // The command line.
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", given}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    CQZVKonfDoc *doc = GetApp()->GetDocument();
    EXPECT_EQ(doc->GetPathName(), given);
    EXPECT_NE(doc->GetModule(0), nullptr);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Größe ß.qzv - "))) << frame->windowTitle().toStdString();
    EXPECT_EQ(GetApp()->GetRecentFiles().front(), given);

    // Save As under another such name: saved, shown, and at the top of the recent files.
    const std::string saved = QString(folder + QStringLiteral("/Kopie äöü.qzv")).toStdString();
    // Registered before the command is sent, because the file dialog runs its own loop inside
    // SendCommand.
    apptest::WhenModal<QFileDialog>([&](QFileDialog *dialog) {
        dialog->selectFile(QString::fromStdString(saved));
        // Called by name because accept is a protected slot of QFileDialog.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    frame->SendCommand(57604); // File > Save As
    EXPECT_TRUE(QFile::exists(QString::fromStdString(saved)));
    EXPECT_EQ(doc->GetPathName(), saved);
    EXPECT_TRUE(frame->windowTitle().startsWith(QStringLiteral("Kopie äöü.qzv - ")));
    ASSERT_FALSE(GetApp()->GetRecentFiles().empty());
    EXPECT_EQ(GetApp()->GetRecentFiles().front(), saved);

    // Dropped on the window (a drop goes to the widget that accepted the drag's entry).
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(given))});
    // The drop is preceded by an accepted enter event, as in a real drag; an unaccepted one would
    // end the test here.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    // The document had the Save As name until now, so a drop that did nothing would leave that
    // path.
    EXPECT_EQ(GetApp()->GetDocument()->GetPathName(), given);

    // A call file naming an existing configuration in such a folder opens it unchanged.
    const std::string station = QString(folder + QStringLiteral("/Stätion.qzv")).toStdString();
    // This time the file exists beforehand, with the marker 17 in it, so the call file must open
    // it and not create it.
    ASSERT_TRUE(apptest::WriteSampleConfiguration(station));
    plat::WritePrivateProfileString("YKVX_IO", "Timestamp", "17", station);
    const std::string callFile = path("call.xml");
    QFile f(QString::fromStdString(callFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<x:C xmlns:x=\"urn:t\"><x:General ProjectRelatedPath=\"%1\"/>"
                           "<x:ParameterItem Name=\"NameOfStation\" Value=\"Stätion\"/></x:C>")
                .arg(folder)
                .toUtf8());
    f.close();
    apptest::AnswerNextBox(nullptr); // the link's failure to go online
    CQZVKonfDoc *opened = GetApp()->OpenDocumentFile(callFile);
    QTest::qWait(50);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetPathName(), station);
    EXPECT_EQ(plat::GetPrivateProfileString("YKVX_IO", "Timestamp", "", station), "17");
}

// Drives the wizard from inside its own modal loop to the project page, enters another file there
// and answers the question about the changed document.
TEST_F(AppTest, ProjectPageOffersToSaveTheOpenDocumentFirst)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CSplashWnd::HideSplash();
    const QString name = m_dir.filePath(QStringLiteral("Prüfung ö.qzv"));
    ASSERT_TRUE(apptest::WriteSampleConfiguration(name.toStdString()));
    // Without unsaved changes there would be nothing to ask.
    GetApp()->GetDocument()->SetModifiedFlag(true);
    apptest::SeenBox seen;
    bool reached = false;
    std::string opened;
    apptest::WhenModal<CWizard>([&](CWizard *wizard) {
        wizard->findChild<QRadioButton *>(QStringLiteral("1046"))->click(); // "Download settings that have been saved to a file"
        // At most four steps, so a wizard that does not get to the page ends the loop and fails at
        // the reached check instead of hanging.
        for (int i = 0; i < 4 && wizard->GetActivePage() != &wizard->ProjectPage(); ++i)
            wizard->Button("Next")->click();
        reached = wizard->GetActivePage() == &wizard->ProjectPage();
        if (reached) {
            wizard->ProjectPage().PathEdit()->setText(name);
            // Set up before the click, since the question appears while Next is still being
            // handled. "No" drops the changes and lets the opening go on.
            apptest::AnswerNextBox(&seen, QStringLiteral("No"));
            wizard->Button("Next")->click();
            // Read while the wizard is still open: the page itself opens the file, not the end of
            // the wizard.
            opened = GetApp()->GetDocument()->GetPathName();
        }
        // Outside the condition, so the wizard is closed on either path; otherwise OnWizard would
        // not return.
        wizard->Button("2")->click();
    });
    GetApp()->OnWizard();
    ASSERT_TRUE(reached);
    EXPECT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.contains(QStringLiteral("Save changes"))) << seen.text.toStdString();
    EXPECT_EQ(opened, name.toStdString());
}

// A call file with a syntax error must have no effect at all, although a valid address stands
// before the error.
TEST_F(AppTest, CallFileThatFailsToParseChangesNothing)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CSplashWnd::HideSplash();
    // A known value that a good call file with an address would turn into 1, as the test with the
    // missing configuration shows.
    plat::UserProfile::instance().writeInt("PREFERENCES", "CI_METHOD", 0);
    const std::string callFile = path("broken.xml");
    QFile f(QString::fromStdString(callFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The closing tag on the fourth line matches no open element, and that is the line the message
    // names. The address on the third line has been read by then, so the unchanged method shows
    // that values are not applied while parsing.
    f.write("<?xml version=\"1.0\"?>\n<a>\n<ParameterItem Name=\"IPAddress\" Value=\"10.0.0.5\">\n</b>\n");
    f.close();
    apptest::SeenBox seen;
    apptest::AnswerNextBox(&seen);
    EXPECT_EQ(GetApp()->OpenDocumentFile(callFile), nullptr);
    EXPECT_TRUE(seen.seen);
    EXPECT_EQ(seen.title, QStringLiteral("Parse Error"));
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("At line 4\n"))) << seen.text.toStdString();
    int method = -1;
    GetCiMethod(&method);
    EXPECT_EQ(method, 0);
    EXPECT_FALSE(GetApp()->GetMainWnd()->IsOnline());
}

// A station name with a path in it must not create a file elsewhere: "../escaped" under Proj/inner
// would give Proj/escaped.qzv.
TEST_F(AppTest, CallFileStationNameCannotLeaveTheProjectFolder)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CSplashWnd::HideSplash();
    // Two levels deep, so that even a file one level up would still land in the temporary folder.
    const QString project = m_dir.filePath(QStringLiteral("Proj/inner"));
    QDir().mkpath(project);
    const std::string callFile = path("evil.xml");
    QFile f(QString::fromStdString(callFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<x:C xmlns:x=\"urn:t\"><x:General ProjectRelatedPath=\"%1\"/>"
                           "<x:ParameterItem Name=\"NameOfStation\" Value=\"../escaped\"/></x:C>")
                .arg(project)
                .toUtf8());
    f.close();
    apptest::AnswerNextBox(nullptr);
    CQZVKonfDoc *doc = GetApp()->OpenDocumentFile(callFile);
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("Proj/escaped.qzv"))));
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->GetPathName().empty()); // a new unsaved document instead
}

// A path below the program folder is shortened to start with "./"; a path elsewhere comes back as
// it was.
TEST_F(AppTest, PathsRelativeToTheProgramFolder)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    const std::string folder = GetApp()->GetProgramFolder();
    EXPECT_EQ(GetApp()->MakeRelativePath(folder + "/Tools/run.sh"), "./Tools/run.sh");
    EXPECT_EQ(GetApp()->MakeRelativePath("/elsewhere/run.sh"), "/elsewhere/run.sh");
}

// The test for call files minds the case, and it also accepts .xml followed by another extension.
TEST_F(AppTest, UpperCaseXmlIsOpenedAsConfiguration)
{
    EXPECT_TRUE(CCallFile::IsCallFileName("a.xml"));
    EXPECT_TRUE(CCallFile::IsCallFileName("a.xml.qzv"));
    EXPECT_FALSE(CCallFile::IsCallFileName("a.XML"));
}

// Starts the application three times on one profile: to store the placement, to restore it, and to
// ignore it because the stored screen size differs.
TEST_F(AppTest, MainWindowPlacementOnlyForTheSameScreenSize)
{
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    frame->setGeometry(100, 120, 800, 600);
    GetApp()->SaveMainWindowPlacement();
    const std::string saved = plat::UserProfile::instance().getString("PREFERENCES", "MAIN_WINDOW");
    // The nested searches find the fourth comma from the end, so the last four values remain. They
    // are edges, not sizes: left 100 plus width 800 is 900, top 120 plus height 600 is 720.
    EXPECT_EQ(saved.substr(saved.rfind(",", saved.rfind(",", saved.rfind(",", saved.rfind(",") - 1) - 1) - 1) + 1),
              "100,120,900,720");
    GetApp()->ExitInstance();

    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    EXPECT_EQ(GetApp()->GetMainWnd()->geometry().topLeft(), QPoint(100, 120));
    GetApp()->ExitInstance();

    // A size no real screen has, so the stored placement must be left aside.
    plat::UserProfile::instance().writeString("PREFERENCES", "SCREEN_SIZE", "1,1");
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    EXPECT_NE(GetApp()->GetMainWnd()->geometry().topLeft(), QPoint(100, 120));
}

TEST_F(AppTest, ChildWindowsFollowAMaximisedOne)
{
    QWidget first, second;
    char text[260] = "unchanged";
    // Without a window the function must leave the caller's buffer as it is.
    FormatWindowPlacement(nullptr, text);
    EXPECT_STREQ(text, "unchanged");
    RestoreWindowPlacement(&first, "2,3,-1,-1,-1,-1,10,20,410,320");
    EXPECT_TRUE(first.isMaximized());
    // A normal placement after a maximised child is shown maximised as well.
    RestoreWindowPlacement(&second, "0,1,-1,-1,-1,-1,10,20,410,320");
    EXPECT_TRUE(second.isMaximized());
    // Anything but ten values is ignored.
    QWidget third;
    // A geometry of its own, so that the string of nine values below can be seen to change
    // nothing.
    third.setGeometry(1, 2, 30, 40);
    RestoreWindowPlacement(&third, "0,1,-1,-1,-1,-1,10,20,410");
    EXPECT_EQ(third.geometry(), QRect(1, 2, 30, 40));
}

// New and Open are checked separately, each after moving the selection and the scroll bar away
// from zero; otherwise the reset could not be told from doing nothing.
TEST_F(AppTest, NewAndOpenResetTheGraphicViewToSlotZero)
{
    const std::string file = path("reset.qzv");
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", file}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    auto *graph = qobject_cast<CQZVGraphView *>(frame->GetUpperView());
    ASSERT_NE(graph, nullptr);
    // Narrow enough that the graphic does not fit; the events then run so that the scroll range is
    // worked out before it is checked.
    frame->resize(400, 500);
    QCoreApplication::processEvents();
    // With a range of 0 the bar would stand at 0 anyway and the checks below would pass without a
    // reset.
    ASSERT_GT(graph->horizontalScrollBar()->maximum(), 0);

    graph->SetSelection(7);
    graph->horizontalScrollBar()->setValue(graph->horizontalScrollBar()->maximum());
    ASSERT_TRUE(GetApp()->OnFileNew());
    EXPECT_EQ(graph->GetSelection(), 0);
    EXPECT_EQ(graph->horizontalScrollBar()->value(), 0);

    graph->SetSelection(9);
    graph->horizontalScrollBar()->setValue(graph->horizontalScrollBar()->maximum());
    ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    EXPECT_EQ(graph->GetSelection(), 0);
    EXPECT_EQ(graph->horizontalScrollBar()->value(), 0);
}

// Saves a picture of the whole window for looking at; the checks themselves only cover the saving,
// the menus and the status bar.
TEST_F(AppTest, RendersMainWindowWithConfiguration)
{
    const std::string file = path("Line4.qzv");
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw", file}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    frame->resize(1200, 760);
    // Puts the catalogue at a fixed place, so the picture does not depend on where the start left
    // it.
    frame->GetCatalogDock()->setFloating(false);
    frame->addDockWidget(Qt::RightDockWidgetArea, frame->GetCatalogDock());
    frame->GetCatalogDock()->show();
    QTest::qWait(100);
    const QImage image = frame->grab().toImage();
    // Without the variable, the bin folder beside the test program's own folder is used, and the
    // picture goes into artefacts next to it.
    const QString bin = qEnvironmentVariable("QZV_BIN_DIR", QCoreApplication::applicationDirPath() + QStringLiteral("/../bin"));
    QDir(bin + QStringLiteral("/..")).mkpath(QStringLiteral("artefacts"));
    EXPECT_TRUE(image.save(bin + QStringLiteral("/../artefacts/mainwindow.png")));
    EXPECT_GT(frame->menuBar()->actions().size(), 4);
    EXPECT_TRUE(frame->statusBar()->isVisible());
}

} // namespace

namespace {

// Adds a language table beside the test program to the fresh profile, and undoes what that table
// leaves outside the temporary folder.
class LanguageTest : public AppTest
{
protected:
    void TearDown() override
    {
        // The application ends first. The string table belongs to the whole process, so an entry
        // replaced by a loaded language has to be set back for later tests.
        AppTest::TearDown();
        plat::programStrings().set(6002, "GB");
        QFile::remove(m_table);
    }
    void writeTable(const char *version)
    {
        // The name is the program's name with the language code and .lng added, in the program's
        // folder, where the start looks for it.
        m_table = QCoreApplication::applicationDirPath() + QStringLiteral("/") + QCoreApplication::applicationName()
            + QStringLiteral("DE.lng");
        QFile f(m_table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("1\t") + version + "\n6002\tD\n");
    }
    QString m_table;
};

TEST_F(LanguageTest, LanguageTableOnlyWhenItsVersionIsTheProgramsOwn)
{
    auto &profile = plat::UserProfile::instance();
    // The test program carries no version record: its version text is "UNKNOWN".
    writeTable("QZV-VKW 1.0.0.0");
    profile.writeString("PREFERENCES", "RESOURCE_DLL", "DE");
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    // A table of another version is refused and the setting removed, so the next start does not
    // try it again.
    EXPECT_FALSE(profile.hasKey("PREFERENCES", "RESOURCE_DLL"));
    EXPECT_EQ(profile.getString("PREFERENCES", "LANGUAGE"), "GB");
    GetApp()->ExitInstance();

    writeTable("UNKNOWN");
    profile.writeString("PREFERENCES", "RESOURCE_DLL", "DE");
    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    EXPECT_EQ(profile.getString("PREFERENCES", "RESOURCE_DLL"), "DE");
    // The D comes from entry 6002 of the table, which shows that its strings were taken over and
    // not just the setting kept.
    EXPECT_EQ(profile.getString("PREFERENCES", "LANGUAGE"), "D");
}

} // namespace
