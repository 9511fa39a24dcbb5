/*
 * Exercises CJQXProject and the project folder functions against real files in a temporary
 * directory, checking both return values and the bytes left on disk. The fixture points the global
 * projects directory at that directory, so the tests name projects by bare folder names such as
 * P1. Message boxes go to a recorder that plays back scripted answers, which lets failing opens
 * run without a user. A typical test writes Project.QDN first, opens the project, then compares
 * getters, paths or rewritten files. An open project holds a lock, so a test must close one object
 * before another can open the same folder.
 */
#include "project/alloclist.h"
#include "project/jqxproject.h"
#include "project/moduleentry.h"
#include "project/operand.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Records every message box and answers from a script (Abort when the script is used up).
class MessageRecorder
{
public:
    MessageRecorder()
    {
        // The handler captures this object, so it must be uninstalled before the recorder goes
        // away; the destructor does that by putting back the handler returned here.
        m_old = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            texts.push_back(text);
            if (answers.empty())
                return 3; // Abort
            // Answers are used up from the front, one per box. With {4} the first box gets Retry
            // and the second finds an empty script and gets Abort, which also keeps a retry loop
            // from running forever.
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
    }
    ~MessageRecorder() { SetUiMessageBoxHandler(m_old); }

    // One entry per box shown, in order. Tests clear it between steps so that a later count covers
    // just that step.
    std::vector<std::string> texts;
    std::vector<int> answers;

private:
    UiMessageBoxHandler m_old;
};

class ProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the test framework skip the test body, so nothing runs
        // against an unset directory.
        ASSERT_TRUE(m_dir.isValid());
        SetProjectsDir(m_dir.path().toStdString());
    }

    // Creates parent folders as needed and replaces an existing file. A failed ASSERT leaves just
    // this helper, not the calling test. The file is closed on return, so its bytes are written
    // out before the test opens the project.
    void makeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray fileText(const QString &relative) const
    {
        QFile file(m_dir.filePath(relative));
        // The marker text tells a file that can't be opened from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The path has no trailing slash, so callers add "/name" themselves.
    std::string folder(const char *name) const { return m_dir.filePath(name).toStdString(); }

    QTemporaryDir m_dir;
    // Declared after the directory and therefore destroyed before it: the old message handler is
    // back before the folder is removed.
    MessageRecorder m_messages;
};

} // namespace

TEST_F(ProjectFileTest, LockRefusesASecondOpenUntilTheFirstCloses)
{
    makeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKVX\r\n");
    // A lock file left by an ended instance is taken over silently.
    makeFile("P1/Project._PA", "old!");
    CJQXProject first;
    ASSERT_EQ(first.Open("P1"), 1);
    EXPECT_TRUE(m_messages.texts.empty());
    // The leftover content was four bytes and the size is still four, so taking over the lock
    // doesn't add to what was there.
    EXPECT_EQ(QFileInfo(m_dir.filePath("P1/Project._PA")).size(), 4);

    CJQXProject second;
    // Retry and Ignore each lead to another attempt and another box, and Abort ends the call,
    // hence three texts. The lock also works between two objects in one process.
    m_messages.answers = {4, 5, 3}; // Retry, Ignore, Abort
    EXPECT_EQ(second.Open("P1"), 0);
    ASSERT_EQ(m_messages.texts.size(), 3u);
    EXPECT_EQ(m_messages.texts[0], "Open project failed.\nThe project is already open in another JQX session..");
    // A refused open leaves the object closed and without an allocation list, yet usable: the same
    // object opens the project further down.
    EXPECT_FALSE(second.IsOpen());
    EXPECT_EQ(second.GetAllocList(), nullptr);

    first.Close();
    // Close removes the lock file as well as giving up the lock.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("P1/Project._PA")));
    m_messages.texts.clear();
    EXPECT_EQ(second.Open("p1"), 1) << "found without regard to case";
    EXPECT_TRUE(m_messages.texts.empty());

    // A folder that does not exist cannot hold the lock file.
    CJQXProject third;
    // The script is used up by now, so the single box is answered with Abort. The text differs
    // from the one for a project that is already open.
    EXPECT_EQ(third.Open("NOPE"), 0);
    ASSERT_EQ(m_messages.texts.size(), 1u);
    EXPECT_EQ(m_messages.texts[0], "Open project failed.\nCould not create special exclusion file.");
}

TEST_F(ProjectFileTest, OpenLoadsAllocationListAndModules)
{
    // Of these eight entries just SRC_0 and SRC_3 become modules. PROG1.awl doesn't have the ZU0
    // name form, and SRC_4 carries path parts after its name. The empty SRC_6 ends the list, so
    // SRC_7 is not reached although its name is well formed.
    makeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n"
                               "[MODULES]\r\nSRC_0=ZU0P01V1.awl,1,a, comment, with commas\r\n"
                               "SRC_1=PROG1.awl,0,x\r\nSRC_2=ZU0B07V2.kop,0\r\nSRC_3=ZU0F03V1.IMP,0,lib\r\n"
                               "SRC_4=ZU0P1V1.awl/../../x,0,evil\r\nSRC_5=ZU0X01V1.awl,0,kind\r\n"
                               "SRC_6=\r\nSRC_7=ZU0P09V1.awl,0,after the gap\r\n");
    makeFile("P1/ALLOCLIST.INI", "[BELEGLISTE]\r\n[E1.5]\r\nSYMBOL=START\r\nCOMMENT=start key\r\n");
    CJQXProject project;
    ASSERT_EQ(project.Open("P1"), 1);
    EXPECT_EQ(project.GetControllerTypeIndex(), 2);
    ASSERT_NE(project.GetAllocList(), nullptr);
    ASSERT_EQ(project.GetAllocList()->GetCount(), 1);
    // The missing exports are made on open.
    EXPECT_EQ(fileText("P1/AllocList.CSV"), QByteArray("START;I1.05;BIT;start key\r\n"));
    EXPECT_EQ(fileText("P1/AllocList.txt"), QByteArray("  START AT %IX1.5: BOOL; (* start key *)\r\n"));

    ASSERT_EQ(project.GetModuleCount(), 2);
    const ModuleEntry *first = project.GetModuleAt(0);
    // The fields come from the file name and the rest of the line: in ZU0P01V1.awl, P gives a
    // program, 01 the number and V1 the version. The 1 after the first comma is the download flag,
    // and everything after the second comma is the comment, further commas included.
    EXPECT_STREQ(first->fileName, "ZU0P01V1.awl");
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->version, 1);
    EXPECT_EQ(first->selectedForDownload, 1u);
    EXPECT_EQ(first->language, ML_STL);
    EXPECT_STREQ(first->comment, "a, comment, with commas");
    EXPECT_STREQ(first->displayName, "Program  1 (V1)");
    EXPECT_STREQ(first->shortName, "P  1 (V1)");
    const ModuleEntry *lib = project.GetModuleAt(1);
    EXPECT_EQ(lib->kind, MK_CFM);
    EXPECT_EQ(lib->language, ML_IMPORTED);
    // An index outside the list gives a null pointer, so callers can walk the list until they get
    // one.
    EXPECT_EQ(project.GetModuleAt(2), nullptr);
    EXPECT_EQ(project.GetModuleAt(-1), nullptr);
    // A language of -1 matches any language. Naming ML_STL misses, because the .IMP ending made
    // this entry ML_IMPORTED.
    EXPECT_EQ(project.FindModule(-1, MK_CFM, 3, 1), lib);
    EXPECT_EQ(project.FindModule(ML_STL, MK_CFM, 3, 1), nullptr);

    // The alloc list of the project resolves symbol index forms.
    ASSERT_EQ(GetProject()->Open("P1"), 0) << "the lock is held by the other object";
    // The global project can't get the lock until this object lets go of it. ParseOperand needs
    // the global one open to find the symbol.
    project.Close();
    ASSERT_EQ(GetProject()->Open("P1"), 1);
    char display[256];
    const int oldSet = MnemonicSet;
    // MnemonicSet is global, so it is saved and restored around the call. With set 1 the input
    // prefix MW is displayed as FW, and the symbol start is found without regard to case and shown
    // as START.
    MnemonicSet = 1;
    EXPECT_EQ(ParseOperand("MW[:start;]", display, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_STREQ(display, "FW[START]");
    MnemonicSet = oldSet;
    GetProject()->Close();
}

TEST_F(ProjectFileTest, ModuleListIsWrittenInListOrder)
{
    makeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\nSRC_0=ZU0P01V1.awl,1,one\r\nSRC_1=ZU0P02V1.awl,0,two\r\n");
    CJQXProject project;
    ASSERT_EQ(project.Open("P1"), 1);
    // The file name is built from the arguments: kind CMP gives B, 7 becomes 07 and version 2
    // becomes V2. A new entry starts out not selected for download.
    ModuleEntry *added = CreateModuleEntry(ML_STL, MK_CMP, 7, 2, "new");
    EXPECT_STREQ(added->fileName, "ZU0B07V2.awl");
    EXPECT_STREQ(added->displayName, "CMP  7 (V2)");
    EXPECT_EQ(added->selectedForDownload, 0u);
    project.AddModule(added);
    ModuleEntry *removed = project.GetModuleAt(0);
    // Removing takes the entry out of the list without freeing it, so the second call can still
    // pass the pointer and gets 0. The caller then deletes it.
    EXPECT_EQ(project.RemoveModule(removed), 1);
    EXPECT_EQ(project.RemoveModule(removed), 0);
    // The new entry was third, at index 2, and moves up to 1 when the first is removed.
    EXPECT_EQ(project.IndexOfModule(added), 1);
    delete removed;
    // Keys are numbered afresh from list positions: the module read from SRC_1 is written back as
    // SRC_0, which leaves no gap that would end the list on the next load.
    project.WriteModuleList();
    EXPECT_TRUE(fileText("P1/Project.QDN")
                    .contains("[MODULES]\r\nSRC_0=ZU0P02V1.awl,0,two\r\nSRC_1=ZU0B07V2.awl,0,new\r\n"));

    // Deleting a program takes its files with it, whatever the case of their names.
    makeFile("P1/ZU0B07V2.AWL", "x");
    makeFile("P1/ZU0B07V2.log", "x");
    makeFile("P1/ZU0B07V2.YKV2.OBJ", "x");
    makeFile("P1/ZU0B07V2.WRV4.OBJ", "x");
    // The entry says .awl but the disk has .AWL; the path returned uses the spelling found on
    // disk.
    EXPECT_EQ(project.GetModulePath(added), folder("P1") + "/ZU0B07V2.AWL");
    // Besides removing the files, this drops the entry from the list and updates Project.QDN, with
    // no separate WriteModuleList call by the test.
    project.DeleteProgram(added);
    EXPECT_EQ(QDir(m_dir.filePath("P1")).entryList(QDir::Files).filter("ZU0B07").size(), 0);
    EXPECT_EQ(project.GetModuleCount(), 1);
    EXPECT_FALSE(fileText("P1/Project.QDN").contains("SRC_1"));
}

TEST_F(ProjectFileTest, SettingsGettersAndTheirDefaults)
{
    // Driver and settings sections are prefixed with the target name, here YKVX. The empty DRV_2
    // ends the driver list, so LOST is not returned.
    makeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKVX\r\nTIMESTAMP=4294967295\r\n"
                               "[YKVX_DRV]\r\nDRV_0=YKVQZV\r\nDRV_1=WEB_SRVR\r\nDRV_2=\r\nDRV_3=LOST\r\n");
    CJQXProject project;
    ASSERT_EQ(project.Open("P1"), 1);
    // None of these settings are in the file, so the getters return their built-in defaults.
    EXPECT_EQ(project.GetRunMode(), 12);
    EXPECT_EQ(project.GetDownloadNewDrivers(), 1);
    EXPECT_EQ(project.GetDownloadSources(), 0);
    EXPECT_EQ(project.IsStopModeOne(), 0);
    EXPECT_EQ(project.IsStopModeTwo(), 0);
    EXPECT_EQ(project.GetErrorOutput(), "0.0");
    EXPECT_EQ(project.GetRunStopInput(), "0.0");
    EXPECT_EQ(project.GetErrorProgram(), 0);
    EXPECT_EQ(project.GetKernelDrive(), "A");
    EXPECT_EQ(project.GetProjectDrive(), "B");
    EXPECT_EQ(project.GetKernelParams(), "-v56");
    EXPECT_EQ(project.GetKernelComPort(), "0");
    EXPECT_EQ(project.IsWebDownload(), 0);
    EXPECT_EQ(project.IsWebSync(), 1);
    // The largest unsigned 32-bit value must come back as it is and not as -1.
    EXPECT_EQ(project.GetTimestamp(), 4294967295LL);
    EXPECT_EQ(project.GetDriverNames(), (std::vector<std::string>{"YKVQZV", "WEB_SRVR"}));

    project.SetStopMode(1, 1);
    EXPECT_EQ(project.ReadSetting("YKVX_SETTINGS", "DOWNLOAD_STOP_PROGRAMS"), "1");
    project.SetStopMode(1, 0);
    EXPECT_EQ(project.IsStopModeTwo(), 1);
    project.SetRunMode(3);
    project.SetDownloadNewDrivers(0);
    project.SetDownloadSources(1);
    project.SetKernelDrive("C");
    EXPECT_EQ(project.GetRunMode(), 3);
    EXPECT_EQ(project.GetDownloadNewDrivers(), 0);
    EXPECT_EQ(project.GetDownloadSources(), 1);
    EXPECT_EQ(project.GetKernelDrive(), "C");
    // Just the low 32 bits are stored: 0x100000005 is written as 5.
    project.SetTimestamp(0x100000005LL);
    EXPECT_EQ(project.ReadSetting("PROJECT", "TIMESTAMP"), "5");
}

TEST_F(ProjectFileTest, DerivedPathsStayInTheProjectFolder)
{
    makeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n"
                               "[YKV2_DRV_STRINGS]\r\nFILE=texts\\strings.txt\r\n"
                               "[YKV2_DRV_WEB_SRVR]\r\nWEBPATH=.\\web\r\nROOTDIR=B:\\WEB\r\n");
    CJQXProject project;
    ASSERT_EQ(project.Open("P1"), 1);
    const std::string base = folder("P1");
    ModuleEntry *entry = CreateModuleEntry(ML_STL, MK_PROGRAM, 1, 1, "");
    project.AddModule(entry);
    // The middle part of an object file name is the project's own target unless the caller passes
    // another one.
    EXPECT_EQ(project.GetObjectPath(entry), base + "/ZU0P01V1.YKV2.OBJ");
    EXPECT_EQ(project.GetObjectPath(entry, "WRV4"), base + "/ZU0P01V1.WRV4.OBJ");
    EXPECT_EQ(project.GetMfuPath(entry), base + "/ZU0P01V1.MFU");
    EXPECT_EQ(project.GetOutPath(entry), base + "/ZU0P01V1.OUT");
    EXPECT_EQ(project.GetDocFilePath(), base + "/Project.txt");
    EXPECT_EQ(project.GetStringsFilePath(), base + "/texts/strings.txt");
    EXPECT_EQ(project.GetWebPath(), base + "/web");
    // Unlike the paths above, this value is returned exactly as stored, drive letter included.
    EXPECT_EQ(project.GetWebRootDir(), "B:\\WEB");

    struct
    {
        const char *key;
        const char *section;
        const char *value;
    } const escapes[] = {
        {"FILE", "YKV2_DRV_STRINGS", "..\\..\\etc\\passwd"},
        {"FILE", "YKV2_DRV_STRINGS", "/etc/passwd"},
        {"WEBPATH", "YKV2_DRV_WEB_SRVR", ".\\..\\..\\home"},
        {"WEBPATH", "YKV2_DRV_WEB_SRVR", "C:\\web"},
    };
    // Parent steps, absolute paths and drive letters all give an empty path. The first letter of
    // the key picks the getter: F for FILE, otherwise the web path.
    for (const auto &e : escapes) {
        SCOPED_TRACE(e.value);
        project.WriteSetting(e.section, e.key, e.value);
        EXPECT_EQ(e.key[0] == 'F' ? project.GetStringsFilePath() : project.GetWebPath(), "");
    }
    for (const char *doc : {"..\\doc.txt", "/etc/passwd", ".\\..\\x"}) {
        project.WriteSetting("PROJECT", "DOCFILE", doc);
        // A rejected document path falls back to the default Project.txt, where the strings and
        // web getters return an empty path.
        EXPECT_EQ(project.GetDocFilePath(), base + "/Project.txt") << doc;
    }
    project.WriteSetting("PROJECT", "DOCFILE", ".\\docs\\manual.txt");
    EXPECT_EQ(project.GetDocFilePath(), base + "/docs/manual.txt");
}

TEST_F(ProjectFileTest, PasswordLeavesTheProjectFile)
{
    makeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\nPASSWORD=legacy\r\n");
    CJQXProject project;
    ASSERT_EQ(project.Open("P1"), 1);
    EXPECT_EQ(project.GetPassword(), "legacy") << "older project files still load";
    project.SetPassword("s3cret");
    EXPECT_EQ(project.GetPassword(), "s3cret");
    // Setting a password removes the old PASSWORD key as well as keeping the new value out of
    // Project.QDN; it goes to Project._PW.
    EXPECT_FALSE(fileText("P1/Project.QDN").contains("PASSWORD"));
    EXPECT_FALSE(fileText("P1/Project.QDN").contains("s3cret"));
    struct stat info{};
    ASSERT_EQ(::stat(m_dir.filePath("P1/Project._PW").toLocal8Bit().constData(), &info), 0);
    // The mask drops the file type bits from the mode. What remains must be read and write for the
    // owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    project.SetPassword("");
    EXPECT_EQ(project.GetPassword(), "");
}

TEST_F(ProjectFileTest, FolderOperations)
{
    makeFile("P1/Project.QDN", "[PROJECT]\r\nCOMMENT=first\r\n");
    makeFile("P1/C.bel", "");
    // These functions take a folder name and need no open project. A missing creation entry reads
    // as three question marks.
    EXPECT_EQ(GetProjectCreatedOf("P1"), "???");
    SetProjectCommentOf("changed", "P1");
    SetProjectTargetOf("QRV0", "P1");
    EXPECT_EQ(GetProjectCommentOf("P1"), "changed");
    EXPECT_EQ(GetProjectTargetOf("P1"), "QRV0");

    EXPECT_EQ(CopyProjectDir("P1", "P2"), 1);
    EXPECT_EQ(GetProjectCommentOf("P2"), "changed");
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("P2/C.bel")));
    EXPECT_EQ(RenameProjectDir("P2", "P3"), 1);
    EXPECT_EQ(ProjectExists("P3"), 1);
    EXPECT_EQ(ProjectExists("P2"), 0);
    // This refusal and the next, for a target outside the projects directory, each show one box,
    // which accounts for the two texts counted below.
    EXPECT_EQ(RenameProjectDir("P3", "P1"), 0) << "an existing project is not replaced";
    EXPECT_EQ(RenameProjectDir("P3", "../P9"), 0);
    ASSERT_EQ(m_messages.texts.size(), 2u);
    EXPECT_EQ(m_messages.texts[0], "Failed to rename the project directory.");

    EXPECT_EQ(DeleteProjectDir("P3"), 1);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("P3")));
    // Sub-folders keep the folder, without a message.
    makeFile("P1/sub/file.txt", "x");
    // Returns 1 even though the folder stays: its direct files are deleted, while the sub-folder
    // and its content are left alone.
    EXPECT_EQ(DeleteProjectDir("P1"), 1);
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("P1/Project.QDN")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("P1/sub/file.txt")));
    EXPECT_EQ(m_messages.texts.size(), 2u);
}

TEST_F(ProjectFileTest, AnotherProcessHoldsTheLockUntilItEnds)
{
    makeFile("P1/Project.QDN", "[PROJECT]\r\nTARGET=YKVX\r\n");
    // The helper program must be in the same folder as the test program. It gets the projects
    // directory, the project name and the path of a file whose appearance tells the test to go on.
    const QString holder = QCoreApplication::applicationDirPath() + "/project_lockholder";
    for (const bool crash : {false, true}) {
        SCOPED_TRACE(crash ? "killed" : "closed");
        // Both rounds share one temporary directory, so each needs its own name; the file from the
        // first round would otherwise end the second wait at once.
        const QString ready = m_dir.filePath(crash ? "ready2" : "ready1");
        QProcess other;
        other.start(holder, {m_dir.path(), "P1", ready});
        ASSERT_TRUE(other.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(ready) && waited.elapsed() < 20000)
            QThread::msleep(20);
        ASSERT_TRUE(QFileInfo::exists(ready));

        m_messages.texts.clear();
        m_messages.answers = {4}; // Retry once, then Abort
        CJQXProject project;
        EXPECT_EQ(project.Open("P1"), 0);
        EXPECT_EQ(m_messages.texts.size(), 2u);

        // Closing the write channel gives the helper end of input, so it can finish by itself.
        // Killing it gives it no chance to clean up, and the lock must be free all the same.
        if (crash)
            other.kill();
        else
            other.closeWriteChannel();
        // The lock is sure to be released only once the process has ended, so the open has to come
        // after this wait.
        ASSERT_TRUE(other.waitForFinished(10000));
        m_messages.texts.clear();
        EXPECT_EQ(project.Open("P1"), 1);
        EXPECT_TRUE(m_messages.texts.empty());
        project.Close();
    }
}
