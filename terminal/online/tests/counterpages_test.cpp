// The scaled value store of the force, idle and fail-safe pages, and the counter module's rows on
// the parameters, force, idle and fail-safe pages against the simulated terminal (through the real
// terminal link and access library over UDP loopback): what Apply writes is read back from it.
#include "terminal/online/pages/qzvforcepage.h"
#include "terminal/online/pages/qzvitemvalues.h"
#include "terminal/online/pages/qzvonlineview.h"
#include "terminal/online/pages/qzvoutputvaluespage.h"
#include "terminal/online/pages/qzvparameterspage.h"
#include "terminal/online/pages/qzvpropertysheet.h"
#include "terminal/online/terminalonlineservices.h"
#include "terminal/online/tests/onlinetestsupport.h"
#include "terminal/online/tests/pagetestsupport.h"

#include "appservices/cisettings.h"
#include "link/controllerlink.h"
#include "link/qzvterminallink.h"
#include "platform/userprofile.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/twochannelmodule.h"
#include "terminal/model/valuecodec.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/terminalsimulator.h"
#include "tests/support/whenmodal.h"
#include "ui/proplistctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include <cstring>
#include <optional>
#include <tuple>

using qzvsim::QzvModelTerminal;
using qzvsim::QzvSimTerminal;
using qzvsim::TerminalSimulator;
using TCM = TwoChannelModule;

namespace {

std::uint64_t low32(std::int64_t v)
{
    return std::uint64_t(v) & 0xFFFFFFFFu;
}

TEST(ChannelValues, ScaledStoreSplitsMasksAndRefuses)
{
    struct Unit
    {
        int split, scale, decimals;
    };
    struct Case
    {
        const char *what;
        int width, format;
        std::optional<Unit> unit;
        std::int64_t value;
        std::uint64_t before;
        std::optional<std::uint64_t> after; // none: refused, the field unchanged
    };
    const Case cases[] = {
        {"unscaled, cut to 16 bits", 16, 2, std::nullopt, 0x12345, 0, 0x2345},
        {"unscaled signed keeps its sign", 16, 1, std::nullopt, 0x1FFFF, 0, ~std::uint64_t(0)},
        {"unscaled signed 8 bits", 8, 1, std::nullopt, -3, 0, std::uint64_t(std::int64_t(-3))},
        {"unit without split: the number as it is", 16, 2, Unit{0, 0, 3}, 1234, 0, 1234},
        {"decimal, integer first", 16, 2, Unit{1, 2, 2}, 1234, 0, 0x220C},
        {"decimal, fraction first", 16, 2, Unit{2, 2, 2}, 1234, 0, 0x0C22},
        {"one decimal place of two kept", 16, 2, Unit{1, 1, 2}, 1234, 0, 0x030C},
        {"binary fraction rounded up", 16, 2, Unit{1, 5, 2}, 250, 0, 0x8002},
        {"binary fraction of a whole number is zero", 16, 2, Unit{1, 5, 2}, 300, 0, 0x0003},
        {"binary fraction carried into the integer", 16, 2, Unit{1, 5, 4}, 19999, 0, 0x0002},
        {"bytes beyond the halves stay", 16, 2, Unit{1, 2, 2}, 1234, 0xAABB0000, 0xAABB220C},
        {"signed 32 bits", 32, 1, Unit{1, 2, 2}, -150, 0, 0x0032FFFF},
        {"integer beyond its half", 16, 2, Unit{1, 2, 2}, 30000, 0x77, std::nullopt},
        {"signed integer beyond its half", 16, 1, Unit{1, 2, 2}, 20000, 0x77, std::nullopt},
        {"decimal fraction beyond its half", 16, 2, Unit{1, 3, 3}, 1999, 0x77, std::nullopt},
        {"halves of 12 bits cannot be written", 24, 2, Unit{1, 2, 2}, 100, 0x77, std::nullopt},
        {"halves of 4 bits cannot be written", 8, 2, Unit{1, 0, 0}, 1, 0x77, std::nullopt},
    };
    for (const Case &c : cases) {
        ValueUnit unit;
        if (c.unit) {
            unit.splitMode = c.unit->split;
            unit.scale = c.unit->scale;
            unit.decimals = c.unit->decimals;
        }
        std::int64_t field = std::int64_t(c.before);
        std::string why;
        const bool stored = QZVStoreScaledValue(c.value, c.width, c.format, c.unit ? &unit : nullptr, &field, &why);
        ASSERT_EQ(stored, c.after.has_value()) << c.what;
        if (!stored) {
            EXPECT_EQ(std::uint64_t(field), c.before) << c.what;
            EXPECT_FALSE(why.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(std::uint64_t(field), *c.after) << c.what;
        // What the pages show reads the same number back (where the unit keeps every digit).
        if (c.unit && c.unit->split > 0 && c.unit->scale < 5 && c.unit->scale >= c.unit->decimals) {
            std::uint8_t bytes[8];
            for (int b = 0; b < 8; ++b)
                bytes[b] = std::uint8_t(std::uint64_t(field) >> (8 * b));
            std::int64_t back = 0;
            ASSERT_TRUE(ExtractImageValue(c.format, 0, 0, c.width, bytes, &unit, &back, 8)) << c.what;
            EXPECT_EQ(back, c.value) << c.what;
        }
    }
}

class CounterPagesTest : public OnlinePagesTest
{
protected:
    static constexpr int kSlot = 1;

    void SetUp() override
    {
        ASSERT_TRUE(LoadSourceCatalog());
        // 0 analogue module, 1 two-channel counter module, 2 interface module with four lines.
        ASSERT_TRUE(setUpTerminal({{30, 2, 16, 2, 16}, {183, 3, 32, 3, 32}, {195, 16, 8, 16, 8}}, "counter.qzv"));
        terminal->withTerminal([](QzvSimTerminal &t) {
            // Line 0 position 1: an input module of one byte; line 1 position 2: two bytes each way.
            t.modules[2].kvr[1] = {1, 1, 0, 0, 0};
            t.modules[2].kvr[6] = {3, 2, 2, 0, 0};
            t.modules[kSlot].paramBytes = 64;
            t.modules[kSlot].params[6] = 0x00; // both channels counting (type 0)
            t.forceMode = 1;
        });
    }

    void TearDown() override
    {
        OnlinePagesTest::TearDown();
        ClearCatalogSupplement();
        SetCatalogFile("/nonexistent", "QZV", "GB", 0, "4.20");
    }

    void goOnline()
    {
        ASSERT_TRUE(GoOnlineWith(sim, terminal, doc)) << m_logCloser->lines;
        ASSERT_NE(doc.GetModule(kSlot), nullptr);
        ASSERT_EQ(doc.GetModule(kSlot)->typeCode, 183);
    }

    QzvSimTerminal simState() const { return terminal->terminal(); }

    // With QZV_SHOTS set, a picture of the sheet for looking at.
    static void shot(CQZVPropertySheet &sheet, const char *name)
    {
        if (qEnvironmentVariableIsEmpty("QZV_SHOTS"))
            return;
        sheet.resize(560, 520);
        sheet.show();
        QApplication::processEvents();
        sheet.grab().save(QStringLiteral("/tmp/shot_%1.png").arg(name));
        sheet.hide();
    }
};

// Records every picture the progress dialog paints: where it stands and what its bar shows.
class ProgressWatch : public QObject
{
public:
    struct Frame
    {
        QRect geometry;
        int minimum, maximum, value;
    };
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->objectName() == "614") {
            if (auto *bar = widget->findChild<QProgressBar *>("1026"))
                frames.push_back({widget->frameGeometry(), bar->minimum(), bar->maximum(), bar->value()});
            // With QZV_SHOTS set, the dialog where it stands over the window behind it.
            if (behind && shot.isNull() && !qEnvironmentVariableIsEmpty("QZV_SHOTS")) {
                QPointer<QWidget> dialog = widget;
                shot = QImage(1, 1, QImage::Format_RGB32);
                QTimer::singleShot(300, [this, dialog] {
                    if (!dialog)
                        return;
                    const QRect area = behind->frameGeometry().united(dialog->frameGeometry()).adjusted(-20, -20, 20, 20);
                    shot = QImage(area.size(), QImage::Format_RGB32);
                    shot.fill(Qt::darkGray);
                    QPainter painter(&shot);
                    painter.drawPixmap(behind->frameGeometry().topLeft() - area.topLeft(), behind->grab());
                    painter.drawPixmap(dialog->frameGeometry().topLeft() - area.topLeft(), dialog->grab());
                    painter.end();
                    shot.save(QStringLiteral("/tmp/shot_progress_over_window.png"));
                });
            }
        }
        return false;
    }
    std::vector<Frame> frames;
    QWidget *behind = nullptr;
    QImage shot;
};

// The counter module's sheet reads its pages before it shows, in a progress dialog of the sheet
// that is not on screen yet: the dialog stands over the window the user double-clicked in and its
// bar moves (busy while the one module is read), rather than at the screen's corner at 0 %.
TEST_F(CounterPagesTest, OpeningTheSheetShowsItsProgressOverTheWindowWithAMovingBar)
{
    goOnline();
    sim->setReplyDelay(5);
    CQZVOnlineView view(&doc);
    view.setGeometry(300, 200, 900, 400);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    CPropListCtrl *grid = view.Grid();
    PropListNode *counter = grid->GetRootNode()->firstChild->nextSibling; // slot 1
    ASSERT_NE(counter, nullptr);
    const QPoint cell = grid->GetSubItemRect(grid->FindNodeRow(counter), 1, LVIR_BOUNDS).center();

    ProgressWatch watch;
    watch.behind = &view;
    bool sheetShown = false;
    testsupport::WhenModal<CQZVPropertySheet>([&](CQZVPropertySheet *sheet) {
        sheetShown = true;
        sheet->reject();
    });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    ASSERT_TRUE(RunUntil([&] { return sheetShown; }, 20000));
    RunUntil([] { return QApplication::activeModalWidget() == nullptr; }, 5000);

    ASSERT_FALSE(watch.frames.empty()) << "no progress dialog was painted";
    const QPoint centre = view.frameGeometry().center();
    bool moving = false;
    for (const ProgressWatch::Frame &frame : watch.frames) {
        EXPECT_LE((frame.geometry.center() - centre).manhattanLength(), 2)
            << frame.geometry.x() << "," << frame.geometry.y();
        moving = moving || frame.maximum == 0 || (frame.value > 0 && frame.value < 100);
    }
    EXPECT_TRUE(moving) << "the bar stood still";
}

TEST_F(CounterPagesTest, ForcePageForcesWholeEntriesAndBitRuns)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #1"));
    auto *page = openPage<CQZVForcePage>(sheet, kSlot);
    ASSERT_EQ(page->ForceBox()->checkState(), Qt::Checked);
    // Counting channels: the outputs' value rows.
    PropListNode *setValue = page->CounterRow(true, 0, 10);     // 32-bit value of output entry 0
    PropListNode *bit0 = page->CounterRow(true, 0, 11);         // bit 0 of the packed output entry
    PropListNode *byte3 = page->CounterRow(true, 1, 19);        // its byte 3
    PropListNode *inputBit = page->CounterRow(false, 0, 102);   // bit 0 of the packed input entry
    ASSERT_TRUE(setValue && bit0 && byte3 && inputBit);
    EXPECT_EQ(page->CounterRow(true, 0, 22), nullptr); // a pulse-train row is not there

    // Unforced rows cannot be edited.
    EXPECT_FALSE(page->EditRow(setValue, [](CPropListCtrl *g) { g->m_nValue = 5; }));
    for (PropListNode *row : {setValue, bit0, byte3, inputBit})
        page->ClickStateImage(row);
    ASSERT_TRUE(page->EditRow(setValue, [](CPropListCtrl *g) { g->m_nValue = -1234; }));
    ASSERT_TRUE(page->EditRow(bit0, [](CPropListCtrl *g) { g->m_nSelIndex = 1; }));
    ASSERT_TRUE(page->EditRow(byte3, [](CPropListCtrl *g) { g->m_nValue = 200; }));
    ASSERT_TRUE(page->EditRow(inputBit, [](CPropListCtrl *g) { g->m_nSelIndex = 1; }));
    EXPECT_EQ(page->CellText(setValue, 2), "-1234");
    // Entries: inputs 0-2 (numbers 128-130), outputs 3-5 (numbers 0-2).
    EXPECT_EQ(page->PageTable()[3].forced, 1);
    EXPECT_EQ(low32(page->PageTable()[5].forceMask), 0xFF000001u);
    EXPECT_EQ(low32(page->PageTable()[2].forceMask), 0x00000001u);
    EXPECT_EQ(page->PageTable()[5].forced, 0); // packed entries are forced per run only

    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    QzvSimTerminal t = simState();
    EXPECT_TRUE(t.modules[kSlot].outputs[0].forced);
    EXPECT_EQ(low32(t.modules[kSlot].outputs[0].forceValue), 0xFFFFFB2Eu);
    EXPECT_EQ(t.modules[kSlot].outputs[2].forceMask, 0xFF000001u);
    EXPECT_EQ(low32(t.modules[kSlot].outputs[2].forceValue) & 0xFF000001u, 0xC8000001u);
    EXPECT_EQ(t.modules[kSlot].inputs[2].forceMask, 0x00000001u);
    EXPECT_FALSE(t.modules[kSlot].outputs[1].forced);
    // Read back after Apply.
    shot(sheet, "counter_force");
    EXPECT_EQ(low32(page->PageTable()[5].forceMask), 0xFF000001u);
    EXPECT_EQ(page->CellText(byte3, 2), "200");

    // Releasing one run leaves the other bits of the mask alone.
    page->ClickStateImage(bit0);
    EXPECT_EQ(low32(page->PageTable()[5].forceMask), 0xFF000000u);
    EXPECT_EQ(page->CellText(bit0, 2), "");
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    t = simState();
    EXPECT_EQ(t.modules[kSlot].outputs[2].forceMask, 0xFF000000u);
    EXPECT_EQ((low32(t.modules[kSlot].outputs[2].forceValue) >> 24), 200u);

    // Releasing the last run releases the whole entry on the terminal as well.
    page->ClickStateImage(byte3);
    EXPECT_EQ(low32(page->PageTable()[5].forceMask), 0u);
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    EXPECT_EQ(simState().modules[kSlot].outputs[2].forceMask, 0u);
    page->ClickStateImage(byte3);
    ASSERT_TRUE(page->EditRow(byte3, [](CPropListCtrl *g) { g->m_nValue = 200; }));
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;

    // Clear Table keeps the masks of the packed entries in the document.
    ASSERT_TRUE(page->OnClearTable()) << m_logCloser->lines;
    EXPECT_EQ(doc.GetModule(kSlot)->channelTable[3].forced, 0);
    EXPECT_EQ(low32(doc.GetModule(kSlot)->channelTable[5].forceMask), 0xFF000000u);
    EXPECT_FALSE(simState().modules[kSlot].outputs[0].forced);
}

TEST_F(CounterPagesTest, ForcePageFollowsChannelTypesOfTheParametersPage)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #1"));
    std::uint8_t image[64] = {};
    std::memcpy(image, doc.GetModule(kSlot)->paramImage, sizeof image);
    auto *page = new CQZVForcePage;
    m_pages.emplace_back(page);
    page->m_pDoc = &doc;
    page->m_nModuleIndex = kSlot;
    page->m_bOnline = 1;
    page->m_pParamImage = image;
    sheet.AddPage(page);
    sheet.Prepare();
    ASSERT_NE(page->CounterRow(true, 0, 10), nullptr);
    // Channel 0 becomes a pulse train on the parameters page, not yet applied.
    image[6] = 0x0C;
    page->OnSetActive();
    EXPECT_EQ(page->CounterRow(true, 0, 10), nullptr);
    EXPECT_NE(page->CounterRow(true, 0, 22), nullptr);
    EXPECT_NE(page->CounterRow(true, 1, 10), nullptr);
    EXPECT_EQ(doc.GetModule(kSlot)->paramImage[6], 0x00);
}

TEST_F(CounterPagesTest, IdleAndFailSafePagesWriteCounterValues)
{
    goOnline();
    for (const bool failSafe : {true, false}) {
        SCOPED_TRACE(failSafe ? "fail safe" : "idle");
        CQZVPropertySheet sheet(QStringLiteral("Module #1"));
        CQZVOutputValuesPage *page = failSafe ? static_cast<CQZVOutputValuesPage *>(openPage<CQZVFailPage>(sheet, kSlot))
                                              : openPage<CQZVIdlePage>(sheet, kSlot);
        page->OnSetActive();
        page->SetMode(2);
        PropListNode *value = page->CounterRow(1, 10);
        PropListNode *bit = page->CounterRow(0, 12);
        ASSERT_TRUE(value && bit);
        auto flag = [&](int output) {
            const ChannelEntry *entry = page->OutputEntry(output);
            return (failSafe ? entry->failSafeValid : entry->idleValid) != 0;
        };
        // Outputs 1 and 2 take values of their own, output 0 does not.
        for (auto [row, output, want] : {std::tuple{value, 1, true}, {bit, 2, true}, {page->CounterRow(0, 10), 0, false}}) {
            if (flag(output) != want)
                page->ClickStateImage(row);
            ASSERT_EQ(flag(output), want);
        }
        ASSERT_TRUE(page->EditRow(value, [](CPropListCtrl *g) { g->m_nValue = -77; }));
        ASSERT_TRUE(page->EditRow(bit, [](CPropListCtrl *g) { g->m_nSelIndex = 1; }));
        const std::int64_t bitField = failSafe ? page->OutputEntry(2)->failSafeValue : page->OutputEntry(2)->idleValue;
        EXPECT_EQ(low32(bitField) & 0x2, 0x2u); // kind 12 of channel 0: bit 1 of byte 20
        EXPECT_EQ(page->CellText(value), "-77");
        EXPECT_EQ(page->CellText(page->CounterRow(0, 10)), "");
        EXPECT_FALSE(page->EditRow(page->CounterRow(0, 10), [](CPropListCtrl *g) { g->m_nValue = 1; }));
        ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
        const QzvSimTerminal t = simState();
        const auto &outputs = t.modules[kSlot].outputs;
        EXPECT_EQ(failSafe ? t.failSafeMode : t.idleMode, 2);
        EXPECT_EQ(low32(failSafe ? outputs[1].failSafeValue : outputs[1].idleValue), 0xFFFFFFB3u);
        EXPECT_TRUE(failSafe ? outputs[1].failSafeValid : outputs[1].idleValid);
        EXPECT_EQ(low32(failSafe ? outputs[2].failSafeValue : outputs[2].idleValue) & 0x2, 0x2u);
        EXPECT_FALSE(failSafe ? outputs[0].failSafeValid : outputs[0].idleValid);
        // Read back.
        page->OnRefresh();
        shot(sheet, failSafe ? "counter_failsafe" : "counter_idle");
        EXPECT_EQ(page->CellText(page->CounterRow(1, 10)), "-77");
    }
}

TEST_F(CounterPagesTest, ParametersPageChannelRowsRulesAndExtendedSettings)
{
    goOnline();
    CQZVPropertySheet sheet(QStringLiteral("Module #1"));
    auto *page = openPage<CQZVParametersPage>(sheet, kSlot);
    ASSERT_NE(page->CounterChannelRow(0), nullptr);
    ASSERT_NE(page->CounterChannelRow(1), nullptr);
    EXPECT_GE(page->FindItemRow(1831076), 0); // a counting channel has a mode choice
    // Extended settings of a counting channel: the integer limits, not the velocity floats.
    PropListNode *limit = page->ExtendedRow(1, 1832001);
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(limit->visible);
    EXPECT_FALSE(page->ExtendedRow(1, 1832007)->visible);
    // A number beyond the 32-bit setting is refused by the editor's range, not cut.
    ASSERT_TRUE(page->EditRow(limit, [](CPropListCtrl *g) {
        EXPECT_EQ(g->m_nMax, 2147483647);
        g->m_nValue = 12345;
    }));
    EXPECT_EQ(page->CellText(limit, 1), "12345");

    // Channel 0 becomes a position channel (type 7); mode choice 5 is allowed there.
    ASSERT_TRUE(page->SetRowValue(page->FindItemRow(1831018), 7));
    ASSERT_GE(page->FindItemRow(1831076), 0);
    ASSERT_EQ(page->EditSize(), 64);
    ASSERT_TRUE(page->SetRowValue(page->FindItemRow(1831076), 5));
    EXPECT_TRUE(page->ExtendedRow(0, 1832001)->visible == 0); // position without mode: no limits
    // Back to counting: choice 5 is no longer allowed and falls back to 4.
    ASSERT_TRUE(page->SetRowValue(page->FindItemRow(1831018), 0));
    EXPECT_EQ(page->ImageCopy()[30] & 0x07, 4);
    // A frequency output (type 10) has no mode choice at all.
    ASSERT_TRUE(page->SetRowValue(page->FindItemRow(1831019), 10));
    EXPECT_EQ(page->FindItemRow(1831077), -1);

    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    const QzvSimTerminal t = simState();
    EXPECT_EQ(t.modules[kSlot].params[6], 0xA0);
    EXPECT_EQ(t.modules[kSlot].params[30] & 0x07, 4);
    std::int32_t stored = 0;
    std::memcpy(&stored, t.modules[kSlot].custom.data() + 64 + 4, 4);
    EXPECT_EQ(stored, 12345);
    // Read back: the page's refresh shows the terminal's values.
    page->OnRefresh();
    shot(sheet, "counter_parameters");
    EXPECT_EQ(page->CellText(page->ExtendedRow(1, 1832001), 1), "12345");
    EXPECT_EQ(doc.GetModule(kSlot)->paramImage[6], 0xA0);
}

TEST_F(CounterPagesTest, ScaledForceValuesAreWrittenOrRefused)
{
    // The analogue module's channels get a decimal unit split into integer and fraction bytes.
    goOnline();
    SetUnitEntry(0, 90, 9, 0, 0, 0, 0);
    SetUnitText(9, 0, 1, 2, 2, "bar");
    ModuleRecord *rec = doc.GetModule(0);
    for (int c = 0; c < rec->inputCount + rec->outputCount; ++c) {
        rec->channelTable[c].channelType = 90;
        rec->channelTable[c].format = 2;
    }
    CQZVPropertySheet sheet(QStringLiteral("Module #0"));
    auto *page = openPage<CQZVForcePage>(sheet, 0);
    page->SetForceBox(1);
    ASSERT_TRUE(page->ToggleForce(2)); // output 0
    ASSERT_TRUE(page->SetForceValue(2, 1234)); // 12.34 bar
    EXPECT_EQ(page->PageTable()[2].forceValue, 0x220C);
    EXPECT_EQ(page->CellText(page->Grid()->GetItemNode(4), 2), "12.34 bar");
    messages.clear();
    EXPECT_FALSE(page->SetForceValue(2, 30000)); // 300 bar: the integer byte cannot hold it
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(page->PageTable()[2].forceValue, 0x220C);
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    EXPECT_EQ(simState().modules[0].outputs[0].forceValue, 0x220C);

    // The idle page stores through the same scaled store.
    CQZVPropertySheet idleSheet(QStringLiteral("Module #0"));
    auto *idle = openPage<CQZVIdlePage>(idleSheet, 0);
    idle->OnSetActive();
    idle->SetMode(2);
    if (!idle->OutputEntry(1)->idleValid) {
        ASSERT_TRUE(idle->ToggleFlag(1));
    }
    messages.clear();
    EXPECT_FALSE(idle->SetOutputValue(1, -150));  // an unsigned channel has no negative pressures
    EXPECT_FALSE(idle->SetOutputValue(1, 25600)); // 256.00 bar: beyond the integer byte
    EXPECT_EQ(messages.size(), 2u);
    ASSERT_TRUE(idle->SetOutputValue(1, 25599));
    EXPECT_EQ(idle->OutputEntry(1)->idleValue, 0x63FF);
    EXPECT_EQ(idle->CellText(idle->Grid()->GetItemNode(2)), "255.99 bar");
    ASSERT_TRUE(idleSheet.ApplyAll()) << m_logCloser->lines;
    const QzvSimTerminal t = simState();
    EXPECT_TRUE(t.modules[0].outputs[1].idleValid);
    EXPECT_EQ(t.modules[0].outputs[1].idleValue, 0x63FF);
}

TEST_F(CounterPagesTest, InterfaceModuleRowsFollowTheLineTable)
{
    goOnline();
    ModuleRecord *rec = doc.GetModule(2);
    ASSERT_EQ(rec->kvrTable[6].outBytes, 2);
    for (int c = 0; c < rec->inputCount + rec->outputCount; ++c)
        rec->channelTable[c].format = 2; // byte values
    CQZVPropertySheet sheet(QStringLiteral("Module #2"));
    auto *force = openPage<CQZVForcePage>(sheet, 2);
    CPropListCtrl *grid = force->Grid();
    EXPECT_EQ(force->ForceColumn(), 3);
    // Four line headings; below line 0 the input of M1, below line 1 two inputs and two outputs of M2.
    ASSERT_EQ(grid->GetItemCount(), 4 + 1 + 4);
    EXPECT_EQ(grid->GetItemText(1, 0), "M1 [1]");
    EXPECT_EQ(grid->GetItemText(1, 1), "I0");
    EXPECT_EQ(grid->GetItemText(3, 0), "M2 [6]");
    EXPECT_EQ(grid->GetItemText(3, 1), "I4");
    EXPECT_EQ(grid->GetItemText(4, 0), "");
    EXPECT_EQ(grid->GetItemText(5, 0), "M2 [6]");
    EXPECT_EQ(grid->GetItemText(5, 1), "O4");
    const int output4 = doc.GetModule(2)->inputCount + 4;
    force->SetForceBox(1);
    ASSERT_TRUE(force->ToggleForce(output4));
    ASSERT_TRUE(force->SetForceValue(output4, 0x15A)); // cut to its byte
    EXPECT_EQ(grid->GetItemText(5, 3), "90");
    ASSERT_TRUE(sheet.ApplyAll()) << m_logCloser->lines;
    EXPECT_TRUE(simState().modules[2].outputs[4].forced);
    EXPECT_EQ(simState().modules[2].outputs[4].forceValue, 0x5A);

    // The idle page lists the outputs only, and again when the line table changed.
    CQZVPropertySheet idleSheet(QStringLiteral("Module #2"));
    auto *idle = openPage<CQZVIdlePage>(idleSheet, 2);
    idle->OnSetActive();
    ASSERT_EQ(idle->Grid()->GetItemCount(), 4 + 2);
    EXPECT_EQ(idle->Grid()->GetItemText(2, 0), "M2 [6]");
    EXPECT_EQ(idle->Grid()->GetItemText(2, 1), "O4");
    idle->SetMode(2);
    if (!idle->OutputEntry(5)->idleValid) {
        ASSERT_TRUE(idle->ToggleFlag(5));
    }
    ASSERT_TRUE(idle->SetOutputValue(5, 7));
    ASSERT_TRUE(idleSheet.ApplyAll()) << m_logCloser->lines;
    EXPECT_TRUE(simState().modules[2].outputs[5].idleValid);
    EXPECT_EQ(simState().modules[2].outputs[5].idleValue, 7);
    doc.GetModule(2)->kvrTable[1] = {2, 0, 1, 0, 0}; // an output module at line 0 position 1
    idle->OnSetActive();
    EXPECT_EQ(idle->Grid()->GetItemCount(), 4 + 1 + 2);
}

} // namespace
