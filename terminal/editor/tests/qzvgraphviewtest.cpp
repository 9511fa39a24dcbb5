#include "terminal/editor/qzvgraphview.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/editor/qzvcatalogbar.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/editor/qzvterminalpicture.h"

#include "viewsfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Colours of the fixture's pictures.
constexpr unsigned kBlue = 0x2050c0, kRed = 0xc02020, kGreen = 0x20a040, kYellow = 0xe0c020, kDark = 0x404040;

// Grid 40 across. Module 0 a bus node (blue), 1 a digital module (red), 2 a carrier that covers the
// two slots to its right and shows them stacked in its own picture (green), 3 a sub-module for the
// carrier (yellow), 4 a module without a picture. The base picture is a dark rail anchored 10
// pixels right of the first slot, so the view must shift the slots to make room for it.
const char *const kGraphCatalog = "[System]\r\nText=Fixture terminal\r\nGrid=40, 0\r\nBitmap=BASE\r\nAnchor=10, -95\r\n"
                             "[Catalog]\r\nModuleCount=5\r\n"
                             "[CatalogMT]\r\nClass(0)=0, 9, \"Nodes\"\r\nClass(1)=10, 19, \"IO\"\r\n"
                             "[Module0]\r\nType=NODE\r\nText=Bus node\r\nCode=210\r\nClass=0\r\nBitmap=NODE\r\n"
                             "Channels(1)=\"-\", 0, 0, 0, 0\r\n"
                             "[Module1]\r\nType=DO8\r\nText=Digital out\r\nCode=10\r\nClass=10\r\nBitmap=DO8\r\n"
                             "Channels(1)=\"-\", 0, 0, 8, 1\r\n"
                             "[Module2]\r\nType=CARRIER\r\nText=Carrier\r\nCode=30\r\nClass=10\r\nBitmap=CARRIER\r\n"
                             "Channels(1)=\"-\", 0, 0, 0, 0\r\nChild(-1)=0, 0, 40, 30\r\nChild(-2)=0, 30, 40, 60\r\n"
                             "[Module3]\r\nType=SUB\r\nText=Sub-module\r\nCode=31\r\nClass=10\r\nBitmap=SUB\r\n"
                             "Channels(1)=\"-\", 8, 1, 0, 0\r\n"
                             "[Module4]\r\nText=No picture\r\nCode=12\r\nClass=10\r\n"
                             "Channels(1)=\"-\", 0, 0, 16, 1\r\n";

QColor at(const QImage &image, int x, int y)
{
    return QColor(image.pixel(x, y));
}

class GraphViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(m_dir.isValid());
        const std::string dir = viewsfixture::UseCatalog(m_dir, kGraphCatalog);
        ClearPictureCache();
        viewsfixture::WriteBmp(dir + "/QZV/BASE.BMP", 260, 10, kDark);
        viewsfixture::WriteBmp(dir + "/QZV/NODE.BMP", 40, 90, kBlue);
        viewsfixture::WriteBmp(dir + "/QZV/DO8.BMP", 40, 90, kRed);
        viewsfixture::WriteBmp(dir + "/QZV/CARRIER.BMP", 40, 90, kGreen);
        viewsfixture::WriteBmp(dir + "/QZV/SUB.BMP", 40, 30, kYellow);
        SetOnlineMode(false);

        // Slot 0 node, 1 digital, 2 carrier with a sub-module in slot 3 and slot 4 empty,
        // slot 5 empty, slot 6 a module without a picture.
        ASSERT_EQ(m_doc.InsertModule(0, CreateModule(0)), 0);
        ASSERT_EQ(m_doc.InsertModule(1, CreateModule(1)), 1);
        ModuleRecord *carrier = CreateModule(2);
        carrier->coveredSlots[1] = CreateModule(3);
        ASSERT_EQ(m_doc.InsertModule(2, carrier), 2);
        ASSERT_EQ(m_doc.InsertModule(6, CreateModule(4)), 6);
        ASSERT_NE(m_doc.GetModule(3), nullptr);
    }

    // The view's picture once its layout has settled (the first paint normalises the origin).
    QImage Render(CQZVGraphView &view)
    {
        view.viewport()->grab();
        return view.viewport()->grab().toImage();
    }

    void SavePng(const QImage &image, const char *name)
    {
        const QString dir = qEnvironmentVariable("QZV_VIEWS_PNG_DIR");
        if (!dir.isEmpty())
            image.save(QDir(dir).filePath(QString::fromLatin1(name)));
    }

    QTemporaryDir m_dir;
    CQZVKonfDoc m_doc;
};

TEST_F(GraphViewTest, SlotsAreDrawnFromTheirPicturesInTheirRectangles)
{
    CQZVGraphView view(&m_doc);
    view.resize(420, 200);
    view.SetSelection(-1);
    const QImage image = Render(view);
    SavePng(image, "graphview-fixture.png");

    // The base picture's anchor moved the slots 10 pixels to the right.
    EXPECT_EQ(view.GetOrigin(), QPoint(10, 0));
    struct Expect
    {
        int slot;
        SlotRect rect;
    };
    const int h = view.GetTotalSize().height();
    const Expect rects[] = {
        {0, {10, 0, 50, h}},  {1, {50, 0, 90, h}},   {2, {90, 0, 130, h}},
        {3, {90, 0, 130, 30}}, {4, {90, 30, 130, 60}}, {5, {130, 0, 170, h}}, {6, {170, 0, 210, h}},
    };
    for (const Expect &e : rects) {
        SlotRect r;
        ASSERT_TRUE(view.GetSlotRect(e.slot, &r)) << e.slot;
        EXPECT_EQ(r.left, e.rect.left) << e.slot;
        EXPECT_EQ(r.top, e.rect.top) << e.slot;
        EXPECT_EQ(r.right, e.rect.right) << e.slot;
        EXPECT_EQ(r.bottom, e.rect.bottom) << e.slot;
    }

    // Every pixel inside a slot's picture area comes from that slot's picture or placeholder.
    auto expectArea = [&](QRect area, unsigned rgb, const char *what) {
        for (int y = area.top(); y <= area.bottom(); y += 3)
            for (int x = area.left(); x <= area.right(); x += 3)
                ASSERT_EQ(at(image, x, y), QColor::fromRgb(rgb)) << what << " at " << x << "," << y;
    };
    expectArea(QRect(10, 0, 40, 90), kBlue, "slot 0");
    expectArea(QRect(50, 0, 40, 90), kRed, "slot 1");
    expectArea(QRect(90, 0, 40, 30), kYellow, "slot 3 inside the carrier");
    expectArea(QRect(90, 30, 40, 60), kGreen, "carrier around the empty slot 4");
    expectArea(QRect(130, 0, 40, 90), 0xffffff, "empty slot 5");
    expectArea(QRect(172, 30, 36, 60), 0xc0c0c0, "placeholder of slot 6 below its label");
    EXPECT_EQ(at(image, 170, 50), QColor(Qt::black)) << "placeholder frame";
    expectArea(QRect(0, 95, 170, 10), kDark, "base picture up to the placeholder's column");

    // Hit test: covered slots before their owner's column, empty slots have columns too.
    EXPECT_EQ(view.HitTest(110, 10), 3);
    EXPECT_EQ(view.HitTest(110, 45), 4);
    EXPECT_EQ(view.HitTest(110, 80), 2);
    EXPECT_EQ(view.HitTest(150, 80), 5);
    EXPECT_EQ(view.HitTest(-1, 10), -1);
    EXPECT_EQ(GetSlotOwnerTable()[3], 2);
    EXPECT_EQ(GetSlotOwnerTable()[5], -1);
}

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

TEST_F(GraphViewTest, PaintsOnceWhenShownAndOncePerChange)
{
    // The scroll sizes fit the pictures before the first paint, not only after it.
    CQZVGraphView view(&m_doc);
    view.resize(420, 200);
    EXPECT_EQ(view.GetOrigin(), QPoint(10, 0));
    PaintCounter counter(view.viewport());
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);

    // A taller picture makes the pictures reach further down: still one paint, with the new sizes.
    const int before = view.GetTotalSize().height();
    viewsfixture::WriteBmp(m_dir.path().toStdString() + "/QZV/DO8.BMP", 40, 300, kRed);
    ClearPictureCache();
    m_doc.UpdateAllViews();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(counter.paints, 2);
    EXPECT_GT(view.GetTotalSize().height(), before);
}

TEST_F(GraphViewTest, OnlineDiagnosisIsMarkedOnTheModules)
{
    m_doc.GetModule(0)->diagCode = 5;    // module fault
    m_doc.GetModule(1)->diagCode = 210;  // error
    m_doc.GetModule(6)->ykvDiagnosis[0] = 3;
    CQZVGraphView view(&m_doc);
    view.resize(420, 200);
    view.SetSelection(-1);
    SetOnlineMode(true);
    const QImage image = Render(view);
    SetOnlineMode(false);
    SavePng(image, "graphview-online.png");

    auto countNear = [&](QPoint centre, int radius, auto predicate) {
        int n = 0;
        for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
            for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
                if (x >= 0 && y >= 0 && x < image.width() && y < image.height() && predicate(at(image, x, y)))
                    ++n;
        return n;
    };
    auto reddish = [](QColor c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; };
    auto yellowish = [](QColor c) { return c.red() > 180 && c.green() > 150 && c.blue() < 80; };
    auto bluish = [](QColor c) { return c.blue() > 150 && c.red() < 80; };
    // Centres of the slot rectangles within the picture (modules 90 high, rail down to 105).
    const QPoint node(30, 52), digital(70, 52), placeholder(190, 52);
    EXPECT_GT(countNear(digital, 10, reddish), 100) << "error mark on slot 1";
    EXPECT_GT(countNear(node, 10, yellowish), 60) << "module fault mark on slot 0";
    EXPECT_GT(countNear(placeholder + QPoint(12, -43 + 12), 8, bluish), 60) << "YKV mark on slot 6";
    EXPECT_EQ(countNear(QPoint(110, 75), 8, reddish), 0) << "no mark without diagnosis";

    // Offline there are no marks.
    const QImage offline = Render(view);
    EXPECT_EQ(at(offline, digital.x() - 8, digital.y()), QColor::fromRgb(kRed));
}

TEST_F(GraphViewTest, DropFromTheCatalogInsertsIntoTheSlot)
{
    CQZVGraphView view(&m_doc);
    view.resize(420, 200);
    Render(view);

    auto drop = [&](QPoint pos, const std::vector<int> &entry) {
        std::unique_ptr<QMimeData> data(CQZVCatalogBar::CreateMimeData(entry));
        QDragEnterEvent enter(pos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.viewport(), &move);
        const bool accepted = move.isAccepted();
        if (accepted) {
            QDropEvent dropEvent(QPointF(pos), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(view.viewport(), &dropEvent);
        } else {
            QDragLeaveEvent leave; // the drag goes on elsewhere
            QApplication::sendEvent(view.viewport(), &leave);
        }
        return accepted;
    };

    // Onto the empty slot 5.
    EXPECT_TRUE(drop(QPoint(150, 40), {1}));
    ASSERT_NE(m_doc.GetModule(5), nullptr);
    EXPECT_EQ(m_doc.GetModule(5)->typeCode, 10);
    EXPECT_EQ(view.GetSelection(), 5);

    // A covered slot refuses the drop, and so does every slot while online.
    EXPECT_FALSE(drop(QPoint(110, 45), {1}));
    EXPECT_EQ(m_doc.GetModule(4), nullptr);
    SetOnlineMode(true);
    EXPECT_FALSE(drop(QPoint(250, 40), {1}));
    SetOnlineMode(false);
    EXPECT_EQ(m_doc.GetModule(7), nullptr);
    EXPECT_EQ(view.GetDropHighlight(), -1);
}

TEST_F(GraphViewTest, DragMovesAndCopiesModules)
{
    CQZVGraphView view(&m_doc);
    view.resize(420, 200);
    Render(view);
    ModuleRecord *digital = m_doc.GetModule(1);

    // Move slot 1 to the empty slot 5.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 40));
    QTest::mouseMove(view.viewport(), QPoint(120, 40));
    QTest::mouseMove(view.viewport(), QPoint(150, 40));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 40));
    EXPECT_EQ(m_doc.GetModule(1), nullptr);
    EXPECT_EQ(m_doc.GetModule(5), digital);
    Render(view);

    // Copying the carrier onto slot 1 fails: its covered slots would land on the carrier itself.
    auto ctrlDrag = [&](QPoint from, QPoint to) {
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view.viewport(), (from + to) / 2);
        QTest::mouseMove(view.viewport(), to);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(to), view.viewport()->mapToGlobal(QPointF(to)),
                            Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
        QApplication::sendEvent(view.viewport(), &release);
        Render(view);
    };
    ctrlDrag(QPoint(110, 80), QPoint(70, 80));
    EXPECT_EQ(m_doc.GetModule(1), nullptr);
    EXPECT_EQ(m_doc.GetModule(2)->typeCode, 30);
    // With Ctrl onto slot 7 the copy brings a copy of its sub-module along.
    ctrlDrag(QPoint(110, 80), QPoint(230, 80));
    ASSERT_NE(m_doc.GetModule(7), nullptr);
    EXPECT_EQ(m_doc.GetModule(7)->typeCode, 30);
    EXPECT_NE(m_doc.GetModule(7), m_doc.GetModule(2));
    ASSERT_NE(m_doc.GetModule(8), nullptr);
    EXPECT_EQ(m_doc.GetModule(8)->typeCode, 31) << "the copied sub-module sits in the copy's first covered slot";
    EXPECT_NE(m_doc.GetModule(8), m_doc.GetModule(3));
    EXPECT_EQ(GetSlotOwnerTable()[8], 7);
    EXPECT_EQ(m_doc.GetModule(2)->typeCode, 30) << "the source stays";

    // Dropping onto a covered slot changes nothing.
    Render(view);
    ModuleRecord *before = m_doc.GetModule(0);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    QTest::mouseMove(view.viewport(), QPoint(60, 40));
    QTest::mouseMove(view.viewport(), QPoint(110, 10));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 10));
    EXPECT_EQ(m_doc.GetModule(0), before);

    // Moving the carrier one slot to the left takes its sub-module along into slots it covered.
    Render(view);
    ModuleRecord *carrier = m_doc.GetModule(2);
    ModuleRecord *sub = m_doc.GetModule(3);
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(110, 80));
    QTest::mouseMove(view.viewport(), QPoint(90, 80));
    QTest::mouseMove(view.viewport(), QPoint(70, 80));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(70, 80));
    EXPECT_EQ(m_doc.GetModule(1), carrier);
    EXPECT_EQ(m_doc.GetModule(2), sub);
    EXPECT_EQ(m_doc.GetModule(3), nullptr);
    EXPECT_EQ(GetSlotOwnerTable()[2], 1);
    EXPECT_EQ(GetSlotOwnerTable()[3], 1);
    EXPECT_EQ(GetSlotOwnerTable()[4], -1);
}

TEST_F(GraphViewTest, ClipboardAndKeyboardWorkOnTheOwnerOfACoveredSlot)
{
    CQZVGraphView view(&m_doc);
    view.resize(420, 200);
    Render(view);

    // Copy on covered slot 3 copies the carrier: its five lines, then five for slot 3 and one
    // empty line for the empty slot 4.
    view.SetSelection(3);
    ASSERT_TRUE(view.OnCommand(CQZVGraphView::CmdCopy));
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 11);
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n")));

    // Paste onto slot 5, then Delete on covered slot 3 deletes the carrier of slot 2.
    view.SetSelection(5);
    ASSERT_TRUE(view.OnCommand(CQZVGraphView::CmdPaste));
    ASSERT_NE(m_doc.GetModule(5), nullptr);
    EXPECT_EQ(m_doc.GetModule(5)->typeCode, 30);
    view.SetSelection(3);
    QTest::keyClick(view.viewport(), Qt::Key_Delete);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(m_doc.GetModule(2), nullptr);
    EXPECT_EQ(m_doc.GetModule(3), nullptr);

    // Keys along the grid.
    view.SetSelection(-1);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.GetSelection(), -1);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.GetSelection(), 47);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(view.GetSelection(), 46);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.GetSelection(), 0);
    EXPECT_EQ(view.GetToolTipText(0), "NODE - Bus node");
    EXPECT_EQ(view.GetToolTipText(4), "");
}

TEST_F(GraphViewTest, ConfigurationFileIsDrawnAtTheGivenScale)
{
    const std::string path = m_dir.filePath(QStringLiteral("fixture.qzv")).toStdString();
    ASSERT_TRUE(m_doc.SaveCopyAs(path));

    PictureScale scale;
    QImage measure(1, 1, QImage::Format_RGB32);
    {
        QPainter p(&measure);
        DrawConfigurationFile(nullptr, &scale, path);
    }
    // Base rail 0..260 wide; modules 10..210; 90 high plus the rail at 95..105.
    EXPECT_EQ(scale.width, 260);
    EXPECT_EQ(scale.height, 105);

    // Twice the size, drawn at (20, 10) of the device.
    QImage image(600, 260, QImage::Format_RGB32);
    image.fill(Qt::white);
    PictureScale doubled;
    doubled.deviceUnitsPerInchX = doubled.deviceUnitsPerInchY = 192;
    doubled.deviceLeft = 20;
    doubled.deviceTop = 10;
    {
        QPainter p(&image);
        DrawConfigurationFile(&p, &doubled, path);
    }
    SavePng(image, "graphview-file.png");
    EXPECT_EQ(doubled.width, 260);
    EXPECT_EQ(at(image, 20 + 2 * 30, 10 + 2 * 40), QColor::fromRgb(kBlue));
    EXPECT_EQ(at(image, 20 + 2 * 70, 10 + 2 * 40), QColor::fromRgb(kRed));
    EXPECT_EQ(at(image, 20 + 2 * 110, 10 + 2 * 15), QColor::fromRgb(kYellow));
    EXPECT_EQ(at(image, 20 + 2 * 110, 10 + 2 * 45), QColor::fromRgb(kGreen));
    EXPECT_EQ(at(image, 20 + 2 * 150, 10 + 2 * 40), QColor(Qt::white));
    EXPECT_EQ(at(image, 20 + 2 * 190, 10 + 2 * 40), QColor(0xc0, 0xc0, 0xc0));
    EXPECT_EQ(at(image, 20 + 2 * 5, 10 + 2 * 100), QColor::fromRgb(kDark));
    EXPECT_EQ(at(image, 10, 5), QColor(Qt::white));

    // The file's layout does not stay behind in the document's owner table.
    CQZVKonfDoc none;
    none.InsertModule(10, CreateModule(2)); // a carrier covering slots 11 and 12
    const std::string other = m_dir.filePath(QStringLiteral("other.qzv")).toStdString();
    ASSERT_TRUE(none.SaveCopyAs(other));
    none.DeleteModule(10);
    m_doc.RebuildSlotOwners();
    int owners[kSlotCount];
    std::copy(GetSlotOwnerTable(), GetSlotOwnerTable() + kSlotCount, owners);
    PictureScale unused;
    DrawConfigurationFile(nullptr, &unused, other);
    EXPECT_TRUE(std::equal(owners, owners + kSlotCount, GetSlotOwnerTable()));

    // A file without modules and a catalogue without a base picture give an empty picture.
    const std::string empty = m_dir.filePath(QStringLiteral("empty.qzv")).toStdString();
    ASSERT_TRUE(none.SaveCopyAs(empty));
    QFile::remove(m_dir.filePath(QStringLiteral("QZV/BASE.BMP")));
    ClearPictureCache();
    PictureScale nothing;
    DrawConfigurationFile(nullptr, &nothing, empty);
    EXPECT_EQ(nothing.width, 0);
    EXPECT_EQ(nothing.height, 0);
}

} // namespace

namespace {

// The shipped sample catalogue: every module kind of a real terminal gets its picture.
TEST(GraphViewShippedCatalogTest, EveryModuleOfATerminalIsDrawn)
{
    viewsfixture::LoadStrings();
    ASSERT_TRUE(viewsfixture::UseShippedCatalog());
    ClearPictureCache();
    SetOnlineMode(false);
    CQZVKonfDoc doc;
    // Bus node, digital in (variant 1) and out, analogue in and out, a three-slot base plate with
    // its two sub-modules, counter, KVR interface, a module without picture, pneumatic interface.
    const int layout[][2] = {{0, 0}, {1, 10}, {2, 11}, {3, 20}, {4, 21}, {8, 32}, {9, 33}, {10, 34}, {11, 40}};
    for (const auto &entry : layout)
        ASSERT_NE(doc.InsertModule(entry[0], CreateModule(entry[1])), -1) << entry[1];
    ModuleRecord *plate = CreateModule(30);
    plate->coveredSlots[1] = CreateModule(10);
    plate->coveredSlots[2] = CreateModule(11);
    ASSERT_EQ(doc.InsertModule(5, plate), 6);

    CQZVGraphView view(&doc);
    view.resize(520, 190);
    view.SetSelection(-1);
    view.viewport()->grab();
    const QImage image = view.viewport()->grab().toImage();
    const QString dir = qEnvironmentVariable("QZV_VIEWS_PNG_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(QStringLiteral("graphview-shipped.png")));

    for (int slot = 0; slot < 12; ++slot) {
        if (!doc.GetModule(slot) || GetSlotOwnerTable()[slot] != -1)
            continue;
        SlotRect r;
        ASSERT_TRUE(view.GetSlotRect(slot, &r));
        int coloured = 0;
        for (int y = 0; y < 100; y += 2)
            if (at(image, (r.left + r.right) / 2, y) != QColor(Qt::white))
                ++coloured;
        EXPECT_GT(coloured, 40) << "slot " << slot << " has no picture";
    }
}

} // namespace

#include "terminal/editor/qzvchildframe.h"

#include "platform/userprofile.h"

#include <QDockWidget>

namespace {

// The editor frame shows the graphic view above the module list and docks the catalogue bar.
TEST(GraphViewFrameTest, EditorFrameShowsTheViews)
{
    viewsfixture::LoadStrings();
    ASSERT_TRUE(viewsfixture::UseShippedCatalog());
    QTemporaryDir dir;
    viewsfixture::ScopedProfile profile(dir);
    ClearPictureCache();
    SetOnlineMode(false);
    CQZVCatalogBar::RegisterFactory();
    CQZVGraphView::RegisterFactory();

    CQZVKonfDoc doc;
    const int layout[][2] = {{0, 0}, {1, 10}, {2, 11}, {3, 20}, {4, 32}, {5, 40}};
    for (const auto &entry : layout)
        ASSERT_NE(doc.InsertModule(entry[0], CreateModule(entry[1])), -1);
    {
        CQZVChildFrame frame(&doc);
        ASSERT_TRUE(frame.Create());
        frame.resize(900, 620);
        frame.show();
        ASSERT_NE(qobject_cast<CQZVGraphView *>(frame.GetUpperView()), nullptr);
        auto *dock = qobject_cast<QDockWidget *>(frame.GetControlBar(0xE814));
        ASSERT_NE(dock, nullptr);
        ASSERT_NE(qobject_cast<CQZVCatalogBar *>(dock->widget()), nullptr);
        dock->setFloating(false);
        frame.addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->show();
        doc.UpdateAllViews();
        QApplication::processEvents();
        frame.grab();
        const QImage image = frame.grab().toImage();
        const QString pngDir = qEnvironmentVariable("QZV_VIEWS_PNG_DIR");
        if (!pngDir.isEmpty())
            image.save(QDir(pngDir).filePath(QStringLiteral("editorframe.png")));
        frame.hide();
    }
}

} // namespace

namespace {

// A terminal whose slots run downwards: rows of 60 pixels, navigation with Up and Down.
TEST(GraphViewVerticalTest, GridDownGivesRows)
{
    viewsfixture::LoadStrings();
    QTemporaryDir dir;
    viewsfixture::UseCatalog(dir, "[System]\r\nText=Vertical\r\nGrid=0, 60\r\n"
                                  "[Module0]\r\nText=Plain\r\nCode=12\r\nChannels(1)=\"-\", 0, 0, 16, 1\r\n");
    ClearPictureCache();
    SetOnlineMode(false);
    CQZVKonfDoc doc;
    ASSERT_EQ(doc.InsertModule(0, CreateModule(0)), 0);
    ASSERT_EQ(doc.InsertModule(2, CreateModule(0)), 2);
    CQZVGraphView view(&doc);
    view.resize(200, 300);
    view.viewport()->grab();
    const QImage image = view.viewport()->grab().toImage();

    EXPECT_EQ(view.GetGrid(), QPoint(0, 60));
    SlotRect r;
    ASSERT_TRUE(view.GetSlotRect(2, &r));
    EXPECT_EQ(r.top, 120);
    EXPECT_EQ(r.bottom, 180);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(view.HitTest(50, 130), 2);
    EXPECT_EQ(at(image, 100, 150), QColor(0xc0, 0xc0, 0xc0)) << "placeholder row of slot 2";
    EXPECT_EQ(at(image, 100, 90), QColor(Qt::white)) << "empty slot 1";

    view.SetSelection(0);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.GetSelection(), 2);
    QTest::keyClick(&view, Qt::Key_Right); // runs across the grid: scrolls only
    EXPECT_EQ(view.GetSelection(), 2);
    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(view.GetSelection(), 1);
}

} // namespace
