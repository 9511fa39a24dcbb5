// Choosing another language in the Preferences: written at once, the program offers to close.

#include "apptestsupport.h"

#include "app/application.h"
#include "app/cfgdirectory.h"
#include "appservices/shellhelpers.h"
#include "link/comportscan.h"
#include "ui/propertysheet.h"
#include "link/zpwlibrary.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzvchildframe.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Must be called before the Preferences are opened. They run modally, so the timer set here fires
// inside the sheet's own event loop and works its controls from there. Until a CPropertySheet is
// the active modal widget, each 5 ms tick returns at once. The `seen` box is filled later, so it
// has to outlive the sheet.
void chooseLanguage(const QString &text, const QString &answer, apptest::SeenBox *seen)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, answer, seen] {
        auto *sheet = qobject_cast<CPropertySheet *>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        // Stopped before the click below, whose nested event loop could otherwise run this handler
        // a second time. The timer is deleted later because its own signal is still being
        // delivered.
        timer->stop();
        timer->deleteLater();
        sheet->SetActivePage(0);
        auto *list = sheet->findChild<QComboBox *>(QStringLiteral("1087"));
        // A text missing from the list gives index -1, which clears the selection.
        list->setCurrentIndex(list->findText(text));
        apptest::AnswerNextBox(seen, answer);
        sheet->Button("1")->click();
    });
    timer->start();
}

TEST(LanguageChangeTest, NewLanguageIsStoredAndYesClosesTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    apptest::UseFreshProfile(dir);
    // Library folder and port source are process-wide, so they are set before InitInstance and put
    // back at the end.
    CZPWLibrary::SetLibraryPathForTest(dir.path().toStdString(), "ValtaroZPW.DLL");
    SetSerialPortSourceForTest({}, true);
    ASSERT_TRUE(GetApp()->InitInstance({"app_tests"}));
    // A German table beside the program, made for this version.
    const QString program = QCoreApplication::applicationFilePath();
    // The name is appended without a separator: /bin/tests gives /bin/testsDEU.lng.
    const QString table = program + QStringLiteral("DEU.lng");
    // The table lies outside the temporary directory, so this guard deletes it, even when a failed
    // ASSERT returns early. Declared before `file`, it is destroyed after it, once the file is
    // closed.
    struct Remove
    {
        QString path;
        ~Remove() { QFile::remove(path); }
    } removeTable{table};
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1\t" + QByteArray::fromStdString(GetProductVersion(program.toStdString())) + "\n6004\t0x0407\n");
    file.close();
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    auto &profile = plat::UserProfile::instance();

    apptest::SeenBox seen;
    chooseLanguage(QStringLiteral("German"), QStringLiteral("No"), &seen);
    GetApp()->OnPreferences();
    EXPECT_TRUE(seen.seen);
    const QString name = QString::fromStdString(GetApp()->GetAppName());
    EXPECT_EQ(seen.text, QStringLiteral("The settings you have changed will become active when %1 will be started the "
                                        "next time.\n\nDo you want to exit %1 now?")
                             .arg(name));
    EXPECT_EQ(seen.icon, 4) << "question icon";
    // No declines only the exit; the choice itself is already stored.
    EXPECT_EQ(profile.getString("PREFERENCES", "RESOURCE_DLL"), "DEU");
    EXPECT_TRUE(frame->isVisible());

    // Back to the program's own language, and Yes: the main window closes.
    apptest::SeenBox again;
    chooseLanguage(QStringLiteral("English"), QStringLiteral("Yes"), &again);
    GetApp()->OnPreferences();
    EXPECT_TRUE(again.seen);
    // The program's own language is stored as a missing key, not as a value.
    EXPECT_FALSE(profile.hasKey("PREFERENCES", "RESOURCE_DLL"));
    QTest::qWait(50);
    EXPECT_FALSE(frame->isVisible());

    GetApp()->ExitInstance();
    CZPWLibrary::SetLibraryPathForTest({}, {});
    SetSerialPortSourceForTest({}, false);
    QCoreApplication::processEvents();
}

} // namespace
