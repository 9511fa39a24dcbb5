// Project upload: unpacking a fetched archive into a new project (real zip files, a crafted one
// refused), the older packages' converters present or missing, and the whole command against the
// simulated controller.

#include "projectbuild/dialogs/projectuploadcommand.h"
#include "projectbuild/projectupload.h"
#include "projectbuild/tests/simulatedcontroller.h"

#include "link/controllerlink.h"
#include "project/jqxproject.h"
#include "project/projectarchive.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <utility>

namespace {

// Gives each test a temporary folder with an empty projects folder inside it. Archives and helper
// files lie one level above the projects folder, so the listing of that folder shows only what the
// upload itself created.
class ProjectUploadTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The projects folder is a program-wide setting, so the old value is saved before it is
        // replaced and TearDown puts it back for the tests that follow.
        m_oldProjects = GetProjectsDir();
        projects = m_dir.filePath("projects").toStdString();
        QDir().mkpath(QString::fromStdString(projects));
        SetProjectsDir(projects);
    }
    void TearDown() override { SetProjectsDir(m_oldProjects); }

    // A zip file of (name, content) entries, written with minizip as a controller would hold it.
    std::string makeZip(const std::vector<std::pair<std::string, std::string>> &entries,
                        const char *file = "upload.zip")
    {
        const std::string path = m_dir.filePath(QString::fromLatin1(file)).toStdString();
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        EXPECT_NE(zip, nullptr);
        for (const auto &[name, content] : entries) {
            zip_fileinfo info{};
            // The month counts from 0, so 5 is June.
            info.tmz_date = {0, 30, 10, 14, 5, 2024}; // 14 June 2024 10:30:00
            // minizip stores the entry name as it is given, so backslashes, drive letters and ".."
            // reach the unpacking code unchanged.
            EXPECT_EQ(zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION),
                      ZIP_OK);
            zipWriteInFileInZip(zip, content.data(), unsigned(content.size()));
            zipCloseFileInZip(zip);
        }
        // Closing writes the zip's central directory, without which the file cannot be opened as
        // an archive.
        zipClose(zip, nullptr);
        return path;
    }
    std::string projectFile(const std::string &relative) const { return projects + "/" + relative; }
    static bool exists(const std::string &path) { return QFileInfo::exists(QString::fromStdString(path)); }
    static std::string read(const std::string &path)
    {
        QFile f(QString::fromStdString(path));
        // A file that cannot be opened reads as an empty string, so a comparison with non-empty
        // text also proves that the file exists.
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    QStringList projectsFolderEntries() const
    {
        // Hidden entries are listed too, so a leftover working folder cannot escape the checks for
        // an empty projects folder.
        return QDir(QString::fromStdString(projects)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    std::string projects;
    std::string log;
    // The text is appended, so a test that checks several calls clears the log between them.
    UploadLog logger = [this](const std::string &text) { log += text; };
    QString tempPath(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private:
    QTemporaryDir m_dir;
    std::string m_oldProjects;
};

// Only the extension is exchanged; drive and folder stay, as in A:\PRJ\MAIN.RUN to
// A:\PRJ\MAIN.ZIP. A project file is recognised behind either kind of slash and in capitals or
// small letters, but the name must end there, so project.qdn.bak does not count.
TEST_F(ProjectUploadTest, PackageNamesFollowTheRunFile)
{
    EXPECT_EQ(UploadPackageName("PROJECT.RUN", ".SAV"), "PROJECT.SAV");
    EXPECT_EQ(UploadPackageName("A:\\PRJ\\MAIN.RUN", ".ZIP"), "A:\\PRJ\\MAIN.ZIP");
    EXPECT_TRUE(IsProjectFileEntry("sub\\PROJECT.QDN"));
    EXPECT_TRUE(IsProjectFileEntry("a/b/project.qdn"));
    EXPECT_FALSE(IsProjectFileEntry("project.qdn.bak"));
}

TEST_F(ProjectUploadTest, ArchiveWithTheProjectInAFolderKeepsItsFoldersAndTimes)
{
    // The entry names use backslashes, and the one ending in a backslash stands for a folder. On
    // disk they have to become real folders below Fetched, not file names containing backslashes.
    const std::string zip = makeZip({{"Plant\\Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n"},
                                     {"Plant\\ZU0P01V1.AWL", "l E0.0\r\n"},
                                     {"Plant\\Docs\\", ""},
                                     {"Plant\\Docs\\notes.txt", "notes"}});
    ASSERT_EQ(UnpackUploadedProject("Fetched", zip, logger), 1) << log;
    EXPECT_EQ(read(projectFile("Fetched/Plant/Project.QDN")), "[PROJECT]\r\nTARGET=YKV2\r\n");
    EXPECT_EQ(read(projectFile("Fetched/Plant/Docs/notes.txt")), "notes");
    // Zip times carry no time zone and are taken as local time, which is also what this QDateTime
    // constructor uses.
    const QDateTime written = QFileInfo(QString::fromStdString(projectFile("Fetched/Plant/ZU0P01V1.AWL"))).lastModified();
    EXPECT_EQ(written, QDateTime(QDate(2024, 6, 14), QTime(10, 30, 0)));
    EXPECT_NE(log.find("Fetched/Plant/ZU0P01V1.AWL\r\n"), std::string::npos);
}

// Each case must return 0, log its reason and leave the projects folder empty, without even a
// folder for the new project.
TEST_F(ProjectUploadTest, CraftedArchivesAndNamesCreateNothing)
{
    struct Case
    {
        const char *projectName;
        const char *badEntry; // beside a good project file; null for none
        const char *logged;
    };
    // The first five cases pair a valid project name with an entry that points outside the
    // project, using both slashes, an absolute path, a drive letter and a folder entry. The last
    // three have a project name that is itself unusable.
    const Case cases[] = {
        {"Evil", "..\\..\\outside.txt", "Failed to create project file ..\\..\\outside.txt"},
        {"Evil", "../outside.txt", "Failed to create project file ../outside.txt"},
        {"Evil", "/tmp/outside.txt", "Failed to create project file /tmp/outside.txt"},
        {"Evil", "C:\\outside.txt", "Failed to create project file C:\\outside.txt"},
        {"Evil", "sub\\..\\..\\outside\\", "Failed to create project file sub\\..\\..\\outside\\"},
        {"..", nullptr, "Could not create new project .."},
        {"a/b", nullptr, "Could not create new project a/b"},
        {"", nullptr, "Could not create new project "},
    };
    int n = 0;
    for (const Case &c : cases) {
        // The good project file comes first, so the refusal cannot be due to a missing project,
        // and nothing of this entry may remain either.
        std::vector<std::pair<std::string, std::string>> entries = {{"Project.QDN", "[PROJECT]\r\n"}};
        if (c.badEntry)
            entries.emplace_back(c.badEntry, "payload");
        // A new file name for each case keeps the archives apart.
        const std::string name = "crafted" + std::to_string(n++) + ".zip";
        const std::string zip = makeZip(entries, name.c_str());
        log.clear();
        EXPECT_EQ(UnpackUploadedProject(c.projectName, zip, logger), 0) << c.projectName << " " << (c.badEntry ? c.badEntry : "");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(projectsFolderEntries().isEmpty()) << projectsFolderEntries().join(QLatin1Char(',')).toStdString();
        // From projects/Evil the entry ..\..\outside.txt would land here, beside the projects
        // folder. With one step up, ../outside.txt would land in the projects folder itself, where
        // the listing above would show it.
        EXPECT_FALSE(exists(tempPath("outside.txt").toStdString()));
    }
}

// Covers three refusals: an archive without a project file, a project name whose folder already
// exists, and an archive that does not exist.
TEST_F(ProjectUploadTest, ArchiveWithoutProjectOrTakenNameIsRefused)
{
    const std::string noProject = makeZip({{"ZU0P01V1.AWL", "l E0.0"}}, "noproject.zip");
    EXPECT_EQ(UnpackUploadedProject("Fetched", noProject, logger), 0);
    EXPECT_NE(log.find("does not contain an JQX project"), std::string::npos);
    EXPECT_TRUE(projectsFolderEntries().isEmpty());

    // The folder holds a file but no project, which is enough for the name to count as taken. The
    // file must survive and nothing may be unpacked beside it.
    QDir().mkpath(QString::fromStdString(projectFile("Taken")));
    QFile keep(QString::fromStdString(projectFile("Taken/keep.txt")));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("mine");
    keep.close();
    const std::string good = makeZip({{"Project.QDN", "[PROJECT]\r\n"}}, "good.zip");
    log.clear();
    EXPECT_EQ(UnpackUploadedProject("Taken", good, logger), 0);
    EXPECT_NE(log.find("Failed to create project directory."), std::string::npos);
    EXPECT_EQ(read(projectFile("Taken/keep.txt")), "mine");
    EXPECT_FALSE(exists(projectFile("Taken/Project.QDN")));

    EXPECT_EQ(UnpackUploadedProject("Fetched", tempPath("missing.zip").toStdString(), logger), 0);
}

TEST_F(ProjectUploadTest, OlderPackageWithoutConvertersSaysWhichProgramIsMissing)
{
    const std::string package = makeZip({{"x", "y"}}, "old.sav");
    const std::string programs = tempPath("programs").toStdString();
    // The programs folder exists but is empty, so the message has to name the missing program as
    // well as the folder searched.
    QDir().mkpath(QString::fromStdString(programs));
    EXPECT_EQ(ConvertOldProjectUpload("Old", package, programs, logger), 0);
    EXPECT_NE(log.find("needs the program VEVERA.EXE, which is not installed in " + programs), std::string::npos) << log;
    EXPECT_TRUE(projectsFolderEntries().isEmpty());
}

TEST_F(ProjectUploadTest, OlderPackageRunsBothConvertersWithArgumentLists)
{
    const QString programs = tempPath("programs");
    QDir().mkpath(programs);
    const QString record = tempPath("calls.txt");
    // Writes a shell script in place of a converter. It appends each argument in brackets on its
    // own line, so an argument with a space, such as [Old Plant], is seen to arrive in one piece.
    // The scripts share one record file, which therefore also shows the order of the calls.
    auto script = [&](const char *name, const QString &body) {
        QFile f(programs + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> '" + record + "'; done\n" + body).toUtf8());
        f.close();
        // Without the execute permission the script could not be started as a program.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    };
    // The unpacker leaves a .JQX in its target folder; the converter makes the project.
    script("VEVERA.EXE", QStringLiteral("echo data > \"$3/Packed.jqx\"\nexit 0\n"));
    // Exits with 3 unless the unpacked file is at TEMPJQX3.JQX/Old Plant/Old Plant.JQX. The
    // unpacker's script writes Packed.jqx, so the file must be there under the project's name
    // before this one runs. The new project folder is made beside the temporary one, in the
    // projects folder.
    script("jqx3to4", QStringLiteral("test -f \"$1/$2/$2.JQX\" || exit 3\nmkdir -p \"$1/../$2\"\nexit 0\n"));
    const std::string package = makeZip({{"x", "y"}}, "old.sav");
    ASSERT_EQ(ConvertOldProjectUpload("Old Plant", package, programs.toStdString(), logger), 1) << log;
    const std::string calls = read(record.toStdString());
    const std::string temp = projects + "/TEMPJQX3.JQX";
    // The first five lines are the unpacker's arguments, the third being its target folder; the
    // last three are the converter's.
    EXPECT_EQ(calls, "[x]\n[y]\n[" + temp + "/Old Plant]\n[Old Plant.JQX]\n[U]\n[" + temp + "]\n[Old Plant]\n[Uploaded from JQX3]\n");
    EXPECT_NE(log.find("VEVERA ret code 0\r\n"), std::string::npos);
    EXPECT_NE(log.find("JQX3TO4 ret code 0\r\n"), std::string::npos);
    // The conversion folder is gone; the converter's project stays.
    EXPECT_EQ(projectsFolderEntries(), QStringList{QStringLiteral("Old Plant")});
}

// Joins the temporary projects folder with a simulated controller, so that the whole command runs
// from the connection to the unpacked project.
class ProjectUploadCommandTest : public ProjectUploadTest, public SimulatedController
{
public:
    void SetUp() override
    {
        // GoogleTest calls only this override, so the base has to be called here to set up the
        // projects folder.
        ProjectUploadTest::SetUp();
        // The packages are looked for under the run file's name, here A:\PROJECT.SAV and
        // A:\PROJECT.ZIP.
        controller->withState([](qzvsim::VjqControllerState &s) { s.runFile = "A:\\PROJECT.RUN"; });
        ASSERT_TRUE(startSimulator());
    }
};

TEST_F(ProjectUploadCommandTest, FetchesTheZipWhenNoOlderPackageIsThere)
{
    const std::string zip = makeZip({{"Project.QDN", "[PROJECT]\r\nTARGET=YKV2\r\n"}, {"ZU0P01V1.AWL", "l E0.0"}});
    // Only the ZIP is put on the controller, so the request for the SAV finds nothing and the
    // command has to go on to the ZIP.
    files->put("A:\\PROJECT.ZIP", read(zip));
    int asked = 0;
    EXPECT_EQ(OnUploadProject(nullptr, sim.ipConnection().c_str(), [&] {
                  ++asked;
                  return std::string("FromPlc");
              }),
              1);
    // The project name is asked for once, although two packages were tried.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(read(projectFile("FromPlc/ZU0P01V1.AWL")), "l E0.0");
    EXPECT_TRUE(env.messages.empty());
    // The .SAV was asked for first.
    bool savFirst = false;
    // The search ends at whichever name turns up first, so the flag is set only if the SAV was
    // requested before the ZIP.
    for (const std::string &c : controller->commandLog()) {
        if (c.find("PROJECT.SAV") != std::string::npos) {
            savFirst = true;
            break;
        }
        if (c.find("PROJECT.ZIP") != std::string::npos)
            break;
    }
    EXPECT_TRUE(savFirst);
}

TEST_F(ProjectUploadCommandTest, ControllerWithoutSourcesSaysSo)
{
    // With neither package on the controller the command returns 0 and shows one message, and no
    // project folder is left behind.
    EXPECT_EQ(OnUploadProject(nullptr, sim.ipConnection().c_str(), [] { return std::string("X"); }), 0);
    ASSERT_EQ(env.messages.size(), 1u);
    EXPECT_EQ(env.messages[0].text, "Controller does not store any source files.");
    EXPECT_TRUE(projectsFolderEntries().isEmpty());
}

} // namespace
