// The dialog sizer: controls follow the size change by their flags, the set-up size is the
// minimum, the grip sits in the corner, and a placement kept in the profile comes back.
#include "ui/dialogsizer.h"

#include "platform/userprofile.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

namespace {

// Makes a button whose object name is the only link to its table entry: the name "1001" matches
// the id 1001. The dialog owns the button as its parent.
QWidget *control(QWidget *parent, const char *name, QRect geometry)
{
    auto *w = new QPushButton(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

} // namespace

// The cases share one starting rectangle, so a difference in the result comes from the flags
// alone. The other controls cover the further ways an entry can find its control.
TEST(DialogSizer, ControlsMoveAndGrowByTheirFlags)
{
    QDialog dialog;
    dialog.resize(300, 200);
    // The dialog goes from 300 x 200 to 340 x 230. For 1006 that gives x 10 + 40, y 10 + 30, width
    // 50 + 40 and height 20 + 30.
    struct Case
    {
        const char *name;
        UINT id;
        UINT flags;
        QRect expected; // after growing by 40 x 30 from (10, 10, 50, 20)
    };
    const Case cases[] = {
        {"1001", 1001, DS_MoveX, QRect(50, 10, 50, 20)},
        {"1002", 1002, DS_MoveY, QRect(10, 40, 50, 20)},
        {"1003", 1003, DS_SizeX, QRect(10, 10, 90, 20)},
        {"1004", 1004, DS_SizeY, QRect(10, 10, 50, 50)},
        {"1005", 1005, DS_MoveX | DS_SizeX, QRect(50, 10, 90, 20)}, // right edge moves twice
        {"1006", 1006, DS_MoveX | DS_MoveY | DS_SizeX | DS_SizeY, QRect(50, 40, 90, 50)},
        {"1007", 1007, 0, QRect(10, 10, 50, 20)},
    };
    std::vector<DialogSizerItem> table;
    for (const Case &c : cases) {
        control(&dialog, c.name, QRect(10, 10, 50, 20));
        table.push_back({c.id, c.flags});
    }
    auto *named = control(&dialog, "okButton", QRect(200, 150, 80, 24));
    // With an id of 0 the entry is matched by object name.
    table.push_back({0, DS_MoveX | DS_MoveY, "okButton"});
    auto *byProperty = control(&dialog, "other", QRect(0, 0, 10, 10));
    // The name "other" cannot match 1010, so this property is what ties the control to its entry.
    byProperty->setProperty("controlId", 1010u);
    table.push_back({1010, DS_SizeX});
    table.push_back({4711, DS_SizeX}); // not on the dialog: skipped
    // The table is passed as a bare pointer without a length, so it needs this end entry.
    table.push_back({0, DS_EndOfMap});

    ASSERT_TRUE(DialogSizer_Set(&dialog, table.data(), FALSE));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.resize(340, 230);
    // Lets the event loop run, so that the size change has reached the controls before they are
    // measured.
    QTest::qWait(10);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialog.findChild<QWidget *>(QString::fromLatin1(c.name))->geometry(), c.expected);
    }
    EXPECT_EQ(named->geometry(), QRect(240, 180, 80, 24));
    EXPECT_EQ(byProperty->geometry(), QRect(0, 0, 50, 10));

    // Back to the set-up size: everything returns.
    dialog.resize(300, 200);
    QTest::qWait(10);
    EXPECT_EQ(dialog.findChild<QWidget *>(QStringLiteral("1006"))->geometry(), QRect(10, 10, 50, 20));
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
}

TEST(DialogSizer, EmptyTableStillGivesMinimumAndGrip)
{
    QDialog dialog;
    dialog.resize(250, 180);
    const DialogSizerItem table[] = {{0, DS_EndOfMap}};
    ASSERT_TRUE(DialogSizer_Set(&dialog, table, TRUE));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.minimumSize(), QSize(250, 180));
    auto *grip = dialog.findChild<QSizeGrip *>();
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());
    dialog.resize(300, 220);
    QTest::qWait(10);
    // The bottom right of a QRect is its last pixel, so a 300 x 220 dialog ends at (299, 219).
    EXPECT_EQ(grip->geometry().bottomRight(), QPoint(299, 219));

    // Minimized: the layout stays as it was.
    auto *button = control(&dialog, "1", QRect(5, 5, 20, 20));
    const DialogSizerItem moving[] = {{1, DS_MoveX}, {0, DS_EndOfMap}};
    ASSERT_TRUE(DialogSizer_Set(&dialog, moving, TRUE));
    // Had the dialog not been minimized, widening it from 300 to 400 would have moved the button
    // from x 5 to x 105.
    dialog.setWindowState(Qt::WindowMinimized);
    dialog.resize(400, 300);
    QTest::qWait(10);
    EXPECT_EQ(button->geometry(), QRect(5, 5, 20, 20));
}

TEST(DialogSizer, RefusesBadArguments)
{
    QDialog dialog;
    const DialogSizerItem table[] = {{0, DS_EndOfMap}};
    // A dialog and a table are required, and the profile and its key go together: either one
    // without the other is refused.
    EXPECT_FALSE(DialogSizer_Set(nullptr, table, FALSE));
    EXPECT_FALSE(DialogSizer_Set(&dialog, nullptr, FALSE));
    EXPECT_FALSE(DialogSizer_Set(&dialog, table, FALSE, &plat::UserProfile::instance(), nullptr));
    EXPECT_FALSE(DialogSizer_Set(&dialog, table, FALSE, nullptr, "Dialogs\\Find"));
    EXPECT_EQ(dialog.findChild<QSizeGrip *>(), nullptr);
}

TEST(DialogSizer, PlacementKeptInTheProfile)
{
    QTemporaryDir dir;
    plat::UserProfile &profile = plat::UserProfile::instance();
    // The profile is one object shared by the whole process, so its path is pointed at a temporary
    // folder here and put back at the end.
    const std::string previousPath = profile.path();
    profile.setPath(dir.filePath(QStringLiteral("profile.ini")).toStdString());
    const DialogSizerItem table[] = {{0, DS_EndOfMap}};
    const QSize maximum(800, 600);
    {
        QDialog dialog;
        dialog.resize(200, 150);
        ASSERT_TRUE(DialogSizer_Set(&dialog, table, FALSE, &profile, "Dialogs\\Compare", &maximum));
        EXPECT_EQ(dialog.maximumSize(), maximum);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.setGeometry(40, 50, 260, 190);
        QTest::qWait(10);
        dialog.hide();
    }
    std::vector<unsigned char> data;
    // The path "Dialogs\\Compare" is split at the separator: the first part is the section, the
    // second the value name.
    ASSERT_TRUE(profile.getBinary("Dialogs", "Compare", data));
    ASSERT_EQ(data.size(), 44u);
    {
        QDialog dialog;
        // This dialog is set up at 200 x 150, so a size of 260 x 190 can only have come from the
        // stored placement.
        dialog.resize(200, 150);
        ASSERT_TRUE(DialogSizer_Set(&dialog, table, FALSE, &profile, "Dialogs\\Compare"));
        EXPECT_EQ(dialog.size(), QSize(260, 190));
    }
    // A value of another size is not a placement.
    profile.writeBinary("Dialogs", "Broken", std::vector<unsigned char>(40, 1));
    {
        QDialog dialog;
        dialog.resize(200, 150);
        ASSERT_TRUE(DialogSizer_Set(&dialog, table, FALSE, &profile, "Dialogs/Broken"));
        EXPECT_EQ(dialog.size(), QSize(200, 150));
    }
    profile.setPath(previousPath);
}
