// A walk through the terminal tool, run by hand (app/bench/walk.sh): opens every window, property
// page and dialog once, offline and online against the terminal simulator, and saves a picture of
// each into $QZV_WALK_DIR, with the texts of the message boxes on standard output. Run under a
// real X server (Xvfb) with QT_QPA_PLATFORM=xcb, then look at the pictures.

#include "apptestsupport.h"
#include "appfixtures.h"

#include "app/application.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/editor/qzvkonfview.h"
#include "terminal/export/exportframe.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/online/pages/qzvonlineview.h"
#include "terminal/online/terminalonlineservices.h"
#include "ui/proplistctrl.h"
#include "ui/uimessagebox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <set>

namespace {

QString g_dir;
int g_n = 0;
QString g_step;
// Windows already taken up in the current step, kept as bare addresses for comparison. Both poll()
// and the modeless loop of the step lambda enter windows here, so one handled by either is not
// walked again by the other.
std::set<QWidget *> g_shot;
std::function<void(QWidget *)> g_act; // what to do with the step's own dialog (default: close)
// The path act() gives to a file dialog. It stays set until the next assignment, so it must be in
// place before the command that opens the dialog is sent.
QString g_fileAnswer;

// Turns any text into a piece of a file name: each run of characters other than ASCII letters and
// digits becomes one underscore, then the result is cut to 40 characters. "open_eip_full.qzv"
// gives "open_eip_full_qzv".
QString safe(QString s)
{
    s.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return s.left(40);
}

// Keeps the event loop turning for at least ms milliseconds. The poller's timer fires in here too,
// so a dialog can be pictured and answered while the caller waits.
void settle(int ms = 250)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shoot(QWidget *w, const QString &what)
{
    // The counter is padded to three digits so that the pictures sort in the order they were
    // taken. The eighth shot, in step "online" with what "online_main", starts with "008_online_"
    // and ends with "_online_main.png".
    const QString name = QStringLiteral("%1/%2_%3_%4_%5.png")
                             .arg(g_dir)
                             .arg(++g_n, 3, 10, QLatin1Char('0'))
                             .arg(safe(g_step), QString::fromLatin1(w->metaObject()->className()), safe(what));
    // grab() renders the widget itself and not the screen, so windows lying over it do not show in
    // the picture.
    w->grab().save(name);
    std::printf("SHOT %s  title='%s'\n", qPrintable(name), qPrintable(w->windowTitle()));
    if (auto *box = qobject_cast<QMessageBox *>(w))
        std::printf("  BOX TEXT: %s\n", qPrintable(box->text()));
    // Flushed at once, so the log keeps up with the pictures even when a later step hangs or ends
    // the program.
    std::fflush(stdout);
}

// The blocking way to picture a window and its tabs, used for modeless windows, where the test's
// own code has control. For modal ones poll() does the same spread over timer ticks. Hidden tab
// widgets and disabled pages are skipped.
void shootWithTabs(QWidget *w)
{
    const auto tabs = w->findChildren<QTabWidget *>();
    shoot(w, w->windowTitle());
    for (QTabWidget *tab : tabs) {
        if (!tab->isVisible())
            continue;
        for (int i = 0; i < tab->count(); ++i) {
            if (!tab->isTabEnabled(i))
                continue;
            tab->setCurrentIndex(i);
            // The page just selected needs event-loop time to be laid out and painted before it is
            // grabbed.
            settle(400);
            shoot(w, w->windowTitle() + QStringLiteral("_tab_") + tab->tabText(i));
        }
    }
}

// One modal widget at a time: seen, then (every half second) a picture of it and of each tab,
// then the step's action.
QPointer<QWidget> g_cur;
// How far g_cur has come: 0 seen but not yet pictured, 1 going through its tabs, 2 tabs finished,
// 3 acted on. Phase 2 lasts only until the end of the same poll() call.
int g_phase = 0;
QElapsedTimer g_since;
// Guarded pointers, because a dialog can delete its tab widgets between two ticks; poll() tests
// each one before using it.
QList<QPointer<QTabWidget>> g_tabs;
// The position in g_tabs and the page within that tab widget. -1 means no page selected yet, so
// the first increment lands on page 0.
int g_tab = 0, g_tabIndex = -1;

// Ends a dialog once its pictures are taken. The order of the tests matters: file dialogs and
// message boxes are QDialogs as well, so they must be caught before the general case. The step's
// own action is therefore never given a file dialog or a message box, even when one comes up
// during that step.
void act(QWidget *w)
{
    if (auto *fd = qobject_cast<QFileDialog *>(w)) {
        QString answer = g_fileAnswer;
        // A dialog asking for a GSD file gets the copy in the data folder, whatever the step's
        // answer is. A folder dialog gets the folder of the answer: ".../exports/x.htm" becomes
        // ".../exports". A dialog for an existing file gets nothing when the answer does not
        // exist, and is then cancelled below; a save dialog keeps the new name.
        if (fd->windowTitle().contains(QStringLiteral("GSD")))
            answer = g_dir + QStringLiteral("/data/QZV_0B52.GSD");
        else if (fd->fileMode() == QFileDialog::Directory)
            answer = QFileInfo(answer).absolutePath();
        else if (fd->fileMode() == QFileDialog::ExistingFile && !QFileInfo::exists(answer))
            answer.clear();
        std::printf("  FILE DIALOG '%s' -> %s\n", qPrintable(fd->windowTitle()), qPrintable(answer));
        std::fflush(stdout);
        if (answer.isEmpty()) {
            fd->reject();
            return;
        }
        const bool folder = fd->fileMode() == QFileDialog::Directory;
        fd->setDirectory(folder ? answer : QFileInfo(answer).absolutePath());
        // Qt's own file dialog names its input line "fileNameEdit". The name is typed there
        // directly, and selectFile() serves when no such line is found.
        if (auto *edit = fd->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            edit->setText(folder ? answer : QFileInfo(answer).fileName());
        else
            fd->selectFile(answer);
        // QFileDialog declares accept() protected, while in QDialog it is public. The call through
        // the base class still reaches the file dialog's override.
        static_cast<QDialog *>(fd)->accept();
        return;
    }
    if (auto *box = qobject_cast<QMessageBox *>(w)) {
        // Null when the box has no default button; the first button is taken then, and a box
        // without buttons is closed.
        QAbstractButton *b = box->defaultButton();
        if (!b && !box->buttons().isEmpty())
            b = box->buttons().first();
        if (b)
            b->click();
        else
            box->close();
        return;
    }
    // Progress dialogs end by themselves.
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    // Left open with g_phase already at 3, so poll() does not act on it again. For
    // CQZVDownloadDlg, poll() goes on looking for its Close button.
    if (cls.contains(QStringLiteral("Upload")) || cls.contains(QStringLiteral("Progress")) ||
        cls == QStringLiteral("CQZVDownloadDlg"))
        return;
    if (g_act) {
        // Called through a copy, because an action may run the event loop and g_act can be
        // reassigned or cleared by a step; the running callable must outlive that.
        auto a = g_act;
        a(w);
        return;
    }
    if (auto *d = qobject_cast<QDialog *>(w))
        d->reject();
    else
        w->close();
}

QWidget *g_frame = nullptr;

// The modal widget in front; without a window manager Qt may not know it as active, so any
// visible dialog over the frame counts as well.
QWidget *frontWidget()
{
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    QWidget *found = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != g_frame && qobject_cast<QDialog *>(top) && (top == g_cur || !found))
            found = top;
    // The widget being walked stays in front as long as it is visible, even with other dialogs
    // open, so its series of pictures is not broken off halfway.
    if (g_cur && g_cur->isVisible())
        return g_cur;
    return found;
}

// One tick of the walk through a modal window. The timer also fires inside the dialog's own exec()
// loop, which is the only chance to work on it, as SendCommand() has not returned by then. Each
// call does one piece of work and returns, so that the dialog can paint in between.
void poll()
{
    QWidget *w = frontWidget();
    if (w != g_cur) {
        // With no window in front, or one already taken up in this step, g_cur and its phase stay
        // as they are.
        if (!w || !w->isVisible() || g_shot.count(w))
            return;
        g_cur = w;
        g_shot.insert(w);
        g_phase = 0;
        // Starts the half second before the first picture, time for the dialog to fill and paint
        // itself.
        g_since.start();
        return;
    }
    // A download stays to say how it ended: its picture, then Close.
    if (w && g_phase == 3 && qobject_cast<QDialog *>(w) && QString::fromLatin1(w->metaObject()->className()) ==
                                                                 QStringLiteral("CQZVDownloadDlg")) {
        // Looked for again on each tick; until a Close button is both visible and enabled, the
        // transfer is taken to be running and nothing is pressed.
        for (QPushButton *b : w->findChildren<QPushButton *>())
            if (b->isVisible() && b->isEnabled() && b->text() == QStringLiteral("Close")) {
                shoot(w, QStringLiteral("ended"));
                b->click();
                return;
            }
    }
    // The clock is restarted for each tab selected below, so every page gets its own half second.
    if (!w || g_phase == 3 || g_since.elapsed() < 500)
        return;
    if (g_phase == 0) {
        shoot(w, w->windowTitle());
        g_tabs.clear();
        for (QTabWidget *t : w->findChildren<QTabWidget *>())
            if (t->isVisible())
                g_tabs.append(t);
        g_tab = 0;
        g_tabIndex = -1;
        g_phase = 1;
    }
    if (g_phase == 1) {
        // The tab set half a second ago is painted now.
        if (g_tabIndex >= 0 && g_tab < g_tabs.size() && g_tabs[g_tab])
            shoot(w, w->windowTitle() + QStringLiteral("_tab_") + g_tabs[g_tab]->tabText(g_tabIndex));
        // Finds the next enabled page, selects it and returns; its picture is taken on the next
        // due tick. With two tab widgets of 2 and 1 pages, the ticks select 0/0, 0/1 and 1/0, and
        // the fourth pictures 1/0, finds no more and moves to phase 2. A tab widget that has been
        // deleted ends the search for pages.
        for (;;) {
            if (g_tab >= g_tabs.size() || !g_tabs[g_tab]) {
                g_phase = 2;
                break;
            }
            ++g_tabIndex;
            if (g_tabIndex >= g_tabs[g_tab]->count()) {
                ++g_tab;
                g_tabIndex = -1;
                continue;
            }
            if (!g_tabs[g_tab]->isTabEnabled(g_tabIndex))
                continue;
            g_tabs[g_tab]->setCurrentIndex(g_tabIndex);
            g_since.start();
            return;
        }
    }
    // Set before act(), which may run the event loop and so come back into poll(); at phase 3 that
    // nested call does not act a second time.
    g_phase = 3;
    act(w);
}

// A configuration of the shipped catalogue: the bus node of catalogue index bus, then one module of
// every other kind the catalogue has, as far as they fit.
bool writeConfig(int bus, const std::string &path, const QString &source, const std::set<int> &skipCodes = {})
{
    SetCatalogFile(source.toStdString() + "/resources", "QZV", "GB", 0, "4.2.0.17");
    auto &services = CQZVDocServices::instance();
    // The property sheet hook is emptied while modules are inserted, so it cannot open a sheet for
    // each of them, and is put back before saving.
    const auto sheets = std::exchange(services.runPropertySheet, nullptr);
    CQZVKonfDoc doc;
    doc.OnNewDocument();
    int slot = doc.InsertCatalogModules(0, {bus}) + 1;
    for (int index = 0; index < 2000 && slot < kSlotCount; ++index) {
        // A negative code marks an index without a usable module. Codes 202 to 245 are left out as
        // well, the range the test takes its bus nodes from (202, 208, 212, 224); the node is
        // already in place.
        const int code = GetModuleCode(index);
        if (code < 0 || (code >= 202 && code <= 245) || skipCodes.count(code))
            continue;
        const int placed = doc.InsertCatalogModules(slot, {index});
        std::printf("  config: catalogue %d code %d -> %d\n", index, code, placed);
        // The next module goes behind this one and the places counted as its right children:
        // placed at 5 with 2 of them, the next slot is 8. A refused module leaves slot unchanged,
        // so the next kind is tried in the same place.
        if (placed >= 0)
            slot = placed + 1 + CountRightChildren(index);
    }
    // The two escaped bytes are umlauts in the Windows-1252 code page, so the comment shows in the
    // pictures and exports how text outside ASCII is treated.
    if (ModuleRecord *rec = doc.GetModule(1))
        SetModuleComment(rec, "Conveyor valves \xe4\xfc");
    services.runPropertySheet = sheets;
    return doc.DoSave(path);
}

// The base fixture supplies the simulator (m_terminal) and the message box handler put back below
// (m_oldUi); this class adds profile entries.
class WalkShots : public apptest::OnlineAppTest
{
protected:
    void PrepareProfile(plat::UserProfile &profile) override
    {
        profile.writeInt("PREFERENCES", "ONLINE_REFRESH_INTERVAL", 1000);
        profile.writeInt("Wizard", "StartUp", 1);
    }
};

TEST_F(WalkShots, EveryWindowOnce)
{
    // Without the target folder the test skips itself, so an ordinary test run is not held up by
    // the walk.
    g_dir = qEnvironmentVariable("QZV_WALK_DIR");
    if (g_dir.isEmpty())
        GTEST_SKIP() << "QZV_WALK_DIR not set";
    QDir().mkpath(g_dir);
    const QString source = qEnvironmentVariable("QZV_SOURCE_DIR", QStringLiteral(QZV_SOURCE_FALLBACK));
    const QString data = g_dir + QStringLiteral("/data");
    QDir().mkpath(data);
    for (const auto &[code, name] : std::vector<std::pair<int, const char *>>{
             {202, "dp.qzv"}, {212, "eip_full.qzv"}, {224, "epl.qzv"}, {208, "ykv.qzv"}})
        ASSERT_TRUE(writeConfig(FindCatalogIndex(code, code == 224 ? 4 : 0), QString(data + QLatin1Char('/') + QLatin1String(name)).toStdString(),
                                source));
    // Without base plates and with the pneumatic interface left out, for the terminal simulator.
    ASSERT_TRUE(writeConfig(FindCatalogIndex(212, 0), QString(data + QStringLiteral("/plain.qzv")).toStdString(), source,
                            {30, 31, 64}));
    QFile::copy(source + QStringLiteral("/terminal/export/tests/data/foreign.L5K"), data + QStringLiteral("/foreign.L5K"));
    QFile::copy(source + QStringLiteral("/terminal/export/tests/data/QZV_0B52.GSD"), data + QStringLiteral("/QZV_0B52.GSD"));
    // Real message boxes and the real upload.
    SetUiMessageBoxHandler(m_oldUi);
    // The document's own message hook is led to the same routine, so its boxes also appear as
    // windows that poll() can picture and answer.
    CQZVDocServices::instance().messageBox = [](const std::string &text, unsigned type) {
        return UiMessageBox(text, type, 0);
    };
    RegisterTerminalOnlineServices();
    // The export templates are beside the program, not beside this one.
    SetExportTemplateFolderForTest(apptest::BinFolder() + "/Templates");

    // Must be running before the first command is sent: a command that opens a modal dialog
    // returns only when the dialog is closed, and the poller is what closes it.
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, &poller, poll);
    poller.start(100);

    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    g_frame = frame;
    frame->resize(1240, 900);
    frame->show();
    settle(800);

    // Runs one command of the walk. Modal dialogs are dealt with by poll() during SendCommand()
    // and the wait after it; windows still open afterwards are pictured and closed here. The
    // command is sent even when its action is disabled; the log shows 1, 0, or -1 for a command
    // without an action.
    auto step = [&](const QString &name, int cmd, std::function<void(QWidget *)> act = {}) {
        g_step = name;
        g_act = std::move(act);
        g_shot.clear();
        frame->UpdateCommandStates();
        QAction *action = frame->Action(cmd);
        std::printf("STEP %s (%d) enabled=%d\n", qPrintable(name), cmd, action ? int(action->isEnabled()) : -1);
        std::fflush(stdout);
        frame->SendCommand(cmd);
        settle(1500);
        // Windows without a modal loop of their own: pictures, then the step's action or closed.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != frame && !g_shot.count(top) && !qobject_cast<QMenu *>(top) &&
                top->isWindow() && top->windowType() != Qt::ToolTip && top->windowType() != Qt::Popup) {
                // Entered before the pictures, since shootWithTabs() runs the event loop and
                // poll() would otherwise take up the same dialog.
                g_shot.insert(top);
                std::printf("  modeless %s\n", top->metaObject()->className());
                shootWithTabs(top);
                if (g_act)
                    g_act(top);
                else
                    top->close();
                settle(500);
            }
        // Dialogs that come up between steps get the default treatment again.
        g_act = nullptr;
    };
    auto open = [&](const QString &file) {
        g_step = QStringLiteral("open_") + file;
        GetApp()->OpenDocumentFile(QString(data + QLatin1Char('/') + file).toStdString());
        settle(800);
        shoot(frame, QStringLiteral("main"));
    };
    // The answer is set first, as the file dialog opens and is answered within the step.
    auto exportTo = [&](const QString &name, int cmd, const QString &target) {
        g_fileAnswer = target;
        step(name, cmd);
        settle(500);
    };

    // Blanks, umlauts and a sharp s in the base name, so the exports are also tried with a path
    // outside ASCII.
    const QString out = g_dir + QStringLiteral("/exports/Pr\u00fcfstand \u00e4 \u00df");
    QDir().mkpath(g_dir + QStringLiteral("/exports"));

    const bool onlineOnly = qEnvironmentVariableIsSet("QZV_WALK_ONLINE_ONLY");
    // Offline: main window, every module's sheet.
    open(QStringLiteral("eip_full.qzv"));
    if (!onlineOnly) {
    auto *list = qobject_cast<CQZVKonfView *>(frame->GetLowerView());
    CQZVKonfDoc *doc = GetApp()->GetDocument();
    // One property sheet per type code: when slots 2 and 3 hold the same type, only slot 2 is
    // opened.
    std::set<int> types;
    for (int slot = 0; slot < kSlotCount && list; ++slot) {
        const ModuleRecord *rec = doc->GetModule(slot);
        if (!rec || !types.insert(rec->typeCode).second)
            continue;
        list->SelectRow(slot);
        step(QStringLiteral("offline_props_slot%1").arg(slot), 32842);
    }
    step(QStringLiteral("system_settings"), 40010);
    step(QStringLiteral("preferences"), 32771);
    step(QStringLiteral("wizard"), 34084);
    step(QStringLiteral("about"), 57664);
    step(QStringLiteral("update_speed"), 32855);
    step(QStringLiteral("check_config"), 40012);
    step(QStringLiteral("print_preview"), 57609);

    // Exports of each bus node's configuration.
    exportTo(QStringLiteral("html"), 34089, out + QStringLiteral(".htm"));
    exportTo(QStringLiteral("mail"), 34105, out + QStringLiteral("_mail.htm"));
    exportTo(QStringLiteral("l5k"), 34099, out + QStringLiteral(".L5K"));
    // The merge needs a file that is already there; act() cancels a dialog for an existing file
    // when the answer is missing.
    QFile::copy(data + QStringLiteral("/foreign.L5K"), out + QStringLiteral("_merge.L5K"));
    exportTo(QStringLiteral("l5k_merge"), 34101, out + QStringLiteral("_merge.L5K"));
    open(QStringLiteral("dp.qzv"));
    exportTo(QStringLiteral("siemens"), 34108, out + QStringLiteral(".cfg"));
    // Merges into the .cfg file the step before has written, so the two must stay in this order.
    exportTo(QStringLiteral("siemens_merge"), 34109, out + QStringLiteral(".cfg"));
    open(QStringLiteral("epl.qzv"));
    // Set by hand because exportTo() passes no action, and this command's own dialog has to be
    // accepted instead of rejected.
    g_fileAnswer = out + QStringLiteral(".xdc");
    step(QStringLiteral("powerlink"), 34110, [](QWidget *w) {
        if (auto *d = qobject_cast<QDialog *>(w))
            d->accept(); // node 1
    });
    open(QStringLiteral("ykv.qzv"));
    }

    // Online against the simulator keeping eip_full.
    std::string error;
    // The simulator gets the same plain.qzv that is opened next, so both sides hold the same
    // modules when the program goes online.
    ASSERT_TRUE(m_terminal->loadConfiguration(QString(data + QStringLiteral("/plain.qzv")).toStdString(), &error)) << error;
    open(QStringLiteral("plain.qzv"));
    step(QStringLiteral("online"), 32865);
    settle(5000);
    shoot(frame, QStringLiteral("online_main"));
    {
        int n = 0;
        for (int slot = 0; slot < kSlotCount; ++slot)
            n += GetApp()->GetDocument()->GetModule(slot) ? 1 : 0;
        std::printf("ONLINE DOC MODULES %d\n", n);
        const auto log = m_terminal->commandLog();
        // Prints the last 40 commands the simulator received: of 100 entries, those from index 60.
        // The size is compared before subtracting, since the unsigned difference would wrap round
        // for a shorter log.
        for (std::size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i)
            std::printf("  sim: %s\n", log[i].c_str());
        std::fflush(stdout);
    }
    if (auto *view = qobject_cast<CQZVOnlineView *>(frame->GetLowerView())) {
        // Rows are rebuilt while sheets are open: each is looked up afresh.
        std::vector<int> slots;
        std::set<int> types;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            const ModuleRecord *rec = GetApp()->GetDocument()->GetModule(slot);
            if (rec && types.insert(rec->typeCode).second)
                slots.push_back(slot);
        }
        for (const int slot : slots) {
            CPropListCtrl *grid = view->Grid();
            PropListNode *row = grid->GetRootNode()->firstChild;
            while (row && CQZVOnlineView::SlotOfNode(row) != slot)
                row = row->nextSibling;
            // The row may have gone since the slots were collected; that slot is passed over.
            if (!row)
                continue;
            grid->SelectItem(row);
            step(QStringLiteral("online_props_slot%1").arg(slot), 32842);
        }
    } else {
        std::printf("NO ONLINE VIEW\n");
    }
    step(QStringLiteral("online_system_settings"), 40010);
    step(QStringLiteral("online_trace"), 40009);
    // Types a command into the first input line and gives the simulator 1.5 seconds to answer
    // before the picture, then closes the dialog.
    step(QStringLiteral("online_terminal"), 34088, [](QWidget *w) {
        auto edits = w->findChildren<QLineEdit *>();
        if (!edits.isEmpty()) {
            QTest::keyClicks(edits.first(), QStringLiteral("XYZ"));
            QTest::keyClick(edits.first(), Qt::Key_Return);
            settle(1500);
            shoot(w, QStringLiteral("after_XYZ"));
        }
        if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
    });
    step(QStringLiteral("online_default"), 34032);
    step(QStringLiteral("online_refresh"), 32870);
    shoot(frame, QStringLiteral("online_after"));
    step(QStringLiteral("editor"), 32864);
    shoot(frame, QStringLiteral("editor_after"));
    step(QStringLiteral("actnom"), 40011);
    // Applies to the dialog that comes before the transfer; act() leaves CQZVDownloadDlg itself
    // alone. When no button is marked as default, the dialog is accepted directly.
    step(QStringLiteral("download"), 34087, [](QWidget *w) {
        // Start the download with the dialog's default button; pictures of what follows.
        if (auto *d = qobject_cast<QDialog *>(w)) {
            for (auto *b : d->findChildren<QPushButton *>())
                if (b->isDefault()) {
                    std::printf("  pressing %s\n", qPrintable(b->text()));
                    b->click();
                    return;
                }
            d->accept();
        }
    });
    // Time for dialogs still open to be pictured and closed before the poller stops, as nothing
    // would answer them afterwards.
    settle(3000);
    poller.stop();
}

} // namespace
