/*
 * Checks the controller settings from the small text and range functions up to the whole sheet.
 * The sheet tests follow one path: open a project, read its settings, hand them to the sheet, work
 * the controls, press OK and apply the difference between the old and new values. Controls are
 * found by numeric object name, so the ids set by the pages are part of what is tested. The
 * project's timestamp of 100 serves as the mark that shows whether applying changed the project.
 */
#include "pagestestsupport.h"

#include "platform/userprofile.h"
#include "project/jqxproject.h"
#include "project/pages/controllersettingssheet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

namespace {

// The EXPECT reports a missing control, or one of another class, with its id but does not end the
// test; the null goes back to the caller.
template <typename T>
T *control(QWidget *page, int id)
{
    T *widget = page->findChild<T *>(QString::number(id));
    EXPECT_TRUE(widget) << id;
    return widget;
}

} // namespace

TEST(ControllerSettingsTest, OperandAndProgramChecks)
{
    // The number before the point may reach 255 and the one after it 15. The table holds that
    // upper limit, one step past each part (256.3 and 12.16), a missing point, a letter and a
    // minus sign on either side.
    struct Case
    {
        const char *text;
        bool valid;
    } cases[] = {
        {"0.0", true},    {"255.15", true}, {"256.3", false}, {"12.16", false}, {"12", false},
        {"a.1", false},   {"-1.0", false},  {"3.-1", false},  {"7.7", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsAbsoluteBitOperandText(c.text), c.valid) << c.text;
    EXPECT_TRUE(IsRunProgramNumber(0));
    EXPECT_TRUE(IsRunProgramNumber(63));
    EXPECT_FALSE(IsRunProgramNumber(64));
    EXPECT_FALSE(IsRunProgramNumber(-1));
    // The first argument stands for stopping and the second for deleting before the download.
    // Deleting wins when both are set, so (1, 1) gives "1" and not "2".
    EXPECT_STREQ(StopModeText(0, 0), "0");
    EXPECT_STREQ(StopModeText(1, 0), "2");
    EXPECT_STREQ(StopModeText(0, 1), "1");
    EXPECT_STREQ(StopModeText(1, 1), "1");
}

// Opens a fresh project for each test. The target decides which controller rules apply, and extra
// adds settings sections where the defaults do not suit.
class ControllerSettingsSheetTest : public ::testing::Test
{
protected:
    void open(const char *target, const QByteArray &extra = {})
    {
        m_env.MakeProject("P1", "[PROJECT]\r\nTARGET=" + QByteArray(target) + "\r\nTIMESTAMP=100\r\n" + extra);
        ASSERT_TRUE(GetProject()->Open("P1"));
    }
    PagesEnvironment m_env;
};

TEST_F(ControllerSettingsSheetTest, DefaultsAndUnchangedOk)
{
    open("YKV2");
    const ControllerSettingsValues before = ReadControllerSettings(*GetProject());
    EXPECT_EQ(before.runMode, 12);
    CControllerSettingsSheet sheet;
    sheet.SetValues(before);
    sheet.Prepare();
    EXPECT_TRUE(control<QCheckBox>(&sheet.m_runMode, 1073)->isChecked());
    EXPECT_TRUE(control<QCheckBox>(&sheet.m_runMode, 1074)->isChecked());
    EXPECT_FALSE(control<QLineEdit>(&sheet.m_runMode, 1031)->isEnabled());
    SaveScreenshot(&sheet, "runmodepg");
    // Starts at 1 because page 0 was captured above under its own name.
    for (int i = 1; i < sheet.PageCount(); ++i) {
        sheet.SetActivePage(i);
        SaveScreenshot(&sheet, ("settingspage" + std::to_string(i)).c_str());
    }
    EXPECT_EQ(control<QLineEdit>(&sheet.m_password, 1079)->echoMode(), QLineEdit::Password);
    sheet.PressOK();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    // Pressing OK without touching a control must give back equal values: nothing is applied, and
    // the timestamp below stays at 100.
    EXPECT_FALSE(ApplyControllerSettings(*GetProject(), before, sheet.GetValues()));
    EXPECT_EQ(GetProject()->GetTimestamp(), 100);
}

TEST_F(ControllerSettingsSheetTest, RunModeRefusesBadOperandsAndTerminalKeepsOutputs)
{
    open("YKVX");
    const ControllerSettingsValues before = ReadControllerSettings(*GetProject());
    CControllerSettingsSheet sheet;
    sheet.SetValues(before);
    sheet.Prepare();
    QCheckBox *resetOutputs = control<QCheckBox>(&sheet.m_runMode, 1074);
    EXPECT_FALSE(resetOutputs->isChecked());
    EXPECT_FALSE(resetOutputs->isEnabled());
    control<QCheckBox>(&sheet.m_runMode, 1030)->setChecked(true);
    QLineEdit *input = control<QLineEdit>(&sheet.m_runMode, 1031);
    EXPECT_TRUE(input->isEnabled());

    struct Case
    {
        const char *text;
        bool accepted;
    } cases[] = {{"256.3", false}, {"12.16", false}, {"255.15", true}};
    // Leaving the page makes it save, so a refused operand holds the sheet on page 0. The accepted
    // operand stands last because it lets the sheet move to page 1, and a case after it would no
    // longer start from Run Mode.
    for (const Case &c : cases) {
        m_env.messages.clear();
        input->setText(c.text);
        sheet.SetActivePage(1);
        EXPECT_EQ(sheet.GetActiveIndex() == 1, c.accepted) << c.text;
        EXPECT_EQ(m_env.messages.size(), c.accepted ? 0u : 1u);
        if (!c.accepted && !m_env.messages.empty()) {
            EXPECT_EQ(m_env.messages[0], "Invalid absolute operand!");
        }
    }
    sheet.SetActivePage(0);
    // 64 is the first number past the range, so OK must leave the sheet open with one message. The
    // field is set to 63 afterwards, because the bad number would also block the change to the
    // Download page.
    control<QLineEdit>(&sheet.m_runMode, 1065)->setText("64");
    m_env.messages.clear();
    sheet.PressOK();
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(m_env.messages.size(), 1u);
    EXPECT_EQ(m_env.messages[0], "Enter an integer between 0 and 63.");
    control<QLineEdit>(&sheet.m_runMode, 1065)->setText("63");

    // Start/stop input on: the Download page clears and locks the autostart.
    sheet.m_download.m_autostart = 1;
    sheet.SetActivePage(4);
    QCheckBox *autostart = control<QCheckBox>(&sheet.m_download, 1072);
    EXPECT_FALSE(autostart->isChecked());
    EXPECT_FALSE(autostart->isEnabled());
    sheet.PressOK();
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(ApplyControllerSettings(*GetProject(), before, sheet.GetValues()));
    // The default mode 12 has both reset boxes ticked. This controller drops the outputs bit, so
    // what remains is the programs bit plus the start/stop bit ticked above.
    EXPECT_EQ(GetProject()->GetRunMode(), RUNMODE_STARTSTOP_INPUT | RUNMODE_RESET_PROGRAMS);
    EXPECT_EQ(GetProject()->GetRunStopInput(), "255.15");
    EXPECT_EQ(GetProject()->GetErrorProgram(), 63);
    EXPECT_NE(GetProject()->GetTimestamp(), 100);
}

TEST_F(ControllerSettingsSheetTest, DownloadStopOptionsAndConnectionMethod)
{
    // Each row gives the connection method, the two ticks to set and the text expected in the
    // project. The last row, over TCP/IP, ticks nothing and still ends in "0", because the stored
    // "1" was shown cleared and OK saves what is shown.
    struct Case
    {
        int method;
        bool stop, erase;
        const char *stored;
    } cases[] = {
        {0, true, false, "2"}, {0, false, true, "1"}, {0, false, false, "0"}, {1, false, false, "0"},
    };
    open("YKV2", "[YKV2_SETTINGS]\r\nDOWNLOAD_STOP_PROGRAMS=1\r\n");
    for (const Case &c : cases) {
        plat::UserProfile::instance().writeInt("PREFERENCES", "CI_METHOD", c.method);
        // The previous round's OK has overwritten this setting, so it is put back to "1" for every
        // case to start from deleting.
        GetProject()->WriteSetting("YKV2_SETTINGS", "DOWNLOAD_STOP_PROGRAMS", "1");
        const ControllerSettingsValues before = ReadControllerSettings(*GetProject());
        EXPECT_EQ(before.deleteBefore, 1);
        CControllerSettingsSheet sheet;
        sheet.SetValues(before);
        sheet.SetActivePage(4);
        sheet.Prepare();
        QCheckBox *stop = control<QCheckBox>(&sheet.m_download, 1008);
        QCheckBox *erase = control<QCheckBox>(&sheet.m_download, 1136);
        // Over TCP/IP the project cannot be deleted first: a stored "1" shows cleared.
        EXPECT_EQ(erase->isEnabled(), c.method == 0);
        EXPECT_EQ(erase->isChecked(), c.method == 0);
        stop->setChecked(c.stop);
        if (c.method == 0)
            erase->setChecked(c.erase);
        // In the first row the page opens with deleting ticked and then stopping is ticked too;
        // whatever the clicks, the two must not end up set together.
        EXPECT_FALSE(stop->isChecked() && erase->isChecked());
        sheet.PressOK();
        ApplyControllerSettings(*GetProject(), before, sheet.GetValues());
        EXPECT_EQ(GetProject()->ReadSetting("YKV2_SETTINGS", "DOWNLOAD_STOP_PROGRAMS"), c.stored)
            << c.method << c.stop << c.erase;
    }
}

TEST_F(ControllerSettingsSheetTest, ApplyWritesOnlyChangesAndKeepsAutostartChoice)
{
    // 13 is the default 12 plus 1. The test expects the autostart to read as on here, and the mode
    // to read back as 12 once the autostart is cleared.
    open("YKV2", "[YKV2_SETTINGS]\r\nRUN_MODE=13\r\nDRIVE_KERNEL=A\r\n");
    const ControllerSettingsValues before = ReadControllerSettings(*GetProject());
    EXPECT_EQ(before.autostart, 1);
    ControllerSettingsValues now = before;
    now.kernelDrive = "a"; // same text in another case: not written
    EXPECT_FALSE(ApplyControllerSettings(*GetProject(), before, now));
    now.password = "Secret";
    now.autostart = 0;
    now.runMode = 12;
    EXPECT_TRUE(ApplyControllerSettings(*GetProject(), before, now));
    EXPECT_EQ(GetProject()->GetPassword(), "Secret");
    EXPECT_EQ(GetProject()->GetRunMode(), 12); // unchecking the autostart clears it
    EXPECT_EQ(GetProject()->GetKernelDrive(), "A");

    // Each exactly compared value alone is written; the password differing only in case, too.
    struct Case
    {
        const char *name;
        std::function<void(ControllerSettingsValues &)> change;
        std::function<bool()> stored;
    } cases[] = {
        {"error program", [](auto &v) { v.errorProgram = 7; }, [] { return GetProject()->GetErrorProgram() == 7; }},
        {"stop program", [](auto &v) { v.stopProgram = 9; }, [] { return GetProject()->GetStopProgram() == 9; }},
        {"password", [](auto &v) { v.password = "secret"; }, [] { return GetProject()->GetPassword() == "secret"; }},
        {"new drivers", [](auto &v) { v.newDrivers = !v.newDrivers; },
         [before = ReadControllerSettings(*GetProject())] {
             return GetProject()->GetDownloadNewDrivers() == !before.newDrivers;
         }},
        {"sources", [](auto &v) { v.sources = 1; }, [] { return GetProject()->GetDownloadSources() == 1; }},
    };
    for (const Case &c : cases) {
        // Read again for every row, since earlier rows have already written to the project; this
        // way exactly one value differs.
        const ControllerSettingsValues old = ReadControllerSettings(*GetProject());
        ControllerSettingsValues changed = old;
        c.change(changed);
        EXPECT_TRUE(ApplyControllerSettings(*GetProject(), old, changed)) << c.name;
        EXPECT_TRUE(c.stored()) << c.name;
        // With the same values on both sides there is no difference to write, so the result must
        // be false.
        EXPECT_FALSE(ApplyControllerSettings(*GetProject(), changed, changed)) << c.name;
    }
}
