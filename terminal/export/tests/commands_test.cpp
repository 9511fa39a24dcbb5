// The selection dialogs and the commands as the editor reaches them.
#include "exportfixture.h"

#include "terminal/export/cdlgqzvblocksel.h"
#include "terminal/export/dlgpowerlinknodesel.h"
#include "terminal/export/l5kmoduleblock.h"
#include "terminal/export/s7cfgrecord.h"
#include "terminal/export/terminalexportservices.h"
#include "terminal/model/qzvkonfdoc.h"

#include <QFontMetrics>
#include <QComboBox>
#include <QFileInfo>

TEST(SelectionDialogs, BlockListPreselectsTheTerminalsAddress)
{
    const std::vector<std::string> lines = {
        "MODULE A (Vendor := 1, ProductType := 0, ProductCode := 18)", "END_MODULE",
        "MODULE B (Vendor := 1, ProductType := 0, ProductCode := 18, NodeAddress := 10.0.0.9)", "END_MODULE",
        "MODULE C (Vendor := 1, ProductType := 0, ProductCode := 18, NodeAddress := \"10.0.0.9\")", "END_MODULE",
    };
    const std::vector<L5kModuleBlock> blocks = CollectL5KModuleBlocks(lines);
    ASSERT_EQ(blocks.size(), 3u);
    CDlgQZVBlocksel none(&blocks, 0);
    EXPECT_EQ(none.List()->currentIndex(), 0);
    // A block without a NodeAddress is listed with 0.0.0.0.
    EXPECT_EQ(none.List()->itemText(0).toStdString(), "A (0.0.0.0)");
    EXPECT_EQ(none.List()->itemText(2).toStdString(), "C (10.0.0.9)");
    // Nothing counts as selected until accept, although the list already shows a current entry.
    EXPECT_EQ(none.m_selected, -1);
    CDlgQZVBlocksel preset(&blocks, 0x0900000A);
    EXPECT_EQ(preset.List()->currentIndex(), 1);
    preset.accept();
    EXPECT_EQ(preset.m_selected, 1);
    // Even with a matching preselection a rejected dialog must report no choice.
    CDlgQZVBlocksel cancelled(&blocks, 0x0900000A);
    cancelled.reject();
    EXPECT_EQ(cancelled.m_selected, -1);
}

TEST(SelectionDialogs, BlockListOfStep7MasterSystems)
{
    std::vector<S7CfgRecord> records(2);
    // The kind is set by hand because no parser runs here; with the default Other,
    // GetMasterSystemText would return an empty text.
    records[0].kind = records[1].kind = S7Kind::TerminalDpSlave;
    records[0].lines = {"DPSUBSYSTEM 1, DPADDRESS 3, \"QZV_0B52.GSD\", \"Line 1\""};
    records[1].lines = {"DPSUBSYSTEM 2, DPADDRESS 5, \"QZV_0B52.GSD\", \"Line 2\""};
    CDlgQZVBlocksel dlg(&records);
    ASSERT_EQ(dlg.List()->count(), 2);
    EXPECT_EQ(dlg.List()->itemText(1).toStdString(), "Mastersystem Nr. 2, Adr. 5:Line 2");
    EXPECT_EQ(dlg.List()->currentIndex(), 0);
}

TEST(SelectionDialogs, NodeListOffersOneTo239)
{
    DlgPowerlinkNodesel dlg;
    // Wide enough for its whole title beside the title bar's buttons, in a bold title font too.
    dlg.show();
    QFont titleFont = dlg.font();
    titleFont.setBold(true);
    EXPECT_GE(dlg.width(), QFontMetrics(titleFont).horizontalAdvance(dlg.windowTitle()) + 120);
    ASSERT_EQ(dlg.List()->count(), 239);
    EXPECT_EQ(dlg.List()->itemText(238).toStdString(), "239");
    dlg.accept();
    // Index 0 is the first entry, which the chooseNode prompt turns into node 1.
    EXPECT_EQ(dlg.m_selected, 0);
}

TEST_F(ExportTest, CommandsFollowTheBusNode)
{
    // Puts OnExportL5K behind the command id that OnCommand is given below.
    RegisterTerminalExportServices();
    // Answers in place of a file dialog with m_fileAnswer as it is at the time of the call; an
    // empty path is returned as false, like a cancel.
    GetExportPrompts().chooseFile = [this](const ExportFileRequest &, std::string &path) {
        path = m_fileAnswer;
        return !path.empty();
    };
    auto eip = OpenConfig("eip_full.qzv");
    // (Send HTML report follows the mail program instead: reportcommands_test.)
    for (int id : {QZVCmd::SaveAsHtml, QZVCmd::ExportL5K, QZVCmd::ExportL5KMerge})
        EXPECT_TRUE(eip->IsCommandEnabled(id)) << id;
    EXPECT_FALSE(eip->IsCommandEnabled(QZVCmd::ExportSiemens));
    auto pn = OpenConfig("pn.qzv");
    EXPECT_TRUE(pn->IsCommandEnabled(QZVCmd::ExportSiemens));
    EXPECT_TRUE(pn->IsCommandEnabled(QZVCmd::ExportSiemensMerge));
    EXPECT_FALSE(pn->IsCommandEnabled(QZVCmd::ExportL5K));
    // A document without a loaded configuration still allows the HTML report, but no L5K export.
    CQZVKonfDoc empty;
    EXPECT_TRUE(empty.IsCommandEnabled(QZVCmd::SaveAsHtml));
    EXPECT_FALSE(empty.IsCommandEnabled(QZVCmd::ExportL5K));
    // Must be set before OnCommand, because the prompt reads it while the command runs.
    m_fileAnswer = Temp("cmd.L5K");
    EXPECT_TRUE(eip->OnCommand(QZVCmd::ExportL5K));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_fileAnswer)));
    EXPECT_EQ(MessageTexts().back(), "Export of file '" + m_fileAnswer + "' finished.");
}
