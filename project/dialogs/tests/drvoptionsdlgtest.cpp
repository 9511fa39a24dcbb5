/*
 * Runs the driver options dialog on driver description files that the fixture writes itself, and
 * reads the results back through the open project's settings. The descriptions go into a RUNTIME
 * folder below the program folder, named after a made-up controller type that the project P1 has
 * as its target. SetUp writes project and descriptions first, then opens the project and loads the
 * driver list, from which the tests fetch their drivers by name.
 */
#include "platform/paths.h"
#include "project/dialogs/drvoptionsdlg.h"
#include "project/dialogs/tests/dialogtestsupport.h"
#include "project/jqxproject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <unistd.h>

using namespace dlgtest;

namespace {

class DrvOptionsDlgTest : public ProjectFolderTest
{
protected:
    void SetUp() override
    {
        ProjectFolderTest::SetUp();
        // The process number keeps test processes running side by side from sharing a folder in
        // most cases: process 12345 uses the type "ZD45".
        m_type = "ZD" + std::to_string(::getpid() % 100);
        m_runtime = QString::fromStdString(plat::programFolder()) + "/RUNTIME." + QString::fromStdString(m_type);
        MakeProject("P1",
                    "[PROJECT]\r\nTARGET=" + QByteArray(m_type.c_str()) + "\r\n[" + QByteArray(m_type.c_str()) +
                      "_DRV_SER]\r\nON=nein\r\nOLD=gone\r\n");
        WriteFile(m_runtime + "/SER.dmk", "[DRIVER]\r\nNAME_GB=Serial\r\n[EDIT]\r\n"
                                          "CTRL_0=ON \"J\" $YESNO\r\nGB_0=Enabled\r\n"
                                          "CTRL_1=BAUD \"9600\" $DEC[1..10;20]\r\nGB_1=Speed\r\n"
                                          "CTRL_2=PAR \"N\" $TEXT[\"N\" \"E\" \"O\"]\r\nGB_2=Parity\r\n"
                                          "CTRL_3=INFO \"\" $STATIC[2]\r\nGB_3=Two lines of\\nnotes\r\n"
                                          "CTRL_4=ADR \"0A\" $HEX[0..FF]\r\nGB_4=Address\r\n");
        QByteArray many = "[EDIT]\r\n";
        // 120 options, more than the dialog takes. Each default is its own index and lies within
        // 0..200, so the values can be accepted unchanged.
        for (int i = 0; i < 120; ++i)
            many += "CTRL_" + QByteArray::number(i) + "=K" + QByteArray::number(i) + " \"" + QByteArray::number(i) +
                    "\" $DEC[0..200]\r\n";
        WriteFile(m_runtime + "/MANY.dmk", many);
        WriteFile(m_runtime + "/NONE.dmk", "[DRIVER]\r\n");
        ASSERT_TRUE(GetProject()->Open("P1"));
        LoadDriverList(m_type);
    }
    void TearDown() override
    {
        FreeDriverList();
        // This folder lies outside the temporary directory, so nothing else would remove it.
        QDir(m_runtime).removeRecursively();
        ProjectFolderTest::TearDown();
    }
    std::string value(const char *driver, const char *key)
    {
        // The fallback text tells a missing key from one stored with an empty value.
        return GetProject()->ReadSetting(m_type + "_DRV_" + driver, key, "<none>");
    }

    std::string m_type;
    QString m_runtime;
};

} // namespace

TEST_F(DrvOptionsDlgTest, ControlsChecksAndWriting)
{
    CDrvOptionsDlg dlg(FindDriver("SER"));
    ASSERT_EQ(dlg.GetOptionCount(), 5);
    // FindControl takes control ids, which start at 101 and skip the static text, whereas
    // GetControl takes the option's index. ADR is therefore option 4 but control 104.
    auto *check = qobject_cast<QCheckBox *>(dlg.FindControl(101));
    auto *speed = qobject_cast<QLineEdit *>(dlg.FindControl(102));
    auto *parity = qobject_cast<QComboBox *>(dlg.FindControl(103));
    auto *address = qobject_cast<QLineEdit *>(dlg.FindControl(104));
    ASSERT_TRUE(check && speed && parity && address);
    EXPECT_EQ(dlg.GetControl(3), nullptr); // static text has no control
    EXPECT_FALSE(check->isChecked());       // "nein"
    EXPECT_EQ(speed->text(), "9600");
    EXPECT_EQ(parity->count(), 3);
    EXPECT_TRUE(dlg.windowTitle().endsWith("Serial"));
    if (const char *shot = std::getenv("QZV_SCREENSHOTS")) {
        dlg.adjustSize();
        dlg.grab().save(QString(shot) + "/drvoptionsdlg.png");
    }

    // 9600 is outside 1..10;20: refused, nothing written.
    dlg.accept();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Please enter a decimal number in the range of [1..10;20].");
    EXPECT_EQ(dlg.result(), 0);
    // OLD is not among the driver's options, so its survival shows that the refused accept left
    // the section alone.
    EXPECT_EQ(value("SER", "OLD"), "gone");

    // 20 is valid as the single value after the semicolon, though it lies outside 1..10. The
    // hexadecimal 100 is 256 and exceeds FF.
    speed->setText("20");
    address->setText("100");
    dlg.accept();
    EXPECT_EQ(m_messages.back(), "Please enter a hexadecimal number in the range of [0..FF].");
    address->setText("1a");
    EXPECT_EQ(address->text(), "1A");
    parity->setCurrentIndex(2);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The box was never clicked: the stored "nein" was read as off and is written back as "N".
    EXPECT_EQ(value("SER", "ON"), "N");
    EXPECT_EQ(value("SER", "BAUD"), "20");
    EXPECT_EQ(value("SER", "PAR"), "O");
    EXPECT_EQ(value("SER", "ADR"), "1A");
    EXPECT_EQ(value("SER", "OLD"), "<none>"); // the section is rewritten

    // The defaults come from the description, "J" for the box and 9600 for the speed. They are
    // filled in without a range check, as 9600 would not pass it.
    dlg.OnDefaults();
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(speed->text(), "9600");
}

TEST_F(DrvOptionsDlgTest, HundredOptionsAtMostAndNoOptions)
{
    CDrvOptionsDlg many(FindDriver("MANY"));
    EXPECT_EQ(many.GetOptionCount(), 100);
    many.accept();
    // Indexes 0 to 99 make up the hundred options, so K99 is the last key written.
    EXPECT_EQ(value("MANY", "K99"), "99");
    EXPECT_EQ(value("MANY", "K100"), "<none>");

    CDrvOptionsDlg none(FindDriver("NONE"));
    // Nothing here closes a modal dialog, so exec has to return by itself after the message.
    EXPECT_EQ(none.exec(), QDialog::Accepted);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "There are no options for driver 'NONE'.");
}

TEST_F(DrvOptionsDlgTest, StringsDriverWithoutOptionsIsAddedAtOnce)
{
    // DRV_0 is taken, so the new driver has to go to DRV_1. The second call also returns 0 but
    // must not add the driver again as DRV_2.
    GetProject()->WriteSetting((m_type + "_DRV").c_str(), "DRV_0", "SER");
    EXPECT_EQ(AddStringsDriverToProject(), 0);
    EXPECT_EQ(GetProject()->ReadSetting(m_type + "_DRV", "DRV_1"), "STRINGS");
    EXPECT_EQ(AddStringsDriverToProject(), 0);
    EXPECT_EQ(GetProject()->ReadSetting(m_type + "_DRV", "DRV_2"), "");
}
