/*
 * Drives the editor widget with synthetic mouse and key events over small programs built in
 * memory, then checks the result in the element tree, the generated text form or the painted
 * pixels. Contacts know their rectangles only after painting has laid the rung out, so the tests
 * that click on a contact grab the widget first, then ask the contact for its rectangle and aim at
 * the centre. The number formatting test needs no widget at all. Pictures are saved only when an
 * environment variable names a place for them.
 */
#include "ladder/editor/laddereditorwidget.h"

#include "ladder/ladderclipboard.h"
#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/memserdev.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/newboxexpr.h"
#include "ladder/operandexpr.h"
#include "ladder/paintparams.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// Flattens the whole program into one string, so a single comparison notices a change in
// structure, labels, comments or operands alike.
std::string textForm(NetworkListWindow &list)
{
    MEMSERDEV text;
    list.GenerateProgramCode(text);
    return text.GetBytes();
}

QPoint centre(const LRect &r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// A program of one rung: E0.0 and E0.1 in parallel, then E0.2, in front of A1.0.
void fill(NetworkListWindow &list)
{
    // The parallel pair becomes member 0 of the series and E0.2 member 1, which is why the tests
    // on this program ask contactAt for member 1.
    auto *parallel = new LDOr();
    parallel->Append(new LDContact("E0.0"));
    parallel->Append(new LDContact("E0.1"));
    auto *series = new LDAnd();
    series->Append(parallel);
    series->Append(new LDContact("E0.2"));
    auto *rung = new LDAssign("A1.0", series);
    auto *network = new Network(rung, "START");
    network->GetComment().Assign("Pump on");
    list.AppendNetwork(network);
}

// The casts are unchecked: network 0 must have an LDAssign root fed by an LDAnd, and the member
// must be a contact. In the program from fill, member 0 is an LDOr and must not be asked for.
// Callers look the contact up again after an edit or undo instead of relying on the old element
// surviving it.
LDContact *contactAt(NetworkListWindow &list, int member)
{
    auto *rung = static_cast<LDAssign *>(list.GetNetwork(0)->GetRoot());
    return static_cast<LDContact *>(static_cast<LDAnd *>(rung->GetInput())->GetAt(member));
}

} // namespace

TEST(LadderEditorWidget, EditsAFieldInPlace)
{
    NetworkListWindow list;
    fill(list);
    LadderEditorWidget widget(list);
    widget.resize(700, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.grab();
    LRect field;
    contactAt(list, 1)->GetFieldRect(0, field);
    QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, centre(field));
    // The cast gives null both when no edit is open and when the open one is not a line edit, so
    // the assertion below covers both cases.
    auto *edit = qobject_cast<QLineEdit *>(widget.OpenEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("E0.2"));
    edit->setText(QStringLiteral("E3.3"));
    // Return goes to the edit, not to the widget; it commits the text and closes the edit, so the
    // pointer must not be used after this.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(widget.OpenEdit(), nullptr);
    EXPECT_EQ(contactAt(list, 1)->GetOperand().str(), "E3.3");
    EXPECT_TRUE(widget.Editor().IsModified());
    // Undo brings the old operand back, redo the new one.
    QTest::keyClick(&widget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(contactAt(list, 1)->GetOperand().str(), "E0.2");
    QTest::keyClick(&widget, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(contactAt(list, 1)->GetOperand().str(), "E3.3");
}

TEST(LadderEditorWidget, CommandsByKeyAndUndo)
{
    NetworkListWindow list;
    fill(list);
    LadderEditorWidget widget(list);
    widget.resize(900, 400);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.grab();
    const std::string before = textForm(list);
    LRect symbol;
    contactAt(list, 1)->GetBounds(symbol);
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, centre(symbol));
    // The key command below acts on the selected element, so the test stops here if the click did
    // not select E0.2.
    ASSERT_EQ(widget.Editor().GetEditInfo().element, contactAt(list, 1));
    QTest::keyClick(&widget, Qt::Key_P);
    EXPECT_EQ(textForm(list), "\r\n\"\"*** 0001 ***\r\n#START;\r\n\"\"Pump on\r\n"
                              "w(( E0.0\r\no E0.1\r\n)\r\nu( E0.2\r\no :???;\r\n)\r\n)\r\nq A1.0\r\n");
    widget.grab();
    QTest::keyClick(&widget, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(textForm(list), before);
    // A label edit takes at most nine characters.
    QTest::mouseDClick(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(60, 3));
    auto *label = qobject_cast<QLineEdit *>(widget.OpenEdit());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->maxLength(), 9);
    QTest::keyClick(label, Qt::Key_Escape);
    EXPECT_EQ(widget.OpenEdit(), nullptr);
    ClearLadderClipboard();
}

TEST(LadderEditorWidget, TypedNumbers)
{
    // With false as second argument, whole numbers and $ numbers gain a leading @, while a decimal
    // point yields two decimals and the suffix s, so 2.5 and 2.5s both give 2.50s. A whole number
    // that already has its s stays as typed, as does an operand name. With true, the plain 5 is
    // left alone.
    EXPECT_EQ(NetworkListEditor::FormatTypedNumber("5", false), "@5");
    EXPECT_EQ(NetworkListEditor::FormatTypedNumber("2.5s", false), "2.50s");
    EXPECT_EQ(NetworkListEditor::FormatTypedNumber("2.5", false), "2.50s");
    EXPECT_EQ(NetworkListEditor::FormatTypedNumber("10s", false), "10s");
    EXPECT_EQ(NetworkListEditor::FormatTypedNumber("5", true), "5");
    EXPECT_EQ(NetworkListEditor::FormatTypedNumber("$1F", false), "@$1F");
    EXPECT_EQ(NetworkListEditor::FormatTypedNumber("E1.0", false), "E1.0");
}

// One picture of a rendered network with contacts, parallel branches, a box and coils.
TEST(LadderEditorWidget, Picture)
{
    NetworkListWindow list;
    fill(list);
    // The rung starts without an input; the series is attached with SetInput once it is complete.
    auto *rung = new LDAssign("A2.0", nullptr);
    auto *series = new LDAnd();
    series->Append(new LDContact("E1.0"));
    auto *box = new NewBoxExpr("+", nullptr, new OperandExpr("MW1"), false);
    box->ApplyFieldText("+", nullptr, nullptr);
    series->Append(box);
    rung->SetInput(series);
    // Appending keeps the A2.0 coil from the constructor, so the rung ends in two coils.
    auto *set = new OutputItem("A2.1");
    set->SetAllFlags(OutputItem::SetReset);
    rung->GetCoils().Append(set);
    list.AppendNetwork(new Network(rung));
    LadderEditorWidget widget(list);
    widget.resize(800, 400);
    const QImage image = widget.grab().toImage();
    // This variable holds the full file name of the picture, whereas LADDER_PICTURE_DIR in the
    // later tests holds a directory.
    const QString path = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE"));
    if (!path.isEmpty())
        image.save(path);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    // A deliberately loose lower bound: a blank white picture counts 0 dark pixels, while exact
    // counts would shift with the font.
    EXPECT_GT(dark, 500);
}

namespace {

// Sends a mouse move with the left button held (QTest's moves carry no buttons).
void dragMouseTo(QWidget &widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A move changes no button, hence NoButton as the cause, while the held state says LeftButton.
    // The event is sent rather than posted, so the widget has handled it by the time the helper
    // returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                     modifiers);
    QApplication::sendEvent(&widget, &move);
}

} // namespace

// Dragging the first contact in front of the third moves it there; the marker under the mouse
// lights up while dragging; a drop beside the coils is refused and changes nothing.
TEST(LadderEditorWidget, DragsAContactInFrontOfAnother)
{
    NetworkListWindow list;
    auto *series = new LDAnd();
    for (const char *name : {"E0.0", "E0.1", "E0.2"})
        series->Append(new LDContact(name));
    list.AppendNetwork(new Network(new LDAssign("A1.0", series)));
    LadderEditorWidget widget(list);
    widget.resize(900, 300);
    widget.show();
    widget.grab(); // lays the rung out
    const int u = GridUnit();
    LRect from;
    LRect to;
    LRect toField;
    contactAt(list, 0)->GetBounds(from);
    contactAt(list, 2)->GetBounds(to);
    contactAt(list, 2)->GetFieldRect(0, toField);
    const QPoint press = centre(from);
    // The marker in front of a contact sits one unit into it, on its connection row.
    const QPoint marker(toField.left - 3 + u, (to.top + to.bottom) / 2);

    // Set by the signal and never reset, so it must still be false after the refused drop for the
    // later check to prove anything about the second drag.
    bool changed = false;
    QObject::connect(&widget, &LadderEditorWidget::modified, [&] { changed = true; });
    // Beside the coils a contact is refused.
    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, press);
    // The first move only leaves the press point and the second reaches the target, so the drag is
    // already under way on arrival.
    dragMouseTo(widget, press + QPoint(20, 0));
    dragMouseTo(widget, QPoint(widget.width() - 20, marker.y()));
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, QPoint(widget.width() - 20, marker.y()));
    EXPECT_FALSE(changed);
    EXPECT_EQ(textForm(list).find("E0.0") < textForm(list).find("E0.1"), true);

    QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, press);
    dragMouseTo(widget, press + QPoint(20, 0));
    dragMouseTo(widget, marker);
    // This must happen with the button still down, because releasing ends the drag. The painting
    // also matters for the drop itself: an element drops on the marker that was under the mouse
    // when it was last drawn.
    const QImage picture = widget.grab().toImage();
    const QString dir = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE_DIR"));
    if (!dir.isEmpty())
        picture.save(dir + QStringLiteral("/dropmarker.png"));
    EXPECT_EQ(picture.pixelColor(marker), QColor(0, 255, 0)) << "the marker under the mouse is lit";
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, marker);
    EXPECT_TRUE(changed);
    const std::string text = textForm(list);
    const size_t a = text.find("E0.0");
    const size_t b = text.find("E0.1");
    const size_t c = text.find("E0.2");
    // npos is the largest size_t, so a missing E0.0 would pass the first comparison below; its
    // presence is settled beforehand.
    ASSERT_NE(a, std::string::npos);
    EXPECT_LT(b, a) << text;
    EXPECT_LT(a, c) << text;
    EXPECT_EQ(text.find("E0.0", a + 1), std::string::npos) << "moved, not copied";
    // One undo step brings the rung back.
    ASSERT_TRUE(widget.Editor().Undo());
    const std::string back = textForm(list);
    EXPECT_LT(back.find("E0.0"), back.find("E0.1")) << back;
}

// With wrapping on, the window measures a long rung with its font: the rung takes three lines of
// contacts inside the rail.
TEST(LadderEditorWidget, WrapsALongRungAtTheRail)
{
    NetworkListWindow list;
    auto *series = new LDAnd();
    for (int i = 0; i < 8; ++i)
        series->Append(new LDContact(("E0." + std::to_string(i)).c_str()));
    list.AppendNetwork(new Network(new LDAssign("A1.0", series)));
    LadderEditorWidget widget(list);
    widget.resize(900, 400);
    // Taken before wrapping is switched on, as the baseline for the row count below.
    const int plainRows = list.GetNetwork(0)->GetRows();
    // Paint() hands out a reference to settings that the widget reads too, so changes here reach
    // beyond this test. They are put back before the checks.
    PaintParams &p = Paint();
    p.wrapRungs = true;
    p.rungWidth = 30 * GridUnit();
    widget.grab();
    const QImage image = widget.grab().toImage();
    const int rows = list.GetNetwork(0)->GetRows();
    p.wrapRungs = false;
    p.rungWidth = 0;
    const QString dir = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE_DIR"));
    if (!dir.isEmpty())
        image.save(dir + QStringLiteral("/wrappedwindow.png"));
    // Each line of contacts takes three rows, so two further lines add 2 * 3 = 6. For the same
    // reason the third line starts below six grid units.
    EXPECT_EQ(rows, plainRows + 6) << "two more lines of contacts";
    LRect last;
    // The bounds come from the last painting, so they still describe the wrapped layout although
    // wrapping is off again.
    contactAt(list, 7)->GetBounds(last);
    EXPECT_GT(last.top, 6 * GridUnit()) << "the last contact is on the third line";
    EXPECT_LT(last.right, p.numberColumnWidth + 30 * GridUnit());
}
