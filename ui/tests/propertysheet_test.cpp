// The tabbed property sheet: every page's tab is in full view, however many pages it has.

#include "ui/propertypage.h"
#include "ui/propertysheet.h"

#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Shows a property sheet with two, six and seven pages in turn and checks that each tab lies
// wholly inside the tab bar under its own caption. The order matters: pages are added, Prepare
// runs, the sheet is shown, and tab rectangles are read only once the window is exposed.
TEST(PropertySheet, EveryTabIsInFullView)
{
    const char *captions[] = {"Module", "Parameters", "Diagnosis", "Force Mode", "Idle Mode", "Fail Safe",
                              "Modify Access"};
    for (const int pages : {2, 6, 7}) {
        SCOPED_TRACE(pages);
        CPropertySheet sheet(QStringLiteral("Module #1"));
        // The sheet receives plain pointers, so this vector keeps the pages alive until the end of
        // the pass.
        std::vector<std::unique_ptr<CPropertyPage>> owned;
        for (int i = 0; i < pages; ++i) {
            owned.push_back(std::make_unique<CPropertyPage>(100 + i, QString::fromLatin1(captions[i])));
            sheet.AddPage(owned.back().get());
        }
        sheet.Prepare();
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        auto *bar = sheet.findChild<QTabBar *>();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->count(), pages);
        for (int i = 0; i < pages; ++i) {
            EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString() << " is cut off";
            EXPECT_EQ(bar->tabText(i), QString::fromLatin1(captions[i]));
        }
        sheet.reject();
    }
}

} // namespace
