// The main window's own commands, reached through its command table with the application up:
// context help, the atom trace and the texts of the statement-list instruction commands.
#include "app/application.h"
#include "app/splashwnd.h"
#include "app/tests/appfixtures.h"
#include "app/tests/apptestsupport.h"
#include "platform/atoms.h"
#include "shell/mainframe.h"
#include "terminal/editor/qzvchildframe.h"
#include "terminal/editor/qzvkonfview.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace {

class FrameCommandsTest : public apptest::StartedAppTest
{
protected:
    QToolButton *button(int id)
    {
        CQZVChildFrame *frame = GetApp()->GetMainWnd();
        return qobject_cast<QToolButton *>(frame->GetToolBar()->widgetForAction(frame->Action(id)));
    }
};

std::vector<std::string> g_debugLines;
void captureDebug(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtDebugMsg)
        g_debugLines.push_back(text.toStdString());
}

TEST_F(FrameCommandsTest, ContextHelpTakesTheNextClickAndSaysThereIsNoHelp)
{
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    ASSERT_TRUE(frame && frame->isVisible());
    CSplashWnd::HideSplash(); // the splash takes the first click
    frame->resize(1400, 700); // every toolbar button in sight
    QApplication::processEvents();
    ASSERT_TRUE(button(FrameCmd::ContextHelp)->isVisible());
    QAction *contextHelp = frame->Action(FrameCmd::ContextHelp);
    frame->UpdateCommandStates();
    ASSERT_TRUE(contextHelp->isEnabled());
    EXPECT_EQ(contextHelp->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));
    int newDocuments = 0;
    QObject::connect(frame->Action(57600), &QAction::triggered, frame, [&] { ++newDocuments; });

    // The toolbar's "?" enters the mode; the next click asks for the help of the button it hits
    // instead of pressing it, and there is no help file.
    QTest::mouseClick(button(FrameCmd::ContextHelp), Qt::LeftButton);
    ASSERT_TRUE(frame->IsInContextHelpMode());
    apptest::SeenBox box;
    apptest::AnswerNextBox(&box);
    QTest::mouseClick(button(57600), Qt::LeftButton);
    EXPECT_FALSE(frame->IsInContextHelpMode());
    EXPECT_TRUE(apptest::WaitFor([&] { return box.seen; }, 5000));
    EXPECT_EQ(box.text, QStringLiteral("Failed to launch help."));
    EXPECT_EQ(newDocuments, 0);

    // Shift+F1 and Escape, pressed where the keyboard focus is, enter and leave the mode without
    // help; clicks work again.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(frame->IsInContextHelpMode());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(frame->IsInContextHelpMode());
    QTest::mouseClick(button(57600), Qt::LeftButton);
    EXPECT_EQ(newDocuments, 1);

    // The same while the focus is in a control that takes Escape itself, a comment being edited:
    // the key ends the mode and nothing else.
    const std::string file = QDir(m_dir.path()).filePath(QStringLiteral("help.qzv")).toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    ASSERT_NE(GetApp()->OpenDocumentFile(file), nullptr);
    auto *list = qobject_cast<CQZVKonfView *>(frame->GetLowerView());
    ASSERT_NE(list, nullptr);
    list->setFocus();
    list->SelectRow(0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    auto *comment = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(comment, nullptr);
    QTest::keyClick(comment, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(frame->IsInContextHelpMode());
    QTest::keyClick(comment, Qt::Key_Escape);
    EXPECT_FALSE(frame->IsInContextHelpMode());
    EXPECT_EQ(QApplication::focusWidget(), comment);
    EXPECT_TRUE(comment->isVisible());
}

TEST_F(FrameCommandsTest, AtomTraceListsEveryNamedAtom)
{
    const ATOM atom = plat::GlobalAddAtom("FrameTraceAtom");
    ASSERT_NE(atom, 0);
    g_debugLines.clear();
    const QtMessageHandler old = qInstallMessageHandler(captureDebug);
    GetApp()->GetMainWnd()->SendCommand(FrameCmd::AtomTrace);
    qInstallMessageHandler(old);
    plat::GlobalDeleteAtom(atom);
    ASSERT_GE(g_debugLines.size(), 3u);
    EXPECT_EQ(g_debugLines.front(), "--------------------------Start of atom trace");
    EXPECT_EQ(g_debugLines.back(), "--------------------------End of atom trace");
    char line[64];
    std::snprintf(line, sizeof(line), "%04X: FrameTraceAtom", unsigned(atom));
    EXPECT_NE(std::find(g_debugLines.begin(), g_debugLines.end(), line), g_debugLines.end());
}

TEST_F(FrameCommandsTest, StatementListInstructionTextsFollowTheMnemonicSet)
{
    CQZVChildFrame *frame = GetApp()->GetMainWnd();
    frame->Action(32945)->setText(QStringLiteral("untouched"));
    struct Case
    {
        int id;
        const char *english;
        const char *german;
    };
    const Case cases[] = {{32916, "STEP", "SCHRITT"}, {32932, "JMP TO", "SP NACH"}, {32943, "DEB", "DED"},
                          {32944, "SHIFT", "SCHIEBE"}, {32945, "untouched", "untouched"}};
    for (const Case &c : cases)
        frame->Action(c.id);
    const int oldSet = MnemonicSet;
    for (int set : {1, 2}) {
        MnemonicSet = set;
        frame->UpdateCommandStates();
        for (const Case &c : cases)
            EXPECT_EQ(frame->Action(c.id)->text().toStdString(), set == 1 ? c.english : c.german) << c.id;
    }
    MnemonicSet = oldSet;
}

} // namespace
