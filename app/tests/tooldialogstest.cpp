// The external tools dialogs, the tools' menu range and its command.
#include "app/programcommands.h"
#include "app/tests/apptestsupport.h"
#include "app/tooldlg.h"
#include "app/toolsdialog.h"
#include "platform/userprofile.h"
#include "project/externaltool.h"
#include "tests/support/scriptedanswers.h"
#include "ui/uimessagebox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <deque>

namespace {

void saveScreenshot(QWidget *widget, const char *name)
{
    if (const char *folder = std::getenv("QZV_SCREENSHOTS")) {
        widget->adjustSize();
        widget->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }
}

void writeTool(int n, const char *caption, const char *call, const char *language = "", int flags = 0)
{
    auto &profile = plat::UserProfile::instance();
    const std::string section = "TOOL" + std::to_string(n);
    profile.writeString(section.c_str(), "CAPTION", caption);
    profile.writeString(section.c_str(), "CALL", call);
    profile.writeString(section.c_str(), "LANGUAGE", language);
    profile.writeInt(section.c_str(), "FLAGS", flags);
}

class ToolDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        apptest::UseFreshProfile(m_dir);
        plat::UserProfile::instance().writeString("PREFERENCES", "LANGUAGE", "GB");
        m_previous = SetUiMessageBoxHandler(testsupport::RecordAndAnswer(m_messages, m_answers));
    }
    void TearDown() override
    {
        SetUiMessageBoxHandler(m_previous);
        CToolsDialog::SetToolEditor({});
    }
    std::vector<std::string> rows(const CToolsDialog &dlg)
    {
        std::vector<std::string> out;
        for (int i = 0; i < dlg.List()->count(); ++i)
            out.push_back(dlg.List()->item(i)->text().toStdString());
        return out;
    }
    void select(CToolsDialog &dlg, int row)
    {
        dlg.List()->clearSelection();
        dlg.List()->setCurrentRow(row);
        dlg.List()->item(row)->setSelected(true);
    }

    QTemporaryDir m_dir;
    UiMessageBoxHandler m_previous;
    std::vector<std::string> m_messages;
    std::deque<int> m_answers;
};

} // namespace

TEST_F(ToolDialogsTest, ListsMovesRenamesAndStoresTheOrder)
{
    writeTool(0, "Zero", "zero");
    writeTool(3, "Three", "three", "DE");
    writeTool(7, "Seven", "seven");
    writeTool(5, "No call", "");
    SetToolOrder("3,,7,5");
    CToolsDialog dlg;
    // The empty entry stands for tool 0; tool 5 has no call and drops out.
    EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Three [DE]", "Zero", "Seven"}));
    // Row 0, another language's tool: it can be moved and removed, not run or edited.
    EXPECT_TRUE(dlg.List()->item(0)->isSelected());
    EXPECT_TRUE(dlg.Button(1127)->isEnabled());
    EXPECT_TRUE(dlg.Button(1133)->isEnabled());
    EXPECT_FALSE(dlg.Button(1002)->isEnabled());
    EXPECT_FALSE(dlg.Button(1128)->isEnabled());
    EXPECT_FALSE(dlg.List()->item(0)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(dlg.Button(1089)->text(), "...");
    EXPECT_EQ(dlg.Button(1089)->toolTip(), "Install...");

    dlg.OnUp(); // the first row stays first
    EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Three [DE]", "Zero", "Seven"}));
    select(dlg, 2);
    dlg.OnDown(); // the last row stays last
    dlg.OnUp();
    EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Three [DE]", "Seven", "Zero"}));
    EXPECT_TRUE(dlg.List()->item(1)->isSelected());
    EXPECT_TRUE(dlg.Button(1002)->isEnabled());

    // Renaming in place: an empty title is refused, another one saved at once.
    dlg.List()->item(2)->setText("");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "Please enter a menu title.");
    EXPECT_EQ(dlg.List()->item(2)->text(), "Zero");
    dlg.List()->item(2)->setText("Renamed");
    EXPECT_STREQ(LoadTool(0)->caption, "Renamed");
    saveScreenshot(&dlg, "toolsdialog");

    // Cancel still stores the order.
    dlg.reject();
    EXPECT_EQ(GetToolOrder(), "3,7,0");
}

// The menu shows 25 tools: the rows that stand for a menu item carry its picture.
TEST_F(ToolDialogsTest, RemovingARowMovesTheNextIntoTheMenu)
{
    std::string order;
    for (int n = 0; n < 27; ++n) {
        writeTool(n, ("Tool " + std::to_string(n)).c_str(), "call");
        order += (n ? "," : "") + std::to_string(n);
    }
    SetToolOrder(order);
    CToolsDialog dlg;
    ASSERT_EQ(dlg.List()->count(), 27);
    EXPECT_FALSE(dlg.List()->item(24)->icon().isNull());
    EXPECT_TRUE(dlg.List()->item(25)->icon().isNull());
    select(dlg, 3);
    m_answers = {6}; // yes, remove it
    dlg.OnRemove();
    ASSERT_EQ(dlg.List()->count(), 26);
    EXPECT_EQ(dlg.List()->item(24)->text(), "Tool 25");
    EXPECT_FALSE(dlg.List()->item(24)->icon().isNull());
    EXPECT_TRUE(dlg.List()->item(25)->icon().isNull());
    dlg.reject();
}

TEST_F(ToolDialogsTest, AddPropertiesRemoveAndExecute)
{
    writeTool(0, "Zero", "zero");
    writeTool(2, "Two", "two");
    SetToolOrder("0,2");
    CToolsDialog dlg;

    // Add: the tool dialog with an empty title first refuses, then takes the fields.
    CToolsDialog::SetToolEditor([&](CToolDlg &tool) {
        tool.accept();
        EXPECT_EQ(tool.result(), QDialog::Rejected);
        tool.findChild<QLineEdit *>("1132")->setText("New tool");
        tool.findChild<QLineEdit *>("1131")->setText("<<<JQXDIR>>>/newtool");
        tool.findChild<QLineEdit *>("1130")->setText("-x");
        auto *wait = tool.findChild<QCheckBox *>("1118");
        auto *reload = tool.findChild<QCheckBox *>("2001");
        EXPECT_FALSE(reload->isEnabled());
        wait->click();
        EXPECT_TRUE(reload->isEnabled());
        reload->setChecked(true);
        wait->click(); // reload is dropped with wait
        tool.findChild<QCheckBox *>("1000")->setChecked(true);
        tool.findChild<QCheckBox *>("1135")->setChecked(true);
        saveScreenshot(&tool, "tooldlg");
        tool.accept();
        return tool.result();
    });
    dlg.OnAdd();
    EXPECT_EQ(m_messages, std::vector<std::string>{"Please enter a menu title."});
    ASSERT_EQ(dlg.List()->count(), 3);
    EXPECT_TRUE(dlg.List()->item(2)->isSelected());
    auto added = LoadTool(1); // the first free number
    ASSERT_TRUE(added);
    EXPECT_STREQ(added->caption, "New tool");
    EXPECT_STREQ(added->call, "<<<JQXDIR>>>/newtool");
    EXPECT_STREQ(added->params, "-x");
    EXPECT_EQ(added->flags, TOOL_CLOSE_ONLINE);
    EXPECT_STREQ(added->language, "GB");

    // Properties: the dialog comes preset and writes back.
    select(dlg, 1);
    CToolsDialog::SetToolEditor([&](CToolDlg &tool) {
        EXPECT_EQ(tool.findChild<QLineEdit *>("1132")->text(), "Two");
        EXPECT_FALSE(tool.findChild<QCheckBox *>("1000")->isChecked());
        tool.findChild<QCheckBox *>("1118")->click();
        tool.findChild<QCheckBox *>("2001")->setChecked(true);
        tool.accept();
        return tool.result();
    });
    dlg.OnProperties();
    EXPECT_EQ(LoadTool(2)->flags, TOOL_WAIT | TOOL_RELOAD_PROJECT);

    // Remove asks; No keeps the tool, Yes deletes its section.
    m_answers = {7};
    dlg.OnRemove();
    EXPECT_TRUE(LoadTool(2));
    m_answers = {6};
    dlg.OnRemove();
    EXPECT_FALSE(LoadTool(2));
    EXPECT_EQ(rows(dlg), (std::vector<std::string>{"Zero", "New tool"}));

    // Execute closes the dialog with OK and keeps a copy of the tool to run.
    select(dlg, 0);
    dlg.OnExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_TRUE(dlg.ToolToRun());
    EXPECT_STREQ(dlg.ToolToRun()->caption, "Zero");
    EXPECT_EQ(GetToolOrder(), "0,1");
}

TEST_F(ToolDialogsTest, InstallImportsToolsOfADriverScript)
{
    SetToolOrder("");
    CToolsDialog dlg;
    EXPECT_FALSE(dlg.List()->isEnabled());
    const QString script = m_dir.filePath("TOOLS.dmk");
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[DRIVER]\r\nNAME_GB=Tools only\r\n[TOOL0]\r\nCALL=first\r\nCAPTION=First\r\n"
                   "[TOOL1]\r\nCALL=second\r\nCAPTION=Second\r\n");
    }
    dlg.InstallFile(m_dir.filePath("TOOLS.txt").toStdString());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find("Not an JQX driver script"), std::string::npos);
    m_answers = {6}; // add the script's tools
    dlg.InstallFile(script.toStdString());
    EXPECT_EQ(rows(dlg), (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(dlg.List()->isEnabled());
    dlg.accept();
    EXPECT_EQ(GetToolOrder(), "0,1");
}

TEST_F(ToolDialogsTest, MenuRangeAndToolCommand)
{
    std::string order;
    for (int n = 0; n < 30; ++n) {
        writeTool(n, ("Tool " + std::to_string(n)).c_str(), "/bin/false", n == 1 ? "DE" : "", TOOL_WAIT);
        order += (n ? "," : "") + std::to_string(n);
    }
    // Entry 2 names a tool that cannot be loaded.
    order.replace(order.find(",2,"), 3, ",99,");
    SetToolOrder(order);
    const std::vector<ToolMenuItem> items = GetToolMenuItems("(External Tools)");
    ASSERT_EQ(items.size(), 23u); // 25 entries, less another language's tool and the missing one
    EXPECT_EQ(items[0].id, 33037);
    EXPECT_EQ(items[1].id, 33040);
    EXPECT_EQ(items[1].caption, "Tool 3");
    EXPECT_EQ(items.back().id, 33061);
    EXPECT_EQ(items.back().caption, "Tool 24");

    // Each id runs its own entry's tool; the missing one runs nothing.
    EXPECT_EQ(OnTool(33037), 1); // /bin/false, waited for
    EXPECT_EQ(OnTool(33039), -1);
    EXPECT_EQ(OnTool(33062), -1);

    SetToolOrder("");
    const std::vector<ToolMenuItem> none = GetToolMenuItems("(External Tools)");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].id, 33037);
    EXPECT_FALSE(none[0].enabled);
    EXPECT_EQ(none[0].caption, "(External Tools)");

    // The menu keeps the text of its tools item the first time.
    SetToolOrder("0,3");
    QMenu menu;
    menu.addAction("Configure Tools ...")->setData(32773);
    menu.addAction("(External Tools)")->setData(33037);
    UpdateToolsMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[1]->text(), "Tool 0");
    EXPECT_EQ(menu.actions()[2]->data().toInt(), 33038);
    SetToolOrder("");
    UpdateToolsMenu(&menu);
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.actions()[1]->text(), "(External Tools)");
    EXPECT_FALSE(menu.actions()[1]->isEnabled());
}
