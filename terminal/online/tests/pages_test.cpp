// The online view and the pages of the terminal property sheets against the simulated terminal,
// through the real terminal link and access library over UDP loopback.
#include "terminal/online/pages/qzvaccesspage.h"
#include "terminal/online/pages/qzvconditionpage.h"
#include "terminal/online/pages/qzvdiagpage.h"
#include "terminal/online/pages/qzvforcepage.h"
#include "terminal/online/pages/qzvinfopage.h"
#include "terminal/online/pages/qzvkvrpage.h"
#include "terminal/online/pages/qzvmodulepage.h"
#include "terminal/online/pages/qzvonlineview.h"
#include "terminal/online/pages/qzvoutputvaluespage.h"
#include "terminal/online/pages/qzvparameterspage.h"
#include "terminal/online/pages/qzvpagesupport.h"
#include "terminal/online/pages/qzvpropertysheet.h"
#include "terminal/online/pages/qzvsheetrunner.h"
#include "terminal/online/pages/qzvterminaldlg.h"
#include "terminal/online/pages/qzvtestpage.h"
#include "terminal/online/pages/qzvtracepage.h"
#include "terminal/online/terminalonlineservices.h"
#include "terminal/online/tests/onlinetestsupport.h"
#include "terminal/online/tests/pagetestsupport.h"

#include "appservices/cisettings.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/codepage.h"
#include "platform/userprofile.h"
#include "terminal/editor/qzveditorcommands.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/support/whenmodal.h"
#include "ui/proplistctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

using qzvsim::QzvModelTerminal;
using qzvsim::QzvSimTerminal;
using qzvsim::TerminalSimulator;

namespace {

// Records the texts the download dialog's status line paints, and closes the dialog once it
// offers Close.
class StatusWatch : public QObject
{
public:
    StatusWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() != QEvent::Paint || !widget || widget->window()->objectName() != "614"
            || widget->window()->windowTitle() != "Download")
            return false;
        auto *status = widget->window()->findChild<QLabel *>("1018");
        if (widget == status && !status->text().isEmpty() && (shown.isEmpty() || shown.back() != status->text()))
            shown << status->text();
        auto *close = widget->window()->findChild<QPushButton *>("2");
        if (widget == close && close->text() == "Close" && !closedByUser) {
            closedByUser = true;
            last = status->text();
            QMetaObject::invokeMethod(close, &QPushButton::click, Qt::QueuedConnection);
        }
        return false;
    }
    QStringList shown;
    QString last;
    bool closedByUser = false;
};

int countCommands(const std::vector<std::string> &log, const std::string &command)
{
    return int(std::count(log.begin(), log.end(), command));
}

class PagesTest : public OnlinePagesTest
{
protected:
    void SetUp() override
    {
        // 0 controller, 1 bus node, 2 inputs with counters, 3 outputs, 4 interface module, 5 analogue.
        ASSERT_TRUE(setUpTerminal(
            {{208, 1, 8, 1, 8}, {210, 0, 0, 0, 0}, {10, 8, 1, 0, 0}, {20, 0, 0, 8, 1}, {195, 16, 1, 16, 1}, {30, 2, 16, 2, 16}},
            "pages.qzv"));
        terminal->withTerminal([](QzvSimTerminal &t) {
            t.modules[2].counters = {5, 7, 9};
            t.modules[2].paramBytes = 64;
            t.modules[2].params[8] = 100;  // limit of counter 0
            t.modules[2].params[12] = 200; // limit of counter 1
            t.modules[4].kvr[1].ident = 5; // line 0, position 1
            t.modules[4].kvr[6].ident = 7; // line 1, position 2
            t.modules[3].serial = 0xBEEF;
        });
    }

    void goOnline()
    {
        ASSERT_TRUE(GoOnlineWith(sim, terminal, doc)) << m_logCloser->lines;
        ASSERT_NE(doc.GetModule(5), nullptr);
        terminal->clearCommandLog();
    }
    // The online view of the document, on screen.
    std::unique_ptr<CQZVOnlineView> showOnlineView()
    {
        auto view = std::make_unique<CQZVOnlineView>(&doc);
        view->resize(900, 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
};

TEST(PageTexts, PlaceholdersAreFilledByType)
{
    struct Case
    {
        std::string format;
        std::string expected;
        std::vector<PageArg> args;
    };
    const Case cases[] = {
        {"Code: %d/%d ($%02X/$%02X)", "Code: 195/2 ($C3/$02)", {195LL, 2LL, 195LL, 2LL}},
        {"Serial: %X", "Serial: FFFFFFFF", {0xFFFFFFFFLL}},
        {"%s - %d%%", "abc - 5%", {std::string("abc"), 5LL}},
        {"%d %s", "7 ", {7LL}},          // a missing argument leaves its place empty
        {"%s", "", {12LL}},              // a number never fills a text place
        {"100%", "100%", {}},
        {"%5d|%-3d|", "   42|1  |", {42LL, 1LL}},
    };
    for (const Case &c : cases) {
        std::string out;
        switch (c.args.size()) {
        case 0: out = PageFormat(c.format, {}); break;
        case 1: out = PageFormat(c.format, {c.args[0]}); break;
        case 2: out = PageFormat(c.format, {c.args[0], c.args[1]}); break;
        default: out = PageFormat(c.format, {c.args[0], c.args[1], c.args[2], c.args[3]}); break;
        }
        EXPECT_EQ(out, c.expected) << c.format;
    }
}

TEST(PageTables, LampsSymbolsAndErrorLine)
{
    LoadOnlineStrings();
    // Fault sources light yellow, fault types red, and nothing lights without a fault bit.
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(CQZVTestPage::LampImage(bit, 0), 12);
        EXPECT_EQ(CQZVTestPage::LampImage(bit, std::uint8_t(1 << bit)), bit < 4 ? 10 : 0) << bit;
        EXPECT_EQ(CQZVTestPage::LampImage(bit, std::uint8_t(~(1 << bit))), 12) << bit;
    }
    const std::uint8_t none[8] = {};
    EXPECT_EQ(CQZVTestPage::ErrorLine(none, ""), "No error");
    const std::uint8_t fault[8] = {0x10, 0xC5, 42};
    EXPECT_EQ(CQZVTestPage::ErrorLine(fault, "Overload"), "42 - Overload (Module #5)");
    EXPECT_EQ(CQZVTestPage::ErrorLine(fault, ""), "42 - ? (Module #5)");
    const struct
    {
        int code, image;
    } diag[] = {{0, 0}, {1, 3}, {127, 3}, {128, 4}, {199, 4}, {200, 2}, {255, 2}};
    for (const auto &d : diag)
        EXPECT_EQ(DiagnosisStateImage(d.code, false), d.image) << d.code;
    EXPECT_EQ(DiagnosisStateImage(0, true), 1);
    // The limit of counter i lies at byte 8 + 4 i, little-endian; outside the image there is none.
    std::uint8_t image[64] = {};
    image[12] = 0x78, image[13] = 0x56, image[14] = 0x34, image[15] = 0x12;
    EXPECT_EQ(CQZVConditionPage::CounterLimit(image, 1), 0x12345678u);
    EXPECT_EQ(CQZVConditionPage::CounterLimit(image, 14), 0u);
}

TEST_F(PagesTest, OnlineViewRowsInterfaceLinesAndProperties)
{
    goOnline();
    CQZVOnlineView view(&doc);
    view.resize(800, 400);
    CPropListCtrl *grid = view.Grid();
    // One row per module, the interface module with four lines (collapsed) and two positions.
    int modules = 0;
    for (PropListNode *row = grid->GetRootNode()->firstChild; row; row = row->nextSibling)
        ++modules;
    EXPECT_EQ(modules, 6);
    PropListNode *kvr = grid->GetRootNode()->firstChild;
    for (int i = 0; i < 4; ++i)
        kvr = kvr->nextSibling;
    ASSERT_NE(kvr->firstChild, nullptr);
    PropListNode *line0 = kvr->firstChild;
    ASSERT_NE(line0->firstChild, nullptr);
    EXPECT_STREQ(line0->firstChild->item.pszText, "M1");
    EXPECT_TRUE(line0->collapsed);
    EXPECT_EQ(view.CellText(kvr, 1), "QZV - Slot 4 (I:16x1, O:16x1)"); // the terminal's own names
    EXPECT_EQ(view.StateImage(line0), 7); // plus box

    // A new fault at line 0 position 1 (output channel 1) opens its line once.
    doc.GetModule(4)->channelTable[16 + 1].diagFlag = 35;
    view.OnUpdate(0);
    EXPECT_FALSE(line0->collapsed);
    EXPECT_EQ(view.StateImage(line0->firstChild), 3); // warning
    grid->Expand(line0, TVE_COLLAPSE);
    view.OnUpdate(0);
    EXPECT_TRUE(line0->collapsed); // closed by the user, same diagnosis: stays closed

    // Properties: enabled for a selected module only.
    bool handled = false;
    grid->SelectItem(nullptr);
    EXPECT_FALSE(view.IsViewCommandEnabled(32842, &handled));
    EXPECT_TRUE(handled);
    grid->SelectItem(grid->GetRootNode()->firstChild->nextSibling);
    EXPECT_TRUE(view.IsViewCommandEnabled(32842, &handled));
    EXPECT_EQ(view.GetSelectedSlot(), 1);

    // An empty slot ends the list.
    doc.DeleteModule(3);
    view.RebuildRows();
    modules = 0;
    for (PropListNode *row = grid->GetRootNode()->firstChild; row; row = row->nextSibling)
        ++modules;
    EXPECT_EQ(modules, 3);
}

// Values drawn cut short in the online view show whole as a tool tip, as in the module list.
TEST_F(PagesTest, OnlineViewShowsCutValuesWholeAsToolTip)
{
    goOnline();
    const std::unique_ptr<CQZVOnlineView> shown = showOnlineView();
    CQZVOnlineView &view = *shown;
    CPropListCtrl *grid = view.Grid();
    PropListNode *analogue = grid->GetRootNode()->firstChild;
    for (int i = 0; i < 5; ++i)
        analogue = analogue->nextSibling; // slot 5
    const std::string values = view.CellText(analogue, 2);
    ASSERT_FALSE(values.empty());
    grid->SetColumnWidth(2, 40);
    QApplication::processEvents();
    QToolTip::hideText();
    // The help event the application sends once the mouse rests over the cell (sent here
    // directly: the resting time is a timer's).
    const QPoint at = grid->GetSubItemRect(grid->FindNodeRow(analogue), 2, LVIR_BOUNDS).center();
    QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), plat::fromAnsi(values));
    QToolTip::hideText();
}

TEST_F(PagesTest, OnlineViewDoubleClickOpensPropertiesOrTogglesTheFirstColumn)
{
    goOnline();
    const std::unique_ptr<CQZVOnlineView> shown = showOnlineView();
    CQZVOnlineView &view = *shown;
    CPropListCtrl *grid = view.Grid();
    auto cellCentre = [&](PropListNode *node, int column) {
        const int row = grid->FindNodeRow(node);
        return grid->GetSubItemRect(row, column, column == 0 ? LVIR_LABEL : LVIR_BOUNDS).center();
    };
    // A double click as the window system delivers it: press and release, then the second press
    // as a double click.
    auto doubleClick = [&](PropListNode *node, int column) {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(node, column));
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(node, column));
    };
    PropListNode *inputs = grid->GetRootNode()->firstChild->nextSibling->nextSibling; // slot 2
    PropListNode *kvr = inputs->nextSibling->nextSibling;                              // slot 4
    ASSERT_NE(kvr->firstChild, nullptr);

    // Anywhere but the first column: the module's properties.
    QString title;
    testsupport::WhenModal<CQZVPropertySheet>([&](CQZVPropertySheet *sheet) {
        title = sheet->windowTitle();
        sheet->reject();
    });
    doubleClick(inputs, 1);
    ASSERT_TRUE(RunUntil([&] { return !title.isEmpty(); }, 5000));
    EXPECT_TRUE(title.contains("2")) << title.toStdString();
    RunUntil([] { return QApplication::activeModalWidget() == nullptr; }, 5000);

    // On the first column of a row with children: open or close it, no sheet.
    int sheets = 0;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *sheet = qobject_cast<CQZVPropertySheet *>(QApplication::activeModalWidget())) {
            ++sheets;
            sheet->reject();
        }
    });
    guard.start(5);
    const bool collapsed = kvr->collapsed;
    doubleClick(kvr, 0);
    EXPECT_NE(bool(kvr->collapsed), collapsed);
    EXPECT_EQ(sheets, 0);

    // Opened so, the row opens every row below it too.
    bool nested = false;
    for (PropListNode *child = kvr->firstChild; child; child = child->nextSibling) {
        if (child->firstChild) {
            grid->Expand(child, TVE_COLLAPSE);
            nested = true;
        }
    }
    ASSERT_TRUE(nested);
    if (!kvr->collapsed)
        grid->Expand(kvr, TVE_COLLAPSE);
    doubleClick(kvr, 0);
    EXPECT_FALSE(kvr->collapsed);
    for (PropListNode *child = kvr->firstChild; child; child = child->nextSibling)
        EXPECT_FALSE(child->firstChild && child->collapsed);
    EXPECT_EQ(sheets, 0);
}

TEST_F(PagesTest, MissingErrorTextIsAskedOnceUntilRefresh)
{
    goOnline();
    CQZVOnlineView view(&doc);
    CPropListCtrl *grid = view.Grid();
    doc.GetModule(4)->channelTable[16 + 1].diagFlag = 77;
    view.OnUpdate(0);
    PropListNode *position = nullptr;
    for (int row = 0; row < grid->GetItemCount(); ++row)
        if (grid->GetItemNode(row)->item.pszText && std::string(grid->GetItemNode(row)->item.pszText) == "M1")
            position = grid->GetItemNode(row);
    ASSERT_NE(position, nullptr);
    // The terminal answers nothing usable: many repaints, one exchange (with its own retries).
    std::string answer = "no text";
    terminal->addCommand("QF", [&answer](const std::string &) { return qzvsim::SimReply::ok(answer); });
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(view.CellText(position, 4), "77 - ? [O1]");
        QApplication::processEvents();
    }
    ASSERT_TRUE(RunUntil([&] { return countCommands(terminal->commandLog(), "QF77") >= 1; }, 5000));
    RunUntil([] { return QApplication::activeModalWidget() == nullptr; }, 5000);
    const int asked = countCommands(terminal->commandLog(), "QF77");
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(view.CellText(position, 4), "77 - ? [O1]");
        QApplication::processEvents();
    }
    EXPECT_EQ(countCommands(terminal->commandLog(), "QF77"), asked);

    // A Refresh may ask again; the answer is kept in the catalogue.
    answer = "=Wire break";
    ForgetErrorTextRequests();
    view.CellText(position, 4);
    ASSERT_TRUE(RunUntil([&] { return view.CellText(position, 4) == "77 - Wire break [O1]"; }, 5000));
    EXPECT_EQ(countCommands(terminal->commandLog(), "QF77"), asked + 1);
}

TEST_F(PagesTest, ModulePageOfflineOffsetsCollisionsAndComment)
{
    for (int slot = 0; slot < 3; ++slot) {
        ModuleRecord *rec = CreateModuleFromIds(10, 0, 16, 1, 16, 1);
        ASSERT_GE(doc.InsertModule(slot, rec), 0);
    }
    ModuleRecord *rec = doc.GetModule(1);
    ASSERT_EQ(rec->iwWords, 1);
    const int ownIw = rec->iwStart;
    CQZVPropertySheet sheet(QStringLiteral("Module #1"));
    auto *page = openPage<CQZVModulePage>(sheet, 1, false);
    auto *iw = page->findChild<QLineEdit *>("1021");
    auto *comment = page->findChild<QLineEdit *>("1020");
    EXPECT_EQ(iw->text().toInt(), ownIw);
    EXPECT_TRUE(iw->isEnabled());
    EXPECT_TRUE(sheet.RefreshButton()->isHidden());

    // Another module's range is a collision; the own one is none; out of range is refused.
    iw->setText(QString::number(doc.GetModule(2)->iwStart));
    EXPECT_FALSE(page->UpdateData(true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Collision with module #2 in the IW range.");
    iw->setText(QStringLiteral("256"));
    EXPECT_FALSE(page->UpdateData(true));
    iw->setText(QString::number(ownIw));
    EXPECT_TRUE(page->UpdateData(true));

    iw->setText(QStringLiteral("40"));
    iw->textEdited(iw->text());
    comment->setText(QStringLiteral("Gripper"));
    comment->textEdited(comment->text());
    EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
    EXPECT_TRUE(sheet.ApplyAll());
    EXPECT_EQ(rec->iwStart, 40);
    EXPECT_STREQ(rec->comment, "Gripper");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    EXPECT_NE(page->InfoText().find("Inputs: 16x 1 Bit\r\n"), std::string::npos);
}

TEST_F(PagesTest, ModulePageOnlineShowsWithoutEditing)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #3"));
    auto *page = openPage<CQZVModulePage>(sheet, 3);
    EXPECT_FALSE(page->findChild<QLineEdit *>("1021")->isEnabled());
    EXPECT_FALSE(page->findChild<QLineEdit *>("1020")->isEnabled());
    const std::string info = page->InfoText();
    EXPECT_NE(info.find("Code: 20 ($14)\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Inputs: none\r\n"), std::string::npos);
    EXPECT_NE(info.find("Serial: BEEF\r\n"), std::string::npos);
    EXPECT_FALSE(sheet.RefreshButton()->isHidden());
    EXPECT_FALSE(sheet.RefreshButton()->isEnabled()); // the module page reads nothing itself
}

TEST_F(PagesTest, DiagnosisPageFollowsTheTerminal)
{
    goOnline();
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[5].diag = {64, 131, 0, 0};
        t.modules[5].outputs[1].diag = 3;
        t.errorTexts[131] = "Module fault";
        t.errorTexts[3] = "Short circuit";
    });
    CQZVPropertySheet sheet(QStringLiteral("Module #5"));
    auto *page = openPage<CQZVDiagPage>(sheet, 5);
    EXPECT_EQ(countCommands(terminal->commandLog(), "DS5"), 1);
    RunUntil([&] { return page->ErrorLine()->text() == "131 - Module fault"; }, 5000);
    EXPECT_EQ(page->ErrorLine()->text(), "131 - Module fault");
    CPropListCtrl *grid = page->Grid();
    ASSERT_EQ(grid->GetItemCount(), 1);
    RunUntil([&] { return grid->GetItemText(0, 1) == "3 - Short circuit"; }, 5000);
    EXPECT_EQ(grid->GetItemText(0, 1), "3 - Short circuit");
    EXPECT_EQ(doc.GetModule(5)->diagCode, 131);

    // Another module in the slot now: the refresh is refused and the document keeps its record.
    terminal->withTerminal([](QzvSimTerminal &t) { t.modules[5].typeCode = 31; t.modules[5].diag = {0, 0, 0, 0}; });
    page->OnRefresh();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Upload not possible.\nActual and nominal configuration for module #5 differ.");
    EXPECT_EQ(doc.GetModule(5)->diagCode, 131);
}

TEST_F(PagesTest, DownloadSettingsShowsEachStepAndSaysItSucceeded)
{
    // Offline, the document of the terminal's own modules; the terminal is reachable.
    const std::string file = WriteQzvFixture(
        {{208, 1, 8, 1, 8}, {210, 0, 0, 0, 0}, {10, 8, 1, 0, 0}, {20, 0, 0, 8, 1}, {195, 16, 1, 16, 1}, {30, 2, 16, 2, 16}},
        "download.qzv");
    ASSERT_TRUE(doc.OnOpenDocument(file));
    sim = std::make_unique<TerminalSimulator>(terminal);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    SetCiSettings(1, "COM1", 57600, sim->address(), false);
    sim->setReplyDelay(15); // about the pace of a serial line

    // What the download dialog paints while it runs and when it is done (seen in its paint
    // events: a timer of the test's own could be held up just like the dialog's).
    StatusWatch watch;
    EXPECT_TRUE(CQZVEditorCommands::DownloadSettings(doc, true, false, true));
    qApp->removeEventFilter(&watch);
    const QStringList &shown = watch.shown;
    ASSERT_FALSE(shown.isEmpty()) << "the dialog showed no step";
    for (const char *step : {"Systemparameter schreiben", "Parameter schreiben"})
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [step](const QString &t) { return t.contains(step); }))
            << step << ": " << shown.join(" | ").toStdString();
    EXPECT_TRUE(watch.closedByUser) << "success must be shown, not closed away";
    EXPECT_EQ(watch.last, QStringLiteral("Done!"));
    EXPECT_GE(countCommands(terminal->commandLog(), "PG2.6=1"), 1);
}

TEST_F(PagesTest, NoErrorReadsNoErrorEvenWhenTheTerminalHasATextForZero)
{
    // A terminal that answers every number with a text, 0 included.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.errorTexts[0] = "Error 0";
        t.systemDiagnosis = {0, 0, 0, 0, 0, 0, 0, 0};
    });
    goOnline();
    ForgetErrorTextRequests();
    {
        CQZVPropertySheet sheet(QStringLiteral("Module #2"));
        auto *page = openPage<CQZVDiagPage>(sheet, 2);
        ASSERT_EQ(doc.GetModule(2)->diagCode, 0);
        QApplication::processEvents();
        EXPECT_EQ(page->ErrorLine()->text(), "No error");
    }
    {
        CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
        auto *page = openPage<CQZVTestPage>(sheet, -1);
        QApplication::processEvents();
        EXPECT_EQ(page->ErrorEdit()->text(), "No error");
    }
    QApplication::processEvents();
    EXPECT_EQ(countCommands(terminal->commandLog(), "QF0"), 0);
}

TEST_F(PagesTest, SystemStatusAndSystemDataPages)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.systemDiagnosis = {0x12, 3, 42, 0, 0, 0, 0, 0};
        t.errorTexts[42] = "Overload";
        t.systemInfo[0] = 0x34;
        t.systemInfo[1] = 0x12;
        t.systemInfo[4] = 9;
        t.configInfoItems = {{1, 64, 0, 0, 16}, {2, 64, 4, 0, 8}};
    });
    goOnline();
    {
        CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
        auto *page = openPage<CQZVTestPage>(sheet, -1);
        RunUntil([&] { return page->ErrorEdit()->text() == "42 - Overload (Module #3)"; }, 5000);
        EXPECT_EQ(page->ErrorEdit()->text(), "42 - Overload (Module #3)");
        EXPECT_EQ(page->Block()[0], 0x12);
        EXPECT_TRUE(sheet.RefreshButton()->isEnabled());
    }
    {
        CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
        auto *page = openPage<CQZVInfoPage>(sheet, -1);
        CPropListCtrl *grid = page->Grid();
        ASSERT_EQ(grid->GetItemCount(), 2);
        EXPECT_EQ(grid->GetItemText(0, 0), "C-1");
        EXPECT_EQ(grid->GetItemText(0, 1), "4660");
        EXPECT_EQ(grid->GetItemText(1, 1), "9");
        // The item definitions are fetched only while the document has none.
        terminal->clearCommandLog();
        page->OnRefresh();
        const std::vector<std::string> log = terminal->commandLog();
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &c) { return c.rfind("QI", 0) == 0; }), 0);
    }
}

TEST_F(PagesTest, ClearForceTableReadsBackAndReportsARefusal)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[3].outputs[2].forced = true;
        t.modules[3].outputs[2].forceValue = 1;
    });
    goOnline();
    ASSERT_TRUE(doc.OnRefresh());
    CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
    auto *page = openPage<CQZVInfoPage>(sheet, -1);
    // Refused first: reported, and the document still shows the force the terminal keeps.
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = true; });
    EXPECT_FALSE(page->OnClearForceTable());
    EXPECT_GE(m_logCloser->count, 1);
    EXPECT_TRUE(terminal->terminal().modules[3].outputs[2].forced);
    EXPECT_EQ(doc.GetModule(3)->channelTable[2].forced, 1);
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = false; });
    EXPECT_TRUE(page->OnClearForceTable());
    EXPECT_FALSE(terminal->terminal().modules[3].outputs[2].forced);
    EXPECT_EQ(doc.GetModule(3)->channelTable[2].forced, 0);
}

TEST_F(PagesTest, ConditionCountersResetTheTickedOnesOnly)
{
    goOnline();
    ASSERT_EQ(doc.GetModule(2)->counterCount, 3);
    CQZVPropertySheet sheet(QStringLiteral("Module #2"));
    auto *page = openPage<CQZVConditionPage>(sheet, 2);
    CPropListCtrl *grid = page->Grid();
    ASSERT_EQ(grid->GetItemCount(), 3);
    EXPECT_EQ(grid->GetItemText(1, 1), "7");
    EXPECT_EQ(grid->GetItemText(1, 2), "200");
    page->ToggleMark(1);
    EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
    EXPECT_TRUE(page->OnResetCounters());
    const std::vector<std::int32_t> counters = terminal->terminal().modules[2].counters;
    EXPECT_EQ(counters, (std::vector<std::int32_t>{5, 0, 9}));
    EXPECT_EQ(grid->GetItemText(1, 1), "0"); // read back
    EXPECT_EQ(doc.GetModule(2)->counterTable[1].value, 0);

    // Another module in the slot: message 4019, nothing written.
    terminal->withTerminal([](QzvSimTerminal &t) { t.modules[2].typeCode = 11; });
    page->ToggleMark(0);
    terminal->clearCommandLog();
    EXPECT_FALSE(page->OnResetCounters());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Download not possible.\nActual and nominal configuration for module #2 differ.");
    EXPECT_EQ(terminal->terminal().modules[2].counters[0], 5);
}

TEST_F(PagesTest, AccessPagePasswordAndLock)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
    auto *page = openPage<CQZVAccessPage>(sheet, -1);
    auto *change = page->findChild<QPushButton *>("1084");
    auto *oldEdit = page->findChild<QLineEdit *>("1083");
    auto *newEdit = page->findChild<QLineEdit *>("1028");
    auto *again = page->findChild<QLineEdit *>("1029");
    EXPECT_EQ(change->text(), "Set Password");
    EXPECT_FALSE(oldEdit->isEnabled());
    EXPECT_TRUE(page->WriteAllowedShown());

    // Two differing entries are refused before anything is sent.
    newEdit->setText("1234");
    again->setText("1235");
    EXPECT_FALSE(page->OnChangePassword());
    EXPECT_EQ(messages.back(), "The two inputs for the new password differ!\nPlease enter the same password two times");

    // Set: the old password is the default one.
    again->setText("1234");
    ASSERT_TRUE(page->OnChangePassword());
    EXPECT_EQ(terminal->terminal().password, "1234");
    EXPECT_TRUE(newEdit->text().isEmpty());
    EXPECT_EQ(change->text(), "Change Password");
    EXPECT_TRUE(oldEdit->isEnabled());

    // A wrong old password: the failure is shown and the fields stay.
    oldEdit->setText("9999");
    newEdit->setText("5555");
    again->setText("5555");
    const int logsBefore = m_logCloser->count;
    EXPECT_FALSE(page->OnChangePassword());
    EXPECT_GT(m_logCloser->count, logsBefore);
    EXPECT_EQ(terminal->terminal().password, "1234");
    EXPECT_EQ(newEdit->text(), "5555");

    // Lock, then unlock (which asks for the password).
    EXPECT_TRUE(page->OnLock());
    EXPECT_FALSE(terminal->terminal().writeAccess);
    EXPECT_FALSE(page->WriteAllowedShown());
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->objectName() == "137") {
            dialog->findChild<QLineEdit *>("1026")->setText("1234");
            dialog->findChild<QPushButton *>("1")->click();
        }
    });
    answer.start(10);
    EXPECT_TRUE(page->OnUnlock());
    EXPECT_TRUE(terminal->terminal().writeAccess);
    EXPECT_TRUE(page->WriteAllowedShown());
}

TEST_F(PagesTest, SheetsFromTheDocumentAndLeavingOnlineClosesThem)
{
    goOnline();
    // Online system settings: the built pages of the five, Refresh shown.
    const QZVSheetRequest system = doc.GetSystemSheet();
    EXPECT_EQ(system.startPage, 1);
    bool sawSheet = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        CQZVPropertySheet *sheet = CQZVPropertySheet::GetOpenSheet();
        if (!sheet || !sheet->isVisible() || sawSheet)
            return;
        sawSheet = true;
        EXPECT_EQ(sheet->windowTitle(), "QZV System Settings");
        EXPECT_TRUE(sheet->RefreshButton()->isVisible());
        EXPECT_FALSE(sheet->HexButton()->isVisible());
        // Leaving online mode ends the sheet as Cancel would.
        EXPECT_TRUE(CQZVFrameServices::instance().closeOnlineWindows());
    });
    watch.start(20);
    doc.OnSystemSettings();
    EXPECT_TRUE(sawSheet);
    EXPECT_EQ(CQZVPropertySheet::GetOpenSheet(), nullptr);
    EXPECT_FALSE(CQZVFrameServices::instance().closeOnlineWindows());
}

TEST_F(PagesTest, ModuleParametersOnlineRefreshApplyIdentityAndRestore)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[5].paramItems = {{1, 64, 0, 0, 8}, {2, 64, 1, 0, 4}};
        t.modules[5].params[0] = 7;
        t.modules[5].params[1] = 0xA5;
    });
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #5"));
    auto *page = openPage<CQZVParametersPage>(sheet, 5);
    // The terminal's own parameter descriptions, read with the values.
    const int row2 = page->FindItemRow(2);
    ASSERT_GE(row2, 0) << m_logCloser->lines;
    EXPECT_EQ(page->Grid()->GetItemText(page->FindItemRow(1), 1), "7");
    EXPECT_EQ(page->Grid()->GetItemText(row2, 1), "5");

    // Apply writes the terminal; only the item's four bits change.
    ASSERT_TRUE(page->SetRowValue(row2, 0x1C));
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    EXPECT_EQ(terminal->terminal().modules[5].params[1], 0xAC);
    EXPECT_EQ(doc.GetModule(5)->paramImage[1], 0xAC);

    // A failed download restores the document and leaves the sheet open with the change.
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = true; });
    ASSERT_TRUE(page->SetRowValue(row2, 0x3));
    const int logs = m_logCloser->count;
    EXPECT_FALSE(sheet.ApplyAll());
    EXPECT_GT(m_logCloser->count, logs);
    EXPECT_EQ(doc.GetModule(5)->paramImage[1], 0xAC);
    EXPECT_EQ(page->EditBytes()[1], 0xA3);
    EXPECT_TRUE(page->IsPageModified());

    // Another module in the slot: message 4019, nothing written.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.refuseWrites = false;
        t.modules[5].typeCode = 31;
    });
    terminal->clearCommandLog();
    EXPECT_FALSE(sheet.ApplyAll());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Download not possible.\nActual and nominal configuration for module #5 differ.");
    EXPECT_EQ(terminal->terminal().modules[5].params[1], 0xAC);
}

TEST_F(PagesTest, SystemAndTraceParametersOnline)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.systemParamItems = {{3, 64, 2, 0, 8}};
        t.systemParams[2] = 0x11;
        t.traceMode = 2;
        t.traceTrigger = 9;
    });
    goOnline();
    {
        CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
        auto *page = openPage<CQZVParametersPage>(sheet, -1);
        ASSERT_EQ(page->Grid()->GetItemCount(), 1) << m_logCloser->lines;
        EXPECT_EQ(page->Grid()->GetItemText(0, 1), "17");
        ASSERT_TRUE(page->SetRowValue(0, 0x22));
        ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
        EXPECT_EQ(terminal->terminal().systemParams[2], 0x22);
        EXPECT_EQ(doc.m_sysData[2], 0x22);
    }
    CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
    auto *page = openPage<CQZVTracePage>(sheet, -1);
    EXPECT_EQ(page->Copy()[0], 2);
    EXPECT_EQ(page->Copy()[4], 9);
    page->MutableCopy()[4] = 33;
    page->SetModified(true);
    // A refused write changes nothing in the document.
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = true; });
    EXPECT_FALSE(sheet.ApplyAll());
    EXPECT_EQ(doc.m_traceParams[4], 9);
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = false; });
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    EXPECT_EQ(terminal->terminal().traceTrigger, 33);
    EXPECT_EQ(doc.m_traceParams[4], 33);
}

TEST(TerminalTexts, PasswordsAreMasked)
{
    const std::pair<std::string, std::string> cases[] = {
        {"PW=1234", "PW=****"},
        {"pw=1234,5678,5678", "pw=****,****,****"},
        {"!49PW=7391\r\n>", "!49PW=****\r\n>"},
        {"DS3", "DS3"},
        {"PW", "PW"},
        {"PW=", "PW="},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CQZVTerminalDlg::MaskPasswords(in), out) << in;
}

TEST_F(PagesTest, TerminalWindowSendsShowsKeepsHistoryAndLogsInAgain)
{
    goOnline();
    ASSERT_TRUE(doc.IsCommandEnabled(QZVCmd::Terminal));
    doc.OnTerminal();
    CQZVTerminalDlg *dlg = CQZVTerminalDlg::GetOpen();
    ASSERT_NE(dlg, nullptr);
    QComboBox *field = dlg->CommandField();
    QPlainTextEdit *output = dlg->Output();
    auto send = [&](const QString &command, const QString &expect) {
        field->setEditText(command);
        dlg->OnSend();
        return RunUntil([&] { return output->toPlainText().contains(expect); }, 5000);
    };
    EXPECT_TRUE(send("DM", "DM=6")) << output->toPlainText().toStdString();
    // The next command on a new line (the terminal refuses lower case); its answer is awaited before
    // the command log is cleared.
    EXPECT_TRUE(send("dm", "=6\ndm<= ERROR")) << output->toPlainText().toStdString();
    EXPECT_EQ(field->count(), 1);       // "dm" found "DM" in the history

    // A password is neither shown nor kept.
    terminal->clearCommandLog();
    EXPECT_TRUE(send("PW=7391", "PW=****"));
    RunUntil([&] { return !terminal->commandLog().empty(); }, 5000);
    EXPECT_EQ(terminal->commandLog().front(), "PW=7391"); // the terminal got it as typed
    EXPECT_FALSE(output->toPlainText().contains("7391"));
    EXPECT_EQ(field->findText("PW=7391"), -1);
    EXPECT_TRUE(field->currentText().isEmpty());

    // An error reply shows its mark and beeps; a lost connection logs in again, silently.
    const int beeps = dlg->Beeps();
    const int errors = output->toPlainText().count("<= ERROR");
    field->setEditText("XX99");
    dlg->OnSend();
    EXPECT_TRUE(RunUntil([&] { return output->toPlainText().count("<= ERROR") == errors + 1; }, 5000));
    EXPECT_EQ(dlg->Beeps(), beeps + 1);
    const QString before = output->toPlainText();
    terminal->clearCommandLog();
    dlg->OnReply(0x40000, 0);
    RunUntil([&] { return !terminal->commandLog().empty(); }, 5000);
    EXPECT_EQ(dlg->Beeps(), beeps + 1);
    EXPECT_TRUE(send("DM", "DM=6"));

    if (!qEnvironmentVariableIsEmpty("QZV_SHOTS"))
        dlg->grab().save("/tmp/shot_terminal.png");
    // The output keeps its last part only.
    dlg->AppendOutput(std::string(30000, 'x'));
    dlg->AppendOutput("end");
    EXPECT_LE(output->toPlainText().size(), CQZVTerminalDlg::kOutputLimit + 3);
    EXPECT_TRUE(output->toPlainText().endsWith("end"));

    // Leaving online mode ends it.
    EXPECT_FALSE(CQZVFrameServices::instance().closeOnlineWindows());
    RunUntil([] { return CQZVTerminalDlg::GetOpen() == nullptr; }, 2000);
    EXPECT_EQ(CQZVTerminalDlg::GetOpen(), nullptr);
}

TEST_F(PagesTest, TerminalWindowSendsATypedCommandOncePerEnter)
{
    goOnline();
    doc.OnTerminal();
    CQZVTerminalDlg *dlg = CQZVTerminalDlg::GetOpen();
    ASSERT_NE(dlg, nullptr);
    QLineEdit *edit = dlg->CommandField()->lineEdit();
    QPlainTextEdit *output = dlg->Output();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg));
    terminal->clearCommandLog();
    // Typed and sent with Enter, as the user does: the default button and the field's own Enter
    // must not both send.
    for (const char *command : {"DM", "PW=7391", "DM2"}) {
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(command));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_TRUE(RunUntil([&] { return countCommands(terminal->commandLog(), command) >= 1; }, 5000)) << command;
    }
    // A last command sent by the button: by the time it arrives, any second send of the typed ones
    // has arrived too (the link keeps the order).
    dlg->CommandField()->setEditText("DS3");
    dlg->OnSend();
    ASSERT_TRUE(RunUntil([&] { return countCommands(terminal->commandLog(), "DS3") >= 1; }, 5000));
    EXPECT_EQ(countCommands(terminal->commandLog(), "DM"), 1);
    EXPECT_EQ(countCommands(terminal->commandLog(), "PW=7391"), 1);
    EXPECT_EQ(countCommands(terminal->commandLog(), "DM2"), 1);
    EXPECT_FALSE(output->toPlainText().contains("DM=6=6")) << output->toPlainText().toStdString();
    // The history holds the two commands, neither the password nor an empty entry.
    QStringList history;
    for (int i = 0; i < dlg->CommandField()->count(); ++i)
        history << dlg->CommandField()->itemText(i);
    EXPECT_EQ(history, QStringList({"DS3", "DM2", "DM"}));
    CQZVTerminalDlg::CloseOpen();
    RunUntil([] { return CQZVTerminalDlg::GetOpen() == nullptr; }, 2000);
}

// Ctrl+A and Ctrl+T typed as a user does: a click into the command field, then the keys to the
// widget that has the focus (the combo box, not its line edit). On a serial line every byte the
// terminal receives is seen: Ctrl+A is the byte 0x01, Ctrl+T a new login (its probe 0x14).
TEST_F(PagesTest, TerminalWindowCtrlAAndCtrlTReachTheTerminalFromTheFocusedField)
{
    ASSERT_TRUE(GoOnlineWith(sim, terminal, doc, true)) << m_logCloser->lines;
    doc.OnTerminal();
    CQZVTerminalDlg *dlg = CQZVTerminalDlg::GetOpen();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
    QTest::mouseClick(dlg->CommandField()->lineEdit(), Qt::LeftButton);
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_TRUE(focus == dlg->CommandField() || dlg->CommandField()->isAncestorOf(focus));
    // The login that opened the window is over once its result is shown.
    ASSERT_TRUE(RunUntil([&] { return !dlg->Output()->toPlainText().isEmpty(); }, 5000));
    const std::string before = sim->serialInput();
    const int probes = int(std::count(before.begin(), before.end(), '\x14'));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(RunUntil([&] {
        const std::string input = sim->serialInput();
        return std::count(input.begin(), input.end(), '\x01') >= 1;
    }, 5000));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(RunUntil([&] {
        const std::string input = sim->serialInput();
        return std::count(input.begin(), input.end(), '\x14') > probes;
    }, 5000));
    CQZVTerminalDlg::CloseOpen();
    RunUntil([] { return CQZVTerminalDlg::GetOpen() == nullptr; }, 2000);
}

TEST_F(PagesTest, FailSafePageOfflineModesWidthsAndClear)
{
    ASSERT_GE(doc.InsertModule(0, CreateModuleFromIds(20, 0, 0, 0, 8, 1)), 0);
    ASSERT_GE(doc.InsertModule(1, CreateModuleFromIds(140, 0, 0, 0, 2, 16)), 0);
    doc.m_sysData[2] = 0x01; // fail safe: hold last state
    CQZVPropertySheet sheet(QStringLiteral("Module #1"));
    auto *page = openPage<CQZVFailPage>(sheet, 1, false);
    EXPECT_EQ(page->ModeBox()->currentIndex(), 1);
    EXPECT_FALSE(page->Grid()->isEnabled());
    EXPECT_FALSE(page->ClearButton()->isEnabled());
    EXPECT_FALSE(page->ToggleFlag(0)); // the table is off outside mode 2
    page->SetMode(2);
    EXPECT_TRUE(page->Grid()->isEnabled());
    EXPECT_TRUE(page->ClearButton()->isEnabled());
    // A 16-bit output of a module from 128 to 152 takes signed values, cut to its 16 bits.
    ASSERT_TRUE(page->SetOutputValue(0, 0x1FFFF));
    EXPECT_EQ(page->PageTable()[0].failSafeValue, -1);
    EXPECT_EQ(page->OutputText(0), "-1");
    ASSERT_TRUE(page->ToggleFlag(1));
    EXPECT_EQ(page->OutputText(1), "");
    EXPECT_TRUE(sheet.ApplyAll());
    const ModuleRecord *rec = doc.GetModule(1);
    EXPECT_EQ(rec->channelTable[0].failSafeValue, -1);
    EXPECT_EQ(rec->channelTable[1].failSafeValid, 0);
    EXPECT_EQ(doc.m_sysData[2] & 3, 2);
    // Offline, Clear Table changes the document at once.
    EXPECT_TRUE(page->OnClearTable());
    EXPECT_EQ(rec->channelTable[0].failSafeValue, 0);
    EXPECT_EQ(rec->channelTable[1].failSafeValid, 1);
}

TEST_F(PagesTest, IdlePageOnlineWritesModeAndTableAndRestoresOnRefusal)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #3"));
    auto *page = openPage<CQZVIdlePage>(sheet, 3);
    page->OnSetActive();
    page->SetMode(2);
    page->SetGroupMask(0x5);
    for (int i = 0; i < 7; ++i) {
        if (!page->PageTable()[i].idleValid) {
            ASSERT_TRUE(page->ToggleFlag(i));
        }
    }
    const bool flag7 = page->PageTable()[7].idleValid != 0;
    ASSERT_TRUE(page->ToggleFlag(7));
    terminal->clearCommandLog();
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    QzvSimTerminal t = terminal->terminal();
    EXPECT_EQ(t.idleMode, 2);
    EXPECT_EQ(t.modules[3].outputs[0].idleValue, 1);
    EXPECT_EQ(t.modules[3].outputs[1].idleValue, 0);
    EXPECT_EQ(t.modules[3].outputs[2].idleValue, 1);
    EXPECT_EQ(t.modules[3].outputs[7].idleValid, !flag7);
    // Read back by the page's own refresh.
    page->OnRefresh();
    if (!qEnvironmentVariableIsEmpty("QZV_SHOTS")) {
        sheet.resize(520, 420);
        sheet.show();
        QApplication::processEvents();
        sheet.grab().save("/tmp/shot_idle.png");
        sheet.hide();
    }
    EXPECT_EQ(page->PageTable()[2].idleValue, 1);
    EXPECT_EQ(page->PageTable()[7].idleValid != 0, !flag7);
    EXPECT_EQ(page->ModeBox()->currentIndex(), 2);

    // Refused: the document keeps its table and mode.
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = true; });
    page->SetGroupMask(0xFF);
    EXPECT_FALSE(sheet.ApplyAll());
    EXPECT_EQ(doc.GetModule(3)->channelTable[1].idleValue, 0);
    EXPECT_EQ(terminal->terminal().modules[3].outputs[1].idleValue, 0);
}

TEST_F(PagesTest, InterfaceLinesOfflineChoiceAndScanReleaseThePort)
{
    ASSERT_GE(doc.InsertModule(0, CreateModuleFromIds(195, 0, 16, 1, 16, 1)), 0);
    doc.SetModifiedFlag(false);
    CQZVPropertySheet sheet(QStringLiteral("Module #0"));
    auto *page = openPage<CQZVKVRPage>(sheet, 0, false);
    EXPECT_EQ(page->Grid()->GetItemCount(), 20); // four lines, every position
    EXPECT_EQ(page->CellText(page->Grid()->GetItemNode(1), 1), "-0-");
    ASSERT_TRUE(page->SetPositionIdent(2, 9));
    EXPECT_EQ(doc.GetModule(0)->kvrTable[2].ident, 9); // taken at once
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(sheet.Button("2")->text(), "Close");

    // An offline scan connects for the scan only.
    sim = std::make_unique<TerminalSimulator>(terminal);
    std::string error;
    ASSERT_TRUE(sim->start(&error)) << error;
    SetCiSettings(1, "COM1", 57600, sim->address(), false);
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[0].typeCode = 195;
        t.modules[0].inputs.resize(16);
        t.modules[0].outputs.resize(16);
        t.modules[0].kvr = t.modules[4].kvr;
    });
    ASSERT_TRUE(page->OnScan()) << m_logCloser->lines;
    EXPECT_FALSE(g_pTerminalLink->IsOpen());
    EXPECT_EQ(doc.GetModule(0)->kvrTable[1].ident, 5);
    EXPECT_EQ(doc.GetModule(0)->kvrTable[6].ident, 7);
    EXPECT_EQ(doc.GetModule(0)->kvrTable[2].ident, 0);
}

TEST_F(PagesTest, InterfaceLinesOnlineTeachWhileError35)
{
    terminal->withTerminal([](QzvSimTerminal &t) { t.modules[4].diag = {64, 35, 0, 0}; });
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #4"));
    auto *page = openPage<CQZVKVRPage>(sheet, 4);
    EXPECT_EQ(page->Grid()->GetItemCount(), 6); // four lines, the two occupied positions
    if (!qEnvironmentVariableIsEmpty("QZV_SHOTS")) {
        sheet.resize(640, 420);
        sheet.show();
        QApplication::processEvents();
        sheet.grab().save("/tmp/shot_kvr.png");
        sheet.hide();
    }
    ASSERT_TRUE(page->IsTeachEnabled());
    EXPECT_TRUE(page->OnTeach()) << m_logCloser->lines;
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Current line assignment saved", 0), 0u);
    doc.GetModule(4)->diagCode = 0;
    EXPECT_FALSE(page->IsTeachEnabled());
}

TEST_F(PagesTest, ForcePageKeepsEditsThroughTheBoxAndWritesTheTerminal)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #5"));
    auto *page = openPage<CQZVForcePage>(sheet, 5); // analogue: 2 inputs, 2 outputs of 16 bits
    page->SetForceBox(1);
    ASSERT_TRUE(page->ToggleForce(2)); // output 0
    ASSERT_TRUE(page->SetForceValue(2, 0x12345)); // cut to its 16 bits
    EXPECT_EQ(page->PageTable()[2].forceValue, 0x2345);
    // Switching the box off and on again keeps the channel edits.
    page->SetForceBox(0);
    page->SetForceBox(1);
    EXPECT_EQ(page->PageTable()[2].forced, 1);
    EXPECT_TRUE(page->IsPageModified());
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    QzvSimTerminal t = terminal->terminal();
    EXPECT_EQ(t.forceMode, 1);
    EXPECT_TRUE(t.modules[5].outputs[0].forced);
    EXPECT_EQ(t.modules[5].outputs[0].forceValue, 0x2345);
    EXPECT_EQ(doc.GetForceMode(), 1);
    EXPECT_EQ(page->PageTable()[2].forced, 1); // read back

    // Refused: the document keeps its table.
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = true; });
    ASSERT_TRUE(page->ToggleForce(2));
    EXPECT_FALSE(sheet.ApplyAll());
    EXPECT_EQ(doc.GetModule(5)->channelTable[2].forced, 1);
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = false; });
    EXPECT_TRUE(page->OnClearTable());
    EXPECT_FALSE(terminal->terminal().modules[5].outputs[0].forced);
    EXPECT_EQ(doc.GetModule(5)->channelTable[2].forced, 0);
}

TEST_F(PagesTest, ForcePageGroupMarkForcesOrClearsTheWholeGroup)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #3"));
    auto *page = openPage<CQZVForcePage>(sheet, 3); // 8 digital outputs
    sheet.resize(640, 420);
    sheet.show();
    QApplication::processEvents();
    CPropListCtrl *grid = page->Grid();
    PropListNode *group = page->GroupRow(true);
    ASSERT_NE(group, nullptr);
    const int row = grid->FindNodeRow(group);
    const int column = page->ForceColumn();
    EXPECT_EQ(grid->GetItemImage(row, column), -1); // box off: no mark, no click
    EXPECT_FALSE(page->ClickGroupMark(group));
    page->SetForceBox(1);
    EXPECT_EQ(grid->GetItemImage(row, column), 12);
    ASSERT_TRUE(page->ToggleForce(1));
    EXPECT_EQ(grid->GetItemImage(row, column), 15);
    auto clickMark = [&] {
        const QRect icon = grid->GetSubItemRect(grid->FindNodeRow(group), column, LVIR_ICON);
        ASSERT_GT(icon.width(), 0);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, icon.center());
        QApplication::processEvents();
    };
    auto forcedCount = [&] {
        int n = 0;
        for (int c = 0; c < 8; ++c)
            n += page->PageTable()[c].forced ? 1 : 0;
        return n;
    };
    // Some forced: one click clears them all; none forced: one click forces them all.
    clickMark();
    EXPECT_EQ(forcedCount(), 0);
    EXPECT_EQ(grid->GetItemImage(row, column), 12);
    EXPECT_EQ(grid->GetEdit(), nullptr); // the mark is not the hex editor
    clickMark();
    EXPECT_EQ(forcedCount(), 8);
    EXPECT_EQ(grid->GetItemImage(row, column), 11);
    EXPECT_TRUE(page->IsPageModified());
    ASSERT_TRUE(page->EditRow(group, [](CPropListCtrl *g) { g->m_nValue = 0x81; }));
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    QzvSimTerminal t = terminal->terminal();
    EXPECT_EQ(t.forceMode, 1);
    for (int c = 0; c < 8; ++c) {
        EXPECT_TRUE(t.modules[3].outputs[std::size_t(c)].forced) << c;
        EXPECT_EQ(t.modules[3].outputs[std::size_t(c)].forceValue, (c == 0 || c == 7) ? 1 : 0) << c;
    }
    EXPECT_EQ(forcedCount(), 8); // read back
    clickMark();
    EXPECT_EQ(forcedCount(), 0);
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    t = terminal->terminal();
    for (int c = 0; c < 8; ++c)
        EXPECT_FALSE(t.modules[3].outputs[std::size_t(c)].forced) << c;
    sheet.hide();
}

TEST_F(PagesTest, ForcePageHeadingsCannotStaySelected)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #5"));
    auto *page = openPage<CQZVForcePage>(sheet, 5); // analogue: headings are not groups
    sheet.resize(640, 420);
    sheet.show();
    QApplication::processEvents();
    CPropListCtrl *grid = page->Grid();
    PropListNode *heading = grid->GetItemNode(0);
    ASSERT_NE(heading, nullptr);
    ASSERT_NE(heading->firstChild, nullptr);
    // Selected by program and by a click on its text: gone once the grid is done.
    grid->SelectItem(heading);
    QApplication::processEvents();
    EXPECT_EQ(grid->GetSelectedNode(), nullptr);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetSubItemRect(0, 0, LVIR_LABEL).center());
    QApplication::processEvents();
    EXPECT_EQ(grid->GetSelectedNode(), nullptr);
    for (int r = 0; r < grid->GetItemCount(); ++r)
        EXPECT_EQ(grid->GetItemState(r, LVIS_SELECTED | LVIS_FOCUSED), 0u) << r;
    // A channel row stays.
    PropListNode *channel = heading->firstChild;
    grid->SelectItem(channel);
    QApplication::processEvents();
    EXPECT_EQ(grid->GetSelectedNode(), channel);
    sheet.hide();

    // A digital group keeps its selection only while its cell can be edited (box on).
    CQZVPropertySheet digital(QStringLiteral("Module #3"));
    auto *force = openPage<CQZVForcePage>(digital, 3);
    PropListNode *group = force->GroupRow(true);
    ASSERT_NE(group, nullptr);
    force->SetForceBox(0);
    force->Grid()->SelectItem(group);
    QApplication::processEvents();
    EXPECT_EQ(force->Grid()->GetSelectedNode(), nullptr);
    force->SetForceBox(1);
    force->Grid()->SelectItem(group);
    QApplication::processEvents();
    EXPECT_EQ(force->Grid()->GetSelectedNode(), group);
}

} // namespace
