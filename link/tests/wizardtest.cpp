// The start-up wizard's routing, its profile values and the connection page's validation.

#include "link/comportscan.h"
#include "link/tests/linktestsupport.h"
#include "link/wizard.h"
#include "link/zpwlibrary.h"
#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "ui/ipaddressctrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// Fixture that points the wizard at an empty folder for the search library and at a test source
// for the serial ports. Both settings live outside the fixture object, so TearDown has to put them
// back or they would reach tests that run later.
class WizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat::programStrings().loadResource(":/strings/tools.txt");
        CZPWLibrary::SetLibraryPathForTest(m_env.emptyFolder(), "ValtaroZPW.DLL");
        SetSerialPortSourceForTest({}, true);
    }
    void TearDown() override
    {
        CZPWLibrary::SetLibraryPathForTest({}, {});
        SetSerialPortSourceForTest({}, false);
    }
    // Picks a choice through its radio button, whose object name is 1044 plus the choice: choice 2
    // is the button "1046". It uses click() rather than setChecked() so that the clicked signal is
    // sent as it is for a user.
    static void choose(CWizard &wizard, int choice)
    {
        wizard.findChild<QRadioButton *>(QString::number(1044 + choice))->click();
    }
    LinkTestEnvironment m_env;
};

// Of the three choices here, only choice 2 passes the project page 669; choices 0 and 1 go from
// 671 straight to 670.
TEST_F(WizardTest, ChoicesRouteThroughTheirPages)
{
    struct Case
    {
        int choice;
        std::vector<int> pages; // dialog ids visited with Next
    };
    const Case cases[] = {{0, {671, 670, 121}}, {1, {671, 670, 121}}, {2, {671, 669, 670, 121}}};
    for (const Case &c : cases) {
        CWizard wizard(QStringLiteral("QZV-VKW"));
        // Accepts the project, so that for choice 2 Next can leave page 669.
        wizard.openDocument = [](const std::string &) { return true; };
        wizard.Prepare();
        choose(wizard, c.choice);
        std::vector<int> seen{wizard.GetActivePage()->DialogId()};
        // The limit of five presses ends the loop if a route misses 121, and the comparison below
        // then fails instead of the test hanging. Choice 2 needs three presses.
        for (int i = 0; i < 5 && wizard.GetActivePage()->DialogId() != 121; ++i) {
            wizard.PressNext();
            seen.push_back(wizard.GetActivePage()->DialogId());
        }
        EXPECT_EQ(seen, c.pages) << "choice " << c.choice;
        EXPECT_TRUE(wizard.Button("Finish")->isVisibleTo(&wizard));
        // Back retraces the route.
        wizard.PressBack();
        EXPECT_EQ(wizard.GetActivePage()->DialogId(), 670);
        wizard.PressBack();
        EXPECT_EQ(wizard.GetActivePage()->DialogId(), c.choice == 2 ? 669 : 671);
    }
}

TEST_F(WizardTest, OfflineChoiceFinishesFromTheWelcomePageAndIsNotRestored)
{
    {
        CWizard wizard(QStringLiteral("QZV-VKW"));
        wizard.Prepare();
        choose(wizard, 3);
        wizard.PressNext();
        EXPECT_EQ(wizard.result(), ID_WIZFINISH);
        EXPECT_EQ(wizard.GetActivePage()->DialogId(), 671);
        wizard.SaveProfile();
    }
    // The default of -1 tells a missing entry from a stored one. Since 3 really is stored, the 0
    // below comes from how a new wizard takes the choice over, not from a failed save.
    EXPECT_EQ(plat::UserProfile::instance().getInt("Wizard", "Choice", -1), 3);
    CWizard next(QStringLiteral("QZV-VKW"));
    EXPECT_EQ(next.GetChoice(), 0);
}

TEST_F(WizardTest, ProjectThatCannotBeOpenedKeepsThePage)
{
    CWizard wizard(QStringLiteral("QZV-VKW"));
    std::vector<std::string> opened;
    bool canOpen = false;
    wizard.openDocument = [&](const std::string &path) {
        opened.push_back(path);
        return canOpen;
    };
    // Puts an address into the page's text member only. The last check reads it from the address
    // control, so the value must have been carried over by the time page 670 is active.
    wizard.takeProjectConnection = [](CWizComPort &page) { page.m_ipText = "10.1.2.3"; };
    wizard.ProjectPage().m_path = "/tmp/terminal.qzv";
    wizard.Prepare();
    choose(wizard, 2);
    wizard.PressNext();
    ASSERT_EQ(wizard.GetActivePage()->DialogId(), 669);
    wizard.PressNext();
    EXPECT_EQ(wizard.GetActivePage()->DialogId(), 669);
    // The callback holds canOpen by reference, so the next press gets the new answer. The path is
    // therefore recorded twice, once for each Next on page 669.
    canOpen = true;
    wizard.PressNext();
    EXPECT_EQ(wizard.GetActivePage()->DialogId(), 670);
    EXPECT_EQ(opened, (std::vector<std::string>{"/tmp/terminal.qzv", "/tmp/terminal.qzv"}));
    EXPECT_EQ(wizard.ComPortPage().IpCtrl()->text(), QStringLiteral("10.1.2.3"));
}

TEST_F(WizardTest, IncompleteAddressKeepsTheConnectionPage)
{
    CWizard wizard(QStringLiteral("QZV-VKW"));
    wizard.Prepare();
    wizard.PressNext();
    CWizComPort &page = wizard.ComPortPage();
    ASSERT_EQ(wizard.GetActivePage(), &page);
    EXPECT_TRUE(page.IpTimer()->isActive());
    EXPECT_FALSE(page.SearchButton()->isEnabled()) << "no search library";
    page.TcpRadio()->click();
    EXPECT_TRUE(page.PortCombo()->isEnabled()) << "the method changes nothing on this page";
    // One filled field out of four is incomplete, so Next must show one message and stay.
    page.IpCtrl()->ClearAddress();
    page.IpCtrl()->field(0)->setText(QStringLiteral("192"));
    wizard.PressNext();
    EXPECT_EQ(wizard.GetActivePage(), &page);
    ASSERT_EQ(m_env.messages.size(), 1u);
    EXPECT_EQ(m_env.messages[0].text, "Please enter a number for each field of the IP address");
    EXPECT_EQ(m_env.messages[0].type, 0x30u);
    page.IpCtrl()->SetAddress(192, 168, 0, 5);
    wizard.PressNext();
    EXPECT_EQ(wizard.GetActivePage()->DialogId(), 121);
    EXPECT_FALSE(page.IpTimer()->isActive());
    EXPECT_EQ(page.m_ipText, "192.168.0.5");
    EXPECT_EQ(page.m_method, 1);
}

// The stored value is the reverse of the question asked: StartUp 1 makes IsWizardShownAtStartup()
// return 0. Cancelling does not discard the box's state, because SaveProfile() is called after
// reject() and still writes it.
TEST_F(WizardTest, ClearingStartupBoxAndCancellingStoresStartUpOne)
{
    auto &profile = plat::UserProfile::instance();
    ASSERT_EQ(IsWizardShownAtStartup(), 1);
    {
        CWizard wizard(QStringLiteral("QZV-VKW"));
        wizard.Prepare();
        QCheckBox *box = wizard.findChild<QCheckBox *>(QStringLiteral("1000"));
        EXPECT_TRUE(box->isChecked());
        box->click();
        wizard.reject();
        wizard.SaveProfile();
    }
    EXPECT_EQ(profile.getInt("Wizard", "StartUp", -1), 1);
    EXPECT_EQ(IsWizardShownAtStartup(), 0);
}

} // namespace
