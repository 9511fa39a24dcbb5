// The download engine against the simulated terminal: every kind of write changes the terminal as
// an upload reads it back; write access, password, refused writes and cancel.
#include "terminal/online/qzvdownloadengine.h"
#include "terminal/online/qzvsequencerview.h"
#include "terminal/online/qzvterminalpassword.h"
#include "terminal/online/qzvuploadengine.h"
#include "terminal/online/tests/onlinetestsupport.h"

#include "platform/userprofile.h"
#include "terminal/model/modulerecord.h"
#include "tests/simulator/qzvmodelterminal.h"
#include "tests/simulator/vjqcontrollerpersonality.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>

using qzvsim::QzvModelTerminal;
using qzvsim::QzvSimTerminal;

namespace {

// The questions a download asks, answered as the test says.
class ScriptedView : public CQZVSequencerView
{
public:
    // Keeps the texts in the order they were shown, so a test can check the whole run of status
    // lines and not just the last one.
    void SetStatusText(const std::string &text) override { m_statuses.push_back(text); }
    void AddLogLine(const std::string &) override {}
    void SetProgress(int) override {}
    bool ConfirmWrite() override
    {
        ++m_warnings;
        return m_confirm;
    }
    // The scripted text is stored even when the answer is a cancel, so the passwordCancelled case
    // hands over the right password and must still write nothing.
    bool AskPassword(std::string &password) override
    {
        ++m_passwordAsked;
        password = m_password;
        return m_givePassword;
    }
    void ShowWrongPassword() override { ++m_wrongPassword; }
    // Kept as an int so that -1 can stand for a download that has not reported its end yet.
    void DownloadEnded(End end) override { m_end = int(end); }

    // By default the user agrees to everything and enters an empty password. The counters below
    // add up over successive downloads until a test assigns a fresh ScriptedView.
    bool m_confirm = true;
    bool m_givePassword = true;
    std::string m_password;
    int m_warnings = 0, m_passwordAsked = 0, m_wrongPassword = 0, m_end = -1;
    std::vector<std::string> m_statuses;
};

// Fixture for round trips: upload() fills records from the simulated terminal, a test edits them,
// download() writes them back, and a second upload or a look into the simulator shows what
// arrived. The fixture owns the records; the engines only borrow or hand them over.
class DownloadEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadOnlineStrings();
        terminal = std::make_shared<QzvModelTerminal>();
        ASSERT_TRUE(terminal->loadConfiguration(WriteQzvFixture(FullTerminalModules())));
        port = std::make_unique<SimCommandPort>(terminal);
    }
    void TearDown() override
    {
        for (ModuleRecord *&rec : records) {
            FreeModule(rec);
            rec = nullptr;
        }
    }

    // Reads modules into records (all slots for 48).
    void upload(OperationMask mask, int moduleIndex)
    {
        // The retry and poll delays are zero, so repeated commands cost no real time in the tests.
        CQZVUploadEngine engine;
        engine.SetPort(port.get());
        engine.SetRetryDelay(0);
        engine.SetPollDelay(0);
        engine.m_operationMask = mask;
        engine.m_moduleIndex = moduleIndex;
        ReplyTarget replies(engine);
        engine.Start(replies.handle());
        // A failed ASSERT here leaves only this helper. The calling test goes on, so tests that
        // need a record check its pointer or a count themselves.
        ASSERT_TRUE(RunUntil([&] { return !replies.m_completions.empty(); }));
        ASSERT_EQ(engine.Outcome(), 1) << engine.StatusText();
        for (int slot = 0; slot < 48; ++slot) {
            // Ownership moves from the engine to the fixture: the older record of the slot is
            // freed first, and the engine's pointer is cleared so that FreeResults below cannot
            // free the record a second time. Slots the engine left empty keep their earlier
            // record.
            if (engine.m_modules[slot]) {
                FreeModule(records[slot]);
                records[slot] = engine.m_modules[slot];
                engine.m_modules[slot] = nullptr;
            }
        }
        // Packs the three modes into one decimal number, force 1, idle 2 and fail-safe 1 giving
        // 121. This stays unambiguous only while each mode is a single digit.
        lastUpload = engine.m_forceMode * 100 + engine.m_idleMode * 10 + engine.m_failSafeMode;
        engine.FreeResults();
    }

    // Runs a download; returns its outcome (1 done, -1 failed, -2 cancelled).
    int download(OperationMask mask, int moduleIndex, const std::function<void(CQZVDownloadEngine &)> &fill = {})
    {
        CQZVDownloadEngine engine;
        engine.SetPort(port.get());
        engine.SetRetryDelay(0);
        engine.SetPollDelay(0);
        engine.SetView(&view);
        engine.m_operationMask = mask;
        engine.m_moduleIndex = moduleIndex;
        // Only the pointers are copied, so the engine works on the fixture's own records. They
        // have to outlive the download, and FreeResults is not called here because TearDown frees
        // them.
        std::copy(std::begin(records), std::end(records), engine.m_modules);
        // Runs after the defaults are in place and before Start, so a test can override anything
        // set above.
        if (fill)
            fill(engine);
        ReplyTarget replies(engine);
        // Forgets commands of earlier uploads and downloads, so sent() and the counts on m_sent
        // describe this download alone.
        port->m_sent.clear();
        engine.Start(replies.handle());
        EXPECT_TRUE(RunUntil([&] { return engine.Outcome() != 0; }));
        status = engine.StatusText();
        log = engine.LogLines();
        // A failed download still holds the port when its outcome is known, while a finished or
        // cancelled one has given it back.
        EXPECT_EQ(port->m_busy, engine.Outcome() == -1 ? 1 : 0);
        return engine.Outcome();
    }

    // Compares whole commands: "FEC" does not match "FEC5", which lets a test tell a clear of all
    // modules from a clear of one.
    bool sent(const std::string &command) const
    {
        return std::find(port->m_sent.begin(), port->m_sent.end(), command) != port->m_sent.end();
    }

    std::shared_ptr<QzvModelTerminal> terminal;
    std::unique_ptr<SimCommandPort> port;
    ScriptedView view;
    ModuleRecord *records[48] = {};
    int lastUpload = 0;
    std::string status;
    std::vector<std::string> log;
};

TEST_F(DownloadEngineTest, EveryModuleWriteIsReadBackByAnUpload)
{
    // Reading and writing the fail-safe table have separate flags, so the uploads add
    // UpFailSafeTable to this mask.
    const OperationMask all = QZVOp::Parameters | QZVOp::ForceTable | QZVOp::IdleTable | QZVOp::DownFailSafeTable;
    upload(all | QZVOp::UpFailSafeTable, 48);
    ModuleRecord *digital = records[5], *analogue = records[6], *wide = records[7];
    ASSERT_TRUE(digital && analogue && wide);
    digital->paramImage[0] = 0xA5;
    digital->paramImage[7] = 0x3C;
    // Outputs follow the inputs in the channel table, so output n is found at inputCount + n.
    ChannelEntry *out = digital->channelTable + digital->inputCount;
    out[2].forced = 1;
    out[2].forceValue = 1;
    out[4].idleValid = 1;
    out[4].idleValue = 1;
    // Clearing a flag has to travel to the terminal just as setting one does; the upload below
    // must find it still cleared.
    out[1].failSafeValid = 0;
    analogue->channelTable[analogue->inputCount + 1].idleValid = 1;
    analogue->channelTable[analogue->inputCount + 1].idleValue = 0xBEEF;
    analogue->channelTable[0].forced = 1; // an input
    analogue->channelTable[0].forceValue = 1234;
    wide->channelTable[wide->inputCount].failSafeValid = 1;
    // Wider than 16 bits on purpose, so the value needs two words in the command checked below.
    wide->channelTable[wide->inputCount].failSafeValue = 0x12345678;

    ASSERT_EQ(download(all, 48), 1) << status;
    EXPECT_EQ(status, "Done!");
    // The 8-byte image as four words in one command.
    EXPECT_TRUE(sent("PI5.0.0.64=4517,3874,32768,15361"));
    // A 32-bit value goes out as two decimal words, low word first: 0x12345678 gives 0x5678 =
    // 22136 and then 0x1234 = 4660.
    EXPECT_TRUE(sent("FS7.0=22136,4660"));

    // The edited records are dropped before reading again, so the values compared below can only
    // come from the terminal. This also leaves the pointers digital, analogue, wide and out
    // dangling.
    for (ModuleRecord *&rec : records) {
        FreeModule(rec);
        rec = nullptr;
    }
    upload(all | QZVOp::UpFailSafeTable, 48);
    // Has to be derived again, because the old pointer led into the record just freed.
    out = records[5]->channelTable + records[5]->inputCount;
    EXPECT_EQ(records[5]->paramImage[0], 0xA5);
    EXPECT_EQ(records[5]->paramImage[7], 0x3C);
    EXPECT_EQ(out[2].forced, 1);
    EXPECT_EQ(out[2].forceValue, 1);
    EXPECT_EQ(out[4].idleValid, 1);
    EXPECT_EQ(out[1].failSafeValid, 0);
    EXPECT_EQ(records[6]->channelTable[records[6]->inputCount + 1].idleValue, 0xBEEF);
    EXPECT_EQ(records[6]->channelTable[0].forced, 1);
    EXPECT_EQ(records[6]->channelTable[0].forceValue, 1234);
    EXPECT_EQ(records[7]->channelTable[records[7]->inputCount].failSafeValue, 0x12345678);
}

TEST_F(DownloadEngineTest, TerminalWideWritesAreReadBack)
{
    // Index -1 selects no module, as these settings belong to the terminal as a whole.
    const int done = download(QZVOp::SystemParams | QZVOp::ForceMode | QZVOp::IdleMode | QZVOp::DownFailSafeMode
                                  | QZVOp::TraceSettings,
                              -1, [](CQZVDownloadEngine &e) {
                                  const std::uint8_t params[8] = {9, 8, 7, 6, 5, 4, 3, 2};
                                  std::memcpy(e.m_systemParams, params, 8);
                                  e.m_forceMode = 1;
                                  e.m_idleMode = 2;
                                  e.m_failSafeMode = 1;
                                  e.m_traceMode = 0x102; // only the low byte goes out
                                  e.m_traceTrigger = 200;
                                  // Two equal bytes show how the entries differ on the wire: the
                                  // first is sent signed, so 0xFF becomes -1, and the second
                                  // unsigned, so 0xFF becomes 255.
                                  e.m_traceDefinitions[0] = 0xFF;
                                  e.m_traceDefinitions[1] = 0xFF;
                                  e.m_traceDefinitions[2] = 3;
                              });
    ASSERT_EQ(done, 1) << status;
    EXPECT_TRUE(sent("TD=-1,255,3"));
    EXPECT_TRUE(sent("TM=2"));
    const QzvSimTerminal t = terminal->terminal();
    EXPECT_EQ(t.systemParams[0], 9);
    EXPECT_EQ(t.systemParams[7], 2);
    EXPECT_EQ(t.traceTrigger, 200);
    upload(QZVOp::ForceMode | QZVOp::IdleMode | QZVOp::UpFailSafeMode, -1);
    // Force mode 1, idle mode 2 and fail-safe mode 1, packed by upload() as 100 + 20 + 1.
    EXPECT_EQ(lastUpload, 121);
}

TEST_F(DownloadEngineTest, ClearingTablesAndTheTrace)
{
    // Two modules are forced so that clearing module 5 alone can be seen to leave module 9 as it
    // was.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[5].outputs[0].forced = true;
        t.modules[9].outputs[0].forced = true;
        t.traceEntries = {{0, 1, 1, 1, 1, 1, 63, 0, 0, 0}};
    });
    upload(0, 5);
    ASSERT_EQ(download(QZVOp::DownClearForce, 5), 1) << status;
    EXPECT_TRUE(sent("FEC5"));
    EXPECT_TRUE(sent("BS")); // the clear needs write access
    EXPECT_FALSE(terminal->terminal().modules[5].outputs[0].forced);
    EXPECT_TRUE(terminal->terminal().modules[9].outputs[0].forced);
    // With index 48 the clears go out without a module number and act on all modules at once,
    // which also reaches the forced output of module 9.
    ASSERT_EQ(download(QZVOp::DownClearForce | QZVOp::DownClearIdle | QZVOp::DownClearFailSafe | QZVOp::Trace, 48), 1);
    for (const char *c : {"FEC", "FIC", "FSC", "TC"})
        EXPECT_TRUE(sent(c)) << c;
    const QzvSimTerminal t = terminal->terminal();
    EXPECT_FALSE(t.modules[9].outputs[0].forced);
    EXPECT_FALSE(t.modules[5].outputs[0].idleValid);
    EXPECT_TRUE(t.traceEntries.empty());
}

TEST_F(DownloadEngineTest, SmallAndLargeParameterImages)
{
    // Module 5 gets an image small enough for one command, module 6 one of 20 bytes that is
    // written item by item. The last three numbers of an item are byte offset, bit offset and
    // width in bits, as in {4, 64, 4, 3, 20}.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[5].paramBytes = 4;
        t.modules[6].paramBytes = 20;
        t.modules[6].paramItems = {{1, 64, 0, 0, 8}, {2, 64, 0, 4, 4}, {3, 64, 2, 0, 16}, {4, 64, 4, 3, 20}, {5, 64, 12, 0, 64}};
    });
    upload(QZVOp::Parameters | QZVOp::UpParamSets, 5);
    upload(QZVOp::Parameters | QZVOp::UpParamSets, 6);
    ASSERT_EQ(records[6]->paramItemCount, 5);
    records[5]->paramImage[0] = 1;
    records[5]->paramImage[1] = 2;
    records[5]->paramImage[2] = 3;
    records[5]->paramImage[3] = 4;
    ModuleRecord *big = records[6];
    big->paramImage[0] = 0x77;
    big->paramImage[2] = 0x34;
    big->paramImage[3] = 0x12;
    // The 20 bits starting at bit 3 of byte 4 are 5 bits there, 8 in byte 5 and 7 in byte 6, so
    // all ones gives 0xF8, 0xFF, 0x7F.
    big->paramImage[4] = 0xF8; // bits 3.. of a 20-bit field
    big->paramImage[5] = 0xFF;
    big->paramImage[6] = 0x7F;
    for (int i = 0; i < 8; ++i)
        big->paramImage[12 + i] = std::uint8_t(0x10 + i);
    ASSERT_EQ(download(QZVOp::Parameters, 48), 1) << status;
    // Four bytes make two words with the lower byte first: 1, 2 gives 0x0201 = 513 and 3, 4 gives
    // 0x0403 = 1027.
    EXPECT_TRUE(sent("PI5.0.0.32=513,1027"));
    EXPECT_TRUE(sent("PI6.0.0.8=119"));
    EXPECT_FALSE(sent("PI6.0.4.4=7")); // inside the byte just written whole
    // Bytes 0x34 and 0x12 read as one 16-bit value with the low byte first, 0x1234 = 4660.
    EXPECT_TRUE(sent("PI6.2.0.16=4660"));
    const QzvSimTerminal t = terminal->terminal();
    EXPECT_EQ(0, std::memcmp(t.modules[5].params.data(), records[5]->paramImage, 4));
    // Bytes that no item covers, such as byte 1, were not edited since the upload, so the whole
    // image can be compared.
    EXPECT_EQ(0, std::memcmp(t.modules[6].params.data(), big->paramImage, 20));
}

TEST_F(DownloadEngineTest, CounterModuleForceBitsObjectsAndCounterResets)
{
    // Sets up what the three jobs need: a third output of 32 bits for forcing single bits, and
    // counters with distinct values so that a reset of the wrong one shows.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[6].typeCode = 183;
        t.modules[6].outputs.resize(3);
        t.modules[6].outputs[2].bits = 32;
        t.modules[6].counters = {11, 22, 33};
    });
    upload(QZVOp::ForceTable | QZVOp::UpCounterObjects | QZVOp::UpProcessData, 6);
    ModuleRecord *rec = records[6];
    ASSERT_EQ(rec->outputCount, 3);
    ChannelEntry &bits = rec->channelTable[rec->inputCount + 2];
    // Forces only the low four bits of the 32-bit output, to the pattern 0101.
    bits.forceMask = 0xF;
    bits.forceValue = 0x5;
    const std::uint32_t object = 0xCAFE;
    // Objects are 4 bytes each and counted from 1, so object 3 of channel 0 starts at byte (3 - 1)
    // * 4 = 8. The same offset is read back from the simulator below.
    std::memcpy(rec->customBlock + 4 * 2, &object, 4); // channel 0, object 3
    rec->counterTable[1].forced = 1;                  // marked for reset
    view.m_statuses.clear();
    ASSERT_EQ(download(QZVOp::ForceTable | QZVOp::DownCounterObjects | QZVOp::DownResetCounters, 6), 1) << status;
    // The busy polls between the object writes have no text of their own: the line keeps the
    // step it serves instead of going blank (or showing a bare repeat count).
    const auto first = std::find_if(view.m_statuses.begin(), view.m_statuses.end(),
                                    [](const std::string &text) { return !text.empty(); });
    ASSERT_NE(first, view.m_statuses.end());
    // Blank texts before the first step are accepted. After it a line may be neither empty nor
    // start with a space, which is how a repeat count without its step text would look.
    for (auto it = first; it != view.m_statuses.end(); ++it)
        EXPECT_TRUE(!it->empty() && (*it)[0] != ' ')
            << "status line '" << *it << "' in " << ::testing::PrintToString(view.m_statuses);
    // The force mask is sent as runs of equal bits: bits 0 to 3 are forced and carry the value 5,
    // and the remaining 28 bits from bit 4 go out as "d".
    EXPECT_TRUE(sent("FA6.2.0.4=5"));
    EXPECT_TRUE(sent("FA6.2.4.28=d"));
    // The object value is written in hexadecimal without a prefix, unlike the decimal words of the
    // parameter and fail-safe commands.
    EXPECT_TRUE(sent("BT2=6,SO0,3=CAFE"));
    EXPECT_TRUE(sent("QCR6.1"));
    EXPECT_FALSE(sent("QCR6.0"));
    const QzvSimTerminal t = terminal->terminal();
    EXPECT_EQ(t.modules[6].outputs[2].forceMask, 0xFu);
    // Counter 1 held 22 and was marked, so it is now zero; counter 2 was not marked and keeps its
    // 33.
    EXPECT_EQ(t.modules[6].counters[1], 0);
    EXPECT_EQ(t.modules[6].counters[2], 33);
    std::uint32_t stored = 0;
    std::memcpy(&stored, t.modules[6].custom.data() + 8, 4);
    EXPECT_EQ(stored, 0xCAFEu);
    upload(QZVOp::ForceTable, 6);
    EXPECT_EQ(records[6]->channelTable[records[6]->inputCount + 2].forceMask, 0xF);
    // Only the forced bits are compared, since the mask covers no others.
    EXPECT_EQ(records[6]->channelTable[records[6]->inputCount + 2].forceValue & 0xF, 0x5);
}

TEST_F(DownloadEngineTest, InterfaceModuleTeachPollsUntilReady)
{
    // The simulator reports busy three times before it is ready, which makes four "BR2" polls in
    // all.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[3].typeCode = 195;
        t.busyPolls = 3;
    });
    upload(0, 3);
    ASSERT_EQ(download(QZVOp::DownKvrTeach, 3), 1) << status;
    EXPECT_TRUE(sent("BT2=3,SB"));
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "BR2"), 4);
    terminal->withTerminal([](QzvSimTerminal &t) { t.busyPolls = 100; });
    EXPECT_EQ(download(QZVOp::DownKvrTeach, 3), -2); // a teach that never ends closes the dialog
    // Polling is bounded: with 100 busy answers waiting, the engine gives up after 21 polls. The
    // count starts afresh because download() clears m_sent.
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "BR2"), 21);
}

TEST_F(DownloadEngineTest, LockAloneSendsOnlyTheLockAndTheSystemStart)
{
    ASSERT_EQ(download(QZVOp::DownLock, -1), 1) << status;
    // Comparing the complete list also proves what was not sent: no query of the write access and
    // no password, as locking does not need access first.
    EXPECT_EQ(port->m_sent, (std::vector<std::string>{"BS=0", "PG2.6"}));
    EXPECT_FALSE(terminal->terminal().writeAccess);
}

TEST_F(DownloadEngineTest, SystemStartIsRestartedWhenItReadsOne)
{
    // A reading of 1 makes the engine write 0 and then 1, which the simulator counts as one
    // restart.
    terminal->withTerminal([](QzvSimTerminal &t) { t.systemStart = 1; });
    ASSERT_EQ(download(0, -1), 1);
    EXPECT_EQ(port->m_sent, (std::vector<std::string>{"PG2.6", "PG2.6=0", "PG2.6=1"}));
    EXPECT_EQ(terminal->terminal().systemRestarts, 1);
    ASSERT_EQ(download(0, -1), 1);
    EXPECT_EQ(port->m_sent, (std::vector<std::string>{"PG2.6"})); // nothing pending: left alone
    // Overrides the simulator's own handling so that the query answers 2, a value the engine
    // accepts neither as pending nor as idle. It gives up after four commands and names the query
    // in the status.
    terminal->addCommand("PG2.6", [](const std::string &c) {
        return c == "PG2.6" ? qzvsim::SimReply::ok("=2") : qzvsim::SimReply::ok("=1");
    });
    EXPECT_EQ(download(0, -1), -1);
    EXPECT_EQ(port->m_sent.size(), 4u);
    EXPECT_EQ(status, "Command 'PG2.6' failed.");
}

TEST_F(DownloadEngineTest, WritesSucceedWithAnEmptyReplyOrWithTheValue)
{
    for (bool withValue : {false, true}) {
        SCOPED_TRACE(withValue ? "=value" : "prompt only");
        // The state is put back for each round; otherwise the second round would find access
        // already open and the modes already set by the first.
        terminal->withTerminal([withValue](QzvSimTerminal &t) {
            t.writeRepliesValue = withValue;
            t.writeAccess = false; // "BS=1" is written too
            t.systemStart = 1;     // and "PG2.6=0", "PG2.6=1"
            t.traceMode = 0;
            t.forceMode = 0;
        });
        // The simulator's restart count carries over from one round to the next, so only the
        // difference can be checked.
        const int before = terminal->terminal().systemRestarts;
        const int done = download(QZVOp::TraceSettings | QZVOp::ForceMode | QZVOp::SystemParams, -1,
                                  [](CQZVDownloadEngine &e) {
                                      e.m_traceMode = 1;
                                      e.m_forceMode = 1;
                                      e.m_systemParams[3] = 33;
                                  });
        ASSERT_EQ(done, 1) << status;
        EXPECT_TRUE(sent("BS=1"));
        EXPECT_TRUE(sent("TM=1"));
        EXPECT_TRUE(sent("PG2.6=1"));
        const QzvSimTerminal t = terminal->terminal();
        EXPECT_TRUE(t.writeAccess);
        EXPECT_EQ(t.traceMode, 1);
        EXPECT_EQ(t.forceMode, 1);
        EXPECT_EQ(t.systemParams[3], 33);
        EXPECT_EQ(t.systemRestarts, before + 1);
        // Every write went out once: none of the replies was taken for a refusal.
        EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "TM=1"), 1);
    }
}

struct AccessCase
{
    const char *name;
    bool writeAccess;
    std::string password; // the terminal's; "7391" is none
    bool confirm;
    bool give;
    std::string entered;
    int outcome;
    int warnings, asked, wrong;
    bool forceWritten;
};

// GoogleTest finds this through the argument's namespace and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const AccessCase &c, std::ostream *out)
{
    *out << c.name;
}

class WriteAccessTest : public DownloadEngineTest, public ::testing::WithParamInterface<AccessCase>
{
};

// Runs one small write with the scripted answers and checks both sides: which questions were asked
// and how often, and whether the mode reached the terminal.
TEST_P(WriteAccessTest, CheckBeforeWriting)
{
    const AccessCase &c = GetParam();
    terminal->withTerminal([&c](QzvSimTerminal &t) {
        t.writeAccess = c.writeAccess;
        t.password = c.password;
    });
    view.m_confirm = c.confirm;
    view.m_givePassword = c.give;
    view.m_password = c.entered;
    const int outcome = download(QZVOp::ForceMode, -1, [](CQZVDownloadEngine &e) { e.m_forceMode = 1; });
    EXPECT_EQ(outcome, c.outcome) << status;
    EXPECT_EQ(view.m_warnings, c.warnings);
    EXPECT_EQ(view.m_passwordAsked, c.asked);
    EXPECT_EQ(view.m_wrongPassword, c.wrong);
    // Checked in the simulator's state and, on the next line, in the commands sent, so a write
    // that was sent but not taken would show up as well.
    EXPECT_EQ(terminal->terminal().forceMode == 1, c.forceWritten);
    EXPECT_EQ(sent("FE=1"), c.forceWritten);
    if (c.outcome == -2) {
        EXPECT_EQ(status, "Aborted.");
        EXPECT_EQ(log.back(), "<-- aborted.");
    }
    // The log may show that a password was sent but not the terminal's password in clear.
    for (const std::string &line : log)
        EXPECT_EQ(line.find(c.password == "7391" ? "PW=7391" : "PW=" + c.password), std::string::npos) << line;
}

// The counts trace how far each case gets: refusing the warning ends before the password question,
// so asked is 0; cancelling that question counts as asked but not as wrong; an empty entry is
// replaced by the default password, which this terminal rejects. The names become test names and
// so hold only letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteAccessTest,
    ::testing::Values(AccessCase{"open", true, "7391", true, true, "", 1, 0, 0, 0, true},
                      AccessCase{"lockedNoPassword", false, "7391", true, true, "", 1, 1, 0, 0, true},
                      AccessCase{"warningRefused", false, "7391", false, true, "", -2, 1, 0, 0, false},
                      AccessCase{"rightPassword", false, "1234", true, true, "1234", 1, 1, 1, 0, true},
                      AccessCase{"wrongPassword", false, "1234", true, true, "9999", -2, 1, 1, 1, false},
                      AccessCase{"passwordCancelled", false, "1234", true, false, "1234", -2, 1, 1, 0, false},
                      AccessCase{"emptyEntryIsTheDefault", false, "1234", true, true, "", -2, 1, 1, 1, false}),
    [](const ::testing::TestParamInfo<AccessCase> &info) { return std::string(info.param.name); });

TEST_F(DownloadEngineTest, EmptyPasswordEntrySendsTheDefaultPassword)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.writeAccess = false;
        t.password = "1234";
    });
    view.m_password = "";
    // The outcome is not checked here: the terminal has another password, so the default is
    // rejected, as in the emptyEntryIsTheDefault case.
    download(QZVOp::ForceMode, -1);
    EXPECT_TRUE(sent("PW=7391"));
    EXPECT_NE(std::find(log.begin(), log.end(), "PW=****"), log.end());
}

TEST_F(DownloadEngineTest, RefusedWritesNeverEndInDone)
{
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = true; });
    EXPECT_EQ(download(QZVOp::ForceMode, -1, [](CQZVDownloadEngine &e) { e.m_forceMode = 1; }), -1);
    EXPECT_EQ(status, "Command 'FE=1' failed.");
    // The first attempt and three repeats, after which the engine stops and reports the command as
    // failed.
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "FE=1"), 4);
    EXPECT_EQ(view.m_end, int(CQZVSequencerView::End::Failed));

    // A password change the terminal refuses fails too; the log keeps the passwords masked.
    terminal->withTerminal([](QzvSimTerminal &t) { t.refuseWrites = false; });
    // Writes are accepted again at this point, so the refusal comes from the wrong old password
    // alone.
    EXPECT_EQ(download(QZVOp::DownPasswordChange, -1,
                       [](CQZVDownloadEngine &e) {
                           e.m_oldPassword = "1111";
                           e.m_newPassword = "2222";
                       }),
              -1);
    // The command carries three values, the old password and the new one twice, and each of them
    // is masked in the status text as well.
    EXPECT_EQ(status, "Command 'PW=****,****,****' failed.");
    EXPECT_EQ(terminal->terminal().password, "7391");
    EXPECT_EQ(download(QZVOp::DownPasswordChange, -1,
                       [](CQZVDownloadEngine &e) {
                           e.m_oldPassword = "7391";
                           e.m_newPassword = "2222";
                       }),
              1);
    EXPECT_EQ(terminal->terminal().password, "2222");
}

TEST_F(DownloadEngineTest, CancelMidDownloadLeavesNoDone)
{
    upload(QZVOp::IdleTable, 48);
    // Built by hand instead of through download(), which returns only at the end and leaves no
    // moment to cancel.
    CQZVDownloadEngine engine;
    engine.SetPort(port.get());
    engine.SetView(&view);
    engine.m_operationMask = QZVOp::IdleTable;
    engine.m_moduleIndex = 48;
    std::copy(std::begin(records), std::end(records), engine.m_modules);
    ReplyTarget replies(engine);
    engine.Start(replies.handle());
    // More than 20 commands puts the cancel in the middle of the table writes, after the job has
    // really begun.
    RunUntil([&] { return port->m_sent.size() > 20; });
    engine.Step(CQZVSequencer::InCancel);
    // The condition is never true, so this just runs the event loop for 50 ms. A reply still under
    // way gets the chance to arrive and must not revive the cancelled job.
    RunUntil([] { return false; }, 50);
    EXPECT_EQ(engine.Outcome(), -2);
    EXPECT_EQ(engine.StatusText(), "Aborted.");
    EXPECT_EQ(view.m_end, int(CQZVSequencerView::End::Cancelled));
    // The system start query closes a normal download, so its absence shows that the engine did
    // not run on to the end.
    EXPECT_FALSE(std::find(port->m_sent.begin(), port->m_sent.end(), "PG2.6") != port->m_sent.end());
    EXPECT_EQ(port->m_busy, 0);
}

// A terminal behind a VJQ controller: every command goes out with "!49" except the front-end
// controller's error query, which the controller answers itself.
TEST_F(DownloadEngineTest, TerminalBehindAController)
{
    auto controller = std::make_shared<qzvsim::VjqControllerPersonality>(nullptr);
    controller->setTerminal(terminal);
    controller->addCommand("DF", [](const std::string &) { return qzvsim::SimReply::ok("=1,2,3"); });
    // Replaces the fixture's port, so upload() and download() talk to the controller from here on.
    // The remote platform has to be set before the first engine starts.
    port = std::make_unique<SimCommandPort>(controller);
    port->m_remotePlatform = 1;
    upload(QZVOp::Parameters | QZVOp::UpModuleIdentity, 48);
    // The third number of the answer "=1,2,3" that the controller gives by itself, so the query
    // did reach the controller and not the terminal.
    EXPECT_EQ(records[0]->ykvDiagnosis[2], 3);
    ASSERT_EQ(download(QZVOp::ForceMode, -1, [](CQZVDownloadEngine &e) { e.m_forceMode = 1; }), 1) << status;
    // Covers the download only, as the upload's commands, with the unprefixed error query among
    // them, were cleared when it started.
    for (const std::string &c : port->m_sent)
        EXPECT_EQ(c.rfind("!49", 0), 0u) << c;
    EXPECT_EQ(terminal->terminal().forceMode, 1);
}

} // namespace

namespace {

// A persistent error answer or time-out at any stage ends the download failed (or, for the
// counter-module jobs, closed), with the failure logged and never "Done!".
TEST_F(DownloadEngineTest, PersistentFaultAtEachStageEndsWithoutDone)
{
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.modules[6].typeCode = 183;
        t.modules[6].counters = {1, 2};
    });
    upload(QZVOp::Parameters | QZVOp::ForceTable | QZVOp::IdleTable | QZVOp::UpFailSafeTable | QZVOp::UpProcessData, 6);
    ASSERT_NE(records[6], nullptr);
    // Without a marked counter no reset command would be sent, and the "QCR6.1" stage could not be
    // reached.
    records[6]->counterTable[1].forced = 1;
    // One job with all these parts, so a single setup reaches each stage. The lock in it closes
    // write access again, which is why the query, password and unlock stages come up although the
    // terminal starts out open.
    const OperationMask everything = QZVOp::DownPasswordChange | QZVOp::DownLock | QZVOp::ForceMode | QZVOp::IdleMode
                                     | QZVOp::DownFailSafeMode | QZVOp::DownClearForce | QZVOp::DownClearIdle
                                     | QZVOp::DownClearFailSafe | QZVOp::Trace | QZVOp::TraceSettings
                                     | QZVOp::SystemParams | QZVOp::DownCounterObjects | QZVOp::Parameters
                                     | QZVOp::ForceTable | QZVOp::IdleTable | QZVOp::DownFailSafeTable
                                     | QZVOp::DownResetCounters;
    struct Stage
    {
        const char *command; // exact, or a prefix when it ends with '*'
        int outcome;
    };
    // The star stands for values that do not matter here. Without it the match is exact, so "BS"
    // hits the query but neither "BS=0" nor "BS=1". The counter object write is the one stage that
    // ends with -2 instead of -1.
    const Stage stages[] = {{"PW=7391,1234,1234", -1}, {"BS=0", -1}, {"BS", -1}, {"PW", -1}, {"PW=1234", -1},
                            {"BS=1", -1}, {"FE=1", -1}, {"FI=2", -1}, {"FS=1", -1}, {"FEC6", -1}, {"FIC6", -1},
                            {"FSC6", -1}, {"TC", -1}, {"TM=*", -1}, {"TT=*", -1}, {"TD=*", -1}, {"PS3.0.8=*", -1},
                            {"BT2=6,SO0,5=*", -2}, {"DO127", -1}, {"PI6.0.0.*", -1}, {"FA6.1=*", -1},
                            {"FE6.0=*", -1}, {"FI6.1=*", -1}, {"FS6.0=*", -1}, {"QCR6.1", -1}, {"PG2.6*", -1}};
    for (int kind = 1; kind <= 2; ++kind) {
        for (const Stage &stage : stages) {
            const std::string c = stage.command;
            SCOPED_TRACE(c + " fault " + std::to_string(kind));
            // A stage may fail after the password was changed or the access locked, so both are
            // put back before the next one.
            terminal->withTerminal([](QzvSimTerminal &t) {
                t.password = "7391";
                t.writeAccess = true;
            });
            // Returns 0 for commands that pass, 1 for an error answer and 2 for a time-out. The
            // command is captured by value because the function stays in the port after this
            // round's variables are gone.
            port->m_fault = [c, kind](const std::string &sent) {
                const bool match = c.back() == '*' ? sent.rfind(c.substr(0, c.size() - 1), 0) == 0 : sent == c;
                return match ? kind : 0;
            };
            view = ScriptedView();
            // The password change comes before the lock, so the question that follows must be
            // answered with the new password.
            view.m_password = "1234";
            const int outcome = download(everything, 6, [](CQZVDownloadEngine &e) {
                e.m_oldPassword = "7391";
                e.m_newPassword = "1234";
                e.m_forceMode = 1;
                e.m_idleMode = 2;
                e.m_failSafeMode = 1;
            });
            EXPECT_EQ(outcome, stage.outcome);
            EXPECT_NE(status, "Done!");
            // Holds for the stage with outcome -2 too: it closes like a cancel but its status
            // still speaks of a failure.
            EXPECT_NE(status.find("failed"), std::string::npos) << status;
            EXPECT_NE(std::find(log.begin(), log.end(), kind == 1 ? "<-- error." : "<-- timeout."), log.end());
        }
    }
    // The same job without a fault must succeed; otherwise the failures above could have had
    // another cause than the injected one.
    port->m_fault = nullptr;
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.password = "7391";
        t.writeAccess = true;
    });
    view = ScriptedView();
    view.m_password = "1234";
    EXPECT_EQ(download(everything, 6, [](CQZVDownloadEngine &e) {
                  e.m_oldPassword = "7391";
                  e.m_newPassword = "1234";
              }),
              1)
        << status;
}

} // namespace

namespace {

TEST_F(DownloadEngineTest, DefaultTerminalPasswordIsASetting)
{
    QTemporaryDir dir;
    // The profile is shared by the whole process. Its path is saved, pointed at a temporary file
    // so that the changed setting does not end up in the real profile, and restored at the end for
    // the tests that follow.
    const std::string before = plat::UserProfile::instance().path();
    plat::UserProfile::instance().setPath(dir.filePath("profile.ini").toStdString());
    EXPECT_EQ(QZVDefaultTerminalPassword(), "7391");
    QZVSetDefaultTerminalPassword("2468");
    // The terminal's actual password differs from the default, so what counts below is which
    // password was sent, not whether it opened the terminal.
    terminal->withTerminal([](QzvSimTerminal &t) {
        t.factoryPassword = "2468";
        t.password = "1357";
        t.writeAccess = false;
    });
    view.m_password = ""; // an empty entry stands for the default password
    download(QZVOp::ForceMode, -1);
    EXPECT_TRUE(sent("PW=2468"));
    // Unlike download(), upload() does not clear the list. Without this the next check would be
    // met by the command the download sent.
    port->m_sent.clear();
    upload(QZVOp::WriteAccess, -1);
    EXPECT_TRUE(sent("PW=2468"));
    plat::UserProfile::instance().setPath(before);
}

} // namespace
