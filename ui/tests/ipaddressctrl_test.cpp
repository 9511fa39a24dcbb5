// The IP address entry: the packed address and how many of its fields are filled.
#include "ui/ipaddressctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

// Drives the address entry through its packed value and through single key presses. The packed
// value holds field 0 in its highest byte, and GetAddress returns how many fields are filled while
// it writes the address through its argument. The typing tests need a shown and active window,
// because every key is sent to the field that has the focus at that moment.
TEST(IPAddressCtrl, CountsFilledFieldsAndPacksTheAddress)
{
    CIPAddressCtrl control;
    DWORD address = 1;
    EXPECT_EQ(control.GetAddress(address), 0);
    EXPECT_EQ(address, 0u);
    EXPECT_TRUE(control.IsBlank());

    control.SetAddress(0xC0A80A01);
    EXPECT_EQ(control.GetAddress(address), 4);
    EXPECT_EQ(address, 0xC0A80A01u);
    EXPECT_EQ(control.text(), QStringLiteral("192.168.10.1"));

    control.field(2)->clear();
    // An empty field is not counted but still packs as zero: clearing the third field turns
    // 0xC0A80A01 into 0xC0A80001 and lowers the count to 3.
    EXPECT_EQ(control.GetAddress(address), 3);
    EXPECT_EQ(address, 0xC0A80001u);
    control.ClearAddress();
    EXPECT_TRUE(control.IsBlank());
}

TEST(IPAddressCtrl, TypingMovesThroughTheFields)
{
    QWidget window;
    auto *control = new CIPAddressCtrl(&window);
    control->resize(160, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int lost = 0;
    QObject::connect(control, &CIPAddressCtrl::focusLost, [&] { ++lost; });
    control->SetFieldFocus(0);
    // The focus widget is looked up again for every key, since a dot or a full field may have
    // moved the focus after the previous one.
    for (char c : std::string("10.1.300"))
        QTest::keyClick(QApplication::focusWidget(), c);
    DWORD address = 0;
    EXPECT_EQ(control->GetAddress(address), 3);
    EXPECT_EQ(control->text(), QStringLiteral("10.1.255.")); // above 255 is held at 255
    EXPECT_EQ(lost, 0); // moving between fields is not leaving the control

    // Backspace in an empty field goes back to the previous one.
    control->SetFieldFocus(3);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    EXPECT_EQ(QApplication::focusWidget(), control->field(2));
    window.setFocus();
    EXPECT_EQ(lost, 1);
}

TEST(IPAddressCtrl, TypingIntoAFieldShowingZeroReplacesTheZero)
{
    QWidget window;
    auto *control = new CIPAddressCtrl(&window);
    control->resize(160, 24);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (bool selected : {false, true}) {
        control->SetAddress(0, 0, 0, 0);
        control->SetFieldFocus(0);
        if (!selected)
            control->field(0)->end(false); // clicked behind the 0
        for (char c : std::string("127.0.0.121"))
            QTest::keyClick(QApplication::focusWidget(), c);
        EXPECT_EQ(control->text(), QStringLiteral("127.0.0.121")) << selected;
    }
}
