// Pictures of whole programs drawn on a real painter, checked pixel by pixel where the lines must
// be: the rails of each network, the raised number boxes, a module's picture inside its box.
#include "laddertestutil.h"
#include "ladder/tests/pixels.h"

#include "ladder/dibbitmap.h"
#include "ladder/ladderhost.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"
#include "ladder/qpaintercanvas.h"

#include <QImage>
#include <QPainter>

#include <fstream>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

class Render : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_gridUnit = Paint().gridUnit;
        m_charHeight = Paint().charHeight;
    }
    void TearDown() override
    {
        Paint().gridUnit = m_gridUnit;
        Paint().charHeight = m_charHeight;
        Paint().wrapRungs = false;
        Paint().rungWidth = 0;
        Paint().measureCanvas = nullptr;
    }

private:
    int m_gridUnit = 0;
    int m_charHeight = 0;
};

// Network i: i + 1 contacts in series in front of one coil, so that every network has its own
// width; every other one has a two-line comment.
void fillProgram(NetworkListWindow &list, int count)
{
    for (int i = 0; i < count; ++i) {
        ExprTree *input = nullptr;
        if (i == 0) {
            input = new LDContact("E0.0");
        } else {
            auto *series = new LDAnd();
            for (int c = 0; c <= i; ++c)
                series->Append(new LDContact(("E" + std::to_string(i) + "." + std::to_string(c)).c_str()));
            input = series;
        }
        auto *network = new Network(new LDAssign(("A" + std::to_string(i) + ".0").c_str(), input),
                                    i % 2 ? "" : ("L" + std::to_string(i)).c_str());
        if (i % 2)
            network->GetComment().Assign("Line one\r\nLine two");
        list.AppendNetwork(network);
    }
}

using laddertest::dark;
using laddertest::longestRun;

struct Rendered
{
    QImage image;
    std::vector<int> tops;
    std::vector<int> heights;
    std::vector<int> rails; // x of each network's right rail
};

Rendered render(NetworkListWindow &list)
{
    Rendered r;
    {
        // The grid unit follows the painter's font, as on the screen.
        QImage probe(1, 1, QImage::Format_RGB32);
        QPainter painter(&probe);
        Paint().charHeight = QPainterCanvas(painter).TextHeight();
        Paint().gridUnit = NetworkListWindow::GridUnitFor(100);
    }
    int total = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        total += list.GetNetwork(i)->GetHeight();
    r.image = QImage(1400, total + 20, QImage::Format_RGB32);
    r.image.fill(Qt::white);
    QPainter painter(&r.image);
    QPainterCanvas canvas(painter);
    int width = 0;
    int height = 0;
    list.Paint(canvas, true, {0, 0, r.image.width(), r.image.height()}, 0, width, height, 0);
    EXPECT_EQ(height, total);
    for (int i = 0; i < list.GetCount(); ++i) {
        int top = 0;
        int h = 0;
        list.GetNetworkTop(i, top, h);
        r.tops.push_back(top);
        r.heights.push_back(h);
        const int w = list.GetNetwork(i)->GetRoot()->MeasureWidth(canvas, 1);
        r.rails.push_back(w + Paint().numberColumnWidth + 2);
    }
    return r;
}

// The box drawn with its right edge at 350 and its first row at 30 on a white picture.
QImage drawnBox(NewBoxExpr &box)
{
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QPainterCanvas canvas(painter);
        box.MeasureWidth(canvas, 0);
        box.Draw(canvas, 350, 30, nullptr, 1);
    }
    return image;
}

} // namespace

// Each network's rails span its own rows only; before, every right rail started at the top of the
// program and crossed the coils and texts of the networks above.
TEST_F(Render, RailsSpanOnlyTheirOwnNetwork)
{
    for (int count : {2, 6}) {
        SCOPED_TRACE(count);
        NetworkListWindow list;
        fillProgram(list, count);
        const Rendered r = render(list);
        const int u = GridUnit();
        const QString path = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE_DIR"));
        if (!path.isEmpty())
            r.image.save(path + QStringLiteral("/program%1.png").arg(count));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            for (int j = 0; j < count; ++j)
                if (j != i)
                    ASSERT_GT(std::abs(r.rails[i] - r.rails[j]), 3) << "the networks need rails of their own";
            // The rail is two pixels wide around its x.
            int column = -1;
            const int middle = r.tops[i] + r.heights[i] / 2;
            for (int x = r.rails[i] - 1; x <= r.rails[i] + 1 && column < 0; ++x)
                if (dark(r.image, x, middle))
                    column = x;
            ASSERT_GE(column, 0) << "no right rail in the middle of the network";
            EXPECT_GE(longestRun(r.image, column, r.tops[i], r.tops[i] + r.heights[i]), r.heights[i] - 2);
            for (int j = 0; j < count; ++j) {
                if (j == i)
                    continue;
                EXPECT_LT(longestRun(r.image, column, r.tops[j], r.tops[j] + r.heights[j]), 2 * u)
                    << "network " << i + 1 << "'s rail crosses network " << j + 1;
            }
        }
    }
}

// The number box is raised: a white edge along its top, black edges along its right and bottom,
// the box itself in the background colour.
TEST_F(Render, NumberBoxesAreRaised)
{
    NetworkListWindow list;
    fillProgram(list, 3);
    const Rendered r = render(list);
    const int w = Paint().numberColumnWidth;
    const QRgb face = QColor(0xF0, 0xF0, 0xF0).rgb();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int top = r.tops[i];
        const int bottom = top + r.heights[i] - 1;
        for (int x : {1, w / 2, w - 3})
            EXPECT_EQ(r.image.pixel(x, top), QColor(Qt::white).rgb()) << "top edge at x " << x;
        EXPECT_TRUE(dark(r.image, w - 1, top + r.heights[i] / 2));
        EXPECT_TRUE(dark(r.image, w / 2, bottom));
        EXPECT_EQ(r.image.pixel(w / 2, bottom - 2), face);
    }
}

// A module's picture makes its box wider and taller by the picture and shows inside the box.
TEST_F(Render, ModuleBitmapWidensTheBoxAndIsDrawn)
{
    laddertest::SignatureHost host;
    host.signatures["MOD"] = laddertest::MakeSignature(ModuleSignature::Program, 2, 2);
    Paint().gridUnit = 10;
    Paint().charHeight = 10;
    laddertest::FakeCanvas fake;
    NewBoxExpr box("MOD", "", nullptr, false);
    box.AppendInput(new OperandExpr("E1.0"));
    box.AppendInput(new OperandExpr("E1.1"));
    ASSERT_TRUE(box.IsModuleCall());
    const int plainWidth = box.MeasureHeadWidth(fake);
    const int plainRows = box.MeasureHeight(1);
    LBitmap picture;
    picture.width = 40;
    picture.height = 60;
    picture.pixels.assign(40 * 60, 0xFFFF0000u);
    host.bitmaps["MOD"] = picture;
    // The head holds the picture beside the widest pin names.
    EXPECT_EQ(box.MeasureHeadWidth(fake), plainWidth + 40);
    ASSERT_LT(plainRows, 8);
    EXPECT_EQ(box.MeasureHeight(1), 8) << "at least the picture and two rows";

    const QImage image = drawnBox(box);
    LRect head;
    box.GetFieldRect(0xFFFF, head);
    int red = 0;
    LRect seen{10000, 10000, -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == QColor(Qt::red).rgb()) {
                ++red;
                seen = {std::min(seen.left, x), std::min(seen.top, y), std::max(seen.right, x + 1),
                        std::max(seen.bottom, y + 1)};
            }
    // Drawn in (width - 1) x (height - 1) pixels (unscaled: the grid unit is the text height),
    // centred in the head's column below the name.
    EXPECT_EQ(red, 39 * 59);
    EXPECT_EQ(seen.Width(), 39);
    EXPECT_GT(seen.left, head.left);
    EXPECT_LT(seen.right, head.right);
    EXPECT_GT(seen.top, head.top);

    // On a printer the picture comes from its file, unscaled.
    const std::string dir = laddertest::TempDir() + "/";
    std::ofstream(dir + "MOD.bmp", std::ios::binary) << laddertest::MakeBmp(40, 60, 0xFF0000);
    host.folders = {dir + "nothing/", dir};
    laddertest::FakeCanvas printer;
    printer.raster = false;
    box.MeasureWidth(printer, 0);
    box.Draw(printer, 350, 30, nullptr, 1);
    int bitmaps = 0;
    for (const auto &call : printer.calls)
        if (call.kind == "bitmap") {
            ++bitmaps;
            EXPECT_EQ(call.rect.Width(), 40);
            EXPECT_EQ(call.rect.Height(), 60);
        }
    EXPECT_EQ(bitmaps, 1);
}

// Eight contacts in series with the right rail 30 grid units out: the series continues on three
// lines of three, three and two contacts inside the rail, joined down its right side.
TEST_F(Render, WrappedRungStaysInsideTheRail)
{
    const int u = 16;
    Paint().gridUnit = u;
    auto *series = new LDAnd();
    for (int i = 0; i < 8; ++i)
        series->Append(new LDContact(("E0." + std::to_string(i)).c_str()));
    LDAssign rung("A1.0", series);
    QImage image(40 * u, 12 * u, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QPainterCanvas canvas(painter);
    const int plainRows = rung.MeasureHeight(1);
    Paint().rungWidth = 30 * u;
    Paint().wrapRungs = true;
    EXPECT_EQ(rung.MeasureHeight(1), plainRows) << "without a measuring canvas the plain height";
    Paint().measureCanvas = &canvas;
    EXPECT_EQ(rung.MeasureHeight(1), 9) << "three lines of contacts";
    EXPECT_EQ(series->MeasureWidthWrapped(canvas, 19 * u), 17 * u) << "three contacts, a lead-in and the turn";
    // A parallel stacks its branches' wrapped heights and takes the widest wrapped branch.
    LDOr parallel;
    parallel.Append(series->Clone());
    parallel.Append(new LDContact("E1.0"));
    EXPECT_EQ(parallel.MeasureHeightWrapped(canvas, 19 * u), 9 + 3);
    EXPECT_EQ(parallel.MeasureWidthWrapped(canvas, 19 * u), 17 * u);
    const int width = rung.MeasureWidth(canvas, 1);
    EXPECT_EQ(width, 30 * u) << "inside the rail";
    rung.Draw(canvas, width + 1, 0, nullptr, 1);
    painter.end();
    const QString path = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE_DIR"));
    if (!path.isEmpty())
        image.save(path + QStringLiteral("/wrapped.png"));

    // The contacts' left bars: line k starts 2u in, contact j of a line 5u further each.
    const int r = Paint().textRows;
    for (int line = 0; line < 3; ++line) {
        const int row = (line * (r + 2) + r + 1) * u;
        for (int j = 0; j < (line < 2 ? 3 : 2); ++j) {
            SCOPED_TRACE(testing::Message() << "line " << line << " contact " << j);
            const int bar = 2 * u + 5 * j * u + 2 * u;
            EXPECT_GE(longestRun(image, bar, row - u, row + u), u - 1);
        }
    }
    // No fourth contact on the first line: there only the connection to the coils runs.
    EXPECT_LT(longestRun(image, 2 * u + 15 * u + 2 * u, u, 3 * u), 3);
    // The turn down from each line runs at u/2 before the series' right end (u + 17u).
    const int turn = 18 * u - u / 2;
    EXPECT_GE(longestRun(image, turn, 2 * u, 3 * u + 1), u);
    EXPECT_GE(longestRun(image, turn, 5 * u, 6 * u + 1), u);
    // Nothing right of the right rail.
    for (int y = 0; y < image.height(); ++y)
        for (int x = width + 4; x < image.width(); ++x)
            ASSERT_FALSE(dark(image, x, y)) << x << "," << y;
}

// An operand the project model does not know is red wherever it is drawn: on a contact and in a
// box input alike; a known one is not.
TEST_F(Render, UnknownOperandsAreRedInBoxInputs)
{
    Paint().gridUnit = 16;
    ASSERT_TRUE(Host().IsKnownOperand("MW1"));
    ASSERT_FALSE(Host().IsKnownOperand("Pump"));
    auto redIn = [](const QImage &image, const LRect &r) {
        int red = 0;
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, image.height()); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, image.width()); ++x) {
                const QColor c(image.pixel(x, y));
                red += c.red() > 150 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        return red;
    };
    NewBoxExpr box("+", nullptr, new OperandExpr("Pump"), false);
    box.ApplyFieldText("+", nullptr, nullptr);
    static_cast<OperandExpr *>(box.GetInput(1))->GetText().Assign("MW1");
    const QImage image = drawnBox(box);
    LRect unknown;
    LRect known;
    box.GetInput(0)->GetFieldRect(0, unknown);
    box.GetInput(1)->GetFieldRect(0, known);
    EXPECT_GT(redIn(image, unknown), 5);
    EXPECT_EQ(redIn(image, known), 0);
}
