// The upload engine against the simulated terminal in this process (replies posted as the access
// library posts them), and with replies fed by hand where the order of events matters.
#include "terminal/online/qzvuploadengine.h"
#include "terminal/online/tests/onlinetestsupport.h"
#include "terminal/online/traceentry.h"

#include "platform/atoms.h"
#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "tests/simulator/qzvmodelterminal.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <fstream>

#include <algorithm>
#include <cstring>

using qzvsim::QzvModelTerminal;

namespace {

// Drives the upload engine through whole jobs and checks the commands it sends, the records it
// fills and the way it ends. Most tests adjust the simulated terminal, let run() start an engine
// and pump the event loop until a completion arrives, then compare engine and terminal. Tests that
// depend on timing or on the order of replies build their own engine, two of them on a port
// without a terminal. Port and terminal last for the whole test, so the list of sent commands,
// injected faults and switched-off capabilities carry over from one run to the next unless a test
// resets them.
class UploadEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadOnlineStrings();
        terminal = std::make_shared<QzvModelTerminal>();
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // terminal without modules.
        ASSERT_TRUE(terminal->loadConfiguration(WriteQzvFixture(FullTerminalModules())));
        port = std::make_unique<SimCommandPort>(terminal);
    }

    // Runs one upload job to its end; the engine stays for inspection.
    std::unique_ptr<CQZVUploadEngine> run(OperationMask mask, int moduleIndex)
    {
        auto engine = std::make_unique<CQZVUploadEngine>();
        engine->SetPort(port.get());
        // With both pauses at zero, tests that provoke repeated sends do not spend real time
        // waiting; tests about the pauses set up their own engine.
        engine->SetRetryDelay(0);
        engine->SetPollDelay(0);
        engine->m_operationMask = mask;
        engine->m_moduleIndex = moduleIndex;
        // The target is a fixture member so that its completions can still be read after run()
        // returns; the next run replaces it, and with it the earlier completions.
        target = std::make_unique<ReplyTarget>(*engine);
        engine->Start(target->handle());
        // This cannot be an ASSERT, because those macros return without a value and this function
        // returns the engine. A job that hangs is recorded as a failure and the caller's checks
        // still run.
        EXPECT_TRUE(RunUntil([&] { return !target->m_completions.empty(); }));
        if (engine->Outcome() != 1 && ::testing::Test::HasFailure() == false && verbose) {
            const auto &log = engine->LogLines();
            // The comparison comes before the subtraction because the size is unsigned: 30 lines
            // start at 18, while 5 lines start at 0 instead of wrapping to a huge index.
            for (std::size_t i = log.size() > 12 ? log.size() - 12 : 0; i < log.size(); ++i)
                std::fprintf(stderr, "  log: %s\n", log[i].c_str());
            std::fprintf(stderr, "  status: %s\n", engine->StatusText().c_str());
        }
        return engine;
    }

    // Compares whole commands, so "DM" does not match "DM7". A test that runs two jobs has to
    // clear the list in between if the first job could have sent the same command.
    bool sent(const std::string &command) const
    {
        return std::find(port->m_sent.begin(), port->m_sent.end(), command) != port->m_sent.end();
    }

    std::shared_ptr<QzvModelTerminal> terminal;
    std::unique_ptr<SimCommandPort> port;
    std::unique_ptr<ReplyTarget> target;
    // Set to false by the test that expects failures, which would otherwise print a log tail for
    // job after job.
    bool verbose = true;
};

TEST_F(UploadEngineTest, FullUploadOf48SlotsEqualsTheTerminal)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        t.modules[5].outputs[3].forced = true;
        t.modules[5].outputs[3].forceValue = 1;
        t.modules[4].inputs[1].diag = 200;
        t.modules[4].diag = {129, 7, 1, 2};
        // -70000 does not fit in 16 bits, so the comparison further down fails if a counter is cut
        // short or loses its sign.
        t.modules[6].counters = {5, -70000};
        t.traceEntries = {{1, 2, 3, 4, 150, 9, 63, 0, 0, 0}, {1, 2, 3, 5, 10, 9, 4, 1, 2, 3}};
        t.forceMode = 1;
        t.idleMode = 2;
    });
    // Index 48 asks for all slots 0 to 47. The two text queries are masked out because they need
    // an error number and a parameter item, which run() does not set.
    auto engine = run(QZVOp::All & ~QZVOp::UpParamText & ~QZVOp::UpErrorText, 48);
    ASSERT_EQ(target->m_completions.size(), 1u);
    EXPECT_EQ(target->m_completions[0].first, 0u);
    EXPECT_EQ(engine->Outcome(), 1);
    EXPECT_EQ(port->m_busy, 0);

    // A copy taken after the job, so the comparisons below work on one fixed state of the
    // terminal.
    const qzvsim::QzvSimTerminal t = terminal->terminal();
    ASSERT_EQ(engine->m_modulesFound, 48);
    for (int slot = 0; slot < 48; ++slot) {
        SCOPED_TRACE(slot);
        const qzvsim::QzvSimModule &m = t.modules[std::size_t(slot)];
        const ModuleRecord *rec = engine->m_modules[slot];
        // Has to be fatal, since the lines below dereference the record.
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->typeCode, m.typeCode);
        EXPECT_EQ(rec->inputCount, int(m.inputs.size()));
        EXPECT_EQ(rec->outputCount, int(m.outputs.size()));
        EXPECT_EQ(rec->iwStart, m.iwStart);
        EXPECT_EQ(rec->owStart, m.owStart);
        EXPECT_EQ(rec->revision, m.revision);
        EXPECT_EQ(std::uint32_t(rec->serialNumber), m.serial);
        EXPECT_EQ(rec->paramBytes, m.paramBytes);
        // Compares just the bytes the module really has; the rest of the record's image is not
        // checked.
        EXPECT_EQ(0, std::memcmp(rec->paramImage, m.params.data(), std::size_t(m.paramBytes)));
        EXPECT_STREQ(rec->terminalModuleText, m.moduleText.c_str());
        for (std::size_t i = 0; i < m.inputs.size(); ++i) {
            EXPECT_EQ(rec->channelTable[i].value, m.inputs[i].value);
            EXPECT_EQ(rec->channelTable[i].diagFlag, m.inputs[i].diag);
        }
        for (std::size_t i = 0; i < m.outputs.size(); ++i) {
            // One table holds both directions, inputs first: with 2 inputs, output 1 is found at
            // index 3.
            const ChannelEntry &e = rec->channelTable[m.inputs.size() + i];
            EXPECT_EQ(e.value, m.outputs[i].value);
            EXPECT_EQ(e.forced != 0, m.outputs[i].forced);
            EXPECT_EQ(e.idleValid != 0, m.outputs[i].idleValid);
            // The substitute value is compared only where the terminal marks it valid; otherwise
            // the flag alone has to agree.
            if (e.idleValid) {
                EXPECT_EQ(e.idleValue, m.outputs[i].idleValue);
            }
            EXPECT_EQ(e.failSafeValid != 0, m.outputs[i].failSafeValid);
        }
    }
    EXPECT_EQ(engine->m_modules[0]->dil1, t.modules[0].dil1);
    EXPECT_EQ(engine->m_modules[4]->diagChannel, 129);
    ASSERT_EQ(engine->m_modules[6]->counterCount, 2);
    EXPECT_EQ(engine->m_modules[6]->counterTable[1].value, -70000);
    EXPECT_EQ(0, std::memcmp(engine->m_systemParams, t.systemParams.data(), 8));
    EXPECT_EQ(engine->m_forceMode, 1);
    EXPECT_EQ(engine->m_idleMode, 2);
    EXPECT_EQ(engine->m_traceMode, t.traceMode);
    EXPECT_EQ(engine->m_traceDefinitions[2], 0xfe);
    ASSERT_EQ(engine->m_traceEntryCount, 2);
    ASSERT_NE(engine->m_traceEntries[1], nullptr);
    EXPECT_EQ(engine->m_traceEntries[0]->traceId, 0);
    EXPECT_EQ(engine->m_traceEntries[1]->traceId, 1); // after an entry whose hundredths exceed 99
    EXPECT_EQ(engine->m_writeAllowed, 1);
    EXPECT_EQ(engine->m_passwordSet, 0);
    EXPECT_EQ(engine->m_menuFO, 1);
    EXPECT_TRUE(sent("DF") || sent("+DF"));
    // A finished upload leaves its records to the caller, so tests that receive some release them
    // here. After a failed job there are none left, which the fault test checks.
    engine->FreeResults();
}

// With no operation selected the engine still finds the modules. Each command sent is checked
// against the permitted ones, so a query that ignores its mask bit shows up by name.
TEST_F(UploadEngineTest, MaskZeroReadsOnlyTheModuleIdentity)
{
    auto engine = run(0, 48);
    for (const std::string &c : port->m_sent) {
        // rfind with position 0 is a prefix test, so "DM7", "DME7" and "DMA7" all pass through the
        // "DM" case.
        const bool identity = c == "DM" || c.rfind("DM", 0) == 0 || c == "+DF" || c == "DF" || c.rfind("QC", 0) == 0
                              || c.rfind("QM", 0) == 0;
        EXPECT_TRUE(identity) << c;
    }
    EXPECT_EQ(engine->m_modulesFound, 48);
    engine->FreeResults();
}

TEST_F(UploadEngineTest, NoModuleIndexReportsZeroModulesAndReadsTheTrace)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) { t.traceEntries = {{0, 1, 1, 1, 1, 1, 63, 0, 0, 0}}; });
    // Index -1 selects no slot, so "DM" must be missing while the trace is still read: one entry
    // in the terminal, one "T0" in the log, one entry counted.
    auto engine = run(QZVOp::Trace, -1);
    EXPECT_EQ(engine->Outcome(), 1);
    EXPECT_FALSE(sent("DM"));
    EXPECT_NE(std::find(engine->LogLines().begin(), engine->LogLines().end(), "T0"), engine->LogLines().end());
    EXPECT_EQ(engine->m_traceEntryCount, 1);
    engine->FreeResults();
}

TEST_F(UploadEngineTest, TraceCountAboveFortyIsAskedAgainThenCapped)
{
    // The fixed answer makes each attempt see 45, so the engine uses up its three attempts before
    // it falls back to the cap of 40.
    terminal->addCommand("TE", [](const std::string &) { return qzvsim::SimReply::ok("=45"); });
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        // The terminal really holds 45 entries, so a missing "T40" comes from the cap and not from
        // a lack of data. Reading ends with index 39.
        t.traceEntries.assign(45, {0, 1, 1, 1, 1, 1, 63, 0, 0, 0});
    });
    auto engine = run(QZVOp::Trace, -1);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "TE"), 3);
    EXPECT_EQ(engine->m_traceEntryCount, 40);
    EXPECT_FALSE(sent("T40"));
    engine->FreeResults();
}

TEST_F(UploadEngineTest, MenuItemsAreReadByTheirFirstLetters)
{
    // Five items for five flags: "FO", "ID" and "P" have flags of those names, while "FS" and "IN"
    // are expected to count under m_menuF and m_menuI.
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) { t.menu = "FO,FS,ID,IN,P"; });
    auto engine = run(QZVOp::UpMenuSet, -1);
    // With flags of 0 or 1 the sum reaches 5 only if each of the five is set; the second sum shows
    // that no item set a flag it does not belong to.
    EXPECT_EQ(engine->m_menuFO + engine->m_menuF + engine->m_menuID + engine->m_menuI + engine->m_menuP, 5);
    EXPECT_EQ(engine->m_menuD + engine->m_menuM, 0);
}

TEST_F(UploadEngineTest, MappingQueryTurnsItselfOffAfterThreeErrors)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) { t.answersMapping = false; });
    auto engine = run(0, 2);
    ASSERT_NE(engine->m_modules[2], nullptr);
    // -1 marks a start address that could not be read, which keeps it apart from a real address 0.
    EXPECT_EQ(engine->m_modules[2]->iwStart, -1);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "QM2"), 3);
    // The capability belongs to the port, not to the engine. That is why the second job below,
    // with a new engine on the same port, does not ask again.
    EXPECT_FALSE(port->HasCapability(4));
    engine->FreeResults();
    port->m_sent.clear();
    // Takes another slot than the first job, so that "QM3" can only stem from this one.
    auto again = run(0, 3);
    EXPECT_FALSE(sent("QM3"));
    again->FreeResults();
}

TEST_F(UploadEngineTest, OnlyBusNodesReadTheDipSwitches)
{
    // Slot 0 (type 208) and slot 1 (type 210) are bus nodes; "dsw" names no module.
    auto engine = run(QZVOp::UpModuleIdentity, 48);
    // The command is the same text for each module, so its count is the only evidence of how many
    // were asked: 2 out of 48.
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "dsw"), 2);
    EXPECT_EQ(engine->m_modules[0]->dil1, terminal->terminal().modules[0].dil1);
    EXPECT_EQ(engine->m_modules[2]->dil1, 0u);
    engine->FreeResults();
}

TEST_F(UploadEngineTest, InterfaceModuleLineTableAndBusyPollLimit)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        t.modules[3].typeCode = 195;
        t.modules[3].subcode = 4;
        // As the checks below show, the fields are ident, input bytes, output bytes, one value not
        // compared here, and the serial number.
        t.modules[3].kvr[0] = {0x123, 2, 1, 0x5001, 77};
    });
    auto engine = run(QZVOp::UpKvrLineTable, 3);
    const ModuleRecord *rec = engine->m_modules[3];
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->subcode, 0);
    EXPECT_EQ(rec->kvrTable[0].ident, 0x123);
    EXPECT_EQ(rec->kvrTable[0].serialNumber, 77u);
    EXPECT_EQ(rec->kvrTable[0].inBytes, 2);
    EXPECT_EQ(rec->kvrTable[0].outBytes, 1);
    engine->FreeResults();

    // A line table that stays busy: 21 polls, the entry cleared, the module's other states still run.
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) { t.busyPolls = 1000; });
    port->m_sent.clear();
    // The diagnosis bit is added to give the engine work after the line table: "DS3" proves that
    // giving up on the table ends neither the module nor the job.
    auto busy = run(QZVOp::UpKvrLineTable | QZVOp::UpModuleDiagnosis, 3);
    EXPECT_EQ(busy->Outcome(), 1);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "BR2"), 21);
    EXPECT_EQ(busy->m_modules[3]->kvrTable[0].ident, 0);
    EXPECT_TRUE(sent("DS3"));
    busy->FreeResults();
}

TEST_F(UploadEngineTest, PausesRunOnTimersWhileTheEventLoopGoesOn)
{
    // A resend waits 300 ms; a timer due meanwhile runs before the resend goes out.
    port->m_silentFor = 1;
    // run() would set the resend pause to zero, so this test builds its own engine. It is declared
    // before the reply target, which is therefore destroyed first.
    CQZVUploadEngine engine;
    engine.SetPort(port.get());
    engine.SetRetryDelay(300);
    engine.m_operationMask = QZVOp::ForceMode;
    engine.m_moduleIndex = -1;
    ReplyTarget replies(engine);
    std::size_t sentDuringWait = 0;
    bool waiting = false;
    // Due at 100 ms, well inside the 300 ms pause. If the engine blocked the thread while waiting,
    // this would run late and see 2 commands sent instead of 1.
    QTimer::singleShot(100, [&] {
        sentDuringWait = port->m_sent.size();
        waiting = engine.Waiting();
    });
    engine.Start(replies.handle());
    ASSERT_TRUE(RunUntil([&] { return !replies.m_completions.empty(); }));
    EXPECT_EQ(engine.Outcome(), 1);
    EXPECT_EQ(sentDuringWait, 1u);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(port->m_sent.size(), 2u);
}

TEST_F(UploadEngineTest, BusyPollsWaitAsAResendDoes)
{
    // Three busy answers: each next poll comes a resend pause and a poll pause later.
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        t.modules[3].typeCode = 195;
        t.modules[3].kvr[0] = {0x123, 2, 1, 0x5001, 77};
        t.busyPolls = 3;
    });
    auto engine = std::make_unique<CQZVUploadEngine>();
    engine->SetPort(port.get());
    engine->SetRetryDelay(100);
    engine->SetPollDelay(10);
    engine->m_operationMask = QZVOp::UpKvrLineTable;
    engine->m_moduleIndex = 3;
    target = std::make_unique<ReplyTarget>(*engine);
    QElapsedTimer clock;
    clock.start();
    engine->Start(target->handle());
    // Stop after the first line: the rest of the table is not what this test is about.
    ASSERT_TRUE(RunUntil([&] { return std::count(port->m_sent.begin(), port->m_sent.end(), "BT2=3,GC1") > 0; }));
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "BR2"), 4);
    // Three pauses of 100 + 10 ms make at least 330 ms. There is no upper bound, because a busy
    // machine only makes the run longer. The fourth "BR2" is the poll that no longer gets a busy
    // answer.
    EXPECT_GE(elapsed, 3 * 110);
    engine->Step(CQZVSequencer::InCancel);
    RunUntil([&] { return !target->m_completions.empty(); });
    // The record was only partly read when the job was cancelled, so it must be released and its
    // slot cleared.
    EXPECT_EQ(engine->m_modules[3], nullptr);
}

TEST_F(UploadEngineTest, ItemsOutsideTheImageAndTooManyCountersAreLeftOut)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        // Read the last three numbers as byte, bit and width against an image of 64 bytes. Item 2
        // starts at byte 70 and is dropped. Item 3 starts at bit 63 * 8 + 4 = 508 and would end at
        // 516, past 512, so it is dropped too. Items 1 and 4 fit.
        t.modules[2].paramItems = {{1, 0, 0, 0, 8}, {2, 0, 70, 0, 8}, {3, 0, 63, 4, 8}, {4, 0, 2, 0, 16}};
        // Byte 64 is the first one behind the image, so even a single bit there is too much.
        t.modules[2].readOnlyItems = {{5, 0, 64, 0, 1}};
        t.modules[2].counters.assign(100, 5);
        // The system parameters take 8 bytes: byte 9 lies outside, byte 1 inside. The
        // configuration item below starts at byte 15 but is 16 bits wide, so it runs into byte 16
        // and is dropped.
        t.systemParamItems = {{1, 0, 9, 0, 8}, {2, 0, 1, 0, 8}};
        t.configInfoItems = {{1, 0, 15, 0, 16}};
    });
    auto engine = run(QZVOp::UpParamSets | QZVOp::UpSystemParamSets | QZVOp::UpConfigInfo | QZVOp::UpProcessData, 2);
    ASSERT_EQ(engine->Outcome(), 1) << engine->StatusText();
    const ModuleRecord *rec = engine->m_modules[2];
    ASSERT_NE(rec, nullptr);
    // Kept items close up, so item 4 lands at index 1. It also shows that a dropped item does not
    // end the reading of the list.
    ASSERT_EQ(rec->paramItemCount, 2);
    EXPECT_EQ(rec->paramItems[0].number, 1);
    EXPECT_EQ(rec->paramItems[1].number, 4);
    EXPECT_TRUE(sent("PI2.4"));
    EXPECT_EQ(rec->readOnlyItemCount, 0);
    // 100 counters are cut to the 64 the record takes; index 63 is the last one asked for.
    EXPECT_EQ(rec->counterCount, 64);
    EXPECT_TRUE(sent("QC2.63"));
    EXPECT_FALSE(sent("QC2.64"));
    ASSERT_EQ(engine->m_systemParamSetCount, 1);
    EXPECT_EQ(engine->m_systemParamSets[0].number, 2);
    EXPECT_EQ(engine->m_configInfoSetCount, 0);
    const auto &log = engine->LogLines();
    // One log line for each dropped item: parameters 2 and 3, read-only item 5, system item 1 and
    // configuration item 1. The surplus counters add none.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &l) { return l.find("left out") != std::string::npos; }), 5);
    engine->FreeResults();
}

TEST_F(UploadEngineTest, CounterModuleObjectsLandInTheExtendedSettings)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        t.modules[2].typeCode = 183;
        const std::uint32_t v = 0xABCD1234;
        std::memcpy(t.modules[2].custom.data() + 64 + 4 * 4, &v, 4); // channel 1, object 5
    });
    auto engine = run(QZVOp::UpCounterObjects, 2);
    const ModuleRecord *rec = engine->m_modules[2];
    std::uint32_t v = 0;
    // Byte 80 is the start of channel 1 at 64 plus four earlier objects of 4 bytes each, the same
    // place the terminal's value was written to.
    std::memcpy(&v, rec->customBlock + 64 + 16, 4);
    EXPECT_EQ(v, 0xABCD1234u);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "BR2"), 48); // 24 objects, one busy each
    engine->FreeResults();
}

// The counter module's bit fields are its output 2 and input 2 alone: with two outputs its first
// input is an ordinary channel, read whole.
TEST_F(UploadEngineTest, CounterModuleWithTwoOutputsReadsItsFirstInputWhole)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        t.modules[2].typeCode = 183;
        t.modules[2].inputs[0].forced = true;
        // 1234 needs more than 8 bits, so a value pieced together from a narrow bit field would
        // not match.
        t.modules[2].inputs[0].forceValue = 1234;
    });
    auto engine = run(QZVOp::ForceTable, 2);
    ASSERT_EQ(engine->Outcome(), 1) << engine->StatusText();
    const ModuleRecord *rec = engine->m_modules[2];
    ASSERT_EQ(rec->outputCount, 2);
    EXPECT_EQ(rec->channelTable[0].forced, 1);
    EXPECT_EQ(rec->channelTable[0].forceValue, 1234);
    EXPECT_FALSE(sent("FE2.0.0"));
    engine->FreeResults();
}

TEST_F(UploadEngineTest, SerialNumberFallsBackToSingleBytes)
{
    // Fault 1 is an error answer. It hits each command containing ';', so the serial number can
    // only come from the single-byte reads that the engine changes to.
    port->m_fault = [](const std::string &c) { return c.find(';') != std::string::npos ? 1 : 0; };
    auto engine = run(QZVOp::UpModuleIdentity, 5);
    EXPECT_EQ(engine->m_serialPerByte, 1);
    EXPECT_EQ(std::uint32_t(engine->m_modules[5]->serialNumber), terminal->terminal().modules[5].serial);
    EXPECT_TRUE(sent("DO807"));
    engine->FreeResults();
}

// A time-out, an error answer or a garbled answer at each stage ends the job failed, with the
// failing command in the status line and nothing left for the caller.
TEST_F(UploadEngineTest, PersistentFaultAtEachStageFailsTheJob)
{
    // Whole commands, with slot 7 standing for the modules. "QC" and "QH" are absent because a
    // terminal that leaves them unanswered still gets a successful upload.
    const char *stages[] = {"BS", "PW=", "DL", "DS", "DO0", "DO4400", "FE", "FI", "FS", "DM", "DM7", "DME7", "DMA7",
                            "DO141", "PI7.0.0.8", "DS7", "FA7.0-", "FI7.0-", "FS7.0-", "PI7", "DA7.0-", "TM", "TT",
                            "TD", "T", "TS", "TE", "T0"};
    // Without an entry in the trace "T0" would not be sent, and the last stage would have nothing
    // to fail on.
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) { t.traceEntries = {{0, 1, 1, 1, 1, 1, 63, 0, 0, 0}}; });
    verbose = false;
    for (int kind = 1; kind <= 3; ++kind) {
        for (const char *stage : stages) {
            SCOPED_TRACE(std::string(stage) + " fault " + std::to_string(kind));
            const std::string s = stage;
            // Captured by value because the port keeps the function after this pass of the loop,
            // when s is gone. "PW=" is matched as a prefix since more text may follow it; the
            // others match whole, so a fault on "DM" leaves "DM7" alone.
            port->m_fault = [s, kind](const std::string &c) {
                return c == s || (s == "PW=" && c.rfind("PW=", 0) == 0) ? kind : 0;
            };
            port->m_sent.clear();
            auto engine = run(QZVOp::All & ~QZVOp::UpParamText & ~QZVOp::UpErrorText, 48);
            ASSERT_EQ(target->m_completions.size(), 1u);
            // 0x10000 is the completion code of a failed or cancelled job, against 0 for success.
            EXPECT_EQ(target->m_completions[0].first, 0x10000u);
            EXPECT_EQ(engine->Outcome(), -1);
            EXPECT_NE(engine->StatusText().find("failed"), std::string::npos) << engine->StatusText();
            EXPECT_EQ(engine->m_modulesFound, 0);
            for (ModuleRecord *rec : engine->m_modules)
                EXPECT_EQ(rec, nullptr);
            for (TraceEntry *entry : engine->m_traceEntries)
                EXPECT_EQ(entry, nullptr);
            // The busy count must be back at zero on the failure path too, or the port would stay
            // marked as in use for the next job.
            EXPECT_EQ(port->m_busy, 0);
            // Kind 1 is an error answer, 2 a time-out and 3 an unreadable reply; the log must name
            // the cause that was injected.
            const std::string expected = kind == 1 ? "<-- error." : kind == 2 ? "<-- timeout." : "<-- '?garbled'";
            EXPECT_NE(std::find(engine->LogLines().begin(), engine->LogLines().end(), expected), engine->LogLines().end());
        }
    }
}

TEST_F(UploadEngineTest, RepliesAreAcceptedOnlyForTheCurrentState)
{
    port = std::make_unique<SimCommandPort>(nullptr); // the test answers
    CQZVUploadEngine engine;
    engine.SetPort(port.get());
    engine.SetRetryDelay(0);
    engine.m_operationMask = QZVOp::ForceMode;
    engine.m_moduleIndex = -1;
    ReplyTarget replies(engine);
    engine.Start(replies.handle());
    // The state number is also the request id a reply has to carry, which is what the cases below
    // vary.
    ASSERT_EQ(engine.State(), 6016);
    // Taken after Start, so it includes whatever the open command holds. Replies carry their text
    // in global atoms, and each one, accepted or dropped, has to give its atom back.
    const std::size_t atoms = plat::GlobalAtomCount();

    struct Case
    {
        int requestId;
        std::string text;
        WPARAM flags;
        int sendsAfter; // commands sent in total afterwards
    };
    const Case cases[] = {
        {6000, "=1", 0, 1},       // out of range: dropped
        {6099, "=1", 0, 1},       // out of range: dropped
        {6026, "=1", 0, 1},       // not the current state: dropped
        {6016, "", 0x30000, 2},   // error with more flags counts as a time-out: sent again
        {6016, "", 0x10000, 3},   // error: sent again
    };
    for (const Case &c : cases) {
        PostReply(replies.handle(), c.requestId, c.text, c.flags);
        // The condition is never true, so this just pumps events for 30 ms. A dropped reply leaves
        // nothing to wait for; time has to pass before the unchanged count means anything.
        RunUntil([] { return false; }, 30);
        EXPECT_EQ(int(port->m_sent.size()), c.sendsAfter) << c.requestId;
        EXPECT_EQ(plat::GlobalAtomCount(), atoms);
    }
    // The log alternates command and result, so results sit at 1 and 3. The three dropped replies
    // left no line, or these positions would have moved.
    EXPECT_EQ(engine.LogLines()[1], "<-- timeout.");
    EXPECT_EQ(engine.LogLines()[3], "<-- error.");
    // Two attempts have failed and the third is open. An accepted answer at this point still
    // completes the job.
    PostReply(replies.handle(), 6016, "=1");
    RunUntil([&] { return !replies.m_completions.empty(); }, 1000);
    EXPECT_EQ(engine.m_forceMode, 1);
    EXPECT_EQ(replies.m_completions.size(), 1u);
}

TEST_F(UploadEngineTest, CancelDuringTheTraceFreesTheEntriesAndIgnoresTheLateReply)
{
    port = std::make_unique<SimCommandPort>(nullptr);
    CQZVUploadEngine engine;
    engine.SetPort(port.get());
    engine.m_operationMask = QZVOp::Trace;
    ReplyTarget replies(engine);
    engine.Start(replies.handle());
    // The third answer announces three entries and the fourth delivers the first of them, so the
    // engine is left waiting for the second in state 6020.
    const char *answers[] = {"=1, 2, 3, 4, 5", "=1", "=3", "=1, 1, 1, 1, 1, 1, 63, 0, 0, 0"};
    for (const char *a : answers) {
        // The state is read anew for each answer, because a reply with an earlier state's id would
        // be dropped.
        PostReply(replies.handle(), engine.State(), a);
        RunUntil([] { return false; }, 20);
    }
    ASSERT_EQ(engine.State(), 6020);
    ASSERT_NE(engine.m_traceEntries[0], nullptr);
    // Saved before the cancel, which moves the engine to 6098; the late reply must carry the id it
    // would really have had.
    const int state = engine.State();
    engine.Step(CQZVSequencer::InCancel);
    EXPECT_EQ(engine.State(), 6098);
    EXPECT_EQ(engine.m_traceEntries[0], nullptr);
    EXPECT_EQ(engine.StatusText(), "Aborted.");
    PostReply(replies.handle(), state, "=1, 1, 1, 1, 1, 1, 63, 0, 0, 0");
    RunUntil([] { return false; }, 30);
    // Had the late reply been accepted, it would have filled entry 1. The single completion below
    // shows that it did not end the job a second time either.
    EXPECT_EQ(engine.m_traceEntries[1], nullptr);
    ASSERT_EQ(replies.m_completions.size(), 1u);
    EXPECT_EQ(replies.m_completions[0].first, 0x10000u);
}

TEST_F(UploadEngineTest, ErrorAndParameterTextsGoIntoTheCatalogueSupplement)
{
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        // The percent signs must come back unchanged, which shows that terminal text is treated as
        // data and not as a format.
        t.errorTexts[77] = "Short circuit %s%n";
        // A parameter of 16 bits, unsigned, default 5, range 1-900, two value texts.
        std::vector<std::uint8_t> d = {0, 0x40, 2, 0xC2, 5, 0, 1, 0, 0x84, 3, 1, 2};
        for (const char *text : {"Off", "On"})
            d.insert(d.end(), text, text + std::strlen(text) + 1);
        // Filled in last, when the texts are in place: 12 bytes plus "Off" and "On" with their
        // terminators make 19, so the length byte becomes 17.
        d[0] = std::uint8_t(d.size() - 2);
        // The name is left empty, so the engine has to make up a text from the number, "P-912?".
        t.paramDescriptions[912] = {"", d};
    });
    ParamItem item;
    item.number = 912;
    CQZVUploadEngine engine;
    engine.SetPort(port.get());
    engine.m_operationMask = QZVOp::UpErrorText | QZVOp::UpParamText;
    engine.m_errorNumber = 77;
    // The engine gets a pointer to the local item, so the item is declared first and outlives it.
    engine.m_paramItem = &item;
    ReplyTarget replies(engine);
    engine.Start(replies.handle());
    ASSERT_TRUE(RunUntil([&] { return !replies.m_completions.empty(); }));
    EXPECT_EQ(engine.Outcome(), 1);
    EXPECT_EQ(engine.m_errorText, "Short circuit %s%n");
    EXPECT_EQ(GetErrorText(77), "Short circuit %s%n");
    EXPECT_EQ(engine.m_paramText, "P-912?");
    EXPECT_EQ(GetParamText(0, 912), "P-912?");
    EXPECT_EQ(GetParamRange(0, 912), "5 1-900");
    EXPECT_EQ(GetParamValueText(0, 912, 2), "On");
}

} // namespace

namespace {

// Catalogue command formats are filled with the slot, never handed to printf.
TEST_F(UploadEngineTest, InfoStringsUseTheCatalogueFormatOnlyForTheSlot)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("QZV");
    {
        // The inner block closes the stream, and so writes the file out, before SetCatalogFile
        // reads it.
        std::ofstream ini(dir.path().toStdString() + "/QZV/TEST_GB.INI", std::ios::binary);
        ini << "[Catalog]\r\nModuleCount=1\r\n[System]\r\nText=Test terminal\r\n[Module0]\r\nType=T\r\nText=Test\r\n"
               "Code=60\r\nInfoString(1)=\"Lot\", \"QV%d %s%n%%\"\r\nInfoString(2)=\"Hardware\", \"QW%03d\"\r\n";
    }
    ASSERT_EQ(SetCatalogFile(dir.path().toStdString(), "TEST", "GB", 1, "test"), 1);
    // Type code 60 equals the Code entry of [Module0], which ties slot 5 to catalogue index 0.
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) { t.modules[5].typeCode = 60; });
    terminal->addCommand("QV", [](const std::string &) { return qzvsim::SimReply::ok("=lot %s 42"); });
    terminal->addCommand("QW", [](const std::string &) { return qzvsim::SimReply::error(); });
    auto engine = run(QZVOp::UpModuleIdentity, 5);
    EXPECT_EQ(engine->Outcome(), 1);
    EXPECT_EQ(engine->m_modules[5]->catalogIndex, 0);
    // "%d" becomes 5 and "%%" a single percent sign, while "%s" and "%n" stay as they are. The
    // second format shows that a width is kept: "%03d" gives 005.
    EXPECT_TRUE(sent("QV5 %s%n%"));
    EXPECT_TRUE(sent("QW005"));
    auto first = GetModuleInfoString(0, 1);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->supplement, "lot %s 42");
    auto second = GetModuleInfoString(0, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->supplement, ""); // not answered: erased, and the upload goes on
    engine->FreeResults();
    // Catalogue and supplement are global and outlast the fixture, so both are reset here;
    // otherwise later tests would find this catalogue and its texts.
    ClearCatalogSupplement();
    SetCatalogFile(dir.path().toStdString() + "/none", "TEST", "GB", 0, "");
}

} // namespace

namespace {

TEST_F(UploadEngineTest, RefusedSendsCountAgainstTheLimit)
{
    // A refused command gets no reply, so the engine has to count the refusal itself. After three
    // it gives up, as it does after three bad answers.
    port->m_refuseSends = true; // no link
    auto engine = run(QZVOp::WriteAccess, -1);
    EXPECT_EQ(engine->Outcome(), -1);
    EXPECT_EQ(std::count(engine->LogLines().begin(), engine->LogLines().end(), "<-- failed to send."), 3);
    EXPECT_EQ(engine->StatusText(), "Command 'BS' failed.");
    EXPECT_EQ(port->m_busy, 0);
}

} // namespace

namespace {

TEST_F(UploadEngineTest, ModuleCodeErrorsPassTheSlotOverUnlessAllSlotsAreAsked)
{
    port->m_fault = [](const std::string &c) { return c == "DM7" ? 1 : 0; };
    // Index 49 goes through the slots like 48 but tolerates a slot without a module code: "DM7" is
    // asked once, slot 7 stays empty and slot 8 is read.
    auto passed = run(0, 49);
    EXPECT_EQ(passed->Outcome(), 1);
    EXPECT_EQ(passed->m_modules[7], nullptr);
    EXPECT_NE(passed->m_modules[8], nullptr);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "DM7"), 1);
    passed->FreeResults();

    port->m_sent.clear();
    // With 48 the same error counts as a fault, so the command is sent three times and then the
    // job fails.
    auto failed = run(0, 48);
    EXPECT_EQ(failed->Outcome(), -1);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "DM7"), 3);
}

} // namespace

namespace {

TEST_F(UploadEngineTest, ChannelInformationInBlocksAndOptionalQueriesSwitchingOff)
{
    // Module 6 (2 inputs, 2 outputs of 16 bits) describes its channels in more than one block.
    std::vector<std::uint8_t> info = {2, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string names[4] = {"Pressure in", "Flow in", "Valve position", "Heater power"};
    for (int l = 0; l < 4; ++l) {
        // Each channel's text offset is the size reached so far. The header takes 10 bytes, so
        // channel 0 starts at 10; "Pressure in" with its terminator and 4 descriptor bytes takes
        // 16, so channel 1 starts at 26.
        info[std::size_t(2 + 2 * l)] = std::uint8_t(info.size());
        info.insert(info.end(), names[l].begin(), names[l].end());
        info.push_back(0);
        const std::uint8_t descriptor[] = {2, 0x40, std::uint8_t(l == 1 ? 0 : 20 + l), 0};
        info.insert(info.end(), std::begin(descriptor), std::end(descriptor));
    }
    // Guards the test data: a description short enough for one block would not make the engine ask
    // for "QH6.1".
    ASSERT_GT(info.size(), 40u);
    terminal->withTerminal([&info](qzvsim::QzvSimTerminal &t) { t.modules[6].channelInfo = info; });
    auto engine = run(QZVOp::UpChannelInfo, 6);
    const ModuleRecord *rec = engine->m_modules[6];
    ASSERT_NE(rec, nullptr);
    EXPECT_TRUE(sent("QH6.1"));
    // Texts read from a module are filed under a negative key made of slot and channel, here
    // -(1536 + 3) = -1539. Index 3 is the second output, after two inputs and one output.
    EXPECT_EQ(rec->channelTable[3].channelType, -(256 * 6 + 3));
    EXPECT_EQ(GetChannelText(-(256 * 6 + 3)), "Heater power");
    EXPECT_EQ(rec->channelTable[0].format, 20);
    EXPECT_EQ(rec->channelTable[2].format, 22);
    engine->FreeResults();

    // A terminal that does not answer "QH" and "QC": asked three times each, then not again.
    terminal->withTerminal([](qzvsim::QzvSimTerminal &t) {
        t.answersChannelInfo = false;
        t.answersCounters = false;
    });
    port->m_sent.clear();
    // Starts at slot 0 with all slots requested, so the three failures fall there and slot 1
    // already has to go without both queries.
    auto first = run(QZVOp::UpChannelInfo, 48);
    EXPECT_EQ(first->Outcome(), 1);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "QH0"), 3);
    EXPECT_EQ(std::count(port->m_sent.begin(), port->m_sent.end(), "QC0"), 3);
    EXPECT_FALSE(sent("QH1"));
    EXPECT_FALSE(sent("QC1"));
    EXPECT_FALSE(port->HasCapability(1) || port->HasCapability(2));
    first->FreeResults();
}

} // namespace
