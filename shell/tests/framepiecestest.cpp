// Pieces of the main frame that no menu of this build reaches: the zoom combo of a toolbar that has
// its button, the online-display window list, and the find/replace dialog's notifications.

#include "appservices/registeredmessages.h"
#include "platform/messages.h"
#include "platform/stringtable.h"
#include "shell/mainframe.h"
#include "shell/tests/tempprofile.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// A frame whose toolbar has the zoom combo and the online display button.
class ZoomFrame : public CMainFrame
{
protected:
    std::vector<int> ToolbarResource() const override { return {57600, 0, FrameCmd::ZoomCombo, 0, FrameCmd::OnlineDisplay}; }
};

class FramePiecesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_profile.isValid()); }
    void TearDown() override { CMainFrame::OnlineDisplayWindows() = nullptr; }

    TempProfile m_profile;
};

TEST_F(FramePiecesTest, ZoomComboOnlyWithItsButtonAndFollowsTheLayout)
{
    {
        CMainFrame plain;
        ASSERT_TRUE(plain.OnCreate());
        EXPECT_EQ(plain.GetZoomCombo(), nullptr); // toolbar 128 has no button 46570
    }
    ZoomFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    frame.show();
    QApplication::processEvents();
    QComboBox *combo = frame.GetZoomCombo();
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, QStringList({"25 %", "50 %", "75 %", "100 %", "150 %", "200 %", "300 %", "400 %"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("100 %"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->parentWidget(), frame.GetToolBar());
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(frame.GetToolbarLayout(), (std::vector<int>{57600, 0, FrameCmd::ZoomCombo, 0, FrameCmd::OnlineDisplay}));
    // Taken off the toolbar it is hidden; the reset brings it back.
    frame.SetToolbarLayout({57600});
    QApplication::processEvents();
    EXPECT_FALSE(combo->isVisible());
    frame.ResetToolbar();
    QApplication::processEvents();
    EXPECT_TRUE(combo->isVisible());
    EXPECT_FALSE(combo->isEnabled());

    // The layout it already shows (a button of another toolbar left out) keeps its buttons; a
    // changed one is built anew.
    QWidget *button = frame.GetToolBar()->widgetForAction(frame.Action(57600));
    ASSERT_NE(button, nullptr);
    frame.SetToolbarLayout({57600, 0, 12345, FrameCmd::ZoomCombo, 0, FrameCmd::OnlineDisplay});
    EXPECT_EQ(frame.GetToolBar()->widgetForAction(frame.Action(57600)), button);
    frame.SetToolbarLayout({57600, FrameCmd::ZoomCombo, 0, FrameCmd::OnlineDisplay});
    EXPECT_EQ(frame.GetToolbarLayout(), (std::vector<int>{57600, FrameCmd::ZoomCombo, 0, FrameCmd::OnlineDisplay}));
    EXPECT_NE(frame.GetToolBar()->widgetForAction(frame.Action(57600)), button);
}

TEST_F(FramePiecesTest, OnlineDisplayListNamesEachWindowAndActivatesIt)
{
    ZoomFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    frame.show();
    auto *button = qobject_cast<QToolButton *>(frame.GetToolBar()->widgetForAction(frame.Action(FrameCmd::OnlineDisplay)));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->menu(), nullptr);
    // No online-display template: the list is empty.
    Q_EMIT button->menu()->aboutToShow();
    EXPECT_TRUE(button->menu()->actions().isEmpty());

    QWidget first, second;
    second.setWindowFlags(Qt::Window | Qt::WindowTitleHint); // no maximise box
    first.showMinimized();
    second.showMinimized();
    std::vector<QWidget> many(25);
    CMainFrame::OnlineDisplayWindows() = [&] {
        std::vector<OnlineDisplayWindow> list = {{QStringLiteral("Values"), QStringLiteral("MW10"), &first},
                                                 {QStringLiteral("Bits"), QString(), &second}};
        for (QWidget &w : many)
            list.push_back({QStringLiteral("More"), QString(), &w});
        return list;
    };
    Q_EMIT button->menu()->aboutToShow();
    const QList<QAction *> items = button->menu()->actions();
    ASSERT_EQ(items.size(), 20); // at most 20 windows
    EXPECT_EQ(items[0]->text(), QStringLiteral("Values MW10"));
    EXPECT_EQ(items[1]->text(), QStringLiteral("Bits"));
    EXPECT_EQ(items[19]->data().toInt(), FrameCmd::OnlineDisplayLast);
    items[1]->trigger();
    EXPECT_FALSE(second.isMinimized());
    EXPECT_TRUE(first.isMinimized());
    frame.SendCommand(FrameCmd::OnlineDisplayFirst);
    EXPECT_FALSE(first.isMinimized());
}

TEST_F(FramePiecesTest, FindReplaceNotificationsKeepTheFindState)
{
    CMainFrame frame;
    ASSERT_TRUE(frame.OnCreate());
    EXPECT_EQ(frame.GetSearchDown(), 1);
    QWidget dialog;
    frame.SetFindDialog(&dialog);
    auto notify = [&](DWORD flags, const char *find, const char *replace) {
        FINDREPLACE fr;
        fr.Flags = flags;
        fr.lpstrFindWhat = find;
        fr.lpstrReplaceWith = replace;
        return plat::SendMessage(frame.GetSafeHwnd(), RegisterFindReplaceMsg(), 0, reinterpret_cast<LPARAM>(&fr));
    };
    EXPECT_EQ(notify(FR_FINDNEXT | FR_MATCHCASE | FR_WHOLEWORD, "MW10", "ignored"), 0);
    EXPECT_EQ(frame.GetFindText(), "MW10");
    EXPECT_EQ(frame.GetReplaceText(), "");
    EXPECT_EQ(frame.GetMatchCase(), 1);
    EXPECT_EQ(frame.GetWholeWord(), 1);
    EXPECT_EQ(frame.GetSearchDown(), 0);

    notify(FR_REPLACEALL | FR_DOWN, "A0.1", "A0.2");
    EXPECT_EQ(frame.GetFindText(), "A0.1");
    EXPECT_EQ(frame.GetReplaceText(), "A0.2");
    EXPECT_EQ(frame.GetMatchCase(), 0);
    EXPECT_EQ(frame.GetSearchDown(), 1);

    // Neither find nor replace: the flags stay; the closing dialog is forgotten.
    notify(FR_DIALOGTERM | FR_MATCHCASE, "other", "other");
    EXPECT_EQ(frame.GetFindDialog(), nullptr);
    EXPECT_EQ(frame.GetFindText(), "A0.1");
    EXPECT_EQ(frame.GetMatchCase(), 0);
}

} // namespace
