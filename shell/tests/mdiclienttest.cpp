// The background of a client window: what each display mode paints, the settings in the profile
// section MDIClient, and the settings dialog that a right click opens.

#include "platform/stringtable.h"
#include "platform/userprofile.h"
#include "shell/mainframe.h"
#include "shell/mdiclient.h"
#include "shell/mdiclientdlg.h"
#include "shell/tests/tempprofile.h"
#include "tests/support/whenmodal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr COLORREF kRed = 0x0000FF; // 0x00BBGGRR
// These are QRgb values, 0xAARRGGBB, to compare with image pixels. kRed is a COLORREF for the
// client, so the checks for painted red use qRgb(255, 0, 0) instead.
const QRgb kGreen = qRgb(0, 160, 0);
const QRgb kYellow = qRgb(255, 255, 0);

// Gives each test a temporary directory with a small picture, the program's strings and a 200 x
// 150 window. A client declared in a test body dies before m_window, so its destructor takes the
// filter off a live window and saves no settings.
class MDIClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QDir strings(qEnvironmentVariable("QZV_SOURCE_DIR") + QStringLiteral("/resources/strings"));
        // The dialog builds its file filter from string 201, so the browse step needs this table
        // loaded.
        plat::programStrings().loadFile(strings.filePath(QStringLiteral("app.txt")).toStdString());
        // A 20 x 10 picture, green with a yellow top-left pixel, so that every copy can be found.
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(kGreen);
        picture.setPixel(0, 0, kYellow);
        m_picture = m_dir.filePath(QStringLiteral("back.bmp"));
        // BMP keeps these pixels exact, so the tests can compare colours for equality.
        ASSERT_TRUE(picture.save(m_picture, "BMP"));
        m_window.resize(200, 150);
    }

    QImage painted()
    {
        // grab renders the widget by a paint event, which passes through the client's filter. In
        // RGB32, pixel() returns full alpha just as qRgb does, so the values compare directly.
        m_window.show();
        QApplication::processEvents();
        return m_window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    std::string profile(const char *key) const { return plat::UserProfile::instance().getString("MDIClient", key); }

    TempProfile m_dir;
    QString m_picture;
    QWidget m_window;
};

TEST_F(MDIClientTest, EachDisplayModePaintsAsSpecified)
{
    CMDIClient client;
    // Set before attaching, so that SubclassWindow reads nothing from the profile.
    client.SetAutoSave(false);
    ASSERT_TRUE(client.SubclassWindow(&m_window));
    client.SetBkColor(kRed);
    EXPECT_EQ(painted().pixel(100, 75), qRgb(255, 0, 0)); // no picture: the colour alone

    ASSERT_EQ(client.LoadBackground(m_picture), 1);
    EXPECT_EQ(client.GetBitmapSize(), QSize(20, 10));
    struct Case
    {
        int mode;
        QPoint origin;
        std::vector<std::pair<QPoint, QRgb>> pixels;
    };
    const QRgb red = qRgb(255, 0, 0);
    // Tiles start at multiples of 20 and 10, so (180, 140) is the corner of the last copy.
    // Centred, the corner is at ((200 - 20) / 2, (150 - 10) / 2) = (90, 70), with the background
    // colour one pixel to its left. At origin (30, 40) the picture covers x 30 to 49 and y 40 to
    // 49, so (50, 40) is background again.
    const Case cases[] = {
        {CMDIClient::Tile, {}, {{{0, 0}, kYellow}, {{20, 10}, kYellow}, {{180, 140}, kYellow}, {{5, 5}, kGreen}}},
        {CMDIClient::Center, {}, {{{90, 70}, kYellow}, {{91, 71}, kGreen}, {{0, 0}, red}, {{89, 70}, red}}},
        // Every picture pixel becomes a 10 x 15 block.
        {CMDIClient::Stretch, {}, {{{0, 0}, kYellow}, {{9, 14}, kYellow}, {{10, 0}, kGreen}, {{199, 149}, kGreen}}},
        {CMDIClient::Custom, {30, 40}, {{{30, 40}, kYellow}, {{29, 40}, red}, {{49, 49}, kGreen}, {{50, 40}, red}}},
        {CMDIClient::Custom, {0, 0}, {{{0, 0}, kYellow}, {{19, 9}, kGreen}, {{20, 0}, red}, {{0, 10}, red}}},
    };
    for (const Case &c : cases) {
        client.SetDisplayMode(c.mode);
        client.SetOrigin(c.origin.x(), c.origin.y());
        const QImage image = painted();
        for (const auto &[point, colour] : c.pixels)
            EXPECT_EQ(image.pixel(point), colour) << "mode " << c.mode << " at " << point.x() << "," << point.y();
    }

    // A file that is no picture leaves the picture in place.
    EXPECT_EQ(client.LoadBackground(m_dir.filePath(QStringLiteral("missing.bmp"))), 0);
    EXPECT_EQ(client.GetFileName(), m_picture);
    // The last case left custom mode at origin 0,0, so yellow in the corner shows that the old
    // picture is still painted.
    EXPECT_EQ(painted().pixel(0, 0), kYellow);

    client.Reset();
    EXPECT_FALSE(client.HasBitmap());
    EXPECT_EQ(client.GetDisplayMode(), CMDIClient::Tile);
    EXPECT_EQ(client.GetBkColor(), CMDIClient::WorkspaceColor());
}

TEST_F(MDIClientTest, SettingsAreLoadedWhenAttachedAndSavedWhenTheWindowGoes)
{
    auto &store = plat::UserProfile::instance();
    store.writeInt("MDIClient", "DisplayMode", 3);
    store.writeInt("MDIClient", "BkColor", int(kRed));
    store.writeString("MDIClient", "FileName", m_picture.toStdString().c_str());
    store.writeInt("MDIClient", "OriginX", 7);
    store.writeInt("MDIClient", "OriginY", 9);
    {
        CMDIClient client;
        auto *window = new QWidget;
        window->resize(100, 100);
        ASSERT_TRUE(client.SubclassWindow(window));
        EXPECT_EQ(client.GetDisplayMode(), 3);
        EXPECT_EQ(client.GetBkColor(), kRed);
        EXPECT_EQ(client.GetOriginX(), 7);
        EXPECT_EQ(client.GetOriginY(), 9);
        EXPECT_TRUE(client.HasBitmap());
        client.SetDisplayMode(CMDIClient::Center);
        client.SetOrigin(11, 12);
        // The destroyed signal runs onWindowGone within the delete, so the profile can be checked
        // right after it, while the client is still alive.
        delete window;
        EXPECT_EQ(profile("DisplayMode"), "1");
        EXPECT_EQ(profile("OriginX"), "11");
        EXPECT_EQ(profile("OriginY"), "12");
        EXPECT_EQ(profile("FileName"), m_picture.toStdString());
        // The colour is stored as a decimal integer, here "255".
        EXPECT_EQ(profile("BkColor"), std::to_string(kRed));
    }
    // Autosave off: nothing is written when the window goes.
    CMDIClient client;
    client.SetAutoSave(false);
    auto *window = new QWidget;
    ASSERT_TRUE(client.SubclassWindow(window));
    client.SetDisplayMode(CMDIClient::Stretch);
    delete window;
    // Stretch would have been saved as "2"; the "1" is the Center written in the block above.
    EXPECT_EQ(profile("DisplayMode"), "1");
}

// The dialog as a right click on the window opens it: every change reaches the client at once and
// stays after Cancel; OK takes the autosave box.
TEST_F(MDIClientTest, DialogChangesTheClientAtOnce)
{
    CMDIClient client;
    client.SetAutoSave(false);
    ASSERT_TRUE(client.SubclassWindow(&m_window));
    m_window.show();
    bool opened = false;
    // The callback has to be in place before the click: the filter runs the dialog's exec inside
    // the mouse event, so mouseClick does not return until the dialog is closed. The opened flag
    // proves that the callback ran, as otherwise its checks would be skipped unnoticed.
    testsupport::WhenModal<CMDIClientDlg>([&](CMDIClientDlg *dlg) {
        opened = true;
        EXPECT_EQ(dlg->objectName(), QStringLiteral("135"));
        auto *x = dlg->findChild<QSpinBox *>(QStringLiteral("1010"));
        auto *y = dlg->findChild<QSpinBox *>(QStringLiteral("1011"));
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->maximum(), 1000);
        EXPECT_FALSE(x->isEnabled()); // tile: no origin
        // click() emits the signals of a user's click and so reaches onModeClicked; setChecked
        // would change the button without telling the client.
        dlg->findChild<QRadioButton *>(QStringLiteral("1009"))->click();
        EXPECT_EQ(client.GetDisplayMode(), CMDIClient::Custom);
        EXPECT_TRUE(x->isEnabled());
        x->setValue(25);
        y->setValue(35);
        EXPECT_EQ(client.GetOriginX(), 25);
        EXPECT_EQ(client.GetOriginY(), 35);
        dlg->findChild<QRadioButton *>(QStringLiteral("1003"))->click();
        EXPECT_EQ(client.GetDisplayMode(), CMDIClient::Center);
        EXPECT_FALSE(y->isEnabled());

        // Set up before the button is clicked, because OnBrowse blocks in the file dialog; the
        // checks after the click see the finished result.
        testsupport::WhenModal<QFileDialog>([&](QFileDialog *files) {
            EXPECT_TRUE(files->nameFilters().front().startsWith(QStringLiteral("Images (*.bmp, *.gif, *.jpg)")));
            files->selectFile(m_picture);
            // QFileDialog::accept is protected, so the slot is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(files, "accept");
        });
        dlg->findChild<QPushButton *>(QStringLiteral("1089"))->click();
        EXPECT_EQ(client.GetFileName(), m_picture);
        EXPECT_EQ(dlg->findChild<QLineEdit *>(QStringLiteral("2036"))->text(), m_picture);

        testsupport::WhenModal<QColorDialog>([](QColorDialog *colours) {
            colours->setCurrentColor(QColor(0, 0, 255));
            colours->accept();
        });
        dlg->findChild<QPushButton *>(QStringLiteral("1044"))->click();
        // Blue sits in the third byte of a COLORREF: 255 << 16 is 0xFF0000.
        EXPECT_EQ(client.GetBkColor(), COLORREF(0xFF0000));
        dlg->reject();
    });
    QTest::mouseClick(&m_window, Qt::RightButton, {}, QPoint(10, 10));
    ASSERT_TRUE(opened);
    // Cancelled, yet everything stays.
    EXPECT_EQ(client.GetDisplayMode(), CMDIClient::Center);
    EXPECT_EQ(client.GetOriginX(), 25);
    EXPECT_TRUE(client.HasBitmap());
    EXPECT_EQ(client.GetAutoSave(), 0);

    // Reset, then OK with autosave ticked.
    testsupport::WhenModal<CMDIClientDlg>([&](CMDIClientDlg *dlg) {
        dlg->findChild<QPushButton *>(QStringLiteral("1043"))->click();
        // The reset has reached the client already, before OK is pressed.
        EXPECT_FALSE(client.HasBitmap());
        EXPECT_EQ(dlg->findChild<QLineEdit *>(QStringLiteral("2036"))->text(), QString());
        EXPECT_TRUE(dlg->findChild<QRadioButton *>(QStringLiteral("1004"))->isChecked());
        EXPECT_EQ(dlg->findChild<QSpinBox *>(QStringLiteral("1010"))->value(), 0);
        // No handler is tied to this box, so the tick gets to the client only through accept
        // below.
        dlg->findChild<QCheckBox *>(QStringLiteral("1000"))->setChecked(true);
        dlg->accept();
    });
    QTest::mouseClick(&m_window, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(client.GetAutoSave(), 1);
    EXPECT_EQ(client.GetOriginX(), 0);
}

// The program's frame keeps its client unattached: nothing painted, nothing read or written.
TEST_F(MDIClientTest, MainFrameHoldsTheClientUnattached)
{
    // The value 2 differs from the default Tile, which is 0, so a client that read the profile
    // would show up in the mode check below.
    plat::UserProfile::instance().writeInt("MDIClient", "DisplayMode", 2);
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.OnCreate());
        EXPECT_EQ(frame.GetMDIClient().GetWindow(), nullptr);
        EXPECT_EQ(frame.GetMDIClient().GetDisplayMode(), CMDIClient::Tile);
        EXPECT_TRUE(frame.OnClose());
    }
    // A save would have replaced this with "0" and written an OriginX entry, which reads back as
    // an empty string when absent.
    EXPECT_EQ(profile("DisplayMode"), "2");
    EXPECT_EQ(profile("OriginX"), "");
}

} // namespace
