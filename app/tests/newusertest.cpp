// A new user's first run against the terminal simulator: the start-up wizard after the splash,
// the controller search finding the simulator through our search library, going online, and the
// Preferences showing what the wizard stored. With QZV_SHOT_DIR set, every step is rendered there
// as a PNG.

#include "apptestsupport.h"

#include "app/aboutdlg.h"
#include "app/application.h"
#include "app/versioninfodlg.h"
#include "app/cfgcomport.h"
#include "appservices/cisettings.h"
#include "app/splashwnd.h"
#include "link/comportscan.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "link/wizard.h"
#include "link/zpwdlg.h"
#include "link/zpwlibrary.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzvchildframe.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"
#include "ui/ipaddressctrl.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Does nothing without the variable or for a null widget, so callers need not check either. The
// result of save is ignored: a folder that does not exist yields no pictures but fails no test.
void shot(QWidget *widget, const char *name)
{
    const QByteArray dir = qgetenv("QZV_SHOT_DIR");
    if (!dir.isEmpty() && widget)
        widget->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/%1.png").arg(QLatin1String(name)));
}

// Each dialog is driven by a handler registered before the action that opens it, because that
// action returns only after the dialog has closed. The handlers merely record what they saw in
// captured locals; the checks follow once control is back here, so a failed expectation cannot
// leave a dialog open.
TEST(NewUserTest, WizardFindsTheSimulatorAndGoesOnline)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    apptest::UseFreshProfile(dir);
    SetCiIpOverride({});
    SetSerialPortSourceForTest({}, true);
    auto &profile = plat::UserProfile::instance();
    profile.writeInt("Wizard", "StartUp", 0); // as on a first start
    CControllerLink::SetLibraryFolder(apptest::BinFolder());

    auto terminal = std::make_shared<qzvsim::QzvModelTerminal>();
    qzvsim::TerminalSimulator sim(terminal);
    std::string error;
    // The simulator has to run before the settings file is written, since its address goes into
    // that file.
    ASSERT_TRUE(sim.start(&error)) << error;

    // Our search library beside a settings file that names the simulator's address.
    const QString zpw = dir.path() + QStringLiteral("/libValtaroZPW.so");
    // Copying fails if the source is missing or the target exists; the fresh directory rules out
    // the latter.
    ASSERT_TRUE(QFile::copy(QString::fromStdString(apptest::BinFolder() + "/libValtaroZPW.so"), zpw));
    QFile ini(dir.path() + QStringLiteral("/ValtaroZPW.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Search]\r\nHosts=" + QByteArray::fromStdString(sim.address()) + "\r\n");
    ini.close();
    // The folder holds only libValtaroZPW.so, so the DLL name given here has to be resolved to
    // that file.
    CZPWLibrary::SetLibraryPathForTest(dir.path().toStdString(), "ValtaroZPW.DLL");

    ASSERT_TRUE(GetApp()->InitInstance({"qzv-vkw"}));
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    shot(CSplashWnd::Instance(), "01-splash");
    shot(frame, "02-main");

    bool wizardSeen = false, found = false, setIpHidden = false;
    QString finishText;
    // Only registered here: the handler runs later, inside the WaitFor that follows HideSplash. It
    // captures locals by reference, which stay alive until the test ends.
    apptest::WhenModal<CWizard>([&](CWizard *wizard) {
        wizardSeen = true;
        shot(wizard, "03-wizard-welcome");
        wizard->findChild<QRadioButton *>(QStringLiteral("1044"))->click();
        wizard->Button("Next")->click();
        CWizComPort &page = wizard->ComPortPage();
        shot(wizard, "04-wizard-connection");
        page.TcpRadio()->click();
        // Nested because the search dialog opens from within the wizard. It is registered before
        // SearchButton is clicked, and that click returns only when the search has been closed.
        apptest::WhenModal<CZPWDlg>([&](CZPWDlg *search) {
            found = apptest::WaitFor([&] { return search->List()->topLevelItemCount() > 0; }, 8000);
            shot(search, "05-search");
            // Our search library cannot change addresses: the button is not offered.
            setIpHidden = search->findChild<QPushButton *>(QStringLiteral("2037"))->isHidden();
            if (found)
                search->List()->setCurrentItem(search->List()->topLevelItem(0));
            // Either button ends the dialog: "1" takes the selected controller, "2" leaves when
            // nothing turned up within 8 seconds. An unsuccessful search therefore shows up as a
            // failed check on `found` and not as a hanging test.
            search->findChild<QPushButton *>(found ? QStringLiteral("1") : QStringLiteral("2"))->click();
        });
        page.SearchButton()->click();
        // The result is ignored on purpose: if icon 0 does not appear within 3 seconds the wizard
        // is still finished, and the checks after it decide.
        apptest::WaitFor([&] { return page.IpIconIndex() == 0; }, 3000);
        shot(wizard, "06-wizard-connection-found");
        wizard->Button("Next")->click();
        shot(wizard, "07-wizard-finish");
        // The wizard may hold labels of several pages, so only a visible one counts. If none
        // matches, finishText stays empty and the pattern match below fails.
        for (QLabel *label : wizard->findChildren<QLabel *>())
            if (label->isVisible() && label->text().contains(QStringLiteral("wizard again")))
                finishText = label->text();
        wizard->Button("Finish")->click();
    });
    CSplashWnd::HideSplash();
    // The limit has to cover the waits inside the handlers, up to 8 and 3 seconds, as well as the
    // login itself.
    ASSERT_TRUE(apptest::WaitFor([&] { return wizardSeen && frame->IsOnline(); }, 30000));
    EXPECT_TRUE(found) << "the search library found the simulator";
    EXPECT_TRUE(setIpHidden);
    // The last page names the menu item that starts the wizard again, as the menu has it.
    const QRegularExpressionMatch where =
        QRegularExpression(QStringLiteral("\\[(\\w+)\\] \\[(\\w+)\\]")).match(finishText);
    // A text with "[Options] [Wizard]" would give "Options" as the menu and "Wizard" as the item.
    ASSERT_TRUE(where.hasMatch()) << finishText.toStdString();
    bool menuFound = false;
    for (QAction *top : frame->menuBar()->actions()) {
        // Ampersands marking the access keys are removed before comparing, so "&Options" equals
        // "Options". The item is compared by its beginning only, which allows a suffix such as
        // "...".
        if (!top->menu() || top->menu()->title().remove(QLatin1Char('&')) != where.captured(1))
            continue;
        for (QAction *item : top->menu()->actions())
            menuFound = menuFound || item->text().remove(QLatin1Char('&')).startsWith(where.captured(2));
    }
    EXPECT_TRUE(menuFound) << finishText.toStdString();
    EXPECT_STREQ(GetConnectString(), ("TCPIP " + sim.address()).c_str());
    EXPECT_TRUE(g_pTerminalLink->IsOpen());
    QTest::qWait(300);
    shot(frame, "08-online");

    // The Preferences show the connection the wizard stored.
    QString shownIp;
    apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
        shot(sheet, "09-preferences-general");
        sheet->SetActivePage(1);
        auto *page = qobject_cast<CCfgComPort *>(sheet->Page(1));
        // Read while the sheet is open, because the page belongs to it; the comparison with the
        // simulator's address waits until the command has returned.
        shownIp = page->IpCtrl()->text();
        shot(sheet, "10-preferences-communication");
        sheet->Button("2")->click();
    });
    frame->SendCommand(32771);
    EXPECT_EQ(shownIp.toStdString(), sim.address());
    EXPECT_TRUE(frame->IsOnline()) << "Cancel changes nothing";

    // The serial line, chosen while online: the simulator's pseudo-terminal is given a COM name in
    // the profile, which the port list then offers; the changed connection returns to the editor.
    profile.writeString("COMPORTS", "COM40", sim.ptyPath().c_str());
    QStringList ports;
    apptest::WhenModal<CPropertySheet>([&](CPropertySheet *sheet) {
        auto *page = qobject_cast<CCfgComPort *>(sheet->Page(1));
        for (int i = 0; i < page->PortCombo()->count(); ++i)
            ports << page->PortCombo()->itemText(i);
        page->SerialRadio()->click();
        // If COM40 is not offered, indexOf gives -1 and the combo box is left without a selection;
        // the check on `ports` then reports it.
        page->PortCombo()->setCurrentIndex(int(ports.indexOf(QStringLiteral("COM40"))));
        shot(sheet, "11-preferences-serial");
        sheet->Button("1")->click();
    });
    frame->SendCommand(32771);
    EXPECT_TRUE(ports.contains(QStringLiteral("COM40")));
    EXPECT_STREQ(GetConnectString(), "COM40 57600");
    // Accepting another connection ends the online state and closes the link without going online
    // again, so the next command has to do that over the serial line.
    EXPECT_FALSE(frame->IsOnline());
    EXPECT_FALSE(g_pTerminalLink->IsOpen());
    frame->SendCommand(32865);
    EXPECT_TRUE(apptest::WaitFor([&] { return frame->IsOnline(); }, 10000));
    shot(frame, "12-online-serial");
    frame->SendCommand(32864);

    // Help > About and its Version Info list.
    int rows = 0;
    apptest::WhenModal<CAboutDlg>([&](CAboutDlg *about) {
        shot(about, "13-about");
        // Registered before the button is clicked, as the list opens modally on top of About. The
        // rows are counted while it is open; About is accepted only after the inner dialog has
        // gone.
        apptest::WhenModal<CVersionInfoDlg>([&](CVersionInfoDlg *info) {
            rows = info->List()->topLevelItemCount();
            shot(info, "14-version-info");
            info->accept();
        });
        about->findChild<QPushButton *>(QStringLiteral("2046"))->click();
        about->accept();
    });
    frame->SendCommand(57664);
    EXPECT_GT(rows, 0);
    GetApp()->ExitInstance();
    // The link is closed before the simulator stops, so its partner is still there when it closes.
    g_pTerminalLink->Close();
    sim.stop();
    // These settings outlive the test. The search library's folder in particular is deleted
    // together with `dir`, so a later test must not inherit it.
    CControllerLink::SetLibraryFolder({});
    CZPWLibrary::SetLibraryPathForTest({}, {});
    SetSerialPortSourceForTest({}, false);
    QCoreApplication::processEvents();
}

} // namespace
