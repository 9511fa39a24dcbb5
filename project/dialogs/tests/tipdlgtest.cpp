/*
 * Drives the tip dialog over a two-tip file and checks what survives from one dialog to the next.
 * The dialogs open one after another on the same user profile, so the blocks depend on their
 * order: the place in the tips and the stored startup choice carry over.
 */
#include "platform/userprofile.h"
#include "project/dialogs/tests/dialogtestsupport.h"
#include "project/dialogs/tipdlg.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace dlgtest;

namespace {
// The fixture gives the test its own user profile.
class TipDlgTest : public ProjectFolderTest
{
};
} // namespace

TEST_F(TipDlgTest, NextTipCloseAndEscape)
{
    const std::string folder = m_dir.path().toStdString();
    WriteFile(m_dir.filePath("tips.txt"), "; tips\nFirst tip\nSecond tip\n");
    {
        CTipDlg dlg({}, folder);
        EXPECT_EQ(dlg.TipLabel()->text(), "First tip");
        EXPECT_TRUE(dlg.StartupBox()->isChecked());
        dlg.NextButton()->click();
        EXPECT_EQ(dlg.TipLabel()->text(), "Second tip");
        dlg.adjustSize();
        SaveShot(&dlg, "tipdlg");
        dlg.StartupBox()->setChecked(false);
        dlg.reject(); // Escape stores nothing
    }
    // The default -1 comes back only while the key has not been written.
    EXPECT_EQ(plat::UserProfile::instance().getInt("Tip", "StartUp", -1), -1);
    {
        CTipDlg dlg({}, folder);
        EXPECT_EQ(dlg.TipLabel()->text(), "First tip"); // wrapped around
        dlg.StartupBox()->setChecked(false);
        dlg.accept();
    }
    // The stored value is the reverse of the box: a cleared box gives 1.
    EXPECT_EQ(plat::UserProfile::instance().getInt("Tip", "StartUp", -1), 1);
    // A folder without tips.
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("empty")));
    {
        CTipDlg dlg({}, m_dir.filePath("empty").toStdString());
        EXPECT_FALSE(dlg.NextButton()->isEnabled());
        EXPECT_FALSE(dlg.StartupBox()->isChecked());
    }
}
