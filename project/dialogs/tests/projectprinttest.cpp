// The Print Project dialog's choices and the project sections printed on a recording surface.
#include "project/alloclist.h"
#include "project/dialogs/projectprint.h"
#include "project/dialogs/tests/dialogtestsupport.h"
#include "project/jqxproject.h"
#include "project/print/printengine.h"
#include "project/print/tests/recordingsurface.h"

#include <QCheckBox>
#include <QPushButton>

using namespace dlgtest;

namespace {

// Every test starts from a newly written PLANT project holding the values it searches for later,
// with LOG=0 and METRIC=1 as the stored print choices.
class ProjectPrintTest : public ProjectFolderTest
{
protected:
    void SetUp() override
    {
        ProjectFolderTest::SetUp();
        MakeProject("PLANT", "[PROJECT]\r\nTARGET=YKV2\r\nCOMMENT=Bottling line\r\n"
                             "[PRINT]\r\nLOG=0\r\nMETRIC=1\r\n"
                             "[YKV2_SETTINGS]\r\nRUN_MODE=12\r\n"
                             "[MODULES]\r\nSRC_0=ZU0P01V1.awl,1,Main program\r\n");
        // The name has to match SRC_0 above. The unpaired quote is deliberate input: the print
        // test expects it on the page unchanged.
        WriteFile(ProjectsPath("PLANT/ZU0P01V1.awl"), "\"first line\r\n");
        WriteFile(ProjectsPath("PLANT/Project.txt"), "Line 4 of the bottling plant\r\n");
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on an
        // open project.
        ASSERT_TRUE(GetProject()->Open("PLANT"));
    }
    static std::string allText(const CRecordingSurface &surface)
    {
        // Pages are joined with nothing between them, so a search here proves that a text was
        // printed but not on which page.
        std::string text;
        for (std::size_t i = 0; i < surface.pages.size(); ++i)
            text += surface.PageText(i);
        return text;
    }
};

} // namespace

TEST_F(ProjectPrintTest, ChoicesAreReadWrittenAndStringsNeedAFile)
{
    CProjectPrintDlg dlg;
    SaveShot(&dlg, "projectprintdlg");
    EXPECT_FALSE(dlg.Box(1113)->isChecked()); // LOG=0
    EXPECT_TRUE(dlg.Box(1104)->isChecked());
    EXPECT_FALSE(dlg.Box(1116)->isEnabled()) << "no strings file";
    // This click has to set LOG's box, which started clear, and still leave the disabled box 1116
    // clear.
    dlg.findChild<QPushButton *>("2023")->click();
    EXPECT_TRUE(dlg.Box(1113)->isChecked());
    EXPECT_FALSE(dlg.Box(1116)->isChecked());
    // Cleared after the click above, so SOURCE=0 in the file shows that one box can be changed on
    // its own.
    dlg.Box(1112)->setChecked(false);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    const QByteArray file = ReadFile(ProjectsPath("PLANT/Project.QDN"));
    EXPECT_TRUE(file.contains("LOG=1")) << file.constData();
    EXPECT_TRUE(file.contains("SOURCE=0"));
    EXPECT_TRUE(file.contains("METRIC=1")); // kept, never written

    // Nothing chosen (the metrics page off): closed as cancelled.
    GetProject()->WriteSetting("PRINT", "METRIC", "0");
    // Built after METRIC became 0, since a metrics page still switched on would count as something
    // chosen.
    CProjectPrintDlg none;
    none.findChild<QPushButton *>("2022")->click();
    none.accept();
    EXPECT_EQ(none.result(), QDialog::Rejected);
}

TEST_F(ProjectPrintTest, SectionsArePrintedOnTheirOwnPages)
{
    ProjectPrintChoices choices = ReadProjectPrintChoices();
    EXPECT_FALSE(choices.log);
    EXPECT_TRUE(choices.metric);
    CRecordingSurface surface;
    ASSERT_TRUE(RunProjectPrintJob(surface, choices));
    const std::string text = allText(surface);
    // RUN_MODE comes from [YKV2_SETTINGS], the section named after TARGET, and "Main program" is
    // the third field of SRC_0.
    for (const char *expected : {"Project:          PLANT", "Comment:          Bottling line",
                                 "Line 4 of the bottling plant", "RUN_MODE = 12", "Main program", "\"first line",
                                 "Print Metrics"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_GE(surface.pages.size(), 8u); // a page per section and the metrics page
    EXPECT_TRUE(GetPrintBodies().configuration == nullptr) << "the job gives the body back";
}
