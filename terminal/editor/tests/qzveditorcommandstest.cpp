/*
 * Exercises the editor's commands and dialogs without a user or a real terminal: message boxes,
 * terminal login, upload and download are replaced by functions that record what they are given.
 * The fixture fills a document with one layout of modules, a test runs a command on it, and the
 * checks read the document's records, the recorded messages and the recorded download requests.
 * Those functions live in process-wide service objects, so whatever a test replaces has to be put
 * back before the next one runs. The dialog tests at the end work on real widgets, found by their
 * numeric object names.
 */
#include "terminal/editor/qzveditorcommands.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/editor/onlinespeeddlg.h"
#include "terminal/editor/qzvdefaultdlg.h"
#include "terminal/editor/qzvdocmanager.h"
#include "terminal/model/qzvdocservices.h"
#include "terminal/editor/qzvframeservices.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvuploadjob.h"

#include "viewsfixture.h"

#include "platform/userprofile.h"
#include "ui/uimessagebox.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// One call of the replaced message box; the fixture keeps them in call order, so a test can check
// both the wording and the fact that nothing was shown.
struct Message
{
    std::string text;
    unsigned type;
};

// Holds the document and a copy of the document services from before the test. SetUp must take
// that copy before it replaces functions, because TearDown writes it back as a whole.
class EditorCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(viewsfixture::UseShippedCatalog());
        SetOnlineMode(false);
        m_saved = CQZVDocServices::instance();
        auto &sv = CQZVDocServices::instance();
        // Answers at once with IdOk, so no command waits for a user. It captures the fixture
        // object and must therefore be gone from the shared services before that object is
        // destroyed.
        sv.messageBox = [this](const std::string &text, unsigned type) {
            m_messages.push_back({text, type});
            return QZVMsg::IdOk;
        };
        sv.runPropertySheet = nullptr;
    }

    void TearDown() override
    {
        CQZVDocServices::instance() = m_saved;
        // The hook a test installs refers to local variables of its body, which no longer exist
        // here; it has to be removed before a later test can reach it.
        CQZVEditorCommands::SetDownloadHook(nullptr);
    }

    // A terminal of every module kind: bus node, digital in and out, analogue in and out, a
    // three-slot base plate with two sub-modules, a two-slot plate with one, counter, KVR
    // interface, a module without picture, the pneumatic interface and a module behind it.
    void FillEveryKind()
    {
        // Pairs of slot and catalogue index. Slots 5 to 9 stay free for the two base plates, which
        // need more than one slot each.
        const int layout[][2] = {{0, 0}, {1, 10}, {2, 11}, {3, 20}, {4, 21}, {10, 32}, {11, 33}, {12, 34}};
        for (const auto &entry : layout)
            ASSERT_NE(m_doc.InsertModule(entry[0], CreateModule(entry[1])), -1) << entry[1];
        ModuleRecord *plate = CreateModule(30);
        plate->coveredSlots[1] = CreateModule(10);
        plate->coveredSlots[2] = CreateModule(11);
        // The return value is the slot that holds the record, not always the one asked for: the
        // three-slot plate asked into 5 covers 5 to 7 and is held in 6, while the two-slot plate
        // asked into 8 is held in 8 and also covers 9.
        ASSERT_EQ(m_doc.InsertModule(5, plate), 6);
        ModuleRecord *plate2 = CreateModule(31);
        plate2->coveredSlots[1] = CreateModule(10);
        ASSERT_EQ(m_doc.InsertModule(8, plate2), 8);
        ASSERT_EQ(m_doc.InsertModule(13, CreateModule(40)), 13);
        ASSERT_EQ(m_doc.InsertModule(14, CreateModule(10)), 14);
    }

    // One entry for each slot, null where GetModule gives none. The pointers are the document's
    // own records, so comparing two such lists shows whether a record was moved or replaced, not
    // whether its contents changed.
    std::vector<ModuleRecord *> Slots() const
    {
        std::vector<ModuleRecord *> slots;
        for (int i = 0; i < kSlotCount; ++i)
            slots.push_back(m_doc.GetModule(i));
        return slots;
    }

    CQZVDocServices m_saved;
    CQZVKonfDoc m_doc;
    std::vector<Message> m_messages;
};

// Spoils the data first and then resets everything, so a value that the command forgets to write
// shows up as a leftover 0xEE, 0x55, 7 or 40. The records themselves must survive: they are
// changed in place, not created anew.
TEST_F(EditorCommandsTest, DefaultSettingsKeepsEveryModuleOfEveryKind)
{
    FillEveryKind();
    const std::vector<ModuleRecord *> before = Slots();
    // Spoil parameters, idle and fail-safe values, addresses and the system data.
    for (ModuleRecord *rec : before) {
        if (!rec)
            continue;
        std::memset(rec->paramImage, 0xEE, sizeof rec->paramImage);
        // Inputs and outputs share one channel table, so its used length is the sum of both
        // counts.
        for (int i = 0; i < rec->inputCount + rec->outputCount; ++i) {
            rec->channelTable[i].idleValid = 0;
            rec->channelTable[i].failSafeValue = 7;
        }
    }
    m_doc.GetModule(1)->iwStart = 40;
    std::memset(m_doc.m_sysData, 0x55, 8);

    CQZVEditorCommands::DefaultSettings(m_doc, true, true, true, true);

    // The streamed text is evaluated only if the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().text;
    EXPECT_EQ(Slots(), before) << "every module stays in its slot";
    // The covered slots must still name the slot of their plate: 5 and 7 lead to 6, and 9 leads to
    // 8.
    EXPECT_EQ(GetSlotOwnerTable()[5], 6);
    EXPECT_EQ(GetSlotOwnerTable()[7], 6);
    EXPECT_EQ(GetSlotOwnerTable()[9], 8);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ModuleRecord *rec = m_doc.GetModule(slot);
        if (!rec)
            continue;
        std::uint8_t defaults[64];
        GetModuleParamDefaults(rec->catalogIndex, defaults);
        EXPECT_EQ(std::memcmp(rec->paramImage, defaults, 64), 0) << "slot " << slot;
        for (int i = 0; i < rec->inputCount + rec->outputCount; ++i) {
            EXPECT_EQ(rec->channelTable[i].idleValid, 1) << "slot " << slot;
            EXPECT_EQ(rec->channelTable[i].failSafeValue, 0) << "slot " << slot;
        }
    }
    // Addresses afresh in slot order: the first digital input module starts at word 0 again.
    EXPECT_EQ(m_doc.GetModule(1)->iwStart, 0);
    std::uint8_t sys[8];
    GetSysParamDefaults(m_doc.GetModule(0)->catalogIndex, sys);
    EXPECT_EQ(std::memcmp(m_doc.m_sysData, sys, 8), 0);
    EXPECT_TRUE(m_doc.IsModified());
}

// Switches on one group at a time and checks that the others keep their values. The second flag
// selects the mapping and the fourth the system data; with the first one off, the 0x42 in the
// parameter image has to stay.
TEST_F(EditorCommandsTest, DefaultSettingsWithOnlyOneChoice)
{
    FillEveryKind();
    m_doc.GetModule(2)->paramImage[0] = 0x42;
    m_doc.GetModule(2)->owStart = 30;
    std::memset(m_doc.m_sysData, 0x55, 8);

    // Mapping only: addresses from the default starts in slot order, nothing else touched.
    CQZVEditorCommands::DefaultSettings(m_doc, false, true, false, false);
    EXPECT_EQ(m_doc.GetModule(2)->paramImage[0], 0x42);
    EXPECT_EQ(m_doc.GetModule(2)->owStart, 0);
    EXPECT_EQ(m_doc.m_sysData[0], 0x55);

    // System only, without a bus node: the catalogue's system defaults; modules unchanged.
    m_doc.DeleteModule(0);
    // Taken after the bus node is deleted; an earlier list would still hold the node in slot 0 and
    // could not match.
    const std::vector<ModuleRecord *> before = Slots();
    const int ow = m_doc.GetModule(2)->owStart;
    CQZVEditorCommands::DefaultSettings(m_doc, false, false, false, true);
    std::uint8_t sys[8];
    // The index -1 stands for a missing bus node and still yields a set of system defaults.
    GetSysParamDefaults(-1, sys);
    EXPECT_EQ(std::memcmp(m_doc.m_sysData, sys, 8), 0);
    EXPECT_EQ(Slots(), before);
    EXPECT_EQ(m_doc.GetModule(2)->owStart, ow);
    EXPECT_TRUE(m_messages.empty());
}

// Follows the order login, upload, comparison, download, close through running counters. Each
// attempt that gets as far as the login closes the terminal once, including the refused one and
// the one whose login fails, so closed ends at 4.
TEST_F(EditorCommandsTest, DownloadSettingsChecksTheTerminalsModulesFirst)
{
    FillEveryKind();
    auto &sv = CQZVDocServices::instance();
    int opened = 0, closed = 0, uploads = 0;
    std::vector<QZVDownloadRequest> downloads;
    sv.openTerminal = [&] { ++opened; return true; };
    sv.closeTerminal = [&] { ++closed; };
    // Slot in which the simulated terminal deviates from the document; -1 makes both agree.
    int differentSlot = 3;
    sv.runUpload = [&](QZVUploadJob &job) {
        ++uploads;
        EXPECT_EQ(job.operationMask, 0u);
        EXPECT_EQ(job.moduleIndex, 48);
        // The job gets copies, so raising outputCount below makes the terminal differ without
        // altering the document. An empty slot must stay null to count as equal.
        for (int i = 0; i < kSlotCount; ++i)
            job.modules[i] = m_doc.GetModule(i) ? CopyModule(m_doc.GetModule(i)) : nullptr;
        if (differentSlot >= 0)
            job.modules[differentSlot]->outputCount += 1;
        return true;
    };

    // Without the online functions' download the command is not offered.
    EXPECT_FALSE(m_doc.IsCommandEnabled(QZVCmd::DownloadSettings));
    EXPECT_FALSE(CQZVEditorCommands::DownloadSettings(m_doc, true, true, true));
    EXPECT_EQ(opened, 0);
    CQZVEditorCommands::SetDownloadHook([&](CQZVKonfDoc &, const QZVDownloadRequest &request) {
        downloads.push_back(request);
        // A request for system data alone may carry no modules. Otherwise slot 6, the three-slot
        // plate, must be the document's own record and not the copy read from the terminal.
        if (request.modules) {
            EXPECT_EQ(request.modules[6], m_doc.GetModule(6));
        }
        return true;
    });
    EXPECT_TRUE(m_doc.IsCommandEnabled(QZVCmd::DownloadSettings));

    // Parameters against a terminal whose slot 3 differs: refused before anything is written.
    EXPECT_FALSE(CQZVEditorCommands::DownloadSettings(m_doc, true, false, false));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "Download not possible.\nActual and nominal configuration for module #3 differ.");
    EXPECT_EQ(m_messages[0].type, QZVMsg::IconStop);
    EXPECT_TRUE(downloads.empty());
    EXPECT_EQ(closed, 1);

    // System settings only: no upload, mask 0x2010, no modules.
    EXPECT_TRUE(CQZVEditorCommands::DownloadSettings(m_doc, false, false, true));
    EXPECT_EQ(uploads, 1);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].operationMask, 0x2010u);
    EXPECT_EQ(downloads[0].moduleIndex, -1);
    // Compares addresses: the request refers to the document's system data instead of carrying its
    // own copy.
    EXPECT_EQ(downloads[0].sysData, m_doc.m_sysData);

    // Everything against a matching terminal.
    differentSlot = -1;
    EXPECT_TRUE(CQZVEditorCommands::DownloadSettings(m_doc, true, true, true));
    ASSERT_EQ(downloads.size(), 2u);
    // Each chosen group adds its own bits, with no overlap: together 0x1122014, of which 0x2010 is
    // the system part seen in the previous request. Index 48 lies one past the last slot, 47, and
    // goes with a request for modules, where -1 went with none.
    EXPECT_EQ(downloads[1].operationMask, 0x1000004u | 0x120000u | 0x2010u);
    EXPECT_EQ(downloads[1].moduleIndex, 48);
    EXPECT_NE(downloads[1].modules, nullptr);
    EXPECT_EQ(closed, 3);

    // A failed login ends the command with the link closed.
    sv.openTerminal = [&] { ++opened; return false; };
    EXPECT_FALSE(CQZVEditorCommands::DownloadSettings(m_doc, false, false, true));
    EXPECT_EQ(closed, 4);
    EXPECT_EQ(downloads.size(), 2u);
}

// Install has to fill in the missing default settings function but leave a speed dialog that is
// already set. The fixture does not save the frame services, so this test does it itself.
TEST_F(EditorCommandsTest, InstallOffersDefaultSettingsAndKeepsTheFramesDialog)
{
    CQZVFrameServices saved = CQZVFrameServices::instance();
    CQZVDocServices::instance().defaultSettings = nullptr;
    EXPECT_FALSE(m_doc.IsCommandEnabled(QZVCmd::DefaultSettings));
    bool ownDialog = false;
    // Assigns and returns true in one expression, so the flag proves that this function ran and
    // not a replacement.
    CQZVFrameServices::instance().runUpdateSpeedDialog = [&](int *) { return ownDialog = true; };
    CQZVEditorCommands::Install();
    EXPECT_TRUE(m_doc.IsCommandEnabled(QZVCmd::DefaultSettings));
    int interval = 500;
    EXPECT_TRUE(CQZVFrameServices::instance().runUpdateSpeedDialog(&interval));
    EXPECT_TRUE(ownDialog);
    CQZVFrameServices::instance() = saved;
}

// The members are set before show() and read after the click on button 1, which carries the check
// boxes back into them. Box 1000 belongs to the parameters, 1001 to the hidden mapping and 1003 to
// the system settings.
TEST_F(EditorCommandsTest, DefaultDialogShowsItsChoices)
{
    CQZVDefaultDlg dlg;
    dlg.m_hideMapping = true;
    dlg.m_caption = "Download";
    dlg.m_prompt = "Please select the settings to be downloaded.";
    dlg.m_systemSettings = false;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Download"));
    EXPECT_EQ(dlg.findChild<QLabel *>(QStringLiteral("1500"))->text(),
              QStringLiteral("Please select the settings to be downloaded."));
    EXPECT_FALSE(dlg.findChild<QCheckBox *>(QStringLiteral("1001"))->isVisible());
    EXPECT_FALSE(dlg.findChild<QCheckBox *>(QStringLiteral("1003"))->isChecked());
    viewsfixture::SavePng(&dlg, "downloaddlg.png");
    dlg.findChild<QCheckBox *>(QStringLiteral("1000"))->setChecked(false);
    dlg.findChild<QCheckBox *>(QStringLiteral("1003"))->setChecked(true);
    dlg.findChild<QPushButton *>(QStringLiteral("1"))->click();
    EXPECT_FALSE(dlg.m_parameters);
    EXPECT_TRUE(dlg.m_idleFailSafe);
    EXPECT_TRUE(dlg.m_systemSettings);
}

// Both limits are inclusive: 100 and 10000 close the dialog, whereas 99, 10001 and text that is no
// number give a message and leave it open. That makes three refusals for five cases.
TEST(OnlineSpeedDlgTest, AcceptsOnlyPeriodsFrom100To10000)
{
    viewsfixture::LoadStrings();
    QTemporaryDir dir;
    // Declared after the folder, so it is destroyed first, while the folder still exists.
    viewsfixture::ScopedProfile profile(dir);
    std::vector<std::string> refusals;
    const UiMessageBoxHandler previous = SetUiMessageBoxHandler([&](const std::string &text, UINT, UINT) {
        refusals.push_back(text);
        return 1;
    });

    struct Case
    {
        const char *text;
        bool accepted;
    };
    const Case cases[] = {{"99", false}, {"100", true}, {"10000", true}, {"10001", false}, {"abc", false}};
    for (const Case &c : cases) {
        COnlineSpeedDlg dlg;
        dlg.m_period = 500;
        dlg.show();
        dlg.findChild<QLineEdit *>(QStringLiteral("1062"))->setText(QString::fromLatin1(c.text));
        dlg.findChild<QPushButton *>(QStringLiteral("1"))->click();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.text;
        EXPECT_EQ(dlg.isVisible(), !c.accepted) << c.text;
        if (c.accepted) {
            EXPECT_EQ(std::to_string(dlg.m_period), c.text);
        }
    }
    EXPECT_EQ(refusals.size(), 3u);
    EXPECT_EQ(refusals[0], "Enter an integer between 100 and 10000.");
    // Two periods were accepted by now, but without box 1000 checked an accepted period must not
    // reach the profile.
    EXPECT_FALSE(plat::UserProfile::instance().hasKey("PREFERENCES", "ONLINE_REFRESH_INTERVAL"));

    // Saved as the new default when asked.
    COnlineSpeedDlg dlg;
    dlg.m_period = 250;
    dlg.show();
    viewsfixture::SavePng(&dlg, "onlinespeeddlg.png");
    dlg.findChild<QCheckBox *>(QStringLiteral("1000"))->setChecked(true);
    dlg.findChild<QPushButton *>(QStringLiteral("1"))->click();
    // The fallback 0 differs from 250, so a key that was never written fails the check.
    EXPECT_EQ(plat::UserProfile::instance().getInt("PREFERENCES", "ONLINE_REFRESH_INTERVAL", 0), 250);
    SetUiMessageBoxHandler(previous);
}

// The remembered folder comes from a file's path, and the file need not exist: plant.qzv is never
// created. The fourth argument selects opening or saving, and with no parent given the test owns
// both dialogs.
TEST(DocManagerTest, FileDialogHasTheFiltersAndStartsInTheLastFolder)
{
    viewsfixture::LoadStrings();
    QTemporaryDir dir;
    // The folder must exist, because canonicalPath() is empty for a missing one and two empty
    // paths would compare as equal.
    QDir(dir.path()).mkpath(QStringLiteral("other"));
    CQZVDocManager &manager = CQZVDocManager::instance();
    manager.RememberFolderOf(dir.filePath(QStringLiteral("other/plant.qzv")).toStdString());
    std::unique_ptr<QFileDialog> dialog(manager.CreateDialog("plant.qzv", 0, {}, true, nullptr));
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.filePath(QStringLiteral("other"))).canonicalPath());
    // A fatal check, since the lines below index into the list.
    ASSERT_EQ(dialog->nameFilters().size(), 2);
    EXPECT_TRUE(dialog->nameFilters()[0].contains(QStringLiteral("*.qzv")));
    EXPECT_EQ(dialog->nameFilters()[1], QStringLiteral("All Files (*.*)"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    std::unique_ptr<QFileDialog> save(manager.CreateDialog("", 0, {}, false, nullptr));
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("qzv"));
}

} // namespace
