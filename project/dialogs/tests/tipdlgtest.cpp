#include "platform/userprofile.h"
#include "project/dialogs/tipdlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

TEST(TipDlgTest, NextTipCloseAndEscape)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string oldProfile = plat::UserProfile::instance().path();
    plat::UserProfile::instance().setPath(dir.filePath("profile.ini").toStdString());
    {
        QFile file(dir.filePath("tips.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("; tips\nFirst tip\nSecond tip\n");
    }
    {
        CTipDlg dlg({}, dir.path().toStdString());
        EXPECT_EQ(dlg.TipLabel()->text(), "First tip");
        EXPECT_TRUE(dlg.StartupBox()->isChecked());
        dlg.NextButton()->click();
        EXPECT_EQ(dlg.TipLabel()->text(), "Second tip");
        if (const char *shot = std::getenv("QZV_SCREENSHOTS")) {
            dlg.adjustSize();
            dlg.grab().save(QString(shot) + "/tipdlg.png");
        }
        dlg.StartupBox()->setChecked(false);
        dlg.reject(); // Escape stores nothing
    }
    EXPECT_EQ(plat::UserProfile::instance().getInt("Tip", "StartUp", -1), -1);
    {
        CTipDlg dlg({}, dir.path().toStdString());
        EXPECT_EQ(dlg.TipLabel()->text(), "First tip"); // wrapped around
        dlg.StartupBox()->setChecked(false);
        dlg.accept();
    }
    EXPECT_EQ(plat::UserProfile::instance().getInt("Tip", "StartUp", -1), 1);
    {
        QTemporaryDir empty;
        CTipDlg dlg({}, empty.path().toStdString());
        EXPECT_FALSE(dlg.NextButton()->isEnabled());
        EXPECT_FALSE(dlg.StartupBox()->isChecked());
    }
    plat::UserProfile::instance().setPath(oldProfile);
}
