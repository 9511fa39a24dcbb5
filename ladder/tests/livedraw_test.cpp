// Drawing for monitored programs and pages: live operand texts, the item-number marker, the page
// grid, page-mode painting and the language object's printing.
#include "laddertestutil.h"

#include "ladder/langtype.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/livedraw.h"
#include "ladder/network.h"
#include "ladder/newboxexpr.h"
#include "ladder/nwlanguage.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"
#include "ladder/watchline.h"

#include <QCursor>
#include <QPixmap>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// A host for which only document 7 can be online. It installs itself on construction and removes
// itself on destruction, so a test declares it before drawing. Tests change its fields between
// calls to switch item numbers on or to alter the page size.
class MonitorHost : public LadderHost
{
public:
    MonitorHost() { SetLadderHost(this); }
    ~MonitorHost() override { SetLadderHost(nullptr); }
    int IsDocumentOnline(intptr_t document) const override { return online && document == 7; }
    int GetDisplayOptions() const override { return options; }
    bool GetPrintablePageSize(int &width, int &height) const override
    {
        width = pageWidth;
        height = pageHeight;
        return true;
    }
    bool online = true;
    int options = 0;
    int pageWidth = 300;
    int pageHeight = 200;
};

// Saves the two global sizes that these tests and the paint calls change, and restores them
// afterwards. The page grid is switched on again in case a test left it off.
class Settings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_unit = Paint().gridUnit;
        m_char = Paint().charHeight;
        Paint().gridUnit = 10;
    }
    void TearDown() override
    {
        Paint().gridUnit = m_unit;
        Paint().charHeight = m_char;
        Paint().pageGridOff = false;
    }

private:
    int m_unit = 0;
    int m_char = 0;
};

// Builds a watch line with a value already set. An invalid line still holds its bytes, so a test
// can show that valid decides and not the content. The caller deletes the line.
WatchLine *line(Type *type, std::vector<unsigned char> value, bool valid, int flags = 0)
{
    auto *watch = new WatchLine(type, nullptr, flags);
    watch->SetValue(value, valid);
    return watch;
}

} // namespace

TEST_F(Settings, LiveOperandTexts)
{
    MonitorHost host;
    const LRect rect{100, 0, 300, 12};
    struct Case
    {
        const char *what;
        intptr_t program;
        WatchLine *watch;
        std::string text;
        LColour colour;
        LColour background;
    };
    auto word = line(new WordType(), {5, 0}, true);
    word->SetValueText("5");
    auto longWord = line(new WordType(), {5, 0}, true);
    longWord->SetValueText(std::string(200, '9'));
    auto forcedWord = line(new WordType(), {5, 0}, true, WatchLine::Forced);
    forcedWord->SetValueText("5");
    auto bitOn = line(new BoolType(), {1}, true);
    auto bitOff = line(new BoolType(), {0}, true);
    auto forcedBit = line(new BoolType(), {1}, true, WatchLine::Forced);
    auto invalid = line(new BoolType(), {1}, false);
    // Word values are written behind the name, while bits show their state by colour alone.
    // Forcing turns a word's text red, but a bit keeps its state colour and gets a red background.
    // Grey means monitored without a valid value. Offline, the colour just tells known operands
    // from unknown ones.
    const Case cases[] = {
        {"offline, known", 3, nullptr, "MW1", ColourBlack, ColourNone},
        {"offline, unknown", 3, nullptr, "Pump", UnknownRed, ColourNone},
        {"monitored without line", 7, nullptr, "MW1", GreyText, ColourNone},
        {"word value", 7, word, "MW1=5", ColourBlack, ColourNone},
        {"word value too long", 7, longWord, "MW1=???", ColourBlack, ColourNone},
        {"forced word", 7, forcedWord, "MW1=5", UnknownRed, ColourNone},
        {"bit on", 7, bitOn, "MW1", Paint().trueColour, ColourNone},
        {"bit off", 7, bitOff, "MW1", ColourBlack, ColourNone},
        {"forced bit", 7, forcedBit, "MW1", Paint().trueColour, UnknownRed},
        {"no valid value", 7, invalid, "MW1", GreyText, ColourNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        laddertest::FakeCanvas canvas;
        // The operand is recovered from the expected text: MW1=5 is cut at the equals sign, and a
        // text without one is taken whole.
        const std::string operand = c.text.substr(0, c.text.find('=')) == "Pump" ? "Pump" : "MW1";
        // The result is the width drawn, value included: MW1=5 gives 5 x 8 = 40.
        EXPECT_EQ(DrawLiveOperandText(canvas, c.program, rect, operand, c.watch, 0, false),
                  static_cast<int>(c.text.size()) * 8);
        ASSERT_EQ(canvas.calls.size(), 1u);
        EXPECT_EQ(canvas.calls[0].text, c.text);
        EXPECT_EQ(canvas.calls[0].colour, c.colour);
        EXPECT_EQ(canvas.calls[0].background, c.background);
        EXPECT_EQ(canvas.calls[0].rect.left, 100);
    }
    laddertest::FakeCanvas empty;
    // An empty operand draws nothing, not even the valid value of its line.
    EXPECT_EQ(DrawLiveOperandText(empty, 7, rect, "", word, 0, false), 0);
    EXPECT_TRUE(empty.calls.empty());
    // A pending force shows its value, a pending release "Release force", in the note colour;
    // right-aligned the note ends at the rectangle's right edge with the text before it.
    auto request = line(new BoolType(), {1}, true, WatchLine::ForceRequest);
    // No force text has been set yet, which is what makes this request a release.
    laddertest::FakeCanvas release;
    DrawLiveOperandText(release, 7, rect, "E1.0", request, 0, true);
    ASSERT_EQ(release.calls.size(), 2u);
    EXPECT_EQ(release.calls[1].text, " Release force");
    EXPECT_EQ(release.calls[1].colour, Paint().noteColour);
    // The note has 14 characters, 112 pixels, so it starts at 188, and the 32 pixels of E1.0 lie
    // before it from 156.
    EXPECT_EQ(release.calls[1].rect.right, 300);
    EXPECT_EQ(release.calls[0].rect.right, release.calls[1].rect.left);
    // The same line becomes a pending force as soon as it has a force text.
    request->SetForceText("0");
    laddertest::FakeCanvas force;
    DrawLiveOperandText(force, 7, rect, "E1.0", request, 0, false);
    ASSERT_EQ(force.calls.size(), 2u);
    EXPECT_EQ(force.calls[1].text, " 0");
    // Left-aligned, E1.0 runs from 100 to 132 and the note follows at once.
    EXPECT_EQ(force.calls[1].rect.left, force.calls[0].rect.right);
    // Drawing does not take over the watch lines, and the cases share them with the later checks,
    // so they are deleted only here.
    for (WatchLine *w : {word, longWord, forcedWord, bitOn, bitOff, forcedBit, invalid, request})
        delete w;
}

TEST_F(Settings, NumberMarkerOnlyForMonitoredProgramsWithItemNumbers)
{
    MonitorHost host;
    laddertest::FakeCanvas canvas;
    // The right edge is passed by reference: a drawn marker moves it left by its own width, and a
    // refused one leaves it alone.
    int right = 500;
    EXPECT_FALSE(DrawNumberMarker(canvas, right, 20, 12, 7)) << "item numbers are off";
    host.options = LadderHost::ItemNumbers;
    EXPECT_FALSE(DrawNumberMarker(canvas, right, 20, 12, 3)) << "not monitored";
    EXPECT_EQ(right, 500);
    EXPECT_TRUE(canvas.calls.empty());
    EXPECT_TRUE(DrawNumberMarker(canvas, right, 20, 12, 7));
    const int width = 2 * Paint().numberColumnWidth;
    EXPECT_EQ(right, 500 - width);
    ASSERT_FALSE(canvas.TextsOf("12/").empty());
    // The marker starts one grid unit below the given y of 20 and is one unit high.
    EXPECT_EQ(canvas.calls[0].rect, (LRect{500 - width, 30, 500, 40}));
    // An operator box makes room for its marker: it is laid out left of it.
    laddertest::FakeCanvas boxCanvas;
    NewBoxExpr box("+", nullptr, new OperandExpr("MW1"), false);
    box.AppendInput(new OperandExpr("MW2"));
    // Program 7 is the monitored one and the item-number option is still set, so both conditions
    // for a marker hold for this box.
    box.SetOwner(7);
    box.MeasureWidth(boxCanvas, 0);
    box.Draw(boxCanvas, 500, 0, nullptr, 1);
    LRect head;
    box.GetFieldRect(0, head);
    EXPECT_LE(head.right, 500 - width);
}

TEST_F(Settings, PageGridMarksWherePagesEnd)
{
    MonitorHost host;
    laddertest::FakeCanvas canvas;
    // A network from document y 150 to 250 on pages 200 high and 300 wide.
    ASSERT_TRUE(DrawPageGrid(canvas, 150, {40, 0, 1000, 100}, 100, 0));
    std::vector<LRect> lines;
    for (const auto &call : canvas.calls) {
        EXPECT_EQ(call.pen, LPen::Grid);
        lines.push_back(call.rect);
    }
    EXPECT_EQ(lines, (std::vector<LRect>{{40, 50, 1000, 50}, {300, 0, 300, 100}, {600, 0, 600, 100}, {900, 0, 900, 100}}));
    // At zoom 200 the page is twice as high on the screen: no boundary inside this network.
    laddertest::FakeCanvas zoomed;
    DrawPageGrid(zoomed, 150, {40, 0, 500, 100}, 200, 0);
    // The page is 600 wide at this zoom, beyond the right edge at 500, so there is no upright line
    // either.
    ASSERT_EQ(zoomed.calls.size(), 0u);
    Paint().pageGridOff = true;
    EXPECT_FALSE(DrawPageGrid(canvas, 150, {40, 0, 1000, 100}, 100, 0));
    Paint().pageGridOff = false;
    // A page only 5 high is refused as a whole: no upright lines are drawn although the width is
    // still usable.
    host.pageHeight = 5;
    laddertest::FakeCanvas small;
    EXPECT_FALSE(DrawPageGrid(small, 150, {40, 0, 1000, 100}, 100, 0));
    EXPECT_TRUE(small.calls.empty());
}

// Networks of 40 pixels on pages of 100: two fit, the third goes to the next page; a network
// higher than a page is printed on a fresh page all the same.
TEST_F(Settings, PageModeKeepsNetworksWhole)
{
    Paint().charHeight = 12; // grid unit 13 at zoom 100
    Paint().gridUnit = 13;
    NWLanguage language;
    NetworkListWindow &list = language.GetNetworkList();
    for (int i = 0; i < 3; ++i)
        list.AppendNetwork(new Network(new OperandExpr("MW1")));
    laddertest::FakeCanvas printer;
    // A canvas that is no raster display stands for a printer.
    printer.raster = false;
    // Three rows of 13 pixels plus one pixel.
    ASSERT_EQ(list.GetNetwork(0)->GetHeight(), 40);
    const int first = language.PaintRange(printer, {0, 0, 500, 100}, 0, 0);
    // The upper 16 bits of the result are the document position where the next page starts. Two
    // networks end at 80, and a third would reach 120 on a page of 100.
    EXPECT_EQ(first >> 16, 80);
    EXPECT_EQ(printer.TextsOf("0001").size(), 1u);
    EXPECT_EQ(printer.TextsOf("0002").size(), 1u);
    EXPECT_TRUE(printer.TextsOf("0003").empty());
    laddertest::FakeCanvas next;
    next.raster = false;
    // The second page continues at the position the first one returned.
    const int second = language.PaintRange(next, {0, 0, 500, 100}, 0, 80);
    EXPECT_EQ(second >> 16, 120);
    ASSERT_EQ(next.TextsOf("0003").size(), 1u);
    // Document position 80 is moved to the top of the page, and the text stands one pixel below
    // it.
    EXPECT_EQ(next.TextsOf("0003")[0].rect.top, 1) << "at the page's top";

    Paint().charHeight = 36; // grid unit 37: one network is 112 pixels
    laddertest::FakeCanvas high;
    high.raster = false;
    const int over = language.PaintRange(high, {0, 0, 500, 100}, 0, 0);
    // The network is printed although 112 exceeds the page height of 100. If it were held back,
    // the next start would stay at 0 and printing would never advance.
    EXPECT_EQ(over >> 16, 112);
    EXPECT_EQ(high.TextsOf("0001").size(), 1u);
    EXPECT_TRUE(high.TextsOf("0002").empty());
}

TEST_F(Settings, GridUnitFollowsTheZoomOnScreensOnly)
{
    Paint().charHeight = 15;
    NetworkListWindow list;
    list.SetZoom(150);
    int width = 0;
    int height = 0;
    laddertest::FakeCanvas screen;
    list.Paint(screen, true, {0, 0, 100, 100}, 0, width, height, 0);
    // The unit is the character height plus one, scaled by the zoom: 16 x 150 / 100 = 24.
    EXPECT_EQ(GridUnit(), 24);
    laddertest::FakeCanvas printer;
    printer.raster = false;
    list.Paint(printer, false, {0, 0, 100, 100}, 0, width, height, 0);
    // A printer ignores the zoom of 150 and gets 15 + 1.
    EXPECT_EQ(GridUnit(), 16);
    EXPECT_EQ(Paint().paintedProgram, 0);
}

TEST_F(Settings, LanguageObjectPrintsAPage)
{
    Paint().charHeight = 12;
    NWLanguage language;
    EXPECT_EQ(language.UpdateCalls(SignatureChange{}), 0);
    NetworkListWindow &list = language.GetNetworkList();
    // The zoom must not affect the printed page, which uses 13 pixels a row and so 40 a network.
    // It matters again for the last grid unit check.
    list.SetZoom(200);
    for (int i = 0; i < 3; ++i)
        list.AppendNetwork(new Network(new OperandExpr("MW1")));
    laddertest::FakeCanvas printer;
    printer.raster = false;
    PrintPageRecord page;
    page.deviceUnits = 2;
    page.screenUnits = 1;
    page.originX = 100;
    page.scrollX = 10;
    page.originY = 30;
    // The scroll position equals the start passed to PrintPage, so the page begins with the second
    // network.
    page.scrollTop = 40;
    page.clip = {0, 0, 500, 100};
    const int result = language.PrintPage(printer, page, 0, 40);
    // The height is the document position reached, not the part printed: from 40 two networks of
    // 40 end at 120. The record and the packed result must agree.
    EXPECT_EQ(page.height, 120);
    EXPECT_EQ(result >> 16, 120);
    EXPECT_EQ(page.width, result & 0xFFFF);
    EXPECT_GT(page.width, 0);
    // The page's origin is at x 100 - 10 x 2 / 1, y 30; the second network at the page's top.
    ASSERT_EQ(printer.TextsOf("0002").size(), 1u);
    EXPECT_EQ(printer.TextsOf("0002")[0].rect.left, 80 + 1);
    EXPECT_EQ(printer.TextsOf("0002")[0].rect.top, 30 + 1);
    EXPECT_TRUE(printer.TextsOf("0001").empty());
    EXPECT_EQ(printer.origin.x, 0) << "the origin is restored";
    // Printing used 13, and at zoom 200 the unit is 13 x 2 = 26.
    EXPECT_EQ(GridUnit(), 26) << "the grid unit follows the list's zoom again";
    EXPECT_EQ(language.Unused5(0, 0, 0, 0, 0), 1);
    EXPECT_EQ(language.Unused4(0, 0, 0, 0), 0);
    language.Unused2(0, 0);
    language.Unused3(0, 0, 0);
    const QCursor cursor = language.GetCursor();
    // A standard cursor shape has no pixmap, so this shows that the cursor is an image of its own.
    EXPECT_FALSE(cursor.pixmap().isNull());
    EXPECT_EQ(cursor.hotSpot(), QPoint(0, 0));
}
