/*
 * Lets page tests run against a simulated terminal without anyone at the screen. Setup installs
 * the services, replaces the message box with a recorder and loads a fixture into the model
 * terminal; GoOnlineWith then serves that model through a simulator, opens the link and has the
 * document read it. Dialogs that would block a test are dismissed by a polling timer. Teardown
 * undoes the process-wide state, namely online mode, the link and the message box hook.
 */
#include "terminal/online/tests/pagetestsupport.h"

#include "appservices/cisettings.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/userprofile.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/online/terminalonlineservices.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>

FailureLogCloser::FailureLogCloser()
{
    // A modal dialog's nested event loop still delivers timer events, so this runs while the code
    // under test is blocked in exec().
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            auto *log = dialog ? dialog->findChild<QListWidget *>("2018") : nullptr;
            // Requiring visibility counts each showing once: reject() hides the dialog, so the
            // next tick passes over it.
            if (dialog && dialog->objectName() == "614" && dialog->isVisible() && log && log->isVisible()) {
                ++count;
                for (int i = 0; i < log->count(); ++i)
                    lines += log->item(i)->text().toStdString() + "\n";
                dialog->reject();
            }
        }
    });
    m_timer.start(20);
}

::testing::AssertionResult GoOnlineWith(std::unique_ptr<qzvsim::TerminalSimulator> &sim,
                                        const std::shared_ptr<qzvsim::QzvModelTerminal> &terminal,
                                        CQZVKonfDoc &doc, bool serial)
{
    // The caller owns the simulator, which must outlive this call because the link keeps talking
    // to it.
    sim = std::make_unique<qzvsim::TerminalSimulator>(terminal);
    std::string error;
    if (!sim->start(&error))
        return ::testing::AssertionFailure() << "simulator: " << error;
    // The settings need the started simulator, since its pty path or address is read here.
    if (serial)
        SetCiSettings(0, sim->ptyPath(), 57600, "", false);
    else
        SetCiSettings(1, "COM1", 57600, sim->address(), false);
    if (!CQZVDocServices::instance().openTerminal())
        return ::testing::AssertionFailure() << "the terminal link did not open";
    SetOnlineMode(true);
    if (!doc.OnRefresh())
        return ::testing::AssertionFailure() << "the terminal was not read";
    return ::testing::AssertionSuccess();
}

bool LoadSourceCatalog()
{
    QString root = qEnvironmentVariable("QZV_SOURCE_DIR");
    // Without the variable, the root is three levels above this source's folder:
    // terminal/online/tests leads back to the directory holding terminal.
    if (root.isEmpty())
        root = QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../../.."));
    return SetCatalogFile(QDir(root).absoluteFilePath("resources").toStdString(), "QZV", "GB", 0, "4.20") == 1;
}

::testing::AssertionResult OnlinePagesTest::setUpTerminal(const std::vector<FixtureModule> &modules,
                                                          const std::string &name)
{
    LoadOnlineStrings();
    plat::UserProfile::instance().setPath(m_profile.filePath("profile.ini").toStdString());
    CControllerLink::SetLibraryFolder(CorvaneFolder());
    RegisterTerminalOnlineServices();
    // The hook captures this fixture, so it must be cleared before the fixture is destroyed.
    CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned) {
        messages.push_back(text);
        return answer;
    };
    m_logCloser = std::make_unique<FailureLogCloser>();
    terminal = std::make_shared<qzvsim::QzvModelTerminal>();
    if (!terminal->loadConfiguration(WriteQzvFixture(modules, name)))
        return ::testing::AssertionFailure() << "the terminal did not take " << name;
    return ::testing::AssertionSuccess();
}

void OnlinePagesTest::TearDown()
{
    m_logCloser.reset();
    SetOnlineMode(false);
    g_pTerminalLink->Close();
    CQZVDocServices::instance().messageBox = nullptr;
}
