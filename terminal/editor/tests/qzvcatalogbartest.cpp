/*
 * Checks the catalogue bar from the catalogue text to the modules placed in a document. The bar
 * turns classes and modules into a tree, and its selection is a list of module numbers, with a
 * base module first and the modules plugged into it after. That list reaches the document through
 * the shared CQZVDocServices callback or as drag data, and is kept in the user profile between
 * bars. The catalogue and the profile must therefore be in place before a bar is constructed.
 */
#include "terminal/editor/qzvcatalogbar.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/editor/qzvgraphview.h"
#include "terminal/model/qzvkonfdoc.h"

#include "viewsfixture.h"

#include "platform/userprofile.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Class ranges overlap on purpose: 15 lies in both 10-19 and 15-15, so Module1 belongs to two
// folders, while classes 11 and 12 fall only in the first. The numbers in DblSub are values of
// Code, not section numbers: 10 and 11 mean Module1 and Module2. Module1000 lies outside
// ModuleCount and comes in through ExtendedModuleRange.
const char *const kCatalog =
    "[System]\r\nText=Fixture terminal\r\n"
    "[Catalog]\r\nModuleCount=6\r\nExtendedModuleRange(1)=1000, 1002, \"Extensions\"\r\n"
    "[CatalogMT]\r\nClass(0)=0, 9, \"Nodes\"\r\nClass(1)=10, 19, \"Digital\"\r\nClass(2)=15, 15, \"Inputs\"\r\n"
    "Class(3)=50, 59, \"Empty\"\r\nClass(4)=bad\r\n"
    "[Module0]\r\nType=NODE\r\nText=Bus node\r\nCode=210\r\nClass=0\r\nChannels(1)=\"-\", 0, 0, 0, 0\r\n"
    "[Module1]\r\nType=DI8\r\nText=Digital in\r\nCode=10\r\nClass=15\r\nChannels(1)=\"-\", 8, 1, 0, 0\r\n"
    "[Module2]\r\nCode=11\r\nClass=12\r\nChannels(1)=\"-\", 2, 8, 0, 0\r\n"
    "[Module3]\r\nType=BP\r\nText=Base plate\r\nCode=30\r\nClass=12\r\nChannels(1)=\"-\", 0, 0, 0, 0\r\n"
    "Child(-1)=0, 0, 40, 30\r\nChild(-2)=0, 30, 40, 60\r\n"
    "DblSub(1)=10, 11, \"Plate with DI8 and code 11\"\r\nDblSub(2)=10, \"Plate with DI8\"\r\n"
    "[Module4]\r\nType=HID\r\nText=Hidden\r\nCode=40\r\nClass=12\r\nStatus=2\r\n"
    "[Module5]\r\nType=NOCLASS\r\nText=No class\r\nCode=41\r\n"
    "[Module1000]\r\nType=EXT\r\nText=Extended\r\nCode=50\r\nClass=11\r\nChannels(1)=\"-\", 0, 0, 4, 1\r\n";

// Takes direct children only, in tree order, so comparing the lists also checks the sorting of the
// entries.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Searches all levels for the whole text, so "Plate with DI8" does not match the longer
// combination name. Returns null when nothing matches, and one of the matches when a module is
// listed in several folders.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &text)
{
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

class CatalogBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(m_dir.isValid());
        viewsfixture::UseCatalog(m_dir, kCatalog);
        // Gives the bar a profile under the temporary directory, so a selection stored by one test
        // is not restored in another.
        m_profile = std::make_unique<viewsfixture::ScopedProfile>(m_dir);
        SetOnlineMode(false);
    }

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it, while the directory still exists.
    std::unique_ptr<viewsfixture::ScopedProfile> m_profile;
};

TEST_F(CatalogBarTest, TreeFollowsTheCatalogueClasses)
{
    CQZVCatalogBar bar;
    QTreeWidget *tree = bar.findChild<QTreeWidget *>(QStringLiteral("1027"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("Fixture terminal"));
    EXPECT_TRUE(root->isExpanded());
    // The empty class and the class that does not parse are not shown.
    EXPECT_EQ(childTexts(root), (QStringList{"Nodes", "Digital", "Inputs"}));
    EXPECT_EQ(childTexts(root->child(0)), QStringList{"NODE - Bus node"});
    // A module in two class ranges is listed in both; combinations replace the module itself;
    // a module without Type and Text is named by its codes; hidden and class-less modules are left out.
    EXPECT_EQ(childTexts(root->child(1)), (QStringList{"DI8 - Digital in", "Code:11/0, I:2x8, O:0x0",
                                                       "Plate with DI8 and code 11", "Plate with DI8",
                                                       "EXT - Extended"}));
    EXPECT_EQ(childTexts(root->child(2)), QStringList{"DI8 - Digital in"});
    EXPECT_TRUE(root->child(1)->isExpanded());
    // Names cut by the narrow bar can be read whole on hovering.
    EXPECT_EQ(findItem(tree, QStringLiteral("Plate with DI8 and code 11"))->toolTip(0),
              QStringLiteral("Plate with DI8 and code 11"));
    EXPECT_EQ(root->toolTip(0), QStringLiteral("Fixture terminal"));

    tree->setCurrentItem(findItem(tree, QStringLiteral("Plate with DI8 and code 11")));
    // Codes 10 and 11 have been resolved to module numbers 1 and 2, behind the plate's own number
    // 3.
    EXPECT_EQ(bar.GetSelection(), (std::vector<int>{3, 1, 2}));
    tree->setCurrentItem(findItem(tree, QStringLiteral("EXT - Extended")));
    EXPECT_EQ(bar.GetSelection(), std::vector<int>{1000});
    // A folder is not a module, so the selection is an empty list rather than a list with some
    // default number.
    tree->setCurrentItem(root->child(1));
    EXPECT_TRUE(bar.GetSelection().empty());
    // The document reads the same selection.
    tree->setCurrentItem(findItem(tree, QStringLiteral("NODE - Bus node")));
    ASSERT_TRUE(bool(CQZVDocServices::instance().catalogSelection));
    // Module number 0 is a valid entry, so callers must test for an empty list and not for zero.
    EXPECT_EQ(CQZVDocServices::instance().catalogSelection(), std::vector<int>{0});
}

TEST_F(CatalogBarTest, CatalogueWithoutSystemTextShowsSystem)
{
    QTemporaryDir other;
    // Replaces the fixture's catalogue before the bar is built. It has no class lines, so the root
    // stays without folders.
    viewsfixture::UseCatalog(other, "[Catalog]\r\nModuleCount=1\r\n");
    CQZVCatalogBar bar;
    QTreeWidget *tree = bar.GetTree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("System"));
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 0);
}

TEST_F(CatalogBarTest, EnterInsertsModulesAndTogglesFolders)
{
    CQZVCatalogBar bar;
    bar.resize(300, 400);
    bar.show();
    QTreeWidget *tree = bar.GetTree();
    QSignalSpy inserts(&bar, &CQZVCatalogBar::insertRequested);

    QTreeWidgetItem *folder = findItem(tree, QStringLiteral("Digital"));
    tree->setCurrentItem(folder);
    ASSERT_TRUE(folder->isExpanded());
    // Return on a folder toggles it and must not ask for an insertion, which the spy's count of 0
    // confirms after two presses.
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(folder->isExpanded());
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(inserts.count(), 0);

    QTreeWidgetItem *module = findItem(tree, QStringLiteral("DI8 - Digital in"));
    tree->setCurrentItem(module);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(inserts.count(), 1);
    // Emitting the signal runs the connected slots without a mouse event, so no item position has
    // to be worked out.
    Q_EMIT tree->itemDoubleClicked(module, 0);
    EXPECT_EQ(inserts.count(), 2);
    // A double-click on a folder only folds it.
    Q_EMIT tree->itemDoubleClicked(folder, 0);
    EXPECT_EQ(inserts.count(), 2);
}

TEST_F(CatalogBarTest, SelectionIsRememberedInTheProfile)
{
    {
        CQZVCatalogBar bar;
        bar.GetTree()->setCurrentItem(findItem(bar.GetTree(), QStringLiteral("Plate with DI8")));
        EXPECT_EQ(bar.GetSelection(), (std::vector<int>{3, 1}));
    }
    // The profile keeps the module numbers joined by commas, base module first. The inner scope
    // has ended the first bar, so the second can only get its selection from here.
    EXPECT_EQ(plat::UserProfile::instance().getString("CatalogBar", "Selection"), "3,1");
    CQZVCatalogBar again;
    EXPECT_EQ(again.GetSelection(), (std::vector<int>{3, 1}));
    EXPECT_EQ(again.GetTree()->currentItem()->text(0), QStringLiteral("Plate with DI8"));
}

// The main frame's bar makes its tree only when used; until then the document still reads the
// remembered selection for Insert Module, and showing the bar shows the whole catalogue.
TEST_F(CatalogBarTest, BarBuiltOnFirstUseKeepsTheRememberedSelection)
{
    plat::UserProfile::instance().writeString("CatalogBar", "Selection", "3,1");
    {
        CQZVCatalogBar bar(nullptr, CQZVCatalogBar::Build::OnFirstUse);
        // Has to be checked before the callback is called, because reading the selection is itself
        // a first use and builds the tree.
        EXPECT_FALSE(bar.HasTree());
        EXPECT_EQ(bar.findChild<QTreeWidget *>(), nullptr);
        ASSERT_TRUE(bool(CQZVDocServices::instance().catalogSelection));
        EXPECT_EQ(CQZVDocServices::instance().catalogSelection(), (std::vector<int>{3, 1}));
        EXPECT_TRUE(bar.HasTree());
    }
    CQZVCatalogBar bar(nullptr, CQZVCatalogBar::Build::OnFirstUse);
    bar.resize(300, 400);
    bar.show();
    // Showing the bar is the other first use. The wait lets the window system expose it before the
    // tree's visibility and geometry are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    ASSERT_TRUE(bar.HasTree());
    QTreeWidget *tree = bar.findChild<QTreeWidget *>(QStringLiteral("1027"));
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->isVisible());
    EXPECT_EQ(tree->geometry(), bar.rect());
    EXPECT_EQ(childTexts(tree->topLevelItem(0)), (QStringList{"Nodes", "Digital", "Inputs"}));
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Plate with DI8"));
    // Enter on the selected module asks for its insertion, as with a bar built at once.
    QSignalSpy inserts(&bar, &CQZVCatalogBar::insertRequested);
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_EQ(inserts.count(), 1);
}

TEST_F(CatalogBarTest, DraggedEntryDroppedOnTheGraphicViewInsertsIt)
{
    CQZVCatalogBar bar;
    CQZVKonfDoc doc;
    CQZVGraphView view(&doc);
    view.resize(400, 200);
    // Renders the viewport once without showing the view, so it has painted before positions in it
    // are used.
    view.viewport()->grab();

    // The combination: base plate with DI8 to its right and the code-11 module after that.
    bar.GetTree()->setCurrentItem(findItem(bar.GetTree(), QStringLiteral("Plate with DI8 and code 11")));
    // The drag events hold only a plain pointer to this data, so it must live until the drop has
    // been handled.
    std::unique_ptr<QMimeData> data(CQZVCatalogBar::CreateMimeData(bar.GetSelection()));
    EXPECT_EQ(CQZVCatalogBar::EntryFromMimeData(data.get()), (std::vector<int>{3, 1, 2}));
    const QPoint pos(60, 40); // slot 1
    QDragEnterEvent enter(pos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    // In a real drag Qt delivers a drop only where the last move was accepted, so a refused move
    // ends the test here.
    ASSERT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);

    // The list {3, 1, 2} fills slots 1, 2 and 3 in that order. typeCode holds the catalogue's
    // Code, hence 30, 10 and 11.
    ASSERT_NE(doc.GetModule(1), nullptr);
    EXPECT_EQ(doc.GetModule(1)->typeCode, 30);
    ASSERT_NE(doc.GetModule(2), nullptr);
    EXPECT_EQ(doc.GetModule(2)->typeCode, 10);
    ASSERT_NE(doc.GetModule(3), nullptr);
    EXPECT_EQ(doc.GetModule(3)->typeCode, 11);

    // Foreign data is no catalogue entry.
    QMimeData text;
    // The same characters that would make a valid entry, but offered as plain text and not under
    // kMimeType.
    text.setText(QStringLiteral("3,1"));
    EXPECT_TRUE(CQZVCatalogBar::EntryFromMimeData(&text).empty());
    QMimeData bad;
    // The type is right but one number does not parse. The whole entry is refused, not cut down to
    // {3}.
    bad.setData(QString::fromLatin1(CQZVCatalogBar::kMimeType), "3,x");
    EXPECT_TRUE(CQZVCatalogBar::EntryFromMimeData(&bad).empty());
}

TEST_F(CatalogBarTest, InsertModuleOfTheGraphicViewTakesTheBarsSelection)
{
    CQZVCatalogBar bar;
    CQZVKonfDoc doc;
    CQZVGraphView view(&doc);
    view.resize(400, 200);
    view.viewport()->grab();

    bar.GetTree()->setCurrentItem(findItem(bar.GetTree(), QStringLiteral("Plate with DI8")));
    // The command inserts at the view's selected slot, while what it inserts comes from the bar's
    // selection.
    view.SetSelection(1);
    ASSERT_TRUE(view.OnCommand(CQZVGraphView::CmdInsertModule));
    ASSERT_NE(doc.GetModule(1), nullptr);
    EXPECT_EQ(doc.GetModule(1)->typeCode, 30);
    ASSERT_NE(doc.GetModule(2), nullptr);
    EXPECT_EQ(doc.GetModule(2)->typeCode, 10);
    // The plate has two Child places and this combination fills only the first. Slot 3 stays
    // empty, yet the selection goes on to 4.
    EXPECT_EQ(doc.GetModule(3), nullptr);
    // The selection moves past the module and the slots it covers.
    EXPECT_EQ(view.GetSelection(), 4);

    // A folder selected: nothing is inserted.
    bar.GetTree()->setCurrentItem(findItem(bar.GetTree(), QStringLiteral("Digital")));
    // Slot 4 is the view's selection after the first insertion, so that is where a wrongly
    // inserted module would appear.
    view.OnCommand(CQZVGraphView::CmdInsertModule);
    EXPECT_EQ(doc.GetModule(4), nullptr);
}

// Runs without the fixture, since it needs the shipped catalogue and not kCatalog, and so sets up
// the strings and the profile itself.
TEST(CatalogBarShippedTest, ShippedCatalogueFillsTheBar)
{
    viewsfixture::LoadStrings();
    ASSERT_TRUE(viewsfixture::UseShippedCatalog());
    QTemporaryDir dir;
    viewsfixture::ScopedProfile profile(dir);
    CQZVCatalogBar bar;
    bar.resize(250, 420);
    bar.show();
    // The picture is written only when this variable names a directory. The checks below run
    // either way.
    const QString pngDir = qEnvironmentVariable("QZV_VIEWS_PNG_DIR");
    if (!pngDir.isEmpty())
        bar.grab().save(QDir(pngDir).filePath(QStringLiteral("catalogbar-shipped.png")));
    const QTreeWidgetItem *root = bar.GetTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("QZV valve terminal"));
    // A lower bound, so classes can be added to the shipped catalogue without changing the test.
    EXPECT_GE(root->childCount(), 5);
}

} // namespace
