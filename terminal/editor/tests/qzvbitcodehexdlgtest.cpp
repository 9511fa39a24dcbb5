/*
 * Drives the bit-code dialog and the hex dialog through their widgets and checks what comes back.
 * Each test fills the dialog's fields or calls SetData before show(), finds the list, edit or
 * button by object name, and then reads the result code and the value. Each dialog class also has
 * a static Active() and EndActive(), so a dialog left alive by one test could be seen by the next.
 */
#include "terminal/editor/qzvbitcodedlg.h"
#include "terminal/editor/qzvhexdlg.h"

#include "terminal/model/modulerecord.h"

#include "viewsfixture.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class BitcodeDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(m_dir.isValid());
        // Param77 points through PrmText=5 to the names in PrmText5, and ParamS77 through
        // PrmText=6 to PrmText6. The two lists name different bits, so a test can tell which
        // section was read.
        viewsfixture::UseCatalog(m_dir, "[System]\r\nText=Test\r\n"
                                        "[Param77]\r\nText=Options\r\nPrmText=5\r\n"
                                        "[PrmText5]\r\nText(0)=Enable\r\nText(3)=Invert\r\nText(5)=#\r\n"
                                        "Text(7)=Latch\r\n"
                                        "[ParamS77]\r\nText=System options\r\nPrmText=6\r\n"
                                        "[PrmText6]\r\nText(1)=Watchdog\r\n");
        m_item.number = 77;
        m_item.channel = 130;
        m_item.bitWidth = 8;
    }

    QTemporaryDir m_dir;
    // Dialogs get a pointer to this item, so it lives in the fixture and outlasts those made in a
    // test body.
    ParamItem m_item;
};

TEST_F(BitcodeDlgTest, OkWritesTheNamedBitsAndKeepsTheOthers)
{
    CQZVBitcodeDlg dlg;
    dlg.m_item = &m_item;
    dlg.m_value = 0xFFFFFF00u | 0x81u; // bits 0 and 7 set, 3 clear
    dlg.m_slot = 4;
    dlg.show();
    EXPECT_EQ(CQZVBitcodeDlg::Active(), &dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("I2: Options"));

    // Row numbers are not bit numbers: rows 0, 1 and 2 stand for bits 0, 3 and 7.
    auto *list = dlg.findChild<QTreeWidget *>(QStringLiteral("2018"));
    ASSERT_NE(list, nullptr);
    // Bits 0, 3 and 7 are named; bit 5 is "#" and has no row.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Enable"));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("Latch"));
    viewsfixture::SavePng(&dlg, "bitcodedlg.png");

    // Only the row of bit 3 ticked.
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    dlg.findChild<QPushButton *>(QStringLiteral("1"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Bits 0 and 7 are cleared and bit 3 is set, so 0x81 becomes 0x08. The upper 24 bits have no
    // rows and must come back unchanged.
    EXPECT_EQ(dlg.m_value, 0xFFFFFF00u | 0x08u);
}

TEST_F(BitcodeDlgTest, CancelKeepsTheValueAndSystemParametersUseTheirOwnTexts)
{
    auto dlg = std::make_unique<CQZVBitcodeDlg>();
    dlg->m_item = &m_item;
    m_item.channel = 64;
    // Bit 1 is the one PrmText6 names, so its row starts ticked and unticking it is a real change
    // that reject() has to discard.
    dlg->m_value = 0x02;
    dlg->m_slot = -1;
    dlg->show();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Options"));
    auto *list = dlg->findChild<QTreeWidget *>(QStringLiteral("2018"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Watchdog"));
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    dlg->reject();
    EXPECT_EQ(dlg->m_value, 0x02u);
    // The dialog is held by pointer so that it can be destroyed here, before Active() is checked.
    dlg.reset();
    EXPECT_EQ(CQZVBitcodeDlg::Active(), nullptr);

    CQZVBitcodeDlg empty;
    // Without an item exec() returns -1 at once, which differs from both Rejected (0) and Accepted
    // (1).
    EXPECT_EQ(empty.exec(), -1);
}

TEST(HexDlgTest, ShowsAtMost64BytesAndGetDataCopiesWhatIsAsked)
{
    std::uint8_t bytes[100];
    for (int i = 0; i < 100; ++i)
        bytes[i] = std::uint8_t(i + 0xA0);
    CQZVHexDlg dlg;
    dlg.m_title = "Hex Module parameters";
    dlg.SetData(bytes, 100);
    dlg.show();
    EXPECT_EQ(CQZVHexDlg::Active(), &dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Hex Module parameters"));
    auto *edit = dlg.findChild<QPlainTextEdit *>(QStringLiteral("1018"));
    ASSERT_NE(edit, nullptr);
    const QString text = edit->toPlainText();
    // Each byte takes two digits and a blank, the last one included, so 64 bytes give 192
    // characters. Byte 63 is 0xA0 + 63 = 0xDF.
    EXPECT_EQ(text.size(), 64 * 3);
    EXPECT_TRUE(text.startsWith(QStringLiteral("A0 A1 A2 ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("DF ")));
    viewsfixture::SavePng(&dlg, "hexdlg.png");
    EXPECT_TRUE(edit->font().fixedPitch() || QFontInfo(edit->font()).fixedPitch());

    std::uint8_t out[8] = {};
    dlg.GetData(out, 8);
    EXPECT_EQ(out[7], 0xA7);
}

TEST(HexDlgTest, RefusesBadHexAndKeysThatAreNotHex)
{
    const std::uint8_t bytes[4] = {0x10, 0x20, 0x30, 0x40};
    CQZVHexDlg dlg;
    dlg.SetData(bytes, 4);
    dlg.show();
    auto *edit = dlg.findChild<QPlainTextEdit *>(QStringLiteral("1018"));
    ASSERT_NE(edit, nullptr);

    // Keys other than hex digits, blanks and editing keys never reach the edit.
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("1g2;Z"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("12"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("12"));
    // Tab and Escape do nothing while the edit has the focus.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Tab);
    // By default Escape closes a QDialog and Tab types a character into a QPlainTextEdit, so
    // visibility checks the first key and the text checks the second.
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("12"));

    // A token that does not scan leaves its byte; the fourth token is taken.
    edit->setPlainText(QStringLiteral("  1 2 zz ff"));
    // setPlainText goes past the key filter, which is how "zz" gets in. The result is 01, 02, the
    // old 0x30 and FF.
    dlg.findChild<QPushButton *>(QStringLiteral("1"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    std::uint8_t out[4] = {};
    dlg.GetData(out, 4);
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[1], 0x02);
    EXPECT_EQ(out[2], 0x30);
    EXPECT_EQ(out[3], 0xFF);
}

TEST(HexDlgTest, TheEditorFrameCanEndTheOpenDialogs)
{
    // With no dialog open there is nothing to end, and the call reports false.
    EXPECT_FALSE(CQZVHexDlg::EndActive(3));
    EXPECT_FALSE(CQZVBitcodeDlg::EndActive(3));
    CQZVHexDlg hex;
    hex.show();
    ParamItem item;
    item.bitWidth = 1;
    CQZVBitcodeDlg bitcode;
    bitcode.m_item = &item;
    bitcode.show();
    // Each class tracks its own open dialog, so both can be open together and are ended
    // separately. The argument becomes the dialog's result().
    EXPECT_TRUE(CQZVHexDlg::EndActive(3));
    EXPECT_TRUE(CQZVBitcodeDlg::EndActive(3));
    EXPECT_EQ(hex.result(), 3);
    EXPECT_EQ(bitcode.result(), 3);
    EXPECT_FALSE(hex.isVisible());
    EXPECT_FALSE(bitcode.isVisible());
}

} // namespace
