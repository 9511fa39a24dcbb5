// The in-place editors driven with keys: every kind commits with Enter and cancels with Escape,
// refusals keep the edit and show their message, and the row-change veto stays in its own grid.
#include "ui/inplacecblistbox.h"
#include "ui/inplacecheckbox.h"
#include "ui/inplacecombo.h"
#include "ui/inplaceedit.h"
#include "ui/inplacespinbutton.h"
#include "ui/ipaddressctrl.h"
#include "ui/proplistctrl.h"
#include "ui/proplistnotify.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Drives the grid's in-place editors with key and mouse events and records what the owner is told.
// A test adds rows with an editor kind, and onBegin fills the grid's value members when an edit
// begins. Keys then change the editor, and the end notification brings either the new text or null
// for a cancelled edit. The fixture's two handlers collect this in begins, ends and messages, so a
// refusal is seen as a message without an end. Some tests install their own notify handler, and
// then these records no longer grow.
struct EndEdit
{
    PropListNode *node = nullptr;
    std::optional<std::string> text; // nullopt: nothing changed or cancelled
};

// A grid in a shown, active window with an owner that records what it is told.
class GridEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Messages are recorded and answered with 1 at once, so a refused value does not stop the
        // test in a modal box. The handler is global, which is why the previous one is kept for
        // TearDown.
        m_previousBox = SetUiMessageBoxHandler([this](const std::string &text, UINT, UINT) {
            messages.push_back(text);
            return 1;
        });
        window.resize(420, 300);
        auto *layout = new QHBoxLayout(&window);
        grid = new CPropListCtrl(&window);
        layout->addWidget(grid);
        grid->InsertColumn(0, "Name", 150);
        grid->InsertColumn(1, "Value", 200);
        grid->SetNotifyHandler([this](NMHDR *header) { return onNotify(header); });
        window.show();
        window.activateWindow();
        // Focus checks and focus-driven commits depend on the window being active, so nothing may
        // start before this succeeds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void TearDown() override
    {
        // The window outlives the recorders; it must not report into them as it goes.
        grid->SetNotifyHandler(nullptr);
        // onBegin usually captures locals of the test body by reference, and those are already
        // gone when TearDown runs.
        onBegin = nullptr;
        SetUiMessageBoxHandler(m_previousBox);
    }

    // Plays the owner. It returns 0 throughout, which accepts an ending edit; a nonzero answer to
    // the end notification would refuse it.
    LRESULT onNotify(NMHDR *header)
    {
        // Only the label-edit notifications carry an item; the others are smaller records.
        if (header->code != LVN_BEGINLABELEDITA && header->code != LVN_ENDLABELEDITA)
            return 0;
        auto *info = reinterpret_cast<NMLVDISPINFOA *>(header);
        // The item carries its node and not only a row number, so the record still names the right
        // item after rows have moved.
        auto *node = reinterpret_cast<PropListNode *>(info->item.lParam);
        if (header->code == LVN_BEGINLABELEDITA) {
            ++begins;
            if (onBegin)
                onBegin(node);
        } else if (header->code == LVN_ENDLABELEDITA) {
            EndEdit end{node, std::nullopt};
            // The text is copied with its given length, because the recorded string has to outlive
            // the notification.
            if (info->item.pszText)
                end.text = std::string(info->item.pszText, std::size_t(info->item.cchTextMax));
            ends.push_back(end);
            // Storing the accepted text in the cell is the owner's job. Empty text is left out,
            // since a check box commits with an empty string and would otherwise wipe its cell.
            if (end.text && !end.text->empty())
                grid->SetItemText(grid->FindNodeRow(node), 1, end.text->c_str());
        }
        return 0;
    }

    // Adds a row at the top level, at the end. The editor kind is set on the node after insertion,
    // so it must be in place before the row is selected, which is when the editor is chosen.
    PropListNode *addRow(const char *name, int kind, const char *value = "")
    {
        LVITEMA item;
        item.pszText = const_cast<char *>(name);
        PropListNode *node = grid->InsertItem(&item, TVI_ROOT, TVI_LAST);
        node->editorKind = kind;
        grid->SetItemText(grid->FindNodeRow(node), 1, value);
        return node;
    }

    // Selects the row (its editor opens) and puts the focus into the editor with Enter.
    void openAndFocus(PropListNode *node)
    {
        // A failed assertion here leaves only this helper, so the tests go on to check the editor
        // themselves.
        ASSERT_TRUE(grid->SelectItem(node));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
    }

    // Declared before the recorders, so it is destroyed after them; TearDown therefore detaches
    // the handlers that write into them.
    QWidget window;
    CPropListCtrl *grid = nullptr;
    std::vector<std::string> messages;
    std::vector<EndEdit> ends;
    int begins = 0;
    std::function<void(PropListNode *)> onBegin;

private:
    UiMessageBoxHandler m_previousBox;
};

// One editor kind taken through load, commit, refusal and cancel. The reloaded text is formatted
// from the stored value, so it can differ from the typed one: $1F comes back as $1f and -2.5 as
// -2.50.
struct EditCase
{
    const char *name;
    int kind;
    std::function<void(CPropListCtrl &)> setup; // the owner's answer to the begin
    const char *loaded;                         // text the editor shows
    const char *typed;                          // accepted input
    std::function<void(CPropListCtrl &)> check; // members after the accepted input
    const char *refused;                        // refused input
    const char *reloaded;                       // text after Escape: the accepted value again
};

} // namespace

TEST_F(GridEditor, EditKindsCommitWithEnterRefuseBadInputAndCancelWithEscape)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Values are in stored units. The signed row loads 125 with two decimals as 1.25, stores -2.5
    // as -250 and refuses 11, which would be 1100 and above 1000. The percent row shows 50 within
    // 0 to 200 as 25% and stores a typed 50 as 100.
    const std::vector<EditCase> cases = {
        {"text", 1, [](CPropListCtrl &g) { g.m_strValue = "alpha"; g.m_nMaxChars = 6; }, "alpha", "beta",
         [](CPropListCtrl &g) { EXPECT_EQ(g.m_strValue, "beta"); }, "toolongtext", "beta"},
        {"signed", 5, [](CPropListCtrl &g) { g.m_nValue = 125; g.m_nDecimals = 2; g.m_nMin = -1000; g.m_nMax = 1000; },
         "1.25", "-2.5", [](CPropListCtrl &g) { EXPECT_EQ(g.m_nValue, -250); }, "11", "-2.50"},
        {"unsigned", 6, [](CPropListCtrl &g) { g.m_nValue = 7; g.m_nDecimals = 0; g.m_nMinU = 0; g.m_nMaxU = 50; },
         "7", "42", [](CPropListCtrl &g) { EXPECT_EQ(g.m_nValue, 42); }, "51", "42"},
        {"octal", 7, [](CPropListCtrl &g) { g.m_nValue = 8; g.m_nDecimals = 0; }, "010", "017",
         [](CPropListCtrl &g) { EXPECT_EQ(g.m_nValue, 15); }, "17", "017"},
        {"hex", 8, [](CPropListCtrl &g) { g.m_nValue = 255; g.m_nDecimals = 0; }, "$ff", "$1F",
         [](CPropListCtrl &g) { EXPECT_EQ(g.m_nValue, 31); }, "1F", "$1f"},
        {"percent", 9, [](CPropListCtrl &g) { g.m_nValue = 50; g.m_nMinU = 0; g.m_nMaxU = 200; }, "25%", "50",
         [](CPropListCtrl &g) { EXPECT_EQ(g.m_nValue, 100); }, "150", "50%"},
        {"float", 12, [inf](CPropListCtrl &g) { g.m_fValue = 1.5f; g.m_fMin = -inf; g.m_fMax = inf; }, "1.500000",
         "-infinite", [inf](CPropListCtrl &g) { EXPECT_EQ(g.m_fValue, -inf); }, "abc", "-Infinite"},
    };
    for (const EditCase &c : cases) {
        SCOPED_TRACE(c.name);
        grid->DeleteAllItems();
        addRow("first", PLE_NONE, "fixed");
        PropListNode *node = addRow(c.name, c.kind);
        // Set before the row is opened, because the editor loads its text from the members that
        // the begin handler fills.
        onBegin = [&](PropListNode *) { c.setup(*grid); };
        openAndFocus(node);
        CInplaceEdit *edit = GetInplaceEdit(grid);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isVisible());
        ASSERT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text().toStdString(), c.loaded);

        // Accepted: Enter ends the edit, the owner hears the text, the focus goes to the grid.
        ends.clear();
        messages.clear();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].node, node);
        // The owner gets the text as it was typed, while the member already holds the converted
        // value.
        EXPECT_EQ(ends[0].text, std::optional<std::string>(c.typed));
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(grid->hasFocus());
        c.check(*grid);

        // Refused: a message, no end notification, the edit keeps the focus and the text, and
        // the value stays as it was.
        const std::int64_t valueBefore = grid->m_nValue;
        const std::string textBefore = grid->m_strValue;
        const float floatBefore = grid->m_fValue;
        // The committed editor still belongs to the selected row, so Enter in the grid puts the
        // focus back into the same object.
        QTest::keyClick(grid, Qt::Key_Return);
        ASSERT_TRUE(edit->hasFocus());
        ends.clear();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.refused));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text().toStdString(), c.refused);
        // The refused text stays and is fully selected, so the next key typed replaces it.
        EXPECT_EQ(edit->selectedText(), edit->text());
        EXPECT_EQ(grid->m_nValue, valueBefore);
        EXPECT_EQ(grid->m_strValue, textBefore);
        EXPECT_EQ(grid->m_fValue, floatBefore);

        // Escape: the owner hears "no change" and the edit shows the value again.
        QTest::keyClick(edit, Qt::Key_Escape);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_FALSE(ends[0].text.has_value());
        // Escape reloads from the value member, which still holds the last accepted value, and
        // clears the modified mark so that leaving the editor has nothing to commit.
        EXPECT_EQ(edit->text().toStdString(), c.reloaded);
        EXPECT_FALSE(edit->isModified());
        EXPECT_TRUE(grid->hasFocus());
    }
}

TEST_F(GridEditor, SpinButtonStepsTheTextAndStaysOnlyWithARange)
{
    PropListNode *ranged = addRow("ranged", PLE_SIGNED);
    PropListNode *open = addRow("open", PLE_SIGNED);
    // The bounds decide about the spin button: 0 to 6 gives the first row one, while 0 to 0 means
    // no range and gives none.
    onBegin = [&](PropListNode *node) {
        grid->m_nValue = 5;
        grid->m_nMin = node == ranged ? 0 : 0;
        grid->m_nMax = node == ranged ? 6 : 0;
    };
    openAndFocus(ranged);
    CInplaceEdit *edit = GetInplaceEdit(grid);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(grid->GetSpinButton(), nullptr);
    EXPECT_TRUE(grid->GetSpinButton()->isVisible());
    // The Up key steps the text from 5 to 6, the maximum, and counts as a change by the user. A
    // second step would give 7 and is dropped.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), QStringLiteral("6"));
    EXPECT_TRUE(edit->isModified());
    QTest::keyClick(edit, Qt::Key_Up); // beyond the range: nothing
    EXPECT_EQ(edit->text(), QStringLiteral("6"));
    edit->setText(QStringLiteral("x"));
    // The last good position was 6, so a step of -1 gives 5 even though the text cannot be read.
    grid->GetSpinButton()->Step(-1); // not a number: steps from the last position
    EXPECT_EQ(edit->text(), QStringLiteral("5"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(grid->m_nValue, 5);

    // Without a range the spin goes and the edit takes its place.
    grid->SelectItem(open);
    // Fetched again after the row change, because the earlier pointer belongs to the editor of the
    // other row.
    edit = GetInplaceEdit(grid);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(grid->GetSpinButton(), nullptr);
    // With no spin button beside it, the edit reaches the right edge of the value cell.
    EXPECT_EQ(edit->geometry().right(), grid->GetSubItemRect(1, 1, LVIR_LABEL).right());
}

TEST_F(GridEditor, ComboChoosesWithKeys)
{
    PropListNode *node = addRow("colour", PLE_COMBO, "green");
    // The owner fills the choices at the begin and names the current one by index: 1 selects
    // green.
    onBegin = [&](PropListNode *) {
        grid->GetComboBox()->addItems({QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")});
        grid->m_nSelIndex = 1;
    };
    openAndFocus(node);
    CInplaceCombo *combo = grid->GetComboBox();
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->currentText(), QStringLiteral("green"));
    combo->setFocus();

    // The letter selects the entry that starts with it, here blue at index 2. Nothing is reported
    // until Enter, so a user can pass over entries without committing them.
    QTest::keyClicks(combo, QStringLiteral("b"));
    EXPECT_TRUE(ends.empty()); // typing only moves the choice
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text, std::optional<std::string>("blue"));
    EXPECT_EQ(grid->m_nSelIndex, 2);

    ends.clear();
    combo->setFocus();
    QTest::keyClicks(combo, QStringLiteral("r"));
    QTest::keyClick(combo, Qt::Key_Escape);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].text.has_value());
    // The r had moved the choice to red, but the member keeps the committed index 2 after Escape.
    EXPECT_EQ(grid->m_nSelIndex, 2);

    // Through the list: a choice is reported once, a closed list as a cancel.
    combo = grid->GetComboBox();
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    for (bool choose : {true, false}) {
        ends.clear();
        QTest::keyClick(combo, Qt::Key_Down); // opens the list
        // Waiting runs the event loop, so that the list can open and, further down, close and
        // report.
        QTest::qWait(20);
        ASSERT_TRUE(combo->view()->isVisible());
        combo->view()->setCurrentIndex(combo->model()->index(0, 0));
        QTest::keyClick(combo->view(), choose ? Qt::Key_Return : Qt::Key_Escape);
        QTest::qWait(20);
        // Choosing an entry also closes the list, and the two events together must still give one
        // end notification. If the list closes without a choice, the end has no text.
        ASSERT_EQ(ends.size(), 1u);
        if (choose) {
            EXPECT_EQ(ends[0].text, std::optional<std::string>("red"));
            EXPECT_EQ(grid->m_nSelIndex, 0);
        } else {
            EXPECT_FALSE(ends[0].text.has_value());
        }
    }
}

TEST_F(GridEditor, ListButtonOpensAListThatCommitsOrCancels)
{
    PropListNode *node = addRow("mode", PLE_LISTBUTTON, "slow");
    int listBegins = 0;
    // The list is filled at the begin, which comes only when the button is used. Selecting the row
    // alone shows the button and leaves begins at 0.
    onBegin = [&](PropListNode *) {
        ++listBegins;
        for (const char *entry : {"slow", "medium", "fast"})
            grid->GetListBox()->addItem(QString::fromLatin1(entry));
        grid->m_nSelIndex = 0;
    };
    ASSERT_TRUE(grid->SelectItem(node));
    ASSERT_NE(grid->GetButton(), nullptr);
    EXPECT_TRUE(grid->GetButton()->isVisible()); // shown without asking
    EXPECT_EQ(begins, 0);

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return); // acts as a click on the arrow
    CInplaceCBListbox *list = grid->GetListBox();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(listBegins, 1);
    ASSERT_TRUE(list->isVisible());
    ASSERT_TRUE(list->hasFocus());
    // One step down goes from slow at index 0 to medium at index 1. The cell shows it immediately,
    // but the member and the owner follow only with Enter.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(grid->GetItemText(0, 1), "medium"); // the cell follows the list at once
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].text, std::optional<std::string>("medium"));
    EXPECT_EQ(grid->m_nSelIndex, 1);
    EXPECT_FALSE(list->isVisible());

    ends.clear();
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Down);
    // The second opening starts at the committed medium, so one step down reaches fast.
    EXPECT_EQ(grid->GetItemText(0, 1), "fast");
    QTest::keyClick(list, Qt::Key_Escape);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].text.has_value());
    EXPECT_EQ(grid->GetItemText(0, 1), "medium"); // a cancelled choice leaves the cell as it was
}

TEST_F(GridEditor, CheckBoxCyclesThreeStates)
{
    PropListNode *node = addRow("enabled", PLE_CHECK);
    onBegin = [&](PropListNode *) { grid->m_nCheck = 7; }; // out of range loads as unchecked
    openAndFocus(node);
    CInplaceCheckbox *check = grid->GetCheckBox();
    ASSERT_NE(check, nullptr);
    ASSERT_TRUE(check->hasFocus());
    EXPECT_EQ(check->GetCheck(), 0);
    // Each press of the space bar moves on by one and wraps after 2: 0, 1, 2, then 0 again.
    const int expected[] = {1, 2, 0};
    for (int state : expected) {
        ends.clear();
        QTest::keyClick(check, Qt::Key_Space);
        ASSERT_EQ(ends.size(), 1u);
        // A check box commits with every toggle and not with Enter. Its text is empty because the
        // new state is passed in m_nCheck.
        EXPECT_EQ(ends[0].text, std::optional<std::string>(""));
        EXPECT_EQ(grid->m_nCheck, state);
    }
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridEditor, TriggerButtonAsksTheOwnerAndReturnsTheFocus)
{
    PropListNode *node = addRow("details", PLE_TRIGGER, "...");
    ASSERT_TRUE(grid->SelectItem(node));
    ASSERT_NE(grid->GetButton(), nullptr);
    EXPECT_EQ(grid->GetButton()->text(), QStringLiteral("..."));
    EXPECT_EQ(begins, 0);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    // For a trigger button the begin notification itself is the request to the owner. No edit is
    // opened, so no end follows and the focus returns to the grid.
    EXPECT_EQ(begins, 1);
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridEditor, AddressFieldsCommitWithEnter)
{
    PropListNode *node = addRow("address", PLE_IPADDRESS);
    // One byte for each field, the highest first: 0x0A000001 is shown as 10.0.0.1.
    onBegin = [&](PropListNode *) { grid->m_dwAddress = 0x0A000001; };
    openAndFocus(node);
    CIPAddressCtrl *address = grid->GetAddressCtrl();
    ASSERT_NE(address, nullptr);
    ASSERT_TRUE(address->isVisible());
    EXPECT_EQ(address->text(), QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(address->field(0)->hasFocus());

    // Selecting the old 10 lets the first digit replace it; otherwise the new digits would be
    // added to it.
    address->field(0)->selectAll();
    // Typed where the focus is: a full field moves on to the next one.
    for (char c : std::string("192.168.0.20"))
        QTest::keyClick(QApplication::focusWidget(), c);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Only the last notification is checked, so the test does not fix how many ends the whole
    // entry produces.
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.back().text, std::optional<std::string>("192.168.0.20"));
    // 192, 168, 0 and 20 are C0, A8, 00 and 14 in hex, which pack to 0xC0A80014.
    EXPECT_EQ(grid->m_dwAddress, 0xC0A80014u);
    EXPECT_TRUE(grid->hasFocus());

    // Escape puts the value back before the focus leaves.
    QTest::keyClick(grid, Qt::Key_Return);
    address->field(3)->setFocus();
    address->field(3)->selectAll();
    QTest::keyClicks(address->field(3), QStringLiteral("99"));
    // The 99 was typed but never committed. If the field still held it when the focus left, the
    // edit could be committed as 192.168.0.99.
    QTest::keyClick(address->field(3), Qt::Key_Escape);
    EXPECT_EQ(grid->m_dwAddress, 0xC0A80014u);
    EXPECT_EQ(address->text(), QStringLiteral("192.168.0.20"));
}

TEST_F(GridEditor, RowsWithoutEditorsAndValueImagesOpenNothing)
{
    PropListNode *fixed = addRow("fixed", PLE_NONE, "1");
    PropListNode *text = addRow("text", PLE_TEXT, "2");
    ASSERT_TRUE(grid->SelectItem(fixed));
    EXPECT_EQ(GetInplaceEdit(grid), nullptr);
    // An edit row of -1 means that no editor is open; otherwise it is the row number, so the
    // second row gives 1.
    EXPECT_EQ(grid->m_nEditRow, -1);
    ASSERT_TRUE(grid->SelectItem(text));
    EXPECT_NE(GetInplaceEdit(grid), nullptr);
    EXPECT_EQ(grid->m_nEditRow, 1);

    // A click on a value cell's image is the owner's.
    QPixmap image(16, 16);
    image.fill(Qt::red);
    // Two images are needed because the cell uses index 1. The subitem style must be on for an
    // image to appear in the value column.
    grid->SetImageList({image, image});
    grid->SetExtendedStyle(LVS_EX_SUBITEMIMAGES);
    grid->SetItemImage(0, 1, 1);
    // The selection is cleared first, so that the click has to select the row anew.
    grid->SelectItem(nullptr);
    const QRect icon = grid->GetSubItemRect(0, 1, LVIR_ICON);
    ASSERT_GT(icon.width(), 0);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, icon.center());
    EXPECT_EQ(grid->GetSelectedNode(), fixed);
    fixed->editorKind = PLE_TEXT;
    grid->SelectItem(nullptr);
    // The row now has an editor kind, but a click on the value image still opens nothing. The
    // click on the name that follows does, which shows that the image and not the row was the
    // reason.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, icon.center());
    EXPECT_EQ(GetInplaceEdit(grid), nullptr);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetSubItemRect(0, 0, LVIR_LABEL).center());
    EXPECT_NE(GetInplaceEdit(grid), nullptr);
    // The image (index above 0) is cut off the editor.
    EXPECT_GT(GetInplaceEdit(grid)->geometry().left(), icon.left());
}

// Uses a group with one member. The group starts collapsed, so Enter opens it and the item count
// rises from 1 to 2.
TEST_F(GridEditor, EnterTogglesAndDoubleClickTogglesOnlyWhenAllowed)
{
    LVITEMA item;
    item.pszText = const_cast<char *>("group");
    PropListNode *group = grid->InsertItem(&item, TVI_ROOT, TVI_LAST);
    item.pszText = const_cast<char *>("member");
    grid->InsertItem(&item, group, TVI_LAST);
    grid->SelectItem(group);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(group->collapsed, 0);
    EXPECT_EQ(grid->GetItemCount(), 2);

    int ownerDoubleClicks = 0;
    grid->SetNotifyHandler([&](NMHDR *header) -> LRESULT {
        if (header->code == NM_DBLCLK)
            ++ownerDoubleClicks;
        return 0;
    });
    const QPoint name = grid->GetSubItemRect(0, 0, LVIR_LABEL).center();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, name);
    EXPECT_EQ(group->collapsed, 1);
    // A double click that toggles the group is used up by the grid and does not reach the owner.
    // With the node's flag cleared it is passed on, and the group stays as it is.
    EXPECT_EQ(ownerDoubleClicks, 0);
    group->toggleOnDoubleClick = 0;
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, name);
    EXPECT_EQ(group->collapsed, 1);
    EXPECT_EQ(ownerDoubleClicks, 1);
}

TEST_F(GridEditor, VetoOfARowChangeStaysInItsOwnGrid)
{
    // A second grid beside the first.
    auto *other = new CPropListCtrl(&window);
    window.layout()->addWidget(other);
    other->InsertColumn(0, "Name", 100);
    other->InsertColumn(1, "Value", 80);
    // Both grids share the window's width, so the columns are narrowed to keep the click targets
    // in view, and the wait lets the new layout take effect.
    grid->SetColumnWidth(0, 80);
    grid->SetColumnWidth(1, 80);
    QTest::qWait(10);
    std::vector<PropListNode *> otherRows;
    for (const char *name : {"x", "y"}) {
        LVITEMA item;
        item.pszText = const_cast<char *>(name);
        otherRows.push_back(other->InsertItem(&item, TVI_ROOT, TVI_LAST));
    }
    other->SelectItem(otherRows[0]);

    PropListNode *number = addRow("number", PLE_SIGNED, "5");
    PropListNode *next = addRow("next", PLE_NONE, "x");
    // The range 0 to 10 makes the typed 99 invalid, which is what holds up the row change later
    // on.
    onBegin = [&](PropListNode *) {
        grid->m_nValue = 5;
        grid->m_nMin = 0;
        grid->m_nMax = 10;
    };
    openAndFocus(number);
    CInplaceEdit *edit = GetInplaceEdit(grid);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("99"));

    // Leaving the row with an invalid value: the message, and the row stays.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetSubItemRect(1, 0, LVIR_LABEL).center());
    EXPECT_EQ(messages.size(), 1u);
    // Selection, focus mark, editor and typed text must all stay with the old row; if only some of
    // them stayed, the editor would belong to a row that no longer looks current.
    EXPECT_EQ(grid->GetSelectedNode(), number);
    EXPECT_EQ(grid->GetItemState(0, LVIS_FOCUSED), UINT(LVIS_FOCUSED));
    EXPECT_EQ(GetInplaceEdit(grid), edit);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->text(), QStringLiteral("99"));

    // The other grid's next change is its own business.
    EXPECT_TRUE(other->SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED));
    // A refusal remembered outside its own grid would wrongly block this change, the first one
    // made after the veto.
    EXPECT_EQ(other->GetItemState(1, LVIS_SELECTED), UINT(LVIS_SELECTED));

    // Once the value is valid the row may change.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7"));
    // The same click as before now goes through: leaving the row commits 7, and only then does the
    // selection move.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->GetSubItemRect(1, 0, LVIR_LABEL).center());
    EXPECT_EQ(grid->GetSelectedNode(), next);
    EXPECT_EQ(grid->m_nValue, 7);
}

TEST_F(GridEditor, OwnerMayRebuildTheGridWhileAnEditEnds)
{
    // Rebuilding removes every node, including the one being edited. Pointers to the old nodes
    // must not be used afterwards, so the new b is returned to the caller.
    auto build = [&] {
        grid->DeleteAllItems();
        addRow("a", PLE_TEXT, "1");
        return addRow("b", PLE_TEXT, "2");
    };
    PropListNode *b = build();
    int endCount = 0;
    grid->SetNotifyHandler([&](NMHDR *header) -> LRESULT {
        if (header->code == LVN_ENDLABELEDITA) {
            ++endCount;
            // This runs inside the end notification, so the grid comes back from the call to find
            // other rows and a newly opened editor, and may not go on with the old node.
            b = build(); // the owner shows the new state from scratch
            grid->SelectItem(b);
        }
        return 0;
    });
    openAndFocus(b);
    CInplaceEdit *edit = GetInplaceEdit(grid);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("x"));
    QTest::keyClick(edit, Qt::Key_Return);
    // Deleting the rows while the edit ends must not report the same edit a second time.
    EXPECT_EQ(endCount, 1);
    EXPECT_EQ(grid->GetItemCount(), 2);
    EXPECT_EQ(grid->GetSelectedNode(), b);
    EXPECT_NE(GetInplaceEdit(grid), nullptr);
}

TEST_F(GridEditor, ClosingAnEditCommitsToItsOwnNodeAfterRowsMoved)
{
    PropListNode *a = addRow("a", PLE_TEXT, "1");
    PropListNode *b = addRow("b", PLE_TEXT, "2");
    addRow("c", PLE_TEXT, "3");
    openAndFocus(b);
    CInplaceEdit *edit = GetInplaceEdit(grid);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("changed"));
    // A row above goes while the edit holds a new text: the text still belongs to b.
    grid->DeleteItem(a);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].node, b);
    EXPECT_EQ(ends[0].text, std::optional<std::string>("changed"));
    // The fixture looks the row up from the node when it stores the text, so the cell is right
    // wherever b has moved.
    EXPECT_EQ(grid->GetItemText(grid->FindNodeRow(b), 1), "changed");
}

TEST_F(GridEditor, StateImagesAreTheOwnersAndStayWithTheNode)
{
    LVITEMA item;
    item.pszText = const_cast<char *>("heading");
    PropListNode *heading = grid->InsertItem(&item, TVI_ROOT, TVI_LAST);
    item.pszText = const_cast<char *>("child");
    PropListNode *child = grid->InsertItem(&item, heading, TVI_LAST);
    QPixmap minus(14, 14), plus(14, 14);
    minus.fill(Qt::blue);
    plus.fill(Qt::green);
    grid->SetImageList({minus, plus}, LVSIL_STATE);
    // State image numbers count from 1, with 0 for none, so 2 selects the second pixmap, the green
    // plus.
    grid->SetItemState(0, INDEXTOSTATEIMAGEMASK(2), LVIS_STATEIMAGEMASK);
    EXPECT_EQ(grid->GetItemState(0, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));

    int clicks = 0;
    // The grid does not toggle on a click on the state image. It reports the click with its
    // position, and the owner tests what was hit before expanding.
    grid->SetNotifyHandler([&](NMHDR *header) -> LRESULT {
        auto *info = reinterpret_cast<NMLISTVIEW *>(header);
        // The code is checked before the item is read, because only some notifications carry the
        // larger record.
        if (header->code == NM_CLICK && info->iItem == 0) {
            ++clicks;
            UINT flags = 0;
            if (grid->HitTestNode(info->ptAction, &flags) == heading && (flags & LVHT_ONITEMSTATEICON))
                grid->Expand(heading, TVE_TOGGLE);
        }
        return 0;
    });
    // The state image is 14 pixels wide and sits left of the icon position, so 8 pixels to the
    // left lies within it; half a row height down is the middle of the first row.
    const QPoint stateIcon(grid->GetSubItemRect(0, 0, LVIR_ICON).left() - 8, grid->GetRowHeight() / 2);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, stateIcon);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(heading->collapsed, 0);
    EXPECT_EQ(grid->FindNodeRow(child), 1);
    // Drawn in front of the name.
    const QImage shot = grid->viewport()->grab().toImage();
    // Still green although the group is now open: the grid does not swap the state image, which
    // remains up to the owner.
    EXPECT_EQ(QColor(shot.pixel(stateIcon)), QColor(Qt::green));

    // The state image survives the row going and coming back.
    grid->SetItemState(1, INDEXTOSTATEIMAGEMASK(1), LVIS_STATEIMAGEMASK);
    // Collapsing takes the child's row away and expanding creates it again. The image is kept
    // because it belongs to the node and not to the row.
    grid->Expand(heading, TVE_COLLAPSE);
    grid->Expand(heading, TVE_EXPAND);
    EXPECT_EQ(grid->GetItemState(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
}

TEST_F(GridEditor, ColumnDragWaitsForAValidEdit)
{
    PropListNode *number = addRow("number", PLE_SIGNED, "5");
    onBegin = [&](PropListNode *) {
        grid->m_nValue = 5;
        grid->m_nMin = 0;
        grid->m_nMax = 10;
    };
    openAndFocus(number);
    CInplaceEdit *edit = GetInplaceEdit(grid);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("99"));

    auto *header = grid->findChild<QHeaderView *>();
    ASSERT_NE(header, nullptr);
    // One pixel before the second section starts is still on the handle that resizes the first
    // column.
    const QPoint divider(header->sectionViewportPosition(1) - 1, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, divider);
    // Pressing on the divider first tries to close the edit. 99 is above the maximum of 10, so the
    // user sees the message before anything moves.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(GetInplaceEdit(grid), edit); // refused: the edit stays, the drag does not start
    EXPECT_TRUE(edit->hasFocus());
    // Each press is matched by a release, so that the header does not take the next press as part
    // of the same drag.
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, divider);

    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7"));
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, divider);
    EXPECT_EQ(grid->m_nValue, 7);
    // The editor is laid over its cell, so it is taken away while the cell's width can change and
    // comes back after the release, once the event loop has run.
    EXPECT_EQ(GetInplaceEdit(grid), nullptr); // closed while the divider moves
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, divider);
    QTest::qWait(10);
    EXPECT_NE(GetInplaceEdit(grid), nullptr);
}

TEST_F(GridEditor, OwnerRefusingTheEndLeavesTheEditAsItIs)
{
    PropListNode *node = addRow("name", PLE_TEXT, "old");
    int endCount = 0;
    grid->SetNotifyHandler([&](NMHDR *header) -> LRESULT {
        if (header->code == LVN_ENDLABELEDITA) {
            ++endCount;
            // A nonzero answer to the end notification refuses the commit, even though the text
            // itself is valid.
            return 1;
        }
        return 0;
    });
    openAndFocus(node);
    CInplaceEdit *edit = GetInplaceEdit(grid);
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("new"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(endCount, 1);
    EXPECT_EQ(edit->text(), QStringLiteral("new"));
    // The modified mark has to stay as well, so that the next attempt to leave the editor still
    // offers the text to the owner.
    EXPECT_TRUE(edit->isModified());
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(grid->GetItemText(0, 1), "old");
}

TEST_F(GridEditor, ListNearTheBottomOpensAboveItsCell)
{
    PropListNode *last = nullptr;
    // The division drops a partly visible row, so the last row added lies at the bottom of the
    // view with less than one row of space below it.
    const int rowsThatFit = grid->viewport()->height() / grid->GetRowHeight();
    for (int i = 0; i < rowsThatFit; ++i)
        last = addRow(("row" + std::to_string(i)).c_str(), PLE_LISTBUTTON, "a");
    onBegin = [&](PropListNode *) {
        for (const char *entry : {"a", "b", "c", "d"})
            grid->GetListBox()->addItem(QString::fromLatin1(entry));
        grid->m_nSelIndex = 0;
    };
    ASSERT_TRUE(grid->SelectItem(last));
    ASSERT_NE(grid->GetButton(), nullptr);
    // Selecting the row only shows the button; the click opens the list and, through onBegin,
    // fills it.
    grid->GetButton()->click();
    CInplaceCBListbox *list = grid->GetListBox();
    ASSERT_NE(list, nullptr);
    const QRect cell = grid->GetSubItemRect(grid->FindNodeRow(last), 1, LVIR_LABEL);
    // The list must end at or above the top of its cell, so that the cell being edited stays
    // visible.
    EXPECT_LE(list->geometry().bottom(), cell.top());
    EXPECT_GE(list->geometry().top(), 0);
    // All four entries must fit without scrolling, so the list may not be squeezed into the little
    // space that is left below the cell.
    EXPECT_GE(list->geometry().height(), 4 * list->sizeHintForRow(0));
}
