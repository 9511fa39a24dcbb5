/*
 * Checks that cleaning up a project deletes its derived files and leaves everything else in place.
 * The fixture fills a project folder with sources, derived files and look-alikes that have to
 * stay, and the tests compare folder listings to see what is left. A null name means the open
 * project, while a folder name reaches a project that is not open.
 */
#include "projectbuild/projectcleanup.h"
#include "projectbuild/tests/buildtoolsfixture.h"

#include "platform/privateprofile.h"
#include "project/jqxproject.h"

#include <QDir>

namespace {

class ProjectCleanUpTest : public BuildToolsTest
{
protected:
    // The module list decides the fate of the per-module files: ZU0P00V1 and ZU0P01V1 have their
    // sources on disk, ZU0P02V1 is listed without its source, and ZU0B05V1 is an import.
    void makeProject(const std::string &name)
    {
        writeFile(name + "/Project.QDN",
                  "[PROJECT]\r\nTARGET=YKV\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,1,main\r\nSRC_1=ZU0P01V1.KOP,1,ladder\r\n"
                  "SRC_2=ZU0P02V1.awl,1,source gone\r\nSRC_3=ZU0B05V1.IMP,1,imported\r\n"
                  "[DOWNLOAD]\r\nTARGET=YKV\r\nMAKE=1, x\r\n[YKV_IO]\r\nIO_0=DI16.iod,0,0,0\r\n");
        for (const char *file : {"ZU0P00V1.awl", "ZU0P01V1.KOP", "ZU0P01V1.OUT", "ZU0P01V1.MFU", "C.BEL", "AllocList.INI",
                                 "ZU0B05V1.IMP", "Project.txt"})
            writeFile(name + "/" + file, "keep");
        for (const char *file :
             {"Project.RUN", "download.run", "Update.RUN", "Startup.BAT", "Project.ZIP", "Project.QDZ", "old.qdz",
              "a.lexyacc", "b.TMP", "XREF.txt", "ZU0P00V1.YKV.OBJ", "ZU0P00V1.WRV4.OBJ", "ZU0P00V1.none.OBJ",
              "ZU0P00V1.awl.bak", "ZU0P00V1.bak", "ZU0P00V1.int", "ZU0P00V1.LOG", "ZU0P00V1.xref",
              "ZU0P01V1.QRV1.OBJ", "ZU0P01V1.int", "ZU0P01V1.KOP.bak"})
            writeFile(name + "/" + file, "derived");
        // These could not be made again here, because the source is missing or the module is only
        // imported, so the clean-up has to leave them.
        for (const char *file : {"ZU0P02V1.YKV.OBJ", "ZU0P02V1.int", "ZU0P02V1.log", "ZU0B05V1.YKV.OBJ"})
            writeFile(name + "/" + file, "kept");
        // A folder whose name looks like a temporary file, to show that folders are not deleted.
        QDir(QString::fromStdString(projectDir(name))).mkpath("folder.tmp");
    }
    std::vector<std::string> files(const std::string &name)
    {
        std::vector<std::string> list;
        for (const QString &entry : QDir(QString::fromStdString(projectDir(name))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            list.push_back(entry.toStdString());
        return list;
    }
};

TEST_F(ProjectCleanUpTest, RemovesExactlyTheDerivedFiles)
{
    makeProject("P1");
    openProject(readFile("P1/Project.QDN"));
    CleanUpProject(nullptr);
    // The names come sorted with capitals before small letters. AllocList.CSV, AllocList.txt and
    // Project._PA are not written by makeProject but appear once the project is opened and
    // cleaned.
    EXPECT_EQ(files("P1"),
              (std::vector<std::string>{"AllocList.CSV", "AllocList.INI", "AllocList.txt", "C.BEL", "Project.QDN", "Project._PA", "Project.txt",
                                        "ZU0B05V1.IMP", "ZU0B05V1.YKV.OBJ", "ZU0P00V1.awl", "ZU0P01V1.KOP",
                                        "ZU0P01V1.MFU", "ZU0P01V1.OUT", "ZU0P02V1.YKV.OBJ", "ZU0P02V1.int",
                                        "ZU0P02V1.log", "folder.tmp"}));
    EXPECT_TRUE(printed("\r\nRemoved intermediate files from project."));
    const std::string qdn = projectDir() + "/Project.QDN";
    // The section is emptied but its heading stays in the file.
    EXPECT_TRUE(plat::GetPrivateProfileSection("DOWNLOAD", qdn).empty());
    EXPECT_NE(readFile("P1/Project.QDN").find("[DOWNLOAD]"), std::string::npos);
    EXPECT_EQ(plat::GetPrivateProfileString("YKV_IO", "IO_0", "", qdn), "DI16.iod,0,0,0");
}

TEST_F(ProjectCleanUpTest, ByNameOnAProjectThatIsNotOpen)
{
    makeProject("Other");
    CleanUpProject("Other");
    EXPECT_FALSE(exists("Other/Project.RUN"));
    EXPECT_FALSE(exists("Other/ZU0P00V1.YKV.OBJ"));

    makeProject("Q");
    std::remove((projectDir("Q") + "/Project.QDN").c_str());
    const auto before = files("Q");
    // A folder without a project file, an empty name and names with path parts all get the same
    // error.
    for (const char *name : {"Q", "", "../Q", "Q/.."}) {
        m_bar.text.clear();
        CleanUpProject(name);
        EXPECT_TRUE(printed("ERROR: No project open\r\n")) << name;
    }
    CleanUpProject(nullptr); // none open
    EXPECT_EQ(files("Q"), before);
}

} // namespace
