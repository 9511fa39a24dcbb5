// The build commands through the application's command table: Make, Build, Clean Up and the listing
// on a small statement-list project, Global Find and Replace, and which commands are enabled when.
#include "app/application.h"
#include "app/buildcommands.h"
#include "appservices/msgwnd.h"
#include "app/tests/appfixtures.h"
#include "projectbuild/tests/postedmessagebar.h"
#include "app/tests/apptestsupport.h"
#include "projectbuild/dialogs/breakpointsdlg.h"
#include "projectbuild/downloadchain.h"
#include "projectbuild/projectmake.h"
#include "link/controllerlink.h"
#include "project/dialogs/modulecheckdlg.h"
#include "project/dialogs/moduleexportdlg.h"
#include "project/dialogs/moduleimportdlg.h"
#include "project/dialogs/moduleopendlg.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/dialogs/recordlist.h"
#include "project/moduleentry.h"
#include "project/dialogs/globalfinddlg.h"
#include "project/globalfind.h"
#include "project/jqxproject.h"
#include "terminal/editor/qzvchildframe.h"
#include "ui/uimessagebox.h"
#include "platform/userprofile.h"
#include "tests/support/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidgetItem>
#include <QTemporaryDir>

#include <algorithm>
#include <mutex>
#include <random>

namespace {

// Runs the tests on a started application with a project P1 of two statement-list programs in a
// temporary folder. The messages window, the build output and the message boxes are replaced by
// recorders, so a test issues a command and then checks what was recorded and what lies on disk.
// Builds and searches go on after their command returns; a test has to wait for them before it
// looks at the results.
class BuildCommandsTest : public apptest::StartedAppTest
{
protected:
    void SetUp() override
    {
        apptest::StartedAppTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // checked here before the application is used.
        if (HasFatalFailure())
            return;
        SetMessageBar(&m_bar);
        ProjectMakeSettings settings;
        settings.programFolder = m_dir.filePath("program").toStdString();
        // Text with value 1 goes into both strings, so m_errors is a subset of m_output. The lock
        // is needed because a build can deliver text while the test thread is using the strings.
        settings.output = [this](int value, const std::string &text) {
            std::lock_guard lock(m_mutex);
            m_output += text;
            if (value == 1)
                m_errors += text;
        };
        SetProjectMakeSettings(settings);
        // Boxes are recorded and answered with OK at once, so none blocks the test. The previous
        // handler is kept for TearDown().
        m_oldBox = SetUiMessageBoxHandler([this](const std::string &text, UINT type, UINT) {
            m_boxes.push_back({text, type});
            return IDOK;
        });
        // Program 0 is selected for download, program 1 is not.
        write("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV\r\nCOMMENT=sample\r\n[MODULES]\r\n"
                                "SRC_0=ZU0P00V1.awl,1,main\r\nSRC_1=ZU0P01V1.awl,0,spare\r\n");
        write("P1/ZU0P00V1.awl", "w E1.5 d s A2.0\r\n");
        write("P1/ZU0P01V1.awl", "w E1.5 d s A3.0\r\n");
    }
    void TearDown() override
    {
        // Searches and builds are waited for before their outputs are taken away, because the
        // build output callback writes into this fixture. The base tear-down comes last, when the
        // recorders are already detached.
        WaitForGlobalFind(5000);
        SetGlobalFindOutput({});
        WaitForProjectBuild();
        SetProjectMakeSettings({});
        SetUiMessageBoxHandler(m_oldBox);
        SetMessageBar(nullptr);
        apptest::StartedAppTest::TearDown();
    }

    // Creates the folders on the way and replaces an existing file. The path is relative to the
    // projects folder. The ASSERT leaves only this helper, so the calling test would carry on
    // after a failed open.
    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath("projects/" + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened gives an empty array, just like an empty file; exists() tells
    // the two apart.
    QByteArray read(const QString &relative) const
    {
        QFile file(m_dir.filePath("projects/" + relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool exists(const QString &relative) const { return QFileInfo::exists(m_dir.filePath("projects/" + relative)); }

    // Runs a make command to its end; the modules it compiled.
    std::vector<std::string> runMake(int id)
    {
        {
            // The lock has its own block so that it is released before the command starts. The
            // output callback takes the same mutex, which is not recursive, so holding it across
            // the build could block the build.
            std::lock_guard lock(m_mutex);
            m_output.clear();
            m_errors.clear();
        }
        EXPECT_TRUE(GetApp()->IsCommandEnabled(id));
        EXPECT_TRUE(GetApp()->OnCommand(id));
        // The build hands its last step to this thread, so it is still busy here: the build
        // commands are disabled, the find commands are not.
        EXPECT_TRUE(IsBuildBusy());
        // Project Backup (32796) and Print (32797) wait for the build as well.
        const std::initializer_list<int> busyIds = {ID_PROJECT_MAKE,     ID_PROJECT_BUILD,  ID_PROJECT_CLEAN_UP,
                                                    ID_PROJECT_LIST_FILE, ID_PROJECT_DOWNLOAD, ID_PROJECT_UPDATE,
                                                    32796,                32797};
        // Checked before WaitForProjectBuild(), which lets the last step run and ends the busy
        // state.
        for (int busyId : busyIds)
            EXPECT_FALSE(GetApp()->IsCommandEnabled(busyId)) << busyId;
        EXPECT_TRUE(GetApp()->IsCommandEnabled(ID_GLOBAL_FIND));
        WaitForProjectBuild();
        EXPECT_FALSE(IsBuildBusy());
        // The lock covers reading the two strings for the failure message. A build with errors
        // fails the test here, so tests that expect errors issue the command themselves.
        std::lock_guard lock(m_mutex);
        EXPECT_EQ(GetBuildErrorCount(), 0) << m_errors << m_output;
        return GetBuildCompiledModules();
    }

    CapturingMessageBar m_bar;
    // Guards m_output and m_errors; the boxes and the message bar are used without it.
    std::mutex m_mutex;
    std::string m_output;
    std::string m_errors;
    struct Box
    {
        std::string text;
        UINT type;
    };
    // Boxes in the order they were shown. Tests clear the list before the step whose boxes they
    // count.
    std::vector<Box> m_boxes;
    UiMessageBoxHandler m_oldBox;
};

// The list item of the program in the project file's line SRC_<index>.
QTreeWidgetItem *itemOf(CRecordList *list, const char *fileName)
{
    // Compares the whole file name of the record, extension and case included. The result is null
    // when no top-level item matches, which callers must check before using it.
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = list->topLevelItem(i);
        if (std::string(list->Record<ModuleEntry>(item)->fileName) == fileName)
            return item;
    }
    return nullptr;
}

// Records what the project views are told while it lives.
struct ViewsSpy
{
    // Swaps the global hook for one that records, and the destructor puts the old one back. The
    // hook holds this object's address, so a spy has to stay where it was created. The old hook is
    // not called meanwhile.
    ViewsSpy()
    {
        old = GetProjectDialogHooks().notifyProjectViews;
        GetProjectDialogHooks().notifyProjectViews = [this](int hint, ModuleEntry *entry) {
            // The name is copied at the time of the call, since the entry may be deleted
            // afterwards. A null entry is recorded as an empty name.
            hints.push_back({hint, entry ? std::string(entry->fileName) : std::string()});
        };
    }
    ~ViewsSpy() { GetProjectDialogHooks().notifyProjectViews = old; }
    std::function<void(int, ModuleEntry *)> old;
    std::vector<std::pair<int, std::string>> hints;
};

// Expected to be disabled without a project and enabled as soon as one is open.
const std::vector<int> kProjectCommands = {ID_PROJECT_MAKE,     ID_PROJECT_BUILD,    ID_PROJECT_CLEAN_UP,
                                           ID_PROJECT_LIST_FILE, ID_PROJECT_DOWNLOAD, ID_PROJECT_UPDATE,
                                           ID_GLOBAL_FIND,       ID_GLOBAL_REPLACE,   ID_PROGRAM_IMPORT,
                                           ID_PROGRAM_DELETE,    ID_SELECT_FOR_DOWNLOAD, ID_PROGRAM_EXPORT};
// Commands enabled with or without a project.
const std::vector<int> kAlways = {ID_PROJECT_UPLOAD,  ID_OPERAND_BACKUP,      ID_OPERAND_RESTORE,
                                  ID_BREAKPOINTS,     ID_SHOW_MESSAGE_WINDOW, ID_TERMINAL_CTRL_F1,
                                  ID_ONLINE_LOGIN,    ID_ONLINE_LOGOUT};

} // namespace

// Both cases run on the same application, so the order matters: the state without a project is
// checked first, then P1 is opened and stays open for the checks below the loop.
TEST_F(BuildCommandsTest, EnabledStatesFollowTheOpenProject)
{
    struct Case
    {
        bool projectOpen;
        std::vector<int> enabled;
        std::vector<int> disabled;
    };
    // With a project open both lists are expected to be enabled, so the second case has nothing in
    // its disabled list.
    std::vector<int> enabledOpen = kProjectCommands;
    enabledOpen.insert(enabledOpen.end(), kAlways.begin(), kAlways.end());
    const Case cases[] = {
        {false, kAlways, kProjectCommands},
        {true, enabledOpen, {}},
    };
    for (const Case &c : cases) {
        if (c.projectOpen) {
            ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
        }
        for (int id : c.enabled)
            EXPECT_TRUE(GetApp()->IsCommandEnabled(id)) << id << " open " << c.projectOpen;
        for (int id : c.disabled)
            EXPECT_FALSE(GetApp()->IsCommandEnabled(id)) << id << " open " << c.projectOpen;
    }
    // The commands without effect count as handled.
    EXPECT_TRUE(GetApp()->OnCommand(ID_TERMINAL_CTRL_F1));
    EXPECT_TRUE(GetApp()->OnCommand(ID_SHOW_MESSAGE_WINDOW));
    // Ctrl+F1 in the main window is that command.
    QAction *ctrlF1 = GetApp()->GetMainWnd()->findChild<QAction *>(QStringLiteral("34096"));
    ASSERT_NE(ctrlF1, nullptr);
    EXPECT_EQ(ctrlF1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
    // The enabled state is brought up to date explicitly before the action is asked for it.
    GetApp()->GetMainWnd()->UpdateCommandStates();
    EXPECT_TRUE(ctrlF1->isEnabled());

    // One breakpoints window, shown again by the second command; closing the project destroys it.
    EXPECT_TRUE(GetApp()->OnCommand(ID_BREAKPOINTS));
    CBreakpointsDlg *window = CBreakpointsDlg::Instance();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(GetApp()->OnCommand(ID_BREAKPOINTS));
    // The same pointer shows that the second command reused the window instead of creating
    // another.
    EXPECT_EQ(CBreakpointsDlg::Instance(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(GetApp()->CloseProject());
    EXPECT_EQ(CBreakpointsDlg::Instance(), nullptr);
}

TEST_F(BuildCommandsTest, UpdateWithoutAnEarlierDownloadIsRefused)
{
    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    // Planted text, so that an empty window afterwards proves the clearing and not just that
    // nothing was written.
    m_bar.text = "old text";
    EXPECT_TRUE(GetApp()->OnCommand(ID_PROJECT_UPDATE));
    EXPECT_TRUE(m_bar.text.empty()) << "the messages window is cleared first";
    // (The dialog's binding may first say that the access library is missing; that is not ours.)
    const auto refused = std::find_if(m_boxes.begin(), m_boxes.end(), [](const Box &box) {
        return box.text == "A new (or first) download is required.";
    });
    // The box is searched for by its text instead of by position, because other boxes may come
    // before it.
    ASSERT_NE(refused, m_boxes.end());
    // The mask 0xF0 takes the icon bits out of the box type and leaves out the buttons in the low
    // four bits.
    EXPECT_EQ(refused->type & 0xF0u, 0x10u); // stop icon
    EXPECT_EQ(IsDownloadRunning(), 0);
}

// The steps build on each other: the first make creates the run file, the second finds it up to
// date, the listing reads it, and the clean-up removes it so that the last make has to compile
// again. Moving a step changes what the following ones should find.
TEST_F(BuildCommandsTest, MakeBuildListAndCleanUp)
{
    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    m_bar.text = "old text";

    // Only the program selected for download is compiled and linked into the run file.
    EXPECT_EQ(runMake(ID_PROJECT_MAKE), std::vector<std::string>{"ZU0P00V1"});
    EXPECT_EQ(m_bar.text.find("old text"), std::string::npos) << "the messages window is cleared first";
    ASSERT_TRUE(exists("P1/Project.RUN"));
    const QByteArray runFile = read("P1/Project.RUN");
    EXPECT_GT(runFile.size(), 16);

    // Nothing changed: the second make compiles nothing; a build compiles the selected program again.
    EXPECT_TRUE(runMake(ID_PROJECT_MAKE).empty());
    EXPECT_TRUE(exists("P1/Project.RUN"));
    EXPECT_EQ(runMake(ID_PROJECT_BUILD), std::vector<std::string>{"ZU0P00V1"});

    // The listing goes to the messages window, which is emptied first.
    m_bar.text = "old text";
    EXPECT_TRUE(GetApp()->OnCommand(ID_PROJECT_LIST_FILE));
    EXPECT_EQ(m_bar.text.find("old text"), std::string::npos);
    // rfind() with start position 0 can match only at the beginning, so this tests that the text
    // starts with the heading.
    EXPECT_EQ(m_bar.text.rfind("\r\nJQX Project Run File Content\r\n", 0), 0u) << m_bar.text;
    EXPECT_NE(m_bar.text.find("/P1/Project.RUN\r\n"), std::string::npos) << m_bar.text;
    EXPECT_EQ(m_bar.text.find("Cannot"), std::string::npos) << m_bar.text;

    // Clean Up leaves the sources and the project file only.
    EXPECT_TRUE(GetApp()->OnCommand(ID_PROJECT_CLEAN_UP));
    EXPECT_FALSE(exists("P1/Project.RUN"));
    EXPECT_TRUE(exists("P1/Project.QDN"));
    EXPECT_EQ(read("P1/ZU0P00V1.awl"), "w E1.5 d s A2.0\r\n");
    // After the clean-up the make compiles the program again.
    EXPECT_EQ(runMake(ID_PROJECT_MAKE), std::vector<std::string>{"ZU0P00V1"});
}

// A limit on the size of written files plays the part of the full disk. One make without a limit
// measures both archives, then two builds run with limits chosen so that a different archive fails
// in each. Afterwards the folder must hold no partly written archive or temporary file.
TEST_F(BuildCommandsTest, MakeOnAFullDiskLeavesNoCutArchive)
{
    // The sources go into Project.ZIP, which goes into the packed archive P1.qdz as well. The
    // program's companion file is incompressible, so the archives cannot be smaller than it.
    write("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV\r\n[YKV_SETTINGS]\r\nDOWNLOAD_SRC=1\r\n[MODULES]\r\n"
                            "SRC_0=ZU0P00V1.awl,1,main\r\n");
    // The fixed seed gives the same bytes in each run.
    std::mt19937 random(7);
    QByteArray noise(96 * 1024, '\0');
    for (char &c : noise)
        c = char(random());
    write("P1/ZU0P00V1.MFU", noise);
    write("P1/C.bel", "");
    write("P1/AllocList.INI", "[x]\r\n");
    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    auto &profile = plat::UserProfile::instance();
    // Reads the profile again at each call, so it shows what the latest build has stored.
    auto packed = [&] { return profile.getString("PREFERENCES", "PACKED_PROJECT"); };
    auto leftovers = [&] {
        return QDir(m_dir.filePath("projects/P1")).entryList({"*.part", "*.ZIP", "*.qdz", "*.tmp"}, QDir::Files);
    };

    // Without a limit both archives are written; their sizes place the limits below.
    runMake(ID_PROJECT_MAKE);
    const qint64 zipSize = QFileInfo(m_dir.filePath("projects/P1/Project.ZIP")).size();
    const qint64 packedSize = QFileInfo(m_dir.filePath("projects/P1/P1.qdz")).size();
    // These two checks secure the order noise < Project.ZIP < P1.qdz on which the limits rest. If
    // the archives compressed better than assumed, the cases below would test nothing.
    ASSERT_GT(zipSize, noise.size());
    ASSERT_GT(packedSize, zipSize) << packed();

    struct Case
    {
        const char *what;
        qint64 limit;
        QStringList left; // the archives in the project folder afterwards
    };
    // The first limit is 49152 bytes, half of the 98304 bytes of noise, so Project.ZIP cannot fit;
    // the P1.qdz that stays was written by the make without a limit. The second lies midway
    // between the sizes: with archives of 100000 and 200000 bytes it would be 150000, enough for
    // Project.ZIP but not for P1.qdz.
    const Case cases[] = {
        {"Project.ZIP does not fit", noise.size() / 2, {"P1.qdz"}},
        {"P1.qdz does not fit", (zipSize + packedSize) / 2, {"Project.ZIP"}},
    };
    for (const Case &c : cases) {
        m_boxes.clear();
        {
            std::lock_guard lock(m_mutex);
            m_errors.clear();
        }
        {
            // The limit has to last until the build has ended, so the wait is inside the block. It
            // is lifted before the results are checked.
            FileSizeLimit limit(rlim_t(c.limit));
            ASSERT_TRUE(limit.active());
            // Issued directly and not through runMake(), which expects a build without errors.
            ASSERT_TRUE(GetApp()->OnCommand(ID_PROJECT_BUILD));
            WaitForProjectBuild();
        }
        EXPECT_EQ(leftovers(), c.left) << c.what << ": " << leftovers().join(',').toStdString();
        // The two failures show up in different places: that of Project.ZIP in the build's error
        // output, with the stored packed project kept, and that of P1.qdz in a message box, with
        // the stored value emptied.
        if (c.left.contains("P1.qdz")) {
            std::lock_guard lock(m_mutex);
            EXPECT_NE(m_errors.find("ERROR: Could not write Project.ZIP."), std::string::npos) << c.what << m_errors;
            EXPECT_FALSE(packed().empty()) << c.what;
        } else {
            EXPECT_TRUE(packed().empty()) << c.what;
            ASSERT_FALSE(m_boxes.empty()) << c.what;
            EXPECT_NE(m_boxes.back().text.find("Could not write Project.ZIP"), std::string::npos) << m_boxes.back().text;
        }
    }
}

// Goes through a search without a project, with and without the restriction to selected programs,
// two searches in quick succession and a cancelled dialog. Hits arrive through the output callback
// while the search runs, so each part waits for the end before it compares lines.
TEST_F(BuildCommandsTest, GlobalFindSearchesTheStatementListPrograms)
{
    std::vector<std::string> lines;
    std::mutex linesMutex;
    // The callback refers to locals of this test, and the search can call it while the test thread
    // goes on; hence the separate mutex.
    SetGlobalFindOutput([&](const std::string &line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });

    // Without a project: the error in the messages window, no dialog.
    EXPECT_TRUE(GetApp()->OnCommand(ID_GLOBAL_FIND));
    // The command counts as disabled without a project, yet when issued directly it is handled and
    // reports the error.
    EXPECT_TRUE(m_bar.shown);
    EXPECT_EQ(m_bar.text, "ERROR: No project open\r\n");

    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    struct Case
    {
        bool selectedOnly;
        std::size_t hits;
    };
    // Both programs contain the operand once, which makes two hits. Only ZU0P00V1.awl is selected
    // for download, so the restricted search finds one.
    for (const Case c : {Case{false, 2}, Case{true, 1}}) {
        lines.clear();
        // The settings are shared by later searches, so the options that affect the count are set
        // in each round.
        GetGlobalFindSettings().selectedOnly = c.selectedOnly;
        GetGlobalFindSettings().operandsOnly = false;
        GetGlobalFindSettings().matchCase = false;
        QString shownText;
        // Registered before GlobalFind(), because the dialog is modal and the call does not return
        // until it is closed.
        apptest::WhenModal<CGlobalFindDlg>([&shownText](CGlobalFindDlg *dlg) {
            shownText = dlg->FindEdit()->text();
            dlg->accept();
        });
        // The source files spell this operand E1.5; the search for I1.5 has to find it all the
        // same.
        GlobalFind(*GetApp(), "I1.5");
        EXPECT_EQ(shownText, "I1.5") << "the preset replaces the find text";
        ASSERT_TRUE(WaitForGlobalFind(10000));
        EXPECT_NE(m_bar.text.find("Searching for 'I1.5'...\r\n"), std::string::npos) << m_bar.text;
        std::lock_guard lock(linesMutex);
        // One line for each hit and one for the total, so two hits give three lines.
        ASSERT_EQ(lines.size(), c.hits + 1) << "selected only " << c.selectedOnly;
        EXPECT_EQ(lines.back(), std::to_string(c.hits) + " occurrence(s) have been found.");
        EXPECT_EQ(lines.front().rfind("ZU0P00V1.awl(", 0), 0u) << lines.front();
    }

    // Started twice at once: the first search is asked to stop and has ended before the second
    // starts, so the second one's total closes the output.
    lines.clear();
    GetGlobalFindSettings().selectedOnly = false;
    for (int i = 0; i < 2; ++i) {
        apptest::WhenModal<CGlobalFindDlg>([](CGlobalFindDlg *dlg) { dlg->accept(); });
        GlobalFind(*GetApp(), "I1.5");
    }
    ASSERT_TRUE(WaitForGlobalFind(10000));
    {
        std::lock_guard lock(linesMutex);
        const auto closing = std::count_if(lines.begin(), lines.end(), [](const std::string &line) {
            return line.find("occurrence(s) have been found.") != std::string::npos;
        });
        // The stopped search writes a closing line too, so there are two. Its count is left open,
        // since it depends on how far it came.
        EXPECT_EQ(closing, 2);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "2 occurrence(s) have been found.");
    }

    // Cancel starts nothing.
    lines.clear();
    apptest::WhenModal<CGlobalFindDlg>([](CGlobalFindDlg *dlg) { dlg->reject(); });
    GlobalFind(*GetApp(), "I1.5");
    ASSERT_TRUE(WaitForGlobalFind(10000));
    // Not even a closing line is written, which distinguishes a cancelled search from one without
    // hits.
    EXPECT_TRUE(lines.empty());
}

// Unlike the search, the replacement has finished when GlobalReplace() returns, so the box and the
// files are checked without waiting.
TEST_F(BuildCommandsTest, GlobalReplaceRewritesThePrograms)
{
    // Without a project: a stop box.
    EXPECT_TRUE(GetApp()->OnCommand(ID_GLOBAL_REPLACE));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "ERROR: No project open\r\n");
    EXPECT_EQ(m_boxes[0].type & 0xF0u, 0x10u); // stop icon

    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    m_boxes.clear();
    // Set explicitly, so that the result does not depend on options left by an earlier
    // replacement.
    GetGlobalReplaceSettings().operandsOnly = false;
    GetGlobalReplaceSettings().matchCase = false;
    QString shownFind, shownReplace;
    apptest::WhenModal<CGlobalReplaceDlg>([&](CGlobalReplaceDlg *dlg) {
        shownFind = dlg->FindEdit()->text();
        shownReplace = dlg->ReplaceEdit()->text();
        dlg->accept();
    });
    GlobalReplace(*GetApp(), "I1.5", "I1.6");
    EXPECT_EQ(shownFind, "I1.5");
    EXPECT_EQ(shownReplace, "I1.6");
    ASSERT_EQ(m_boxes.size(), 1u);
    // One occurrence in each program. Program 1 is counted although it is not selected for
    // download.
    EXPECT_EQ(m_boxes[0].text, "2 occurrence(s) have been replaced.");
    EXPECT_EQ(m_boxes[0].type & 0xF0u, static_cast<UINT>(MB_ICONINFORMATION));
    // The replacement was entered as I1.6 but is stored in the spelling of the source, E1.6.
    EXPECT_NE(read("P1/ZU0P00V1.awl").indexOf("E1.6"), -1) << read("P1/ZU0P00V1.awl").toStdString();
    EXPECT_NE(read("P1/ZU0P01V1.awl").indexOf("E1.6"), -1);
}

// Ticks program 1 in both cases and varies only how the dialog is closed, so a difference in the
// project file or in the view notifications comes from accepting it.
TEST_F(BuildCommandsTest, SelectForDownloadWritesTheSelectionAndRefreshesTheViews)
{
    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    struct Case
    {
        bool accept;
        QByteArray projectLine; // program 1's line afterwards
        std::size_t refreshes;
    };
    // The cancelled case comes first, while the line still holds 0. After the accepted one it
    // holds 1 and a cancel could no longer be told from a store.
    const Case cases[] = {
        {false, "SRC_1=ZU0P01V1.awl,0,spare", 0},
        {true, "SRC_1=ZU0P01V1.awl,1,spare", 1},
    };
    for (const Case &c : cases) {
        ViewsSpy views;
        bool shown = false;
        apptest::WhenModal<CModuleCheckDlg>([&](CModuleCheckDlg *dlg) {
            shown = true;
            QTreeWidgetItem *item = itemOf(dlg->List(), "ZU0P01V1.awl");
            ASSERT_NE(item, nullptr);
            item->setCheckState(0, Qt::Checked);
            if (c.accept)
                dlg->accept();
            else
                dlg->reject();
        });
        EXPECT_TRUE(GetApp()->OnCommand(ID_SELECT_FOR_DOWNLOAD));
        EXPECT_TRUE(shown);
        EXPECT_NE(read("P1/Project.QDN").indexOf(c.projectLine), -1) << read("P1/Project.QDN").toStdString();
        ASSERT_EQ(views.hints.size(), c.refreshes) << "accept " << c.accept;
        if (c.refreshes)
            EXPECT_EQ(views.hints[0].first, 0);
    }
}

// Answers the question with No and then with Yes. No must come first, because Yes removes the
// program that both cases choose.
TEST_F(BuildCommandsTest, DeleteAsksFirstThenTellsTheViewsAndDeletes)
{
    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    struct Case
    {
        int answer;
        bool deleted;
    };
    for (const Case c : {Case{IDNO, false}, Case{IDYES, true}}) {
        ViewsSpy views;
        std::vector<std::pair<std::string, UINT>> asked;
        // Replaces the fixture's handler, which answers OK, by one that gives the answer of the
        // case.
        SetUiMessageBoxHandler([&](const std::string &text, UINT type, UINT) {
            asked.push_back({text, type});
            return c.answer;
        });
        QString title;
        apptest::WhenModal<CModuleOpenDlg>([&title](CModuleOpenDlg *dlg) {
            title = dlg->windowTitle();
            QTreeWidgetItem *item = itemOf(dlg->List(), "ZU0P01V1.awl");
            ASSERT_NE(item, nullptr);
            // The selection is emptied first, so that the chosen program is the only one selected
            // and a single question is asked.
            dlg->List()->clearSelection();
            dlg->List()->setCurrentItem(item);
            item->setSelected(true);
            dlg->accept();
        });
        EXPECT_TRUE(GetApp()->OnCommand(ID_PROGRAM_DELETE));
        EXPECT_EQ(title, "Delete Program");
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, "'Program  1 (V1)'\nDo you really want to delete the program?");
        // The low four bits of the type hold the set of buttons, the next four the icon.
        EXPECT_EQ(asked[0].second & 0xFu, static_cast<UINT>(MB_YESNO));
        EXPECT_EQ(asked[0].second & 0xF0u, static_cast<UINT>(MB_ICONQUESTION));
        EXPECT_EQ(exists("P1/ZU0P01V1.awl"), !c.deleted);
        EXPECT_EQ(read("P1/Project.QDN").contains("ZU0P01V1.awl"), !c.deleted);
        EXPECT_TRUE(exists("P1/ZU0P00V1.awl"));
        if (c.deleted) {
            ASSERT_EQ(views.hints.size(), 1u);
            // The name comes from the entry itself, so the views have to be told while the entry
            // still exists.
            EXPECT_EQ(views.hints[0], std::make_pair(3, std::string("ZU0P01V1.awl")));
        } else {
            EXPECT_TRUE(views.hints.empty()) << "No tells the views nothing";
        }
    }
    // The handler set in the loop refers to variables of a finished round and must not be called
    // any more.
    SetUiMessageBoxHandler(m_oldBox);
}

// Compares the number of bindings before and after each command; it has to be 0 again although the
// login fails.
TEST_F(BuildCommandsTest, LoginReleasesItsBindingAndLogoutRunsOffline)
{
    // Without the access library the login cannot run, but its binding must still go away.
    ASSERT_EQ(CControllerLink::GetBindingCount(), 0);
    EXPECT_TRUE(GetApp()->OnCommand(ID_ONLINE_LOGIN));
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
    // Logout offline: the frame stays in the editor and no binding is made.
    EXPECT_TRUE(GetApp()->OnCommand(ID_ONLINE_LOGOUT));
    ASSERT_NE(GetApp()->GetMainWnd(), nullptr);
    EXPECT_FALSE(GetApp()->GetMainWnd()->IsOnline());
    EXPECT_EQ(CControllerLink::GetBindingCount(), 0);
}

TEST_F(BuildCommandsTest, ImportCancelledLeavesTheProjectAlone)
{
    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    // Kept to compare the file byte for byte, so that even rewriting it with other formatting
    // would be noticed.
    const QByteArray before = read("P1/Project.QDN");
    bool shown = false;
    apptest::WhenModal<CModuleImportDlg>([&shown](CModuleImportDlg *dlg) {
        shown = true;
        dlg->reject();
    });
    EXPECT_TRUE(GetApp()->OnCommand(ID_PROGRAM_IMPORT));
    EXPECT_TRUE(shown);
    EXPECT_EQ(GetApp()->GetProject()->GetModuleCount(), 2);
    EXPECT_EQ(read("P1/Project.QDN"), before);
}

// Exports the same program twice, first as a source and then as a compiled module. The second must
// fail, because nothing in this test builds the program.
TEST_F(BuildCommandsTest, ExportCopiesTheSourceWithCompanionsOrRefusesAMissingObjectFile)
{
    ASSERT_EQ(GetApp()->GetProject()->Open("P1"), 1);
    // A companion with the stem of the source, which the export has to copy under the new name.
    write("P1/ZU0P00V1.BMP", "BM picture");
    QDir().mkpath(m_dir.filePath("out"));
    QDir().mkpath(m_dir.filePath("projects/LIB"));
    struct Case
    {
        int comboIndex; // 1: as a source into the module library, 0: the compiled module
        const char *name;
        bool copied;
    };
    const Case cases[] = {{1, "lib.prog", true}, {0, "COMPILED", false}};
    for (const Case &c : cases) {
        m_boxes.clear();
        QString title;
        apptest::WhenModal<CModuleOpenDlg>([&title](CModuleOpenDlg *dlg) {
            title = dlg->windowTitle();
            QTreeWidgetItem *item = itemOf(dlg->List(), "ZU0P00V1.awl");
            ASSERT_NE(item, nullptr);
            dlg->List()->clearSelection();
            dlg->List()->setCurrentItem(item);
            item->setSelected(true);
            dlg->accept();
        });
        std::string target;
        // Both answers are registered before the command, since the two dialogs open one after the
        // other within the single OnCommand() call.
        apptest::WhenModal<CModuleExportDlg>([&](CModuleExportDlg *dlg) {
            dlg->KindCombo()->setCurrentIndex(c.comboIndex);
            dlg->FolderEdit()->setText(m_dir.filePath("out"));
            dlg->NameEdit()->setText(c.name);
            dlg->accept();
            // Read after accept() and kept in a local, because the dialog is not available once
            // the command has returned.
            target = dlg->GetTargetPath();
        });
        EXPECT_TRUE(GetApp()->OnCommand(ID_PROGRAM_EXPORT));
        EXPECT_EQ(title, "Export Module");
        // (The dialog may first offer to create the run-time library folder; that is not ours.)
        std::erase_if(m_boxes, [](const Box &box) { return box.text.find("Failed to copy") == std::string::npos; });
        ASSERT_FALSE(target.empty()) << c.name;
        // Companions are named after the part before the first dot: "lib.prog" gives "lib", so
        // lib.MFU and lib.BMP are expected. "COMPILED" has no dot, find() returns npos and the
        // whole name is kept.
        const std::string stem = m_dir.filePath("out").toStdString() + "/" + std::string(c.name).substr(0, std::string(c.name).find('.'));
        if (c.copied) {
            ASSERT_TRUE(m_boxes.empty()) << m_boxes[0].text;
            QFile copy(QString::fromStdString(target));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << target;
            EXPECT_EQ(copy.readAll(), "w E1.5 d s A2.0\r\n");
            // No .MFU of its own: one made from the comment, under both language keys.
            QFile mfu(QString::fromStdString(stem + ".MFU"));
            ASSERT_TRUE(mfu.open(QIODevice::ReadOnly)) << stem;
            const QByteArray info = mfu.readAll();
            EXPECT_TRUE(info.contains("[MODULE]")) << info.toStdString();
            // The text "main" is the comment of line SRC_0 in the project file.
            EXPECT_TRUE(info.contains("INFO_GB=main")) << info.toStdString();
            QFile bmp(QString::fromStdString(stem + ".BMP"));
            ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
            EXPECT_EQ(bmp.readAll(), "BM picture");
        } else {
            // The program was never built: no object file to export.
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, target + "'\n\nFailed to copy the file.");
            EXPECT_EQ(m_boxes[0].type & 0xF0u, 0x10u);
            // A refused export leaves neither the target nor a companion made for it.
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(stem + ".MFU")));
        }
    }
}
