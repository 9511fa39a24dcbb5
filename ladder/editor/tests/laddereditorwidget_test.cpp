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

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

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
    auto *edit = qobject_cast<QLineEdit *>(widget.OpenEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("E0.2"));
    edit->setText(QStringLiteral("E3.3"));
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
    auto *rung = new LDAssign("A2.0", nullptr);
    auto *series = new LDAnd();
    series->Append(new LDContact("E1.0"));
    auto *box = new NewBoxExpr("+", nullptr, new OperandExpr("MW1"), false);
    box->ApplyFieldText("+", nullptr, nullptr);
    series->Append(box);
    rung->SetInput(series);
    auto *set = new OutputItem("A2.1");
    set->SetAllFlags(OutputItem::SetReset);
    rung->GetCoils().Append(set);
    list.AppendNetwork(new Network(rung));
    LadderEditorWidget widget(list);
    widget.resize(800, 400);
    const QImage image = widget.grab().toImage();
    const QString path = QString::fromLocal8Bit(qgetenv("LADDER_PICTURE"));
    if (!path.isEmpty())
        image.save(path);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    EXPECT_GT(dark, 500);
}
