/*
 * Gives the application tests a profile of their own, the module catalogue beside the test
 * program, automatic replies to modal boxes, a sample document built without a window and a wait
 * that pumps events. The replies are timers, so they must be started before the call that opens
 * the box and fire inside that box's own event loop. Pending repliers hang on one shared parent
 * object, and deleting it drops them together.
 */
#include "apptestsupport.h"

#include "terminal/model/qzvdocservices.h"

#include "platform/userprofile.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <utility>

namespace apptest {

void UseFreshProfile(const QTemporaryDir &dir)
{
    const std::string path = dir.filePath(QStringLiteral("profile.ini")).toStdString();
    ::setenv("QZV_PROFILE", path.c_str(), 1);
    // The variable is also inherited by child processes; this call redirects the profile object of
    // the running process.
    plat::UserProfile::instance().setPath(path);
    // No start-up wizard unless a test asks for it.
    plat::UserProfile::instance().writeInt("Wizard", "StartUp", 1);
    const QString catalogue = QCoreApplication::applicationDirPath() + QStringLiteral("/QZV");
    if (!QFileInfo::exists(catalogue)) {
        const QString source = qEnvironmentVariable("QZV_SOURCE_DIR", QStringLiteral(QZV_SOURCE_FALLBACK)) + QStringLiteral("/resources/QZV");
        QFile::link(source, catalogue);
    }
}

namespace {
// Parent of the pending answers; a test's end drops those that found no box.
QObject *&answerParent()
{
    static QObject *parent = nullptr;
    // Made on demand, so answers can be registered again after CancelPendingAnswers() has deleted
    // the previous parent.
    if (!parent)
        parent = new QObject;
    return parent;
}
} // namespace

void CancelPendingAnswers()
{
    // Deleting the parent deletes its child timers. The pointer must then be reset, or the next
    // AnswerNextBox() would use a dead parent.
    delete answerParent();
    answerParent() = nullptr;
}

void AnswerNextBox(SeenBox *seen, const QString &buttonText)
{
    auto *timer = new QTimer(answerParent());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, seen, buttonText] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(modal);
        // With no modal window, or one that is not a message box, the timer keeps running and
        // looks again 10 ms later.
        if (!box)
            return;
        if (seen) {
            seen->objectName = box->objectName();
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->icon = box->icon();
            seen->seen = true;
        }
        QAbstractButton *press = nullptr;
        for (QAbstractButton *b : box->buttons()) {
            // Mnemonic marks are dropped before comparing, so "&Yes" matches "Yes". Without a
            // match the box is closed instead.
            if (!buttonText.isEmpty() && b->text().remove(QLatin1Char('&')) == buttonText)
                press = b;
        }
        if (press)
            press->click();
        else
            box->close();
        timer->deleteLater();
    });
    timer->start();
}

bool WriteSampleConfiguration(const std::string &path)
{
    const QString source = qEnvironmentVariable("QZV_SOURCE_DIR", QStringLiteral(QZV_SOURCE_FALLBACK)) + QStringLiteral("/resources");
    SetCatalogFile(source.toStdString(), "QZV", "GB", 0, "4.2.0.17");
    // Built headless: inserting a module must not open its property sheet here.
    auto &services = CQZVDocServices::instance();
    // The hook is emptied while modules are inserted and put back before saving.
    const auto sheets = std::exchange(services.runPropertySheet, nullptr);
    CQZVKonfDoc doc;
    doc.OnNewDocument();
    int slot = 0;
    for (int index : {0, 10, 11, 12, 20, 21, 30}) {
        if (GetModuleCode(index) < 0)
            continue;
        const int placed = doc.InsertCatalogModules(slot, {index});
        // The next module goes behind this one and its right children: placed at 0 with two
        // children, the next slot is 3.
        if (placed >= 0)
            slot = placed + 1 + CountRightChildren(index);
    }
    if (ModuleRecord *rec = doc.GetModule(1))
        SetModuleComment(rec, "Conveyor valves");
    services.runPropertySheet = sheets;
    return doc.DoSave(path);
}

} // namespace apptest

namespace apptest {
void AnswerNextBoxAfter(int ms)
{
    QTimer::singleShot(ms, qApp, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
}
} // namespace apptest

namespace apptest {

std::string BinFolder()
{
    const QByteArray dir = qgetenv("QZV_BIN_DIR");
    return dir.isEmpty() ? QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin")).toStdString()
                         : dir.toStdString();
}

bool WaitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so it is checked even when ms is 0.
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

} // namespace apptest
