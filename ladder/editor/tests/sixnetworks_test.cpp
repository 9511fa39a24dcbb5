// A program of six networks saved, loaded and shown in the editor: the picture the user sees,
// checked where the rails and number boxes must be.
#include "ladder/editor/laddereditorwidget.h"
#include "ladder/tests/pixels.h"

#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/outputitem.h"
#include "ladder/paintparams.h"
#include "ladder/qpaintercanvas.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

OutputItem *coil(const char *text, int flags)
{
    auto *item = new OutputItem(text);
    item->SetAllFlags(flags);
    return item;
}

// The six rungs differ in inputs, coils, labels and comment length, which gives the picture test
// networks of different shapes to tell apart.
void buildProgram(NetworkListWindow &list)
{
    auto *first = new Network(new LDAssign("A0.0", new LDContact("E0.0")), "START");
    first->GetComment().Assign("Pump on");
    list.AppendNetwork(first);

    auto *parallel = new LDOr();
    parallel->Append(new LDContact("E1.0"));
    parallel->Append(new LDContact("E1.1"));
    auto *series = new LDAnd();
    series->Append(parallel);
    series->Append(new LDContact("E1.2"));
    auto *second = new LDAssign("???", series);
    second->GetCoils().RemoveAll(true);
    second->GetCoils().Append(coil("A1.0", OutputItem::SetReset));
    list.AppendNetwork(new Network(second));

    auto *withBox = new LDAnd();
    withBox->Append(new LDContact("E2.0"));
    auto *box = new NewBoxExpr("+", nullptr, new OperandExpr("MW1"), false);
    box->AppendInput(new OperandExpr("MW2"));
    withBox->Append(box);
    list.AppendNetwork(new Network(new LDAssign("A2.0", withBox)));

    auto *fourth = new LDAssign("A3.0", new LDContact("E3.0"));
    // Here the A3.0 coil stays, and the inverted one joins it as the second.
    fourth->GetCoils().Append(coil("A3.1", OutputItem::Inverted));
    auto *commented = new Network(fourth);
    commented->GetComment().Assign("Two coils\r\nsecond one negated\r\nthird line");
    list.AppendNetwork(commented);

    auto *fifth = new LDAssign("???", new LDContact("E4.0"));
    fifth->GetCoils().RemoveAll(true);
    fifth->GetCoils().Append(coil("START", OutputItem::Jump));
    list.AppendNetwork(new Network(fifth));

    auto *sixth = new LDAssign("A5.0", new LDContact("E5.0"));
    sixth->GetCoils().Append(coil("", OutputItem::Return));
    list.AppendNetwork(new Network(sixth, "END"));
}

using laddertest::dark;
using laddertest::longestRun;

} // namespace

TEST(SixNetworks, SavedLoadedAndShownCleanly)
{
    QTemporaryDir dir;
    const std::string path = QString(dir.path() + QStringLiteral("/SIX.KOP")).toStdString();
    {
        // The original lives in its own scope and is gone before loading, so what is shown below
        // can only come from the file.
        NetworkListWindow original;
        buildProgram(original);
        ASSERT_EQ(original.SaveFile(path), 1);
        original.DestroyNetworks();
    }
    NetworkListWindow list;
    ASSERT_EQ(list.LoadFile(path), 1);
    // The loops below index networks 0 to 5, so a wrong count must end the test here.
    ASSERT_EQ(list.GetCount(), 6);
    LadderEditorWidget widget(list);
    widget.resize(1000, 1000);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const QImage image = widget.grab().toImage();
    const QString pictures = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE_DIR"));
    if (!pictures.isEmpty())
        image.save(pictures + QStringLiteral("/six-networks.png"));
    // With a scroll bar, part of the program would lie outside the picture and the pixel checks
    // below would look at rows that are not there.
    ASSERT_FALSE(widget.VerticalBar()->isVisible()) << "the whole program is shown";

    // Measuring needs a canvas but draws nothing of interest, so one pixel is enough. The widget's
    // font is set because the widths depend on it.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    painter.setFont(widget.font());
    QPainterCanvas canvas(painter);
    const int u = GridUnit();
    const int numberWidth = Paint().numberColumnWidth;
    std::vector<int> tops;
    std::vector<int> heights;
    std::vector<int> rails;
    for (int i = 0; i < 6; ++i) {
        int top = 0;
        int height = 0;
        list.GetNetworkTop(i, top, height);
        tops.push_back(top);
        heights.push_back(height);
        // Expected x of the right rail: the rung's measured width, moved right by the number
        // column and two pixels.
        rails.push_back(list.GetNetwork(i)->GetRoot()->MeasureWidth(canvas, 1) + numberWidth + 2);
    }
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The raised number box: white along its top, black along its bottom.
        EXPECT_EQ(image.pixel(numberWidth / 2, tops[i]), QColor(Qt::white).rgb());
        EXPECT_TRUE(dark(image, numberWidth / 2, tops[i] + heights[i] - 1));
        int column = -1;
        // The expected position may be off by one. For 200 the columns 199, 200 and 201 are tried,
        // and the first dark one is taken as the rail.
        for (int x = rails[i] - 1; x <= rails[i] + 1 && column < 0; ++x)
            if (dark(image, x, tops[i] + heights[i] - 3))
                column = x;
        ASSERT_GE(column, 0) << "no right rail at the network's bottom";
        for (int j = 0; j < 6; ++j) {
            // Rails this close cannot be told apart, since the other network's own rail could be
            // dark in the tested column. From a distance of 3 they can: with 200 and 203, the
            // found column is at most 201 and the other rail at least 202.
            if (j == i || std::abs(rails[j] - rails[i]) <= 2)
                continue;
            // Wires and symbols may darken a short piece of the column, so only a long unbroken
            // run counts as a rail passing through.
            EXPECT_LT(longestRun(image, column, tops[j], tops[j] + heights[j]), 2 * u)
                << "network " << i + 1 << "'s rail crosses network " << j + 1;
        }
    }
}
