// The build tools on a project that the make has built: the readiness check, the update file
// against the last download, and the clean-up that makes a new build necessary.
#include "projectbuild/downloadcheck.h"
#include "projectbuild/projectcleanup.h"
#include "projectbuild/projectmake.h"
#include "projectbuild/runimage.h"
#include "projectbuild/tests/buildtoolsfixture.h"
#include "projectbuild/updatefile.h"

#include "appservices/filehelpers.h"
#include "appservices/shellhelpers.h"
#include "project/jqxproject.h"

namespace {

class BuildToolsFlowTest : public BuildToolsTest
{
protected:
    void SetUp() override
    {
        BuildToolsTest::SetUp();
        // The program folder: the sample run-time library with the recording stub as its tool.
        ASSERT_TRUE(CopySampleRuntime(m_dir.filePath("program/RUNTIME.YKV")));
        ProjectMakeSettings settings;
        settings.programFolder = m_dir.filePath("program").toStdString();
        settings.output = [this](int value, const std::string &text) {
            if (value == 1)
                m_errors += text;
        };
        SetProjectMakeSettings(settings);

        writeFile("P1/ZU0P00V1.awl", "w E0.0 d s A0.0\r\n");
        writeFile("P1/net.cfg", "cfg");
        openProject("[PROJECT]\r\nTARGET=YKV\r\nCOMMENT=flow\r\n[MODULES]\r\nSRC_0=ZU0P00V1.awl,1,main\r\n"
                    "[YKV_IO]\r\nIO_0=SAMPLEIO.IOD,2,4,6\r\n[YKV_DRV]\r\nDRV_0=STRINGS\r\nDRV_1=NETDRV\r\n");
    }
    void TearDown() override
    {
        SetProjectMakeSettings({});
        BuildToolsTest::TearDown();
    }
    int check()
    {
        m_bar.text.clear();
        DownloadCheckOutputs outputs;
        return CheckProjectBeforeDownload(projectDir(), "YKV", "P1", projectDir() + "/Project.RUN", outputs);
    }
    std::string m_errors;
};

TEST_F(BuildToolsFlowTest, MakeThenCheckUpdateAndCleanUp)
{
    ASSERT_EQ(RunProjectMake(0), 0) << m_errors;
    EXPECT_EQ(check(), DOWNLOAD_CHECK_CURRENT) << m_bar.text;
    EXPECT_TRUE(printed("Ok\r\n"));

    // The last download, then a changed program made again: the update rebuilds the new run file.
    const std::string dir = projectDir();
    ASSERT_TRUE(CopyFileKeepTime(dir + "/Download.RUN", dir + "/Project.RUN"));
    writeFile("P1/ZU0P00V1.awl", "w E0.1 d s A0.1\r\n");
    setTime("P1/ZU0P00V1.awl", GetCurrentTime64() + 10);
    EXPECT_EQ(check(), DOWNLOAD_CHECK_NOT_RECENT);
    EXPECT_TRUE(printed("Linked program (ZU0P00V1.awl)  is newer than current project file."));
    setTime("P1/ZU0P00V1.awl", GetCurrentTime64() - 10);
    ASSERT_EQ(RunProjectMake(1), 0) << m_errors;
    ASSERT_EQ(CreateDownloadFiles(), 1) << m_bar.text;
    const std::string download = readFile("P1/Download.RUN"), project = readFile("P1/Project.RUN");
    const std::string update = readFile("P1/Update.RUN");
    std::vector<std::uint8_t> image(download.begin(), download.end());
    ASSERT_TRUE(ApplyUpdateFile(image, std::vector<std::uint8_t>(update.begin(), update.end())));
    EXPECT_EQ(std::string(image.begin(), image.end()), project);
    EXPECT_LT(update.size(), project.size());

    // A driver data file changed after the build.
    setTime("program/RUNTIME.YKV/NET.BIN", GetCurrentTime64() + 60);
    EXPECT_EQ(check(), DOWNLOAD_CHECK_NOT_RECENT);
    EXPECT_TRUE(printed("Linked data (")) << m_bar.text;

    CleanUpProject(nullptr);
    EXPECT_FALSE(exists("P1/Project.RUN"));
    EXPECT_FALSE(exists("P1/ZU0P00V1.YKV.OBJ"));
    EXPECT_EQ(check(), DOWNLOAD_CHECK_REFUSED);
}

} // namespace
