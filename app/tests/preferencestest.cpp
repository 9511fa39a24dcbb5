// The Preferences command: what the sheet writes on Cancel and OK, its page memory, the address
// check, the port list and the controller search.

#include "apptestsupport.h"

#include "app/application.h"
#include "app/cfgcomport.h"
#include "appservices/cisettings.h"
#include "app/terminalcommands.h"
#include "link/wizard.h"
#include "project/jqxproject.h"
#include "platform/privateprofile.h"
#include "link/comportscan.h"
#include "ui/propertysheet.h"
#include "link/zpwdlg.h"
#include "link/zpwlibrary.h"
#include "link/zpwrecord.h"
#include "link/zpwsetipdlg.h"
#include "platform/userprofile.h"
#include "ui/ipaddressctrl.h"
#include "ui/uimessagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// Drives the real dialogs: a callback armed with WhenModal presses the buttons while OnPreferences
// or OnWizard waits, and the test then compares what the profile, the connect string or the
// collected commands hold. The callback has to be armed first, since the command returns only once
// its dialog is closed. The profile, message box handler, library path, serial port source and
// command sink are shared by the whole process, so the fixtures set them up before a test, and
// TearDown takes out the handlers and test sources again.
CCfgComPort *comPage(CPropertySheet *sheet)
{
    // A page of another class at index 1 gives null here, and the tests use the result at once, so
    // the page order of the sheet matters to them.
    return qobject_cast<CCfgComPort *>(sheet->Page(1));
}

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        apptest::UseFreshProfile(m_dir);
        SetCiIpOverride({});
        // Boxes are recorded and answered with 1 at once, so a click that raises one returns
        // without waiting. The lambda holds this fixture's address, which is why TearDown takes it
        // out again.
        SetUiMessageBoxHandler([this](const std::string &text, UINT type, UINT) {
            m_messages.push_back({text, type});
            return 1;
        });
        // No search library and no serial ports unless a test gives them.
        CZPWLibrary::SetLibraryPathForTest(m_dir.path().toStdString(), "ValtaroZPW.DLL");
        // The source stays empty even in tests with ports: those map names such as COM3 to
        // pseudo-terminals in the COMPORTS section of the fresh profile.
        SetSerialPortSourceForTest({}, true);
    }
    void TearDown() override
    {
        SetUiMessageBoxHandler({});
        CZPWLibrary::SetLibraryPathForTest({}, {});
        SetSerialPortSourceForTest({}, false);
    }
    std::vector<std::string> preferenceKeys() const { return plat::UserProfile::instance().keys("PREFERENCES"); }

    QTemporaryDir m_dir;
    std::vector<std::pair<std::string, UINT>> m_messages;
};

TEST_F(PreferencesTest, CancelWritesOnlyThePageAndTheReleasedSlider)
{
    auto &profile = plat::UserProfile::instance();
    profile.writeInt("PREFERENCES", "COMScanMethod", 1);
    // Expectations inside a callback that never runs cannot fail; the flag makes that case fail
    // too.
    bool ran = false;
    apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
        ran = true;
        EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Preferences"));
        EXPECT_EQ(sheet->GetActiveIndex(), 0);
        sheet->SetActivePage(1);
        CCfgComPort *page = comPage(sheet);
        // Looking and changing without OK changes nothing, except the slider once released.
        page->TcpRadio()->click();
        // Setting the value from code does not emit sliderReleased, so the signal is sent by hand
        // in the next step.
        page->Slider()->setValue(4);
        Q_EMIT page->Slider()->sliderReleased();
        EXPECT_EQ(page->SliderValue()->text(), QStringLiteral("4"));
        sheet->Button("2")->click();
    });
    GetApp()->OnPreferences();
    ASSERT_TRUE(ran);
    auto keys = preferenceKeys();
    // The expected list is in byte order: 'S' (0x53) sorts before '_' (0x5F), so COMScanMethod
    // comes ahead of COM_MAX.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"COMScanMethod", "COM_MAX", "PREFSTAB"}));
    EXPECT_EQ(profile.getInt("PREFERENCES", "PREFSTAB", -1), 1);
    EXPECT_EQ(profile.getInt("PREFERENCES", "COM_MAX", -1), 4);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(PreferencesTest, ReopensOnTheLastPageAndOutOfRangeOpensTheFirst)
{
    auto &profile = plat::UserProfile::instance();
    struct Case
    {
        int stored;
        int expected;
    };
    // Stored 5 opens page 0 and, closed by reject, leaves 0 in PREFSTAB, so the bad value does not
    // survive the visit. The defaults of -1 keep a missing key or an unrun callback from looking
    // like page 0.
    for (const Case c : {Case{1, 1}, Case{5, 0}, Case{0, 0}}) {
        profile.writeInt("PREFERENCES", "PREFSTAB", c.stored);
        int shown = -1;
        apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
            shown = sheet->GetActiveIndex();
            sheet->reject();
        });
        GetApp()->OnPreferences();
        EXPECT_EQ(shown, c.expected) << "stored " << c.stored;
        EXPECT_EQ(profile.getInt("PREFERENCES", "PREFSTAB", -1), c.expected);
    }
}

TEST_F(PreferencesTest, IncompleteAddressKeepsThePageUntilCompleted)
{
    auto &profile = plat::UserProfile::instance();
    apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
        sheet->SetActivePage(1);
        CCfgComPort *page = comPage(sheet);
        page->TcpRadio()->click();
        EXPECT_TRUE(page->IpCtrl()->isEnabled());
        EXPECT_FALSE(page->PortCombo()->isEnabled());
        page->IpCtrl()->ClearAddress();
        page->IpCtrl()->field(0)->setText(QStringLiteral("10"));
        page->IpCtrl()->field(1)->setText(QStringLiteral("0"));
        sheet->Button("1")->click();
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(m_messages.size(), 1u);
        // Nothing written while the sheet stays.
        EXPECT_FALSE(profile.hasKey("PREFERENCES", "CI_METHOD"));
        // The other page cannot be reached either.
        sheet->SetActivePage(0);
        EXPECT_EQ(sheet->GetActiveIndex(), 1);
        page->IpCtrl()->SetAddress(10, 0, 0, 7);
        sheet->Button("1")->click();
    });
    GetApp()->OnPreferences();
    // One box is counted after the first OK, and the refused page change has to add another.
    // ASSERT stops the test before the indexing below could run past the end.
    ASSERT_GE(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0].first, "Please enter a number for each field of the IP address");
    EXPECT_EQ(m_messages[0].second, MB_ICONEXCLAMATION);
    EXPECT_EQ(profile.getInt("PREFERENCES", "CI_METHOD", -1), 1);
    EXPECT_EQ(profile.getString("PREFERENCES", "IP_CI_ADDRESS"), "10.0.0.7");
    EXPECT_STREQ(GetConnectString(), "TCPIP 10.0.0.7");
}

TEST_F(PreferencesTest, WithoutSerialPortsOnlyTcpIpIsOffered)
{
    // Both start at the opposite of what is expected, so a sheet that never opens fails the test.
    bool tcp = false, serialShown = true;
    apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
        // isVisible is false for widgets of a page that is not shown, so the page has to be the
        // active one for the check to mean anything.
        sheet->SetActivePage(1);
        CCfgComPort *page = comPage(sheet);
        tcp = page->TcpRadio()->isChecked();
        serialShown = page->SerialRadio()->isVisible() || page->PortCombo()->isVisible();
        sheet->reject();
    });
    GetApp()->OnPreferences();
    EXPECT_TRUE(tcp);
    EXPECT_FALSE(serialShown);
}

TEST_F(PreferencesTest, StoredPortMissingFromTheScanShowsAndWritesTheFirstEntry)
{
    // Two serial lines (pseudo-terminals) mapped to COM3 and COM5; COM9 is stored.
    int masters[2];
    auto &profile = plat::UserProfile::instance();
    for (int i = 0; i < 2; ++i) {
        masters[i] = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(masters[i], 0);
        ::grantpt(masters[i]);
        ::unlockpt(masters[i]);
        // ptsname returns a static buffer that the next call overwrites, so the name is stored
        // within the same pass.
        profile.writeString("COMPORTS", i == 0 ? "COM3" : "COM5", ::ptsname(masters[i]));
    }
    profile.writeString("PREFERENCES", "COM_CI_PORT", "COM9");
    QStringList entries;
    int selected = -1;
    apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
        sheet->SetActivePage(1);
        QComboBox *combo = comPage(sheet)->PortCombo();
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        selected = combo->currentIndex();
        // The combo box is not touched: OK writes the entry it shows, so the stored COM9 becomes
        // COM3.
        sheet->Button("1")->click();
    });
    GetApp()->OnPreferences();
    // The masters stay open until the command has returned, because the slave side of a
    // pseudo-terminal is usable only as long as its master is open.
    for (int fd : masters)
        ::close(fd);
    EXPECT_EQ(entries, QStringList({"COM3", "COM5"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(profile.getString("PREFERENCES", "COM_CI_PORT"), "COM3");
    EXPECT_STREQ(GetConnectString(), "COM3 57600");
}

TEST_F(PreferencesTest, ChosenControllerSwitchesToTcpIpWithItsAddress)
{
    const std::string folder = QCoreApplication::applicationDirPath().toStdString();
    // The test loads the library itself to reach ZpwTestScript. The search loads the same file and
    // shares its data, so a record handed to the script shows up in the search; RTLD_NODELETE
    // keeps the function pointer valid when a handle is closed.
    void *library = ::dlopen((folder + "/libZPWTestFull.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    ASSERT_NE(library, nullptr) << ::dlerror();
    CZPWLibrary::SetLibraryPathForTest(folder, "ZPWTestFull.DLL");
    auto script = reinterpret_cast<void (*)(const void *, int)>(::dlsym(library, "ZpwTestScript"));
    std::vector<unsigned char> record(zpw::kRecordSizeV7, 0);
    zpw::setStatus(record.data(), zpw::kFound | zpw::kAlwaysListed);
    zpw::setText(record.data(), zpw::kAddress, 16, "192.168.3.44");
    zpw::setText(record.data(), zpw::kMac, 16, "0050C2A1B2C3");
    zpw::setText(record.data(), zpw::kCpu, 64, "YKVX-300");
    zpw::setText(record.data(), zpw::kIpAddress, 16, "192.168.3.44");
    // A serial line to start from.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ::grantpt(master);
    ::unlockpt(master);
    // With a port present the page starts on serial, which the checks below rely on to show that
    // the search makes it switch to TCP/IP.
    plat::UserProfile::instance().writeString("COMPORTS", "COM3", ::ptsname(master));

    int iconAfter = -1, iconUnknown = -1;
    apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
        sheet->SetActivePage(1);
        CCfgComPort *page = comPage(sheet);
        EXPECT_TRUE(page->SerialRadio()->isChecked());
        EXPECT_FALSE(page->IpCtrl()->isEnabled());
        ASSERT_TRUE(page->SearchButton()->isEnabled());
        // This inner callback has to be armed before the click on the search button, because that
        // click returns only after the search dialog has closed.
        apptest::WhenModal<CZPWDlg>([&](CZPWDlg *dlg) {
            script(record.data(), 1);
            dlg->Refresh();
            ASSERT_EQ(dlg->List()->topLevelItemCount(), 1);
            dlg->List()->setCurrentItem(dlg->List()->topLevelItem(0));
            dlg->findChild<QPushButton *>(QStringLiteral("1"))->click();
        });
        page->SearchButton()->click();
        EXPECT_TRUE(page->TcpRadio()->isChecked());
        EXPECT_EQ(page->IpCtrl()->text(), QStringLiteral("192.168.3.44"));
        EXPECT_TRUE(page->IpTimer()->isActive());
        iconAfter = page->IpIconIndex();
        // An address the search was never given is unknown to it, not a failure: no red mark.
        CZPWSetIPDlg::SetIpText(page->IpCtrl(), "10.1.2.3");
        page->UpdateIpIcon();
        iconUnknown = page->IpIconIndex();
        // OK stores whatever the field holds, so the found address goes back in before the sheet
        // closes.
        CZPWSetIPDlg::SetIpText(page->IpCtrl(), "192.168.3.44");
        sheet->Button("1")->click();
    });
    GetApp()->OnPreferences();
    ::close(master);
    EXPECT_EQ(iconAfter, 0) << "the library reports the address as found";
    EXPECT_EQ(iconUnknown, 2);
    EXPECT_STREQ(GetConnectString(), "TCPIP 192.168.3.44");
}

TEST_F(PreferencesTest, ProjectSettingsStayInTheProjectUnlessTheUserUnticksSaveInProject)
{
    CJQXProject *project = GetApp()->GetProject();
    SetProjectsDir(m_dir.path().toStdString());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("P1")));
    ASSERT_EQ(project->Open("P1"), 1);
    // These hooks connect the settings code to the project: whether one is open, how to read and
    // how to write a key. They hold the project pointer and outlast the sheet, so the end of the
    // test clears them.
    SetCiProjectAccess({[project] { return project->IsOpen(); },
                        [project](const char *section, const char *key) { return project->ReadSetting(section, key); },
                        [project](const char *section, const char *key, const char *value) {
                            project->WriteSetting(section, key, value);
                        }});
    project->WriteSetting("PREFERENCES", "CI_METHOD", "1");
    project->WriteSetting("PREFERENCES", "IP_CI_ADDRESS", "10.9.8.7");
    auto &profile = plat::UserProfile::instance();

    for (const bool untick : {false, true}) {
        apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
            sheet->SetActivePage(1);
            auto *box = sheet->findChild<QCheckBox *>(QStringLiteral("1021"));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->isVisible());
            EXPECT_TRUE(box->isChecked()) << "the settings came from the project";
            if (untick)
                box->click();
            sheet->Button("1")->click();
        });
        GetApp()->OnPreferences();
        if (!untick) {
            // Only looked at: the project keeps its settings, the profile gets none.
            EXPECT_EQ(project->ReadSetting("PREFERENCES", "IP_CI_ADDRESS"), "10.9.8.7");
            EXPECT_EQ(project->ReadSetting("PREFERENCES", "CI_METHOD"), "1");
            EXPECT_FALSE(profile.hasKey("PREFERENCES", "IP_CI_ADDRESS"));
        } else {
            EXPECT_EQ(project->ReadSetting("PREFERENCES", "IP_CI_ADDRESS"), "");
            EXPECT_EQ(profile.getString("PREFERENCES", "IP_CI_ADDRESS"), "10.9.8.7");
            EXPECT_EQ(profile.getInt("PREFERENCES", "CI_METHOD", -1), 1);
        }
    }
    project->Close();
    SetCiProjectAccess({});
}

class WizardCommandTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        SetFrameCommandSinkForTest([this](int id) { m_commands.push_back(id); });
    }
    void TearDown() override
    {
        SetFrameCommandSinkForTest({});
        PreferencesTest::TearDown();
    }
    // Runs the wizard with a choice and ends it with Finish, or Cancel.
    void run(int choice, bool finish)
    {
        bool ran = false;
        apptest::WhenModal<CWizard>([&](CWizard *wizard) {
            ran = true;
            wizard->findChild<QRadioButton *>(QString::number(1044 + choice))->click();
            if (!finish) {
                wizard->Button("2")->click();
                return;
            }
            // Finish closes the wizard and so ends the loop; the limit of four clicks stops it if
            // the pages never get there.
            for (int i = 0; i < 4 && wizard->isVisible(); ++i) {
                if (wizard->Button("Finish")->isVisible())
                    wizard->Button("Finish")->click();
                else
                    wizard->Button("Next")->click();
            }
        });
        GetApp()->OnWizard();
        ASSERT_TRUE(ran);
    }
    std::vector<int> m_commands;
};

TEST_F(WizardCommandTest, FinishSendsTheChoicesCommandsAndCancelNone)
{
    struct Case
    {
        int choice;
        bool finish;
        std::vector<int> commands;
        int stored; // Wizard/Choice afterwards
    };
    // The cases build on each other through Wizard/Choice. The third leaves 3 there, the cancelled
    // one then opens at 0, and that 0 is stored instead of the clicked 1.
    const Case cases[] = {
        {0, true, {32865}, 0},
        {1, true, {32865, 57603, 32864}, 1},
        {3, true, {}, 3},
        // Cancelled on the first page: the choice shown at the start (3 is not restored) is kept.
        {1, false, {}, 0},
    };
    auto &profile = plat::UserProfile::instance();
    for (const Case &c : cases) {
        m_commands.clear();
        // A null key clears the whole section, so a CI_METHOD found afterwards was written by this
        // run. The Wizard section is left alone, which carries the last choice into the next case.
        profile.writeString("PREFERENCES", nullptr, nullptr);
        run(c.choice, c.finish);
        EXPECT_EQ(m_commands, c.commands) << "choice " << c.choice << (c.finish ? " finished" : " cancelled");
        EXPECT_EQ(profile.getInt("Wizard", "Choice", -1), c.stored);
        // Finish stores the connection as shown; Cancel writes nothing else.
        EXPECT_EQ(profile.hasKey("PREFERENCES", "CI_METHOD"), c.finish) << "choice " << c.choice;
    }
}

} // namespace
