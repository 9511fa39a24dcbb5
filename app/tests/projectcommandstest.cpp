// Backup and restore of a project through the application object, and the commands' wiring.
#include "app/application.h"
#include "app/projectcommands.h"
#include "app/tests/appfixtures.h"
#include "projectbuild/tests/postedmessagebar.h"
#include "app/tests/apptestsupport.h"
#include "appservices/msgwnd.h"
#include "project/jqxproject.h"
#include "project/projectarchive.h"
#include "project/dialogs/projectdialog.h"
#include "platform/userprofile.h"
#include "tests/support/craftedzip.h"
#include "tests/support/filesizelimit.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QFileInfo>

#include <QDir>
#include <algorithm>
#include <optional>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Runs project backup and restore against a scratch projects folder holding one project, P1, and
// checks both the archive contents and the files left on disk. SetUp writes that project and
// points the PROJECT_DIR preference at the folder, so the tests can address projects by bare name.
// Some steps call PackProject and RestoreProject directly, others send the menu commands; dialogs
// and message boxes are modal, so their answers are registered before the call that opens them. A
// failed restore is expected to show a message and leave the project open with its files as they
// were.
class ProjectCommandsTest : public apptest::StartedAppTest
{
protected:
    void SetUp() override
    {
        apptest::StartedAppTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the files would be written on a fixture that never started.
        if (HasFatalFailure())
            return;
        apptest::WriteFile(m_dir.filePath("projects/P1/Project.QDN"), "[PROJECT]\r\nTARGET=YKV2\r\n");
        apptest::WriteFile(m_dir.filePath("projects/P1/MAIN.awl"), "l E0.0\r\n");
        plat::UserProfile::instance().writeString("PREFERENCES", "PROJECT_DIR",
                                                  m_dir.filePath("projects").toStdString().c_str());
    }

    // The next file dialog picks path.
    static void pickFile(const QString &path)
    {
        // The path is captured by value because the callback runs later, when pickFile has
        // returned and the caller's string may be gone.
        apptest::WhenModal<QFileDialog>([path](QFileDialog *dialog) {
            dialog->selectFile(path);
            // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
    }
    // Restore (34000) of the archive into the project the dialog proposes; a question whether to
    // replace an existing project is answered Yes.
    static void restoreThroughCommand(const QString &archive, apptest::SeenBox *box)
    {
        // The file dialog comes up first and the project dialog second. Both answers are set
        // before OnCommand, which does not return until the dialogs are closed.
        pickFile(archive);
        apptest::WhenModal<CProjectDialog>([box](CProjectDialog *dialog) {
            // The replace question appears inside accept(), so its answer has to be in place
            // first. It is not recorded in box.
            apptest::AnswerNextBox(nullptr, "Yes");
            dialog->accept();
            // Registered only after accept() has returned, so box records a message that follows
            // the dialog, such as a failed restore, and stays unseen when the restore succeeds.
            apptest::AnswerNextBox(box);
        });
        GetApp()->OnCommand(34000);
    }
};

} // namespace

TEST_F(ProjectCommandsTest, BackupAndRestoreKeepTheProjectOnFailure)
{
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_TRUE(project->Open("P1"));
    EXPECT_TRUE(GetApp()->IsCommandEnabled(32796));
    const std::string archive = m_dir.filePath("P1.zip").toStdString();
    ASSERT_EQ(PackProject(*GetApp(), "P1", archive), 1);
    EXPECT_TRUE(project->IsOpen()); // opened again after the backup
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ASSERT_TRUE(ReadZipDirectory(archive, &entries, &comment));
    // The archive comment begins with the project name and a comma; what follows is not checked
    // here.
    EXPECT_TRUE(comment.starts_with("P1,"));
    for (const auto &entry : entries)
        EXPECT_NE(entry.name, "Project._PA"); // the lock file stays out

    // The file starts with the zip local header signature but has no directory behind it, so it
    // looks like a zip only at first glance.
    apptest::WriteFile(m_dir.filePath("broken.zip"), "PK\x03\x04 broken");
    apptest::SeenBox box;
    apptest::AnswerNextBox(&box);
    EXPECT_EQ(RestoreProject(*GetApp(), "P1", m_dir.filePath("broken.zip").toStdString()), 0);
    EXPECT_TRUE(box.seen);
    EXPECT_TRUE(box.text.contains("Failed to restore the project."));
    EXPECT_TRUE(project->IsOpen());
    EXPECT_EQ(apptest::ReadFile(m_dir.filePath("projects/P1/MAIN.awl")), "l E0.0\r\n");

    // Changing the file first makes a restore that does nothing distinguishable from one that
    // brings the old content back.
    apptest::WriteFile(m_dir.filePath("projects/P1/MAIN.awl"), "changed\r\n");
    EXPECT_EQ(RestoreProject(*GetApp(), "P1", archive), 1);
    EXPECT_TRUE(project->IsOpen());
    EXPECT_EQ(apptest::ReadFile(m_dir.filePath("projects/P1/MAIN.awl")), "l E0.0\r\n");

    // No P3 exists yet: the name passed in decides the target folder, not the P1 the archive was
    // made from, and the restored project becomes the open one.
    EXPECT_EQ(RestoreProject(*GetApp(), "P3", archive), 1);
    EXPECT_EQ(project->GetName(), "P3");
    EXPECT_TRUE(GetApp()->OnCommand(32782)); // Close
    EXPECT_FALSE(project->IsOpen());
    EXPECT_FALSE(GetApp()->IsCommandEnabled(32796));
    EXPECT_EQ(RunToolNumber(5), -1);
}

TEST_F(ProjectCommandsTest, BackupCommandArchivesTheOpenProjectAndRestoreBringsItBack)
{
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_EQ(OpenProject(*GetApp(), "P1"), 1);
    CapturingMessageBar bar;
    SetMessageBar(&bar);
    const QString archive = m_dir.filePath("P1.zip");
    pickFile(archive);
    ASSERT_TRUE(GetApp()->OnCommand(32796));
    // The bar is local to the test, so it is detached before it goes out of scope; its captured
    // text can still be read below.
    SetMessageBar(nullptr);
    EXPECT_TRUE(project->IsOpen());
    EXPECT_EQ(project->GetName(), "P1");
    EXPECT_EQ(bar.text.find("No project open"), std::string::npos) << bar.text;
    EXPECT_NE(bar.text.find("Project P1 backed up as file " + archive.toStdString()), std::string::npos) << bar.text;
    std::vector<ZipEntryInfo> entries;
    std::string comment;
    ASSERT_TRUE(ReadZipDirectory(archive.toStdString(), &entries, &comment));
    EXPECT_TRUE(comment.starts_with("P1,")) << comment;
    std::vector<std::string> names;
    for (const auto &entry : entries)
        names.push_back(entry.name);
    for (const char *kept : {"MAIN.awl", "Project.QDN"})
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
    // Packing the parent folder would give names such as P1\MAIN.awl, while a project backup holds
    // plain MAIN.awl.
    for (const std::string &name : names)
        EXPECT_FALSE(name.starts_with("P1\\")) << name << ": the projects folder was archived";

    // Restore over the changed project brings the backed-up files back and the project open.
    apptest::WriteFile(m_dir.filePath("projects/P1/MAIN.awl"), "changed\r\n");
    apptest::SeenBox box;
    restoreThroughCommand(archive, &box);
    EXPECT_FALSE(box.seen) << box.text.toStdString();
    EXPECT_TRUE(project->IsOpen());
    EXPECT_EQ(project->GetName(), "P1");
    EXPECT_EQ(apptest::ReadFile(m_dir.filePath("projects/P1/MAIN.awl")), "l E0.0\r\n");

    // An archive of the whole projects folder (P1\Project.QDN) is no backup of P1: refused with
    // the reason, the project as it was and open.
    const QString folders = m_dir.filePath("folders.zip");
    ASSERT_EQ(PackProjectFolder(m_dir.filePath("projects").toStdString(), folders.toStdString(), "x"), 1);
    // This text differs from both the backup and the earlier change, so finding it afterwards
    // proves the refused restore did not write the file.
    apptest::WriteFile(m_dir.filePath("projects/P1/MAIN.awl"), "mine\r\n");
    restoreThroughCommand(folders, &box);
    EXPECT_TRUE(box.text.contains("Failed to restore the project.")) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromStdString(NoProjectFileAtTopText()))) << box.text.toStdString();
    EXPECT_TRUE(project->IsOpen());
    EXPECT_EQ(apptest::ReadFile(m_dir.filePath("projects/P1/MAIN.awl")), "mine\r\n");
    EXPECT_TRUE(QFileInfo::exists(m_dir.filePath("projects/P1/Project.QDN")));
}

// Each row pairs a bad archive, or a write limit, with the reason the message must contain. All
// rows go through the same command and must end in the same state.
TEST_F(ProjectCommandsTest, RestoreRefusesADamagedArchiveAndSaysWhy)
{
    using testsupport::CraftedEntry;
    const CraftedEntry projectFile{"Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n", {}, {}};
    // There is no line end here, unlike the project's own MAIN.awl, so a file taken from the
    // archive would show up in the comparison below.
    const std::string program = "l E0.0";
    struct Case
    {
        const char *what;
        std::vector<CraftedEntry> entries; // none: not a zip at all
        std::string reason;
        rlim_t fileSizeLimit = 0;          // a full disk while restoring
    };
    // The third field of an entry overrides its declared size and the fourth its CRC; {} leaves
    // them alone. The short entry holds 100 bytes but declares 29148, and "[PROJECT]" is 9 bytes
    // declared as 9000. XOR with 0x10 flips one bit, so that CRC can never match. 3ul << 30
    // declares 3 GiB for a few bytes of content. The full disk row writes 65536 bytes against a
    // limit of 16384.
    const Case cases[] = {
        {"short entry",
         {projectFile, {"MAIN.awl", std::string(100, 'x'), 29148, {}}},
         "The entry MAIN.awl is damaged: it holds 100 of the 29148 bytes it declares."},
        {"bad CRC",
         {projectFile, {"MAIN.awl", program, {}, testsupport::ContentCrc(program) ^ 0x10}},
         "The entry MAIN.awl is damaged: its CRC is"},
        {"damaged project file",
         {{"Project.QDN", "[PROJECT]", 9000, {}}, {"MAIN.awl", program, {}, {}}},
         "The entry Project.QDN is damaged: it holds 9 of the 9000 bytes it declares."},
        {"unsafe name",
         {projectFile, {"..\\outside.awl", program, {}, {}}},
         "The entry ..\\outside.awl would be unpacked outside the project folder."},
        {"too large", {projectFile, {"MAIN.awl", program, 3ul << 30, {}}}, ArchiveTooLargeText()},
        {"no project file", {{"MAIN.awl", program, {}, {}}}, NoProjectFileAtTopText()},
        {"not a zip", {}, "cannot be read as a zip archive."},
        {"full disk", {projectFile, {"MAIN.awl", std::string(64 * 1024, 'y'), {}, {}}}, "Could not write the file ",
         16 * 1024},
    };
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_EQ(OpenProject(*GetApp(), "P1"), 1);
    int n = 0;
    for (const Case &c : cases) {
        // Named after the open project, so the restore goes over it.
        const QString folder = m_dir.filePath(QString::number(n++));
        QDir().mkpath(folder);
        const QString archive = folder + "/P1.zip";
        // In the literal below the space ends the hex escape; a c directly after \x04 would be
        // read as another hex digit.
        if (c.entries.empty())
            apptest::WriteFile(archive, "PK\x03\x04 cut");
        else
            ASSERT_TRUE(testsupport::WriteCraftedZip(archive.toStdString(), c.entries)) << c.what;
        apptest::SeenBox box;
        {
            // The limit exists only for the row that sets one, and the inner scope ends it before
            // the next case has to write its archive.
            std::optional<FileSizeLimit> limit;
            if (c.fileSizeLimit)
                limit.emplace(c.fileSizeLimit);
            restoreThroughCommand(archive, &box);
        }
        EXPECT_TRUE(box.text.contains("Failed to restore the project.")) << c.what;
        EXPECT_TRUE(box.text.contains(QString::fromStdString(c.reason))) << c.what << ": " << box.text.toStdString();
        EXPECT_TRUE(project->IsOpen()) << c.what;
        EXPECT_EQ(apptest::ReadFile(m_dir.filePath("projects/P1/MAIN.awl")), "l E0.0\r\n") << c.what;
        // Hidden entries are listed too, so a leftover working folder would be noticed, as would
        // outside.awl, which would land beside P1.
        EXPECT_EQ(QDir(m_dir.filePath("projects")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"P1"})
            << c.what;
    }
}

TEST_F(ProjectCommandsTest, BackupCleansUpFirstAndSaysWhatItDid)
{
    // Replaces the project file from SetUp with one that lists MAIN.awl as a module; this has to
    // happen before the project is opened.
    apptest::WriteFile(m_dir.filePath("projects/P1/Project.QDN"),
                       "[PROJECT]\r\nTARGET=YKV2\r\n[MODULES]\r\nSRC_0=MAIN.awl,1,main\r\n");
    for (const char *derived : {"Project.RUN", "Download.RUN", "Startup.BAT", "MAIN.YKV2.OBJ", "MAIN.int"})
        apptest::WriteFile(m_dir.filePath(QString("projects/P1/") + derived), "derived");
    CapturingMessageBar bar;
    SetMessageBar(&bar);
    CJQXProject *project = GetApp()->GetProject();
    ASSERT_TRUE(project->Open("P1"));
    const std::string archive = m_dir.filePath("P1.zip").toStdString();
    EXPECT_EQ(PackProject(*GetApp(), "P1", archive), 1);
    SetMessageBar(nullptr);
    std::vector<ZipEntryInfo> entries;
    ASSERT_TRUE(ReadZipDirectory(archive, &entries, nullptr));
    std::vector<std::string> names;
    for (const auto &entry : entries)
        names.push_back(entry.name);
    for (const char *kept : {"MAIN.awl", "Project.QDN"})
        EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end()) << kept;
    // Only the archive is checked for these files, not whether they are still in the project
    // folder.
    for (const char *derived : {"Project.RUN", "Download.RUN", "Startup.BAT", "MAIN.YKV2.OBJ", "MAIN.int"})
        EXPECT_EQ(std::find(names.begin(), names.end(), derived), names.end()) << derived;
    EXPECT_NE(bar.text.find("JQX Project Backup"), std::string::npos) << bar.text;
    EXPECT_NE(bar.text.find("Project P1 backed up as file " + archive), std::string::npos) << bar.text;
    EXPECT_TRUE(project->IsOpen());
}
