// The idle and fail-safe pages' mark on the digital outputs group, their Apply after the module
// changed under them, and the force page's box and selection after a refresh that failed or worked.
#include "terminal/online/pages/qzvforcepage.h"
#include "terminal/online/pages/qzvoutputvaluespage.h"
#include "terminal/online/pages/qzvpropertysheet.h"
#include "terminal/online/tests/onlinetestsupport.h"
#include "terminal/online/tests/pagetestsupport.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "ui/proplistctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

using qzvsim::QzvSimTerminal;

namespace {

class OutputPagesTest : public OnlinePagesTest
{
protected:
    void SetUp() override
    {
        // 0 bus node, 1 eight digital outputs.
        ASSERT_TRUE(setUpTerminal({{210, 0, 0, 0, 0}, {20, 0, 0, 8, 1}}, "outputs.qzv"));
    }

    void goOnline() { ASSERT_TRUE(GoOnlineWith(sim, terminal, doc)) << m_logCloser->lines; }

    // The idle (or fail-safe) flags of the page's eight outputs that are set.
    static int flagged(const CQZVOutputValuesPage *page, bool failSafe)
    {
        int n = 0;
        for (int i = 0; i < 8; ++i)
            n += (failSafe ? page->OutputEntry(i)->failSafeValid : page->OutputEntry(i)->idleValid) ? 1 : 0;
        return n;
    }
};

TEST_F(OutputPagesTest, GroupMarkTicksOrClearsEveryDigitalOutput)
{
    ASSERT_GE(doc.InsertModule(1, CreateModuleFromIds(20, 0, 0, 0, 8, 1)), 0);
    doc.m_sysData[2] = 0x11; // both modes: hold last state
    for (bool failSafe : {false, true}) {
        for (int i = 0; i < 8; ++i) {
            ChannelEntry &e = doc.GetModule(1)->channelTable[i];
            (failSafe ? e.failSafeValid : e.idleValid) = 1;
        }
        CQZVPropertySheet sheet(QStringLiteral("Module #1"));
        CQZVOutputValuesPage *page = failSafe ? static_cast<CQZVOutputValuesPage *>(openPage<CQZVFailPage>(sheet, 1, false))
                                              : openPage<CQZVIdlePage>(sheet, 1, false);
        sheet.resize(640, 420);
        sheet.show();
        QApplication::processEvents();
        CPropListCtrl *grid = page->Grid();
        PropListNode *group = page->GroupRow();
        ASSERT_NE(group, nullptr);
        const int row = grid->FindNodeRow(group);
        const int column = page->ValueColumn();
        auto mark = [&] { return grid->GetItemImage(row, column); };
        auto clickMark = [&] {
            const QRect icon = grid->GetSubItemRect(grid->FindNodeRow(group), column, LVIR_ICON);
            ASSERT_GT(icon.width(), 0);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, icon.center());
            QApplication::processEvents();
        };
        // Outside mode 2 the table is off: greyed mark, clicks change nothing.
        EXPECT_EQ(mark(), 13) << failSafe;
        EXPECT_FALSE(page->ClickGroupMark());
        EXPECT_EQ(flagged(page, failSafe), 8);
        page->SetMode(2);
        EXPECT_EQ(mark(), 11);
        clickMark();
        EXPECT_EQ(flagged(page, failSafe), 0);
        EXPECT_EQ(mark(), 12);
        EXPECT_EQ(grid->GetEdit(), nullptr); // the mark is not the hex editor
        clickMark();
        EXPECT_EQ(flagged(page, failSafe), 8);
        EXPECT_EQ(mark(), 11);
        ASSERT_TRUE(page->ToggleFlag(3));
        EXPECT_EQ(mark(), 15);
        page->SetMode(1);
        EXPECT_EQ(mark(), 16);
        page->SetMode(0);
        EXPECT_EQ(mark(), 16);
        page->SetMode(2);
        clickMark(); // some set: all cleared
        EXPECT_EQ(flagged(page, failSafe), 0);
        page->SetMode(0);
        EXPECT_EQ(mark(), 14);
        page->SetMode(2);
        EXPECT_TRUE(page->IsPageModified());
        ASSERT_TRUE(sheet.ApplyAll());
        for (int i = 0; i < 8; ++i) {
            const ChannelEntry &e = doc.GetModule(1)->channelTable[i];
            EXPECT_EQ(failSafe ? e.failSafeValid : e.idleValid, 0) << i;
        }
        sheet.hide();
    }
}

TEST_F(OutputPagesTest, ResetFitsTheFirstColumnsAndSelectsTheFirstRow)
{
    ASSERT_GE(doc.InsertModule(1, CreateModuleFromIds(20, 0, 0, 0, 8, 1)), 0);
    doc.m_sysData[2] = 0x22; // both modes: assume values, so the tables are on
    for (bool failSafe : {false, true}) {
        CQZVPropertySheet sheet(QStringLiteral("Module #1"));
        CQZVOutputValuesPage *page = failSafe ? static_cast<CQZVOutputValuesPage *>(openPage<CQZVFailPage>(sheet, 1, false))
                                              : openPage<CQZVIdlePage>(sheet, 1, false);
        sheet.show();
        QApplication::processEvents();
        CPropListCtrl *grid = page->Grid();
        ASSERT_GT(grid->GetItemCount(), 1);
        grid->SetColumnWidth(0, 3);
        grid->SetColumnWidth(1, 3);
        grid->SelectItem(grid->GetItemNode(1));
        // Clear Table ends in the reset, as Cancel does.
        QTest::mouseClick(page->ClearButton(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_GT(grid->GetColumnWidth(0), 3) << failSafe;
        EXPECT_GT(grid->GetColumnWidth(1), 3) << failSafe;
        EXPECT_EQ(grid->GetItemState(0, LVIS_SELECTED | LVIS_FOCUSED), UINT(LVIS_SELECTED | LVIS_FOCUSED)) << failSafe;
        EXPECT_EQ(grid->GetItemState(1, LVIS_SELECTED), 0u) << failSafe;
        sheet.hide();
    }
}

TEST_F(OutputPagesTest, ApplyAfterTheModuleChangedTakesOnlyTheMode)
{
    ASSERT_TRUE(LoadSourceCatalog());
    struct CatalogueBack
    {
        ~CatalogueBack() { SetCatalogFile("/nonexistent", "QZV", "GB", 0, "4.20"); }
    } catalogueBack;
    ModuleRecord *made = CreateModule(FindCatalogIndex(20, 0)); // variants of 8 and 4 outputs
    ASSERT_NE(made, nullptr);
    ASSERT_GE(doc.InsertModule(1, made), 0);
    ModuleRecord *rec = doc.GetModule(1);
    const int outputs = rec->outputCount;
    doc.m_sysData[2] = 0x00;
    CQZVPropertySheet sheet(QStringLiteral("Module #1"));
    auto *page = openPage<CQZVIdlePage>(sheet, 1, false);
    page->SetMode(2);
    ASSERT_TRUE(page->ToggleFlag(0));
    // The module page gives the module its other variant: another channel table.
    doc.SetModuleVariant(1, rec->variant == 1 ? 2 : 1);
    rec = doc.GetModule(1);
    ASSERT_NE(rec->outputCount, outputs);
    std::vector<int> before;
    for (int i = 0; i < rec->outputCount; ++i)
        before.push_back(rec->channelTable[rec->inputCount + i].idleValid);
    ASSERT_TRUE(sheet.ApplyAll());
    EXPECT_EQ((doc.m_sysData[2] >> 4) & 3, 2); // the mode is taken
    for (int i = 0; i < rec->outputCount; ++i)
        EXPECT_EQ(rec->channelTable[rec->inputCount + i].idleValid, before[std::size_t(i)]) << i;
}

TEST_F(OutputPagesTest, ForceBoxShowsTheDocumentsModeWhenTheTerminalCannotBeRead)
{
    goOnline();
    terminal->withTerminal([](QzvSimTerminal &t) { t.forceMode = 1; });
    doc.SetForceMode(1);
    // The document's module is not the terminal's: the refresh at open is refused.
    doc.GetModule(1)->subcode = 9;
    CQZVPropertySheet sheet(QStringLiteral("Module #1"));
    auto *page = openPage<CQZVForcePage>(sheet, 1);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().rfind("Upload not possible.", 0), 0u) << messages.back();
    EXPECT_EQ(page->ForceBox()->checkState(), Qt::Checked);
    EXPECT_FALSE(page->IsPageModified());

    // A refresh that works selects the first row again.
    doc.GetModule(1)->subcode = 0;
    page->Grid()->SelectItem(nullptr);
    page->OnRefresh();
    EXPECT_EQ(page->ForceBox()->checkState(), Qt::Checked);
    ASSERT_GT(page->Grid()->GetItemCount(), 0);
    EXPECT_NE(page->Grid()->GetItemState(0, LVIS_SELECTED), 0u);
}

} // namespace
