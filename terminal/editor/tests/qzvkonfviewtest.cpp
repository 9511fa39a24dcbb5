// The module list against a real document: texts, insert, delete, comments, clipboard and drags.

#include "terminal/editor/qzvkonfview.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/editor/qzvmodulelistmodel.h"

#include "viewsfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// 0 a bus node, 1 a digital output module, 2 a carrier that covers the two slots to its right,
// 3 a sub-module for the carrier.
const char *const kListCatalog = "[System]\r\nText=List terminal\r\nGrid=40, 0\r\n"
                             "[Catalog]\r\nModuleCount=4\r\n"
                             "[CatalogMT]\r\nClass(0)=0, 9, \"Nodes\"\r\nClass(1)=10, 19, \"IO\"\r\n"
                             "[Module0]\r\nType=NODE\r\nText=Bus node\r\nDescription=Node for the bus\r\n"
                             "Ordercode=N-1\r\nCode=210\r\nClass=0\r\nChannels(1)=\"-\", 0, 0, 0, 0\r\n"
                             "[Module1]\r\nType=DO8\r\nText=Digital out\r\nCode=10\r\nClass=10\r\n"
                             "Channels(1)=\"-\", 0, 0, 8, 1\r\n"
                             "[Module2]\r\nType=CARRIER\r\nText=Carrier\r\nCode=30\r\nClass=10\r\n"
                             "Channels(1)=\"-\", 0, 0, 0, 0\r\nChild(-1)=0, 0, 40, 30\r\nChild(-2)=0, 30, 40, 60\r\n"
                             "[Module3]\r\nType=SUB\r\nText=Sub-module\r\nCode=31\r\nClass=10\r\n"
                             "Channels(1)=\"-\", 8, 1, 0, 0\r\n";

class KonfViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(m_dir.isValid());
        viewsfixture::UseCatalog(m_dir, kListCatalog);
        auto &services = CQZVDocServices::instance();
        services.messageBox = [this](const std::string &text, unsigned) {
            m_messages.push_back(text);
            return QZVMsg::IdOk;
        };
        services.catalogSelection = [this] { return m_selection; };
        m_doc.OnNewDocument();
        m_view = std::make_unique<CQZVKonfView>(&m_doc);
        m_view->resize(800, 600);
        m_view->show();
    }
    void TearDown() override
    {
        m_view.reset();
        CQZVDocServices::instance().messageBox = nullptr;
        CQZVDocServices::instance().catalogSelection = nullptr;
    }
    std::string cell(int row, int column) const { return m_view->GetModel()->CellText(row, column); }
    int insert(int row, std::vector<int> selection)
    {
        m_selection = std::move(selection);
        m_view->SelectRow(row);
        m_view->OnCommand(40002);
        return m_view->GetSelectedRow();
    }

    QTemporaryDir m_dir;
    CQZVKonfDoc m_doc;
    std::unique_ptr<CQZVKonfView> m_view;
    std::vector<int> m_selection;
    std::vector<std::string> m_messages;
};

TEST_F(KonfViewTest, ShowsFortyEightRowsWithModuleTexts)
{
    EXPECT_EQ(m_view->model()->rowCount(), 48);
    EXPECT_EQ(cell(47, 0), "47");
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(cell(47, c), "");
    ASSERT_EQ(insert(0, {0}), 1);
    // The first variant of a module without variant names shows the catalogue name alone.
    EXPECT_EQ(cell(0, 1), "NODE - Bus node");
    EXPECT_NE(cell(0, 2).find("Node for the bus"), std::string::npos);
    // A module the catalogue does not know shows its codes and counts.
    m_doc.SetModule(5, CreateModuleFromIds(5, 1, 2, 8, 0, 0));
    m_doc.RebuildSlotOwners();
    EXPECT_EQ(cell(5, 1), "Code:5/1, I:2x8, O:0x0");
    // Type and info texts wider than their columns are shown elided; the tool tip has them whole.
    for (const int column : {int(CQZVModuleListModel::ColType), int(CQZVModuleListModel::ColInfo)}) {
        m_view->setColumnWidth(column, 20);
        const QModelIndex index = m_view->model()->index(0, column);
        EXPECT_GT(m_view->fontMetrics().horizontalAdvance(index.data().toString()), m_view->columnWidth(column));
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString().toStdString(), cell(0, column));
    }
    EXPECT_FALSE(m_view->model()->index(47, CQZVModuleListModel::ColType).data(Qt::ToolTipRole).isValid());
    // After an update the selection is row 0.
    m_view->SelectRow(7);
    m_doc.UpdateAllViews();
    EXPECT_EQ(m_view->GetSelectedRow(), 0);

    // A click selects the whole row; a Ctrl+click on it leaves no row selected.
    m_view->resize(600, 400);
    m_view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    const QPoint cellCentre = m_view->visualRect(m_view->model()->index(3, CQZVModuleListModel::ColComment)).center();
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, cellCentre);
    EXPECT_EQ(m_view->GetSelectedRow(), 3);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, Qt::ControlModifier, cellCentre);
    EXPECT_EQ(m_view->GetSelectedRow(), -1);
    EXPECT_EQ(m_view->GetSelectedSlot(), -1);
}

// Blank cells are left out of the paint only where the stock drawing would draw nothing: the list
// looks the same as with the stock delegates, with a selected empty row and a drop target.
TEST_F(KonfViewTest, BlankCellsLookAsDrawnByTheStockDelegate)
{
    ASSERT_EQ(insert(0, {0}), 1);
    ASSERT_EQ(insert(2, {2}), 5); // the carrier covers 3 and 4
    m_view->activateWindow();
    m_view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    m_view->SelectRow(8);
    m_view->GetModel()->SetDropTarget(6);
    const QImage ours = m_view->grab().toImage();
    m_view->setItemDelegate(new QStyledItemDelegate(m_view.get()));
    m_view->setItemDelegateForColumn(CQZVModuleListModel::ColComment, nullptr);
    const QImage stock = m_view->grab().toImage();
    EXPECT_TRUE(ours == stock);
}

// The list draws its grid itself; every part of it must look as the table's own grid does.
TEST_F(KonfViewTest, GridLooksAsTheTablesOwn)
{
    ASSERT_EQ(insert(0, {0}), 1);
    m_view->SelectRow(2);
    auto render = [&](const QRegion &region) {
        QImage image(m_view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        m_view->viewport()->render(&image, QPoint(), region, QWidget::DrawChildren);
        return image;
    };
    auto compare = [&](const char *what) {
        const QRect all = m_view->viewport()->rect();
        const QRegion regions[] = {all, QRect(0, 0, 40, 30), QRect(50, 17, 300, 40),
                                   QRect(all.width() - 30, all.height() - 25, 30, 25),
                                   QRegion(QRect(3, 3, 10, 80)) + QRect(200, 100, 90, 7)};
        for (const QRegion &region : regions) {
            m_view->setGridStyle(Qt::NoPen);
            const QImage ours = render(region);
            m_view->setGridStyle(Qt::SolidLine);
            const QImage table = render(region);
            m_view->setGridStyle(Qt::NoPen);
            EXPECT_TRUE(ours == table) << what << " in " << region.boundingRect().x() << "," << region.boundingRect().y();
        }
    };
    compare("at the top");
    m_view->verticalScrollBar()->setValue(5);
    m_view->horizontalScrollBar()->setValue(m_view->horizontalScrollBar()->maximum());
    compare("scrolled");
    m_view->setColumnHidden(1, true);
    compare("a column hidden");
    m_view->setColumnHidden(1, false);
    m_view->setLayoutDirection(Qt::RightToLeft);
    compare("right to left");
}

TEST_F(KonfViewTest, InsertMovesPastCoveredSlotsAndDeleteOfCoveredRowDeletesOwner)
{
    EXPECT_EQ(insert(0, {0}), 1);
    // The carrier at slot 1 covers 2 and 3: the selection moves to row 4.
    EXPECT_EQ(insert(1, {2, 3, -1}), 4);
    ASSERT_NE(m_doc.GetModule(1), nullptr);
    EXPECT_EQ(m_doc.GetOwnerSlot(2), 1);
    bool handled = false;
    m_view->SelectRow(2);
    EXPECT_TRUE(m_view->IsCommandEnabled(57632, &handled));
    m_view->OnCommand(57632);
    EXPECT_EQ(m_doc.GetModule(1), nullptr);
    EXPECT_EQ(m_doc.GetModule(2), nullptr);
    EXPECT_EQ(m_doc.GetOwnerSlot(2), 2);
    // Nothing to delete on an empty row.
    m_view->SelectRow(10);
    EXPECT_FALSE(m_view->IsCommandEnabled(57632, &handled));
    EXPECT_TRUE(handled);
}

TEST_F(KonfViewTest, PropertiesAndSystemSettingsWaitForThePropertySheets)
{
    auto &services = CQZVDocServices::instance();
    const auto saved = services.runPropertySheet;
    ASSERT_EQ(insert(0, {1}), 1);
    m_view->SelectRow(0);
    bool handled = false;
    services.runPropertySheet = nullptr;
    EXPECT_FALSE(m_view->IsCommandEnabled(32842, &handled));
    EXPECT_FALSE(m_doc.IsCommandEnabled(QZVCmd::SystemSettings));
    int shown = 0;
    services.runPropertySheet = [&shown](CQZVKonfDoc &, const QZVSheetRequest &) { ++shown; };
    EXPECT_TRUE(m_view->IsCommandEnabled(32842, &handled));
    EXPECT_TRUE(m_doc.IsCommandEnabled(QZVCmd::SystemSettings));
    m_view->OnCommand(32842);
    EXPECT_EQ(shown, 1);
    services.runPropertySheet = saved;
}

TEST_F(KonfViewTest, CommentEditIsLimitedToThirtyOneCharacters)
{
    insert(0, {0});
    m_doc.SetModifiedFlag(false);
    auto *model = m_view->GetModel();
    const QModelIndex comment = model->index(0, CQZVModuleListModel::ColComment);
    EXPECT_TRUE(model->flags(comment) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(9, CQZVModuleListModel::ColComment)) & Qt::ItemIsEditable);

    EXPECT_TRUE(model->setData(comment, QString(31, QLatin1Char('a'))));
    EXPECT_EQ(cell(0, 3), std::string(31, 'a'));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_FALSE(model->setData(comment, QString(32, QLatin1Char('b'))));
    EXPECT_EQ(cell(0, 3), std::string(31, 'a'));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("31"), std::string::npos);
    // The edit opens again with the refused text, for the user to shorten.
    QLineEdit *editor = nullptr;
    for (int i = 0; i < 20 && !editor; ++i) {
        QApplication::processEvents();
        editor = m_view->findChild<QLineEdit *>(QStringLiteral("1018"));
    }
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QString(32, QLatin1Char('b')));
    QTest::keyClick(editor, Qt::Key_Escape); // closes the edit without a new try
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(m_view->findChild<QLineEdit *>(QStringLiteral("1018")), nullptr);

    // Typing stops at 31 characters.
    m_view->edit(comment);
    editor = m_view->findChild<QLineEdit *>(QStringLiteral("1018"));
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QString(40, QLatin1Char('c')));
    EXPECT_EQ(editor->text(), QString(31, QLatin1Char('c')));
}

// As the user does it: a click on the row's module cell selects the row, F2 to the widget with
// the focus opens its Comment cell; on an empty slot F2 opens nothing.
TEST_F(KonfViewTest, F2EditsTheCommentOfTheSelectedRowFromAnyCell)
{
    insert(0, {1});
    m_view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_view.get()));
    for (int row : {0, 9}) {
        const QRect moduleCell = m_view->visualRect(m_view->GetModel()->index(row, 1));
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, moduleCell.center());
        ASSERT_EQ(m_view->GetSelectedRow(), row);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        auto *editor = m_view->findChild<QLineEdit *>(QStringLiteral("1018"));
        if (row == 9) {
            EXPECT_TRUE(editor == nullptr || !editor->isVisible()) << "an empty slot has no comment";
            continue;
        }
        ASSERT_NE(editor, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), editor);
        QTest::keyClicks(editor, QStringLiteral("Gripper"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits on its next turn
        EXPECT_EQ(cell(0, CQZVModuleListModel::ColComment), "Gripper");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(KonfViewTest, CopyAndPasteOfATwoSlotModuleThroughTheClipboard)
{
    insert(0, {0});
    insert(1, {2, 3, -1}); // carrier at 1, sub-module at 2, slot 3 empty
    ASSERT_NE(m_doc.GetModule(2), nullptr);
    m_view->SelectRow(1);
    m_view->OnCommand(57634);
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 11) << text.toStdString(); // 5 + 5 + one empty line
    m_view->SelectRow(10);
    m_view->OnCommand(57637);
    EXPECT_EQ(m_view->GetSelectedRow(), 10);
    ASSERT_NE(m_doc.GetModule(10), nullptr);
    EXPECT_EQ(m_doc.GetModule(10)->catalogIndex, 2);
    ASSERT_NE(m_doc.GetModule(11), nullptr);
    EXPECT_EQ(m_doc.GetModule(11)->catalogIndex, 3);
    EXPECT_EQ(m_doc.GetModule(12), nullptr);
    EXPECT_EQ(m_doc.GetOwnerSlot(12), 10);

    // Cut takes it out again.
    m_view->SelectRow(11);
    m_view->OnCommand(57635);
    EXPECT_EQ(m_doc.GetModule(10), nullptr);
    EXPECT_EQ(m_doc.GetModule(11), nullptr);
}

TEST_F(KonfViewTest, DraggingMovesOrCopiesModulesWithTheirCoveredSlots)
{
    insert(0, {0});
    insert(1, {1});
    ASSERT_NE(m_doc.GetModule(1), nullptr);
    EXPECT_TRUE(m_view->DropSlot(1, 5, false)); // move
    EXPECT_EQ(m_doc.GetModule(1), nullptr);
    ASSERT_NE(m_doc.GetModule(5), nullptr);
    EXPECT_EQ(m_view->GetSelectedRow(), 5);
    EXPECT_TRUE(m_view->DropSlot(5, 7, true)); // copy
    EXPECT_NE(m_doc.GetModule(5), nullptr);
    EXPECT_NE(m_doc.GetModule(7), nullptr);
    EXPECT_NE(m_doc.GetModule(5), m_doc.GetModule(7));

    insert(10, {2, 3, -1});
    ModuleRecord *carrier = m_doc.GetModule(10);
    ModuleRecord *sub = m_doc.GetModule(11);
    // Onto a covered row, from a covered row, or onto itself: nothing happens.
    EXPECT_FALSE(m_view->DropSlot(5, 11, false));
    EXPECT_FALSE(m_view->DropSlot(11, 20, false));
    EXPECT_FALSE(m_view->DropSlot(10, 10, false));
    EXPECT_TRUE(m_view->DropSlot(10, 20, false));
    EXPECT_EQ(m_doc.GetModule(20), carrier);
    EXPECT_EQ(m_doc.GetModule(21), sub);
    EXPECT_EQ(m_doc.GetModule(10), nullptr);
    EXPECT_EQ(m_doc.GetModule(11), nullptr);
    EXPECT_EQ(m_doc.GetOwnerSlot(11), 11);
    EXPECT_EQ(m_doc.GetOwnerSlot(22), 20);
}

TEST_F(KonfViewTest, MovingByOneSlotIsNotBlockedByTheModulesOwnCoveredSlots)
{
    insert(10, {2, 3, -1});
    ModuleRecord *carrier = m_doc.GetModule(10);
    ModuleRecord *sub = m_doc.GetModule(11);
    ASSERT_NE(carrier, nullptr);
    // A copy cannot land on the rows the original covers.
    EXPECT_FALSE(m_view->DropSlot(10, 11, true));
    EXPECT_EQ(m_doc.GetModule(10), carrier);
    // One slot to the right lands on the carrier's own covered rows 11 and 12.
    EXPECT_TRUE(m_view->DropSlot(10, 11, false));
    EXPECT_EQ(m_doc.GetModule(10), nullptr);
    EXPECT_EQ(m_doc.GetModule(11), carrier);
    EXPECT_EQ(m_doc.GetModule(12), sub);
    EXPECT_EQ(m_doc.GetModule(13), nullptr);
    EXPECT_EQ(m_doc.GetOwnerSlot(10), 10);
    EXPECT_EQ(m_doc.GetOwnerSlot(13), 11);
    EXPECT_EQ(m_view->GetSelectedRow(), 11);
    // And back one to the left.
    EXPECT_TRUE(m_view->DropSlot(11, 10, false));
    EXPECT_EQ(m_doc.GetModule(10), carrier);
    EXPECT_EQ(m_doc.GetModule(11), sub);
    EXPECT_EQ(m_doc.GetOwnerSlot(12), 10);
    EXPECT_EQ(m_doc.GetOwnerSlot(13), 13);
    // A module that does not fit stays where it was, its sub-module included.
    EXPECT_FALSE(m_view->DropSlot(10, 46, false));
    EXPECT_EQ(m_doc.GetModule(10), carrier);
    EXPECT_EQ(m_doc.GetModule(11), sub);
    EXPECT_EQ(m_doc.GetOwnerSlot(11), 10);
    EXPECT_EQ(m_view->GetSelectedRow(), 10);
}

TEST_F(KonfViewTest, MouseDragMovesTheModule)
{
    insert(0, {0});
    insert(1, {1});
    ModuleRecord *moved = m_doc.GetModule(1);
    const QPoint from = m_view->visualRect(m_view->model()->index(1, 1)).center();
    const QPoint to = m_view->visualRect(m_view->model()->index(6, 1)).center();
    QTest::mousePress(m_view->viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, m_view->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(m_view->viewport(), &move);
    QTest::mouseRelease(m_view->viewport(), Qt::LeftButton, {}, to);
    EXPECT_EQ(m_doc.GetModule(6), moved);
    EXPECT_EQ(m_doc.GetModule(1), nullptr);
}

} // namespace
