// The command layer opened on its first command, and what the program does when it cannot be opened.
#include "app/application.h"
#include "app/commandlayer.h"
#include "app/programcommands.h"
#include "app/tests/appfixtures.h"
#include "app/tests/apptestsupport.h"
#include "ladder/ladderhost.h"
#include "ladder/projecthost/projectladderhost.h"
#include "project/dialogs/projectdialoghooks.h"
#include "project/hostoperands.h"
#include "terminal/model/qzvkonfdoc.h"

#include <gtest/gtest.h>

namespace {

class CommandLayerTest : public apptest::StartedAppTest
{
protected:
    void SetUp() override
    {
        // As at the program's start: the layer not opened yet.
        SetAppCommandLayerFile({});
        apptest::StartedAppTest::SetUp();
    }
    void TearDown() override
    {
        apptest::StartedAppTest::TearDown();
        SetAppCommandLayerFile({});
    }
};

TEST_F(CommandLayerTest, TheFirstLayerCommandOpensItAndInstallsItsHostsAndHooks)
{
    CJQXApp &app = *GetApp();
    // The menus ask for the layer's command states without opening it.
    EXPECT_TRUE(app.IsCommandEnabled(ID_PROGRAM_SAVE_ALL));
    EXPECT_FALSE(app.IsCommandEnabled(ID_CONTROLLER_SETTINGS));
    EXPECT_EQ(GetAppCommandLayer(app, false), nullptr);

    EXPECT_TRUE(app.OnCommand(ID_PROGRAM_SAVE_ALL));
    ASSERT_NE(GetAppCommandLayer(app, false), nullptr);
    EXPECT_NE(dynamic_cast<ProjectLadderHost *>(&ladder::Host()), nullptr);
    EXPECT_TRUE(GetOperandHostHooks().openHelp);
    EXPECT_TRUE(GetOperandHostHooks().editAllocEntry);
    EXPECT_TRUE(GetProjectDialogHooks().deleteProgram);
    EXPECT_TRUE(GetProjectDialogHooks().openProject);
    // Opening a document by the hook goes through the application's open.
    const std::string file = m_dir.filePath("hook.qzv").toStdString();
    ASSERT_TRUE(apptest::WriteSampleConfiguration(file));
    GetOperandHostHooks().openDocument(file);
    EXPECT_EQ(app.GetDocument()->GetPathName(), file);
    // An id that is nobody's stays unhandled.
    EXPECT_FALSE(app.OnCommand(1));
}

TEST_F(CommandLayerTest, ALayerThatCannotBeOpenedSaysSoOnceAndTheRestWorks)
{
    CJQXApp &app = *GetApp();
    SetAppCommandLayerFile(m_dir.filePath("libqzv_appcommands.so").toStdString());
    apptest::SeenBox seen;
    apptest::AnswerNextBox(&seen);
    EXPECT_TRUE(app.OnCommand(ID_PROGRAM_SAVE_ALL));
    EXPECT_TRUE(seen.seen);
    EXPECT_TRUE(seen.text.contains(QStringLiteral("not available"))) << seen.text.toStdString();
    EXPECT_EQ(GetAppCommandLayer(app, true), nullptr);

    // Told once: its other commands do nothing.
    apptest::SeenBox again;
    apptest::AnswerNextBox(&again);
    EXPECT_TRUE(app.OnCommand(ID_LIBRARY));
    EXPECT_FALSE(again.seen);
    apptest::CancelPendingAnswers();
    // The editor's own commands go on.
    EXPECT_TRUE(app.OnFileNew());
}

} // namespace
