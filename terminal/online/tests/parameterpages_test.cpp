// The parameters and trace parameters pages offline, over the shipped catalogue, and the value
// store they share.
#include "terminal/online/pages/qzvitemvalues.h"
#include "terminal/online/pages/qzvparameterspage.h"
#include "terminal/online/pages/qzvpropertysheet.h"
#include "terminal/online/pages/qzvtracepage.h"
#include "terminal/online/tests/onlinetestsupport.h"
#include "terminal/online/tests/pagetestsupport.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "ui/inplacecombo.h"
#include "ui/proplistctrl.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <QTest>

#include <cstring>

namespace {

TEST(ItemValues, StoreKeepsNeighbouringBits)
{
    struct Case
    {
        int byte, bit, width;
        std::uint64_t value;
        std::vector<std::uint8_t> expected; // the first four bytes, starting from all ones but byte 0 = 0
    };
    const Case cases[] = {
        {0, 0, 8, 0x1AB, {0xAB, 0xFF, 0xFF, 0xFF}},   // wider than the item: cut to it
        {1, 2, 3, 0xFF, {0x00, 0xFF, 0xFF, 0xFF}},    // a 3-bit field keeps bits 0-1 and 5-7
        {1, 2, 3, 0, {0x00, 0xE3, 0xFF, 0xFF}},
        {1, 6, 4, 0, {0x00, 0x3F, 0xFC, 0xFF}},       // a field across two bytes
        {0, 0, 16, 0x1234, {0x34, 0x12, 0xFF, 0xFF}}, // little-endian, as the image is read
        {2, 0, 1, 0, {0x00, 0xFF, 0xFE, 0xFF}},
    };
    for (const Case &c : cases) {
        std::uint8_t image[4] = {0x00, 0xFF, 0xFF, 0xFF};
        ASSERT_TRUE(QZVStoreImageValue(image, 4, c.byte, c.bit, c.width, c.value)) << c.byte << "/" << c.bit;
        EXPECT_EQ(std::vector<std::uint8_t>(image, image + 4), c.expected) << c.byte << "/" << c.bit << "/" << c.width;
    }
    std::uint8_t image[4] = {};
    EXPECT_FALSE(QZVStoreImageValue(image, 4, 3, 0, 16, 1)); // past the end
    EXPECT_FALSE(QZVStoreImageValue(image, 4, 0, 8, 3, 1));  // no such bit
}

TEST(ItemValues, RangesAndScaledValues)
{
    QZVItemRange r = QZVParseRange("5 1-10", 8);
    EXPECT_EQ(r.unsignedMin, 1u);
    EXPECT_EQ(r.unsignedMax, 10u);
    r = QZVParseRange("0 0-0", 4); // equal bounds: the item's whole range
    EXPECT_EQ(r.unsignedMax, 15u);
    EXPECT_EQ(r.signedMin, -8);
    EXPECT_EQ(r.signedMax, 7);
    std::int64_t integer = 0;
    std::uint64_t fraction = 0;
    // Binary fixed point: a whole number has an all-zero fraction; 2.5 is 2 and a half.
    ASSERT_TRUE(QZVSplitScaledValue(300, 2, 5, 16, &integer, &fraction));
    EXPECT_EQ(integer, 3);
    EXPECT_EQ(fraction, 0u);
    ASSERT_TRUE(QZVSplitScaledValue(250, 2, 5, 16, &integer, &fraction));
    EXPECT_EQ(integer, 2);
    EXPECT_EQ(fraction, 0x8000u);
    // Decimal scale 1 from two decimals: 12.34 -> 12.3.
    ASSERT_TRUE(QZVSplitScaledValue(1234, 2, 1, 16, &integer, &fraction));
    EXPECT_EQ(integer, 12);
    EXPECT_EQ(fraction, 3u);
    // An integer part beyond its half is refused, not cut.
    EXPECT_FALSE(QZVSplitScaledValue(300 * 100, 2, 5, 8, &integer, &fraction));
}

class ParameterPagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadOnlineStrings();
        ASSERT_TRUE(LoadSourceCatalog());
        CQZVDocServices::instance().messageBox = [this](const std::string &text, unsigned) {
            messages.push_back(text);
            return QZVMsg::IdOk;
        };
    }
    void TearDown() override
    {
        CQZVDocServices::instance().messageBox = nullptr;
        SetCatalogFile("/nonexistent", "QZV", "GB", 0, "4.20");
    }
    int insertBusNode()
    {
        ModuleRecord *rec = CreateModule(0); // the catalogue's PROFIBUS bus node
        return doc.InsertModule(0, rec);
    }

    CQZVKonfDoc doc;
    std::vector<std::string> messages;
    QTemporaryDir dir;
};

TEST_F(ParameterPagesTest, SystemParametersFromTheBusNodeWithDefaultsAndApply)
{
    ASSERT_EQ(insertBusNode(), 0);
    const QZVSheetRequest request = doc.GetSystemSheet();
    ASSERT_EQ(request.busNodeCatalog, 0);
    std::memset(doc.m_sysData, 0, sizeof doc.m_sysData);
    CQZVParametersPage page(QStringLiteral("System Parameters"));
    page.m_pDoc = &doc;
    page.m_nCatalogSource = request.busNodeCatalog;
    CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
    sheet.AddPage(&page);
    sheet.Prepare();
    ASSERT_EQ(page.Grid()->GetItemCount(), 2);
    EXPECT_EQ(page.Grid()->GetItemText(0, 0), "Node address");
    EXPECT_EQ(page.Grid()->GetItemText(1, 0), "Baud rate");
    page.OnDefaults();
    const std::uint8_t defaults[8] = {0x00, 0x00, 0x21, 0x00, 0x03};
    EXPECT_EQ(std::memcmp(page.EditBytes(), defaults, 8), 0);
    EXPECT_EQ(doc.m_sysData[2], 0); // not before Apply
    EXPECT_TRUE(sheet.ApplyAll());
    EXPECT_EQ(std::memcmp(doc.m_sysData, defaults, 8), 0);
}

TEST_F(ParameterPagesTest, ModuleParametersMaskedDefaultsAndParamFiles)
{
    ASSERT_EQ(insertBusNode(), 0);
    ModuleRecord *rec = doc.GetModule(0);
    std::memset(rec->paramImage, 0xFF, 8);
    CQZVParametersPage page;
    page.m_pDoc = &doc;
    page.m_nModuleIndex = 0;
    CQZVPropertySheet sheet(QStringLiteral("Module #0"));
    sheet.AddPage(&page);
    sheet.Prepare();
    const int row5 = page.FindItemRow(5); // Param(2)=5, 64, 1, 0, 4: the low nibble of byte 1
    ASSERT_GE(row5, 0);
    EXPECT_EQ(page.Grid()->GetItemText(row5, 1), "-15-"); // a value the catalogue has no text for
    ASSERT_TRUE(page.SetRowValue(row5, 0x12)); // wider than its four bits
    EXPECT_EQ(page.EditBytes()[1], 0xF2);
    // Defaults touch only bits a parameter covers: byte 0 whole, the low nibble of byte 1.
    page.OnDefaults();
    EXPECT_EQ(page.EditBytes()[0], 0x03);
    EXPECT_EQ(page.EditBytes()[1], 0xF2);
    EXPECT_EQ(page.EditBytes()[2], 0xFF);

    // Save, change, load back.
    const std::string path = dir.filePath("bus.param").toStdString();
    ASSERT_TRUE(page.SaveFile(path));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    ASSERT_EQ(bytes.size(), 8 + rec->paramBytes);
    EXPECT_EQ(std::uint8_t(bytes[0]), 202);
    page.EditBytes()[0] = 0x77;
    ASSERT_TRUE(page.LoadFile(path));
    EXPECT_EQ(page.EditBytes()[0], 0x03);

    // Refusals leave the bytes alone.
    struct Bad
    {
        QByteArray content;
        std::string message;
    };
    QByteArray other = bytes;
    other[0] = char(203);
    QByteArray longer = bytes + QByteArray(1, '\0');
    const Bad bad[] = {{other, "Wrong module - data cannot be loaded"},
                       {longer, "Invalid length - data cannot be loaded"},
                       {bytes.left(5), "Invalid length - data cannot be loaded"}};
    for (const Bad &b : bad) {
        QFile out(dir.filePath("bad.param"));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(b.content);
        out.close();
        page.EditBytes()[0] = 0x55;
        messages.clear();
        EXPECT_FALSE(page.LoadFile(dir.filePath("bad.param").toStdString()));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], b.message);
        EXPECT_EQ(page.EditBytes()[0], 0x55);
    }
    messages.clear();
    EXPECT_FALSE(page.LoadFile(dir.filePath("missing.param").toStdString()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Unable to load file '", 0), 0u);

    // Apply offline puts the copy into the record.
    EXPECT_TRUE(sheet.ApplyAll());
    EXPECT_EQ(rec->paramImage[0], 0x55);
}

TEST_F(ParameterPagesTest, TracePageRowsDefaultsAndOfflineApply)
{
    std::memset(doc.m_traceParams, 0, sizeof doc.m_traceParams);
    {
        CQZVTracePage page;
        page.m_pDoc = &doc;
        CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
        sheet.AddPage(&page);
        sheet.Prepare();
        ASSERT_EQ(page.Grid()->GetItemCount(), 3);
        // The shipped catalogue names the trace parameters and gives the ON/OFF ones their texts.
        EXPECT_EQ(page.Grid()->GetItemText(0, 0), "Trace on error");
        EXPECT_EQ(page.Grid()->GetItemText(1, 0), "Trace on warning");
        EXPECT_EQ(page.Grid()->GetItemText(2, 0), "Trace depth");
        EXPECT_EQ(page.Grid()->GetItemText(0, 1), "OFF");
        // The first row's editor is the OFF/ON list; the user picks ON with the keyboard.
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        CPropListCtrl *grid = page.Grid();
        auto valueCell = [grid](int row) { return grid->GetSubItemRect(row, 1, LVIR_LABEL).center(); };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, valueCell(2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, valueCell(0));
        CInplaceCombo *combo = grid->GetComboBox();
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->isVisible());
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(1), "ON");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down); // opens the list
        ASSERT_TRUE(combo->view()->isVisible());
        QTest::keyClick(combo->view(), Qt::Key_Down);
        QTest::keyClick(combo->view(), Qt::Key_Return);
        EXPECT_EQ(page.Copy()[0] & 1, 1);
        EXPECT_EQ(page.Grid()->GetItemText(0, 1), "ON");
        page.MutableCopy()[0] = 0;
        // Without a bus node the System section's defaults.
        page.OnDefaults();
        EXPECT_EQ(page.Copy()[0], 0x03);
        EXPECT_EQ(page.Copy()[1], 0x0A);
        EXPECT_EQ(page.Grid()->GetItemText(2, 1), "10");
        EXPECT_EQ(doc.m_traceParams[1], 0);
        EXPECT_TRUE(sheet.ApplyAll());
        EXPECT_EQ(doc.m_traceParams[1], 0x0A);
    }
    ASSERT_EQ(insertBusNode(), 0);
    CQZVTracePage page;
    page.m_pDoc = &doc;
    CQZVPropertySheet sheet(QStringLiteral("QZV System Settings"));
    sheet.AddPage(&page);
    sheet.Prepare();
    page.OnDefaults();
    EXPECT_EQ(page.Copy()[0], 0x01);
    EXPECT_EQ(page.Copy()[1], 0x02);
    sheet.reject(); // Cancel: the document keeps its values
    EXPECT_EQ(doc.m_traceParams[1], 0x0A);
}

// A MAC address parameter shows the module's serial number in its last three bytes, as the
// printout and the report show it; a module without serial shows the image alone.
TEST_F(ParameterPagesTest, MacAddressShowsTheModuleSerial)
{
    ModuleRecord *made = CreateModule(1); // the controller module: Param(2)=7, 64, 4, 0, 48
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(doc.InsertModule(0, made), 0);
    ModuleRecord *rec = doc.GetModule(0);
    const std::uint8_t mac[6] = {0x00, 0x11, 0x22, 0x00, 0x00, 0x00};
    std::memcpy(rec->paramImage + 4, mac, sizeof mac);
    struct Case
    {
        int serial;
        const char *shown;
    };
    const Case cases[] = {{0xABCDEF, "00:11:22:AB:CD:EF"}, {0x7ABCDEF, "00:11:22:AB:CD:EF"}, {0, "00:11:22:00:00:00"}};
    for (const Case &c : cases) {
        rec->serialNumber = c.serial;
        CQZVParametersPage page;
        page.m_pDoc = &doc;
        page.m_nModuleIndex = 0;
        CQZVPropertySheet sheet(QStringLiteral("Module #0"));
        sheet.AddPage(&page);
        sheet.Prepare();
        const int row = page.FindItemRow(7);
        ASSERT_GE(row, 0);
        EXPECT_EQ(page.Grid()->GetItemText(row, 1), c.shown) << c.serial;
    }
}

} // namespace
