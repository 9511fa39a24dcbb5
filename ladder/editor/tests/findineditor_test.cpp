/*
 * Builds a small two-rung program and drives search, replace and the in-place edit keys over it,
 * first through NetworkListEditor alone and then through the Qt widget. A FindRequest carries the
 * options and texts, a FindState the count of replacements, and a found occurrence stays open as
 * the editor's current edit. That open edit is where the next search goes on, so the order of
 * calls on one editor matters. Tests that must start from the top make a new editor or reset the
 * edit info and select the first network.
 */
#include "ladder/editor/laddereditorwidget.h"

#include "ladder/ldassign.h"
#include "ladder/ldcontact.h"
#include "ladder/ldoperator.h"
#include "ladder/memserdev.h"
#include "ladder/network.h"
#include "ladder/networklistwindow.h"
#include "ladder/outputitem.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace ladder;

namespace {

// The whole program as text lets one comparison catch a wrong change in any field that is written
// out, not just in the field a test looks at.
std::string networksText(NetworkListWindow &list)
{
    MEMSERDEV text;
    list.GenerateProgramCode(text);
    return text.GetBytes();
}

// Two rungs: START with E0.0 and E0.1 in series onto A1.0; then E0.10 onto A2.0.
void fillNetworks(NetworkListWindow &list)
{
    auto *series = new LDAnd();
    series->Append(new LDContact("E0.0"));
    series->Append(new LDContact("E0.1"));
    auto *first = new Network(new LDAssign("A1.0", series), "START");
    first->GetComment().Assign("Pump on");
    list.AppendNetwork(first);
    // E0.10 begins with E0.1, so a search for part of a field hits both rungs while a whole-field
    // search stops at the first.
    list.AppendNetwork(new Network(new LDAssign("A2.0", new LDContact("E0.10"))));
}

// The cast is unchecked and holds because fillNetworks gives both networks an LDAssign as root; n
// counts from 0.
LDAssign *assignAt(NetworkListWindow &list, int n)
{
    return static_cast<LDAssign *>(list.GetNetwork(n)->GetRoot());
}

// Fits the first rung only, whose input is an LDAnd: member 0 is E0.0 and member 1 is E0.1. The
// second rung's input is a lone contact, for which the inner cast would be wrong.
LDContact *contact(NetworkListWindow &list, int member)
{
    return static_cast<LDContact *>(static_cast<LDAnd *>(assignAt(list, 0)->GetInput())->GetAt(member));
}

class ReadOnlyEditor : public NetworkListEditor
{
public:
    using NetworkListEditor::NetworkListEditor;
    bool IsReadOnly() const override { return true; }
};

} // namespace

TEST(FindInEditor, FindsFieldByFieldInBothDirections)
{
    NetworkListWindow list;
    fillNetworks(list);
    NetworkListEditor editor(list);
    // Case is ignored without CaseSensitive, so "a" hits START, A1.0 and A2.0, and neither the
    // comment nor a contact holds the letter.
    FindRequest request{FindRequest::Forward | FindRequest::StartBehind, "a", {}};
    // Forward: the label, then the coils, then the contacts of each rung.
    const String *expected[] = {&list.GetNetwork(0)->GetLabel(), &assignAt(list, 0)->GetCoils().GetAt(0)->GetName(),
                                &assignAt(list, 1)->GetCoils().GetAt(0)->GetName()};
    for (const String *field : expected) {
        // The state is new for each search, so the place to go on from can only come from the
        // editor. Fields are compared by address, which tells apart fields of equal text.
        FindState state;
        ASSERT_TRUE(editor.FindNext(request, state));
        EXPECT_EQ(editor.GetEditInfo().field, field);
        EXPECT_TRUE(editor.IsEditOpen());
        EXPECT_FALSE(editor.IsEditModified());
    }
    EXPECT_EQ(editor.GetSelectedNetwork(), 1);
    // Backward from the last coil: past the second rung's contact to the first rung's coil.
    request.options = FindRequest::StartBehind;
    FindState back;
    // Leaving out Forward turns the search round. E0.10 holds no "a", so the hit before A2.0 is
    // A1.0.
    ASSERT_TRUE(editor.FindNext(request, back));
    EXPECT_EQ(editor.GetEditInfo().field, expected[1]);
    EXPECT_EQ(editor.GetSelectedNetwork(), 0);
    // Nothing further forward from the end.
    request = {FindRequest::Forward | FindRequest::StartBehind, "E0.1", {}};
    FindState first;
    // The edit still stands in the coil A1.0, and the contacts follow the coils, so E0.1 of the
    // same rung comes next.
    ASSERT_TRUE(editor.FindNext(request, first));
    EXPECT_EQ(editor.GetEditInfo().field, &contact(list, 1)->GetOperand());
    FindState second;
    ASSERT_TRUE(editor.FindNext(request, second)) << "E0.10 holds the text too";
    EXPECT_EQ(editor.GetSelectedNetwork(), 1);
    FindState none;
    // The search does not wrap round: if it did, it would find E0.1 of the first rung again.
    EXPECT_FALSE(editor.FindNext(request, none));
    EXPECT_FALSE(editor.IsModified());
}

TEST(FindInEditor, WholeFieldAndCase)
{
    NetworkListWindow list;
    fillNetworks(list);
    NetworkListEditor editor(list);
    FindRequest request{FindRequest::Forward | FindRequest::StartBehind | FindRequest::WholeField, "e0.1", {}};
    FindState state;
    ASSERT_TRUE(editor.FindNext(request, state));
    EXPECT_EQ(editor.GetEditInfo().field, &contact(list, 1)->GetOperand());
    FindState next;
    EXPECT_FALSE(editor.FindNext(request, next)) << "E0.10 is not the whole field";
    // A fresh editor has no earlier hit to start behind, so the failure below comes from the case
    // of "e" alone.
    NetworkListEditor exact(list);
    FindRequest cased{FindRequest::Forward | FindRequest::CaseSensitive, "e0.1", {}};
    FindState casedState;
    EXPECT_FALSE(exact.FindNext(cased, casedState));
}

TEST(FindInEditor, ReplaceAllCountsAndCommits)
{
    NetworkListWindow list;
    fillNetworks(list);
    NetworkListEditor editor(list);
    FindRequest request{FindRequest::Forward | FindRequest::ReplaceAll, "E0.", "E1."};
    FindState state;
    EXPECT_TRUE(editor.FindNext(request, state));
    // One hit each in E0.0, E0.1 and E0.10.
    EXPECT_EQ(state.count, 3);
    EXPECT_FALSE(editor.IsEditOpen());
    EXPECT_TRUE(editor.IsModified());
    EXPECT_EQ(networksText(list), "\r\n\"\"*** 0001 ***\r\n#START;\r\n\"\"Pump on\r\nw( E1.0\r\nu E1.1\r\n)\r\nq A1.0\r\n"
                              "\r\n\"\"*** 0002 ***\r\nw E1.10\r\nq A2.0\r\n");
    // Replacing A by XYZ in A+A: positions move by the difference of the lengths.
    contact(list, 0)->GetOperand().Assign("A+A");
    NetworkListEditor second(list);
    FindRequest grow{FindRequest::Forward | FindRequest::ReplaceAll | FindRequest::CaseSensitive, "A", "XYZ"};
    FindState grown;
    // In "A+A" the first replacement adds two characters, so the second A is found at position 4
    // instead of 2.
    EXPECT_TRUE(second.FindNext(grow, grown));
    EXPECT_EQ(contact(list, 0)->GetOperand().str(), "XYZ+XYZ");
    EXPECT_EQ(assignAt(list, 0)->GetCoils().GetAt(0)->GetName().str(), "XYZ1.0");
    EXPECT_EQ(list.GetNetwork(0)->GetLabel().str(), "STXYZRT");
    // One in START, one in A1.0, two in A+A and one in A2.0; the "a" search must respect case for
    // this sum.
    EXPECT_EQ(grown.count, 5);
    // Every commit is a step of the undo stack.
    EXPECT_TRUE(second.Undo());
    EXPECT_EQ(assignAt(list, 1)->GetCoils().GetAt(0)->GetName().str(), "A2.0");
}

TEST(FindInEditor, ReplaceOneThenShowsTheNext)
{
    NetworkListWindow list;
    fillNetworks(list);
    list.GetNetwork(0)->GetComment().Assign("a a");
    NetworkListEditor editor(list);
    // The capital A in START does not match, so the comment is the first field with a hit.
    FindRequest request{FindRequest::Forward | FindRequest::ReplaceOne | FindRequest::CaseSensitive, "a", "b"};
    FindState state;
    ASSERT_TRUE(editor.FindNext(request, state));
    EXPECT_EQ(state.count, 1);
    EXPECT_EQ(editor.GetEditInfo().field, &list.GetNetwork(0)->GetComment());
    std::string text;
    int start = 0;
    int end = 0;
    bool changed = false;
    // Reads the open edit without a widget. The first "a" is already replaced and the second, from
    // 2 to 3, is selected; the changed flag shows that the edit differs from the stored comment.
    editor.TakeOverEdit(text, start, end, changed);
    EXPECT_EQ(text, "b a");
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 3);
    EXPECT_TRUE(changed);
    // FindNext clears the flag in the caller's request, so passing the same request again would
    // not replace anything more.
    EXPECT_EQ(request.options & FindRequest::ReplaceOne, 0) << "later occurrences are only shown";
    // A replacement that leaves a field without a further match goes on to
    // the next field and stops there.
    list.GetNetwork(0)->GetComment().Assign("none");
    NetworkListEditor next(list);
    FindRequest one{FindRequest::Forward | FindRequest::ReplaceOne | FindRequest::CaseSensitive, "A1", "Q1"};
    FindState oneState;
    // False means that no further A1 was found to show, not that nothing was replaced: the coil
    // below has its new name.
    EXPECT_FALSE(next.FindNext(one, oneState));
    EXPECT_EQ(assignAt(list, 0)->GetCoils().GetAt(0)->GetName().str(), "Q1.0");
}

TEST(FindInEditor, ReadOnlyFindsNothingToOpen)
{
    NetworkListWindow list;
    fillNetworks(list);
    ReadOnlyEditor editor(list);
    FindRequest request{FindRequest::Forward | FindRequest::ReplaceAll, "E0", "X"};
    FindState state;
    // ReplaceAll is used on a text that does occur, so the zero count and the unchanged operand
    // are due to IsReadOnly.
    EXPECT_FALSE(editor.FindNext(request, state));
    EXPECT_EQ(state.count, 0);
    EXPECT_EQ(contact(list, 0)->GetOperand().str(), "E0.0");
}

TEST(FindInEditor, WidgetShowsTheOccurrence)
{
    NetworkListWindow list;
    fillNetworks(list);
    LadderEditorWidget widget(list);
    widget.resize(700, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    FindRequest request{FindRequest::Forward | FindRequest::StartBehind, "0.1", {}};
    ASSERT_TRUE(widget.Find(request));
    auto *edit = qobject_cast<QLineEdit *>(widget.OpenEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("E0.1"));
    // Only the occurrence is selected, characters 1 to 3 of E0.1, not the whole field.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("0.1"));
    // The next search commits the open edit and goes on behind it.
    edit->setText(QStringLiteral("E0.5"));
    ASSERT_TRUE(widget.Find(request));
    EXPECT_EQ(contact(list, 1)->GetOperand().str(), "E0.5");
    // The edit control must be fetched again, since the search closed the one that the old pointer
    // named.
    edit = qobject_cast<QLineEdit *>(widget.OpenEdit());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("E0.10"));
    widget.EndEdit(true);
}

TEST(EditKeys, MappingOfTheInPlaceEdit)
{
    NetworkListWindow list;
    fillNetworks(list);
    LadderEditorWidget widget(list);
    widget.resize(700, 300);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QSignalSpy commands(&widget, &LadderEditorWidget::editCommand);
    // Puts the search back to the start for every case; otherwise it could go on from the last hit
    // and open E0.10. As "E0.1" is the whole field, the edit opens with all its text selected.
    // SelectNetwork counts from 1, unlike GetSelectedNetwork.
    auto open = [&]() -> QLineEdit * {
        FindRequest request{FindRequest::Forward, "E0.1", {}};
        widget.Editor().GetEditInfo() = EditInfo{};
        widget.Editor().SelectNetwork(1);
        if (!widget.Find(request))
            return nullptr;
        return qobject_cast<QLineEdit *>(widget.OpenEdit());
    };
    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int cursor; // -1: the whole text stays selected
        int command;
        bool closes;
    };
    // Left and Right leave the field only at its ends: in the four characters of E0.1 that is
    // cursor 0 for Left and 4 for Right. A command of 0 means that no signal may come.
    const Case cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, -1, EditKeyForward, true},
        {Qt::Key_Backtab, Qt::ShiftModifier, -1, EditKeyPrevious, true},
        {Qt::Key_Return, Qt::NoModifier, -1, EditKeyNext, true},
        {Qt::Key_Escape, Qt::NoModifier, -1, EditKeyEscape, true},
        {Qt::Key_Left, Qt::NoModifier, 0, EditKeyPrevious, false},
        {Qt::Key_Left, Qt::NoModifier, 2, 0, false},
        {Qt::Key_Right, Qt::NoModifier, 4, EditKeyForward, false},
        {Qt::Key_Right, Qt::NoModifier, 1, 0, false},
        {Qt::Key_Up, Qt::NoModifier, 2, EditKeyUp, false},
        {Qt::Key_Down, Qt::NoModifier, 2, EditKeyNext, false},
    };
    for (const Case &c : cases) {
        QLineEdit *edit = open();
        ASSERT_NE(edit, nullptr);
        if (c.cursor >= 0)
            edit->setCursorPosition(c.cursor);
        // Opening the field comes before this, so only signals of the key itself are counted.
        commands.clear();
        QTest::keyClick(edit, c.key, c.modifiers);
        if (c.command) {
            ASSERT_EQ(commands.count(), 1) << c.key;
            EXPECT_EQ(commands.at(0).at(0).toInt(), c.command) << c.key;
        } else {
            EXPECT_EQ(commands.count(), 0) << c.key;
        }
        EXPECT_EQ(widget.OpenEdit() == nullptr, c.closes) << c.key;
        // The arrow keys report a command but leave the edit open, so it is closed here before the
        // next case.
        widget.EndEdit(true);
        EXPECT_EQ(contact(list, 1)->GetOperand().str(), "E0.1") << "no tab or cancelled text stored";
    }
    // The point is posted and still typed.
    QLineEdit *edit = open();
    ASSERT_NE(edit, nullptr);
    // Moving the cursor drops the selection; with it, the typed point would replace the whole
    // text.
    edit->setCursorPosition(4);
    commands.clear();
    QTest::keyClicks(edit, QStringLiteral("."));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), EditKeyPoint);
    EXPECT_EQ(edit->text(), QStringLiteral("E0.1."));
    // Tab commits what was typed and inserts no tab.
    edit->setText(QStringLiteral("E0.7"));
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(contact(list, 1)->GetOperand().str(), "E0.7");
    // In a comment Return makes a new line and Down moves inside the text until its last line.
    FindRequest comment{FindRequest::Forward, "Pump", {}};
    widget.Editor().GetEditInfo() = EditInfo{};
    widget.Editor().SelectNetwork(1);
    ASSERT_TRUE(widget.Find(comment));
    auto *text = qobject_cast<QPlainTextEdit *>(widget.OpenEdit());
    ASSERT_NE(text, nullptr);
    // textCursor returns a copy, so a move takes effect only through setTextCursor.
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(0);
    text->setTextCursor(cursor);
    commands.clear();
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(commands.count(), 0);
    EXPECT_NE(widget.OpenEdit(), nullptr);
    // Return at position 0 has put an empty line before the text. From there the first Down
    // reaches the second and last line, and only the next one leaves the field.
    cursor = text->textCursor();
    cursor.setPosition(0);
    text->setTextCursor(cursor);
    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_EQ(commands.count(), 0) << "not in the last line";
    QTest::keyClick(text, Qt::Key_Down);
    EXPECT_EQ(commands.count(), 1);
    // Plain Return is taken by the text, so Control with Return ends the edit. The new line is
    // stored as "\r\n".
    QTest::keyClick(text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(widget.OpenEdit(), nullptr);
    EXPECT_EQ(list.GetNetwork(0)->GetComment().str(), "\r\nPump on");
}
