// What compiled statement-list programs do when run, 16-bit and 32-bit, under an emulated kernel.
#include "kernelemulator.h"
#include "modulecheck.h"

#include <gtest/gtest.h>

#include <random>

using namespace modcheck;

namespace {

// Every TEST_P in this file runs twice, once per code size; true selects 32-bit. load hands the
// same flag to the compiler and to the emulator, since the two must agree, and expectations that
// differ between the modes ask mode32() themselves.
class StlRun : public ::testing::TestWithParam<bool>
{
protected:
    bool mode32() const { return GetParam(); }
    // Compiles and loads; the test fails when the program does not compile.
    std::unique_ptr<KernelEmulator> load(const std::string &tokens, const char *name = "ZU0P01V1")
    {
        const BackEndResult r = compile(tokens, mode32(), name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a pointer. The null return takes its place, so callers check the
        // pointer with ASSERT_TRUE before they use the emulator.
        EXPECT_EQ(r.errors, 0) << r.log;
        if (r.errors)
            return nullptr;
        return std::make_unique<KernelEmulator>(r.module, mode32());
    }
};

// This has to be a macro: a failed ASSERT must return from the test itself, so that no expectation
// is checked after a cycle that went wrong. k is a pointer; tests that hold the emulator by value
// write the assertion out.
#define RUN_CYCLE(k) ASSERT_TRUE((k)->cycle()) << (k)->error()

TEST_P(StlRun, ContactsCoilsSetAndReset)
{
    auto k = load("wE0.0uE0.1oE0.2dsA0.0frA0.0\n"
                  "wnE0.3xE0.4dsA0.1frA0.1\n"
                  "wE1.0dlE1.1qA1.0\n"
                  "wE1.0dlnE1.1qA1.1\n");
    ASSERT_TRUE(k);
    // The rows run in order on one emulator, so outputs carry over from row to row. In the fourth
    // row, (0 AND 0) OR 1 sets A0.0. In the last row E1.1 is on, which would give A1.0 = 1 and
    // A1.1 = 0 if the assignments ran; with E1.0 off both keep 0 and 1 from the row before.
    struct Step {
        bool e00, e01, e02, e03, e04, e10, e11;
        bool a00, a01, a10, a11;
    } steps[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},
        {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0},
        {0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1},
        {0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1}, // E1.0 off: the TO targets keep their values
    };
    for (const Step &s : steps) {
        k->setInput(0, 0, s.e00);
        k->setInput(0, 1, s.e01);
        k->setInput(0, 2, s.e02);
        k->setInput(0, 3, s.e03);
        k->setInput(0, 4, s.e04);
        k->setInput(1, 0, s.e10);
        k->setInput(1, 1, s.e11);
        RUN_CYCLE(k);
        EXPECT_EQ(k->output(0, 0), s.a00);
        EXPECT_EQ(k->output(0, 1), s.a01);
        EXPECT_EQ(k->output(1, 0), s.a10);
        EXPECT_EQ(k->output(1, 1), s.a11);
    }
}

TEST_P(StlRun, EdgeTriggeredIncrementCountsRisingEdges)
{
    // M0.0 remembers the input of the previous cycle
    auto k = load("wE0.0unM0.0diMW1\nwE0.0dsM0.0frM0.0\nwE0.1djMW2\n");
    ASSERT_TRUE(k);
    // The input rises at the second, sixth and ninth value, hence MW1 = 3. The sentence copying
    // E0.0 to M0.0 must follow the INC: placed first, it would make M0.0 equal to the input and
    // the condition could not hold. Ten DECs from 0 wrap to 65536 - 10 = 0xFFF6.
    const bool input[] = {0, 1, 1, 1, 0, 1, 0, 0, 1, 1};
    for (bool in : input) {
        k->setInput(0, 0, in);
        k->setInput(0, 1, true);
        RUN_CYCLE(k);
    }
    EXPECT_EQ(k->flagWord(1), 3);
    EXPECT_EQ(k->flagWord(2), 0xFFF6) << "DEC every cycle";
}

TEST_P(StlRun, StepChainAdvancesOnlyWhenItsStepResultIsTrue)
{
    // Steps 1 and 3 are left only when the condition of their sentence holds, while step 2 has an
    // OTHRW part and is left either way. Header word 34 holds the number of the current step.
    auto k = load("#1\ndsA0.0\nwE0.0dsA0.1\n#2\nwE0.1drA0.0frA0.2\n#3\nwE0.2dsA0.3\n");
    ASSERT_TRUE(k);
    RUN_CYCLE(k); // first cycle after start: step 1's body, result false
    EXPECT_TRUE(k->output(0, 0));
    EXPECT_EQ(k->header(34), 1);
    for (int i = 0; i < 3; ++i)
        RUN_CYCLE(k);
    EXPECT_EQ(k->header(34), 1);
    EXPECT_FALSE(k->output(0, 1));

    k->setInput(0, 0, true);
    RUN_CYCLE(k); // step 1 holds: enters step 2, ends the cycle
    EXPECT_TRUE(k->output(0, 1));
    EXPECT_EQ(k->header(34), 2);
    k->setInput(0, 0, false);
    // A0.2 is switched on by hand so that the reset in the OTHRW part becomes visible. A0.0
    // staying on proves that the THEN part, which would reset it, did not run.
    k->setOutputForTest(0, 2, true);
    RUN_CYCLE(k); // step 2: E0.1 false, its OTHRW part runs and counts as done
    EXPECT_FALSE(k->output(0, 2));
    EXPECT_TRUE(k->output(0, 0));
    EXPECT_EQ(k->header(34), 3);
    RUN_CYCLE(k);
    RUN_CYCLE(k);
    EXPECT_EQ(k->header(34), 3);
    EXPECT_TRUE(k->callsTo(kProgramService).empty());
    k->setInput(0, 2, true);
    RUN_CYCLE(k); // the last step holds: the program parks and reports in every cycle
    EXPECT_TRUE(k->output(0, 3));
    const auto reports = k->callsTo(kProgramService);
    ASSERT_EQ(reports.size(), 1u);
    // The emulator lists the two registers in opposite order in the two modes: AX comes first in
    // 32-bit and last in 16-bit, so both vectors describe the same call.
    const std::vector<uint16_t> expected = mode32() ? std::vector<uint16_t>{0, 7} : std::vector<uint16_t>{7, 0};
    EXPECT_EQ(reports[0].args, expected) << "AX 0 and the caller's program number";
    // E0.2 is still on, so step 3 would set A0.3 again if it ran.
    k->setOutputForTest(0, 3, false);
    RUN_CYCLE(k);
    EXPECT_FALSE(k->output(0, 3)) << "parked: no step runs";
    // Recorded calls add up over the cycles until clearCalls, so one report per cycle gives two
    // here.
    EXPECT_EQ(k->callsTo(kProgramService).size(), 2u);
}

TEST_P(StlRun, JumpMakesAStepCurrent)
{
    // The first cycle runs with E0.0 off, so the jump is taken from a step 1 that is already
    // current. The step number changes in the jumping cycle itself; the effect of step 3 is
    // asserted only after one more cycle.
    auto k = load("#1\nwE0.0db3\nwE0.1da\n#2\ndsA0.2\n#3\ndsA0.3\nwE0.7da\n");
    ASSERT_TRUE(k);
    RUN_CYCLE(k);
    k->setInput(0, 0, true);
    RUN_CYCLE(k);
    EXPECT_EQ(k->header(34), 3);
    RUN_CYCLE(k);
    EXPECT_TRUE(k->output(0, 3));
    EXPECT_FALSE(k->output(0, 2)) << "step 2 was jumped over";
}

TEST_P(StlRun, WordArithmeticAndComparisons)
{
    // With MW1 = 30 and MW2 = 7, the first line shows that * binds tighter than +: 30 + 7 * 3 =
    // 51, not 37 * 3 = 111. The second shows brackets on the right of a minus: 30 - (7 + 1) = 22.
    // The fourth truncates 30 / 4 to 7.
    auto k = load("lMW1+MW2*@3qMW4\n"
                  "lMW1-(MW2+@1)qMW5\n"
                  "l@100-MW1qMW6\n"
                  "lMW1/@4qMW7\n"
                  "l(MW1uMW2)oMW3qMW8\n"
                  "lMW1z1z0qMW9\n");
    ASSERT_TRUE(k);
    k->setFlagWord(1, 30);
    k->setFlagWord(2, 7);
    k->setFlagWord(3, 0x100);
    RUN_CYCLE(k);
    EXPECT_EQ(k->flagWord(4), 51);
    EXPECT_EQ(k->flagWord(5), 22);
    EXPECT_EQ(k->flagWord(6), 70);
    EXPECT_EQ(k->flagWord(7), 7);
    EXPECT_EQ(k->flagWord(8), (30 & 7) | 0x100);
    // 0x3C00 is 30 (0x001E) moved left by nine bits, the combined effect of both functions.
    EXPECT_EQ(k->flagWord(9), 0x3C00);

    auto c = load("wMW1<MW2dsA0.0frA0.0\n"
                  "wMW1=MW2dsA0.1frA0.1\n"
                  "wMW1>=MW2+@1dsA0.2frA0.2\n"
                  "w(MW1<>MW2)uE0.0dsA0.3frA0.3\n"
                  "wMW1>MW2qM5.0dsA0.4\n");
    ASSERT_TRUE(c);
    // ge stands for MW1 >= MW2 + 1, so the equal pair 5, 5 gives 0 and 6, 5 gives 1. neE is 1 in
    // each row because E0.0 stays on; the expectation combines it with the inequality of the two
    // words. In the last row a signed comparison would read 65535 as -1 and turn lt, ge and gt
    // around.
    struct Case {
        uint16_t mw1, mw2;
        bool lt, eq, ge, neE, gt;
    } cases[] = {
        {1, 2, 1, 0, 0, 1, 0},
        {5, 5, 0, 1, 0, 1, 0},
        {6, 5, 0, 0, 1, 1, 1},
        {65535, 1, 0, 0, 1, 1, 1}, // unsigned
    };
    for (const Case &x : cases) {
        SCOPED_TRACE(x.mw1);
        c->setFlagWord(1, x.mw1);
        c->setFlagWord(2, x.mw2);
        c->setInput(0, 0, true);
        // The last sentence has no OTHRW part, so A0.4 would keep a 1 from an earlier row. M5.0
        // needs no such reset, as the TO stores a false result too.
        c->setOutputForTest(0, 4, false);
        RUN_CYCLE(c);
        EXPECT_EQ(c->output(0, 0), x.lt);
        EXPECT_EQ(c->output(0, 1), x.eq);
        EXPECT_EQ(c->output(0, 2), x.ge);
        EXPECT_EQ(c->output(0, 3), x.neE && x.mw1 != x.mw2);
        EXPECT_EQ(c->flag(5, 0), x.gt) << "the comparison's TO target";
        EXPECT_EQ(c->output(0, 4), x.gt);
    }
}

TEST_P(StlRun, DivisionByZeroAndIndexErrorsReachTheGeneralService)
{
    auto k = load("lMW1/MW2qMW3\nsA0.0\n");
    ASSERT_TRUE(k);
    k->setFlagWord(1, 100);
    k->setFlagWord(2, 0);
    RUN_CYCLE(k);
    auto errors = k->callsTo(kGeneralService);
    ASSERT_EQ(errors.size(), 1u);
    // The first argument tells the errors apart: 34 for a division, 35 for an index further down.
    EXPECT_EQ(errors[0].args.at(0), 34);
    EXPECT_FALSE(k->output(0, 0)) << "the cycle ends at the error";
    k->setFlagWord(2, 8);
    RUN_CYCLE(k);
    // The same emulator goes on after the error: with the divisor repaired, 100 / 8 is stored
    // truncated as 12 and the SET behind it runs.
    EXPECT_EQ(k->flagWord(3), 12);
    EXPECT_TRUE(k->output(0, 0));

    auto x = load("lMW[RW1]qTW[MW2]\niZW[RW3]\nsA0.0\n");
    ASSERT_TRUE(x);
    // The raw addresses follow from the record sizes: RW words lie 2 bytes apart, timer records 10
    // and counter records 6. TW3 is therefore at 23204 + 3 * 10 and ZW4 at 21540 + 4 * 6. The load
    // reads MW5 through RW1 and stores it in TW3 through MW2.
    x->setWord(21024 + 2, 5);       // RW1
    x->setFlagWord(5, 1234);        // MW5
    x->setFlagWord(2, 3);           // MW2
    x->setWord(21024 + 6, 4);       // RW3
    RUN_CYCLE(x);
    EXPECT_EQ(x->word(23204 + 30), 1234) << "TW3";
    EXPECT_EQ(x->word(21540 + 24), 1) << "ZW4";
    EXPECT_TRUE(x->output(0, 0));
    EXPECT_TRUE(x->callsTo(kGeneralService).empty());
    // Only the index of the target changes; 256 is out of range for TW. The error ends the cycle
    // before the SET, so A0.0 has to be cleared first to show that.
    x->setFlagWord(2, 256);
    x->setOutputForTest(0, 0, false);
    RUN_CYCLE(x);
    errors = x->callsTo(kGeneralService);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].args.at(0), 35);
    EXPECT_FALSE(x->output(0, 0));
}

// -32768 / -1 has no 16-bit quotient: idiv would stop the controller with a divide error. Every
// form of division reports it to the kernel like a zero divisor and ends the cycle.
TEST_P(StlRun, OverflowingDivisionReachesTheGeneralService)
{
    // Each program divides 0x8000 by 0xFFFF by another route. MW4 and MW5 are not written, so the
    // sums and the difference keep the values of MW1 and MW2.
    const char *programs[] = {
        "lMW1/MW2qMW3\nsA0.0\n",              // word operand
        "lMW1/@-1qMW3\nsA0.0\n",              // constant divisor
        "lMW1/(MW2+MW4)qMW3\nsA0.0\n",        // leaf divided by an expression (reversed)
        "l(MW1+MW4)/(MW2+MW5)qMW3\nsA0.0\n",  // both sides in registers
        "l(MW1-MW4)*@1/MW2qMW3\nsA0.0\n",     // after another operation
    };
    for (const char *program : programs) {
        SCOPED_TRACE(program);
        auto k = load(program);
        ASSERT_TRUE(k);
        k->setFlagWord(1, 0x8000);
        k->setFlagWord(2, 0xFFFF);
        // 77 marks the target: any stored quotient, even 0, would overwrite it.
        k->setFlagWord(3, 77);
        RUN_CYCLE(k);
        const auto errors = k->callsTo(kGeneralService);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].args.at(0), 34);
        EXPECT_EQ(k->flagWord(3), 77) << "no quotient is stored";
        EXPECT_FALSE(k->output(0, 0)) << "the cycle ends at the error";
    }
    // The neighbours of the overflowing pair still divide.
    auto k = load("lMW1/MW2qMW3\nsA0.0\n");
    ASSERT_TRUE(k);
    // Read as signed words these are -32768 / -2, -32767 / -1, 32767 / -1 = -32767 (0x8001) and
    // -32768 / 1. A check that refused every divisor of -1, or every dividend of -32768, would
    // fail here.
    const struct { uint16_t dividend, divisor, quotient; } fine[] = {
        {0x8000, 0xFFFE, 16384}, {0x8001, 0xFFFF, 32767}, {0x7FFF, 0xFFFF, 0x8001}, {0x8000, 1, 0x8000}};
    for (const auto &f : fine) {
        k->setFlagWord(1, f.dividend);
        k->setFlagWord(2, f.divisor);
        RUN_CYCLE(k);
        EXPECT_EQ(k->flagWord(3), f.quotient) << f.dividend << " / " << f.divisor;
        EXPECT_TRUE(k->output(0, 0));
    }
    EXPECT_TRUE(k->callsTo(kGeneralService).empty());
}

TEST_P(StlRun, CmpCallEndsTheCycleAndResumesBehindTheCall)
{
    // The CMP call stands in the middle of a THEN part, with statements on both sides, so that the
    // point of resumption can be told from the outputs.
    auto k = load("wE0.0dsA0.0c5m@3mMW1sA0.1g7sA0.2\n");
    ASSERT_TRUE(k);
    k->setInput(0, 0, true);
    k->setFlagWord(1, 42);
    RUN_CYCLE(k);
    EXPECT_TRUE(k->output(0, 0));
    EXPECT_FALSE(k->output(0, 1)) << "the CMP call ended the cycle";
    ASSERT_EQ(k->callsTo(kCmpService).size(), 1u);
    EXPECT_EQ(k->callsTo(kCmpService)[0].args.at(0), 5);
    // The two parameters go to function units 32 and 33 in the order written, one write call each:
    // the constant 3, then the content of MW1.
    EXPECT_EQ(k->functionUnit(32), 3);
    EXPECT_EQ(k->functionUnit(33), 42);
    EXPECT_EQ(k->callsTo(kFuWrite).size(), 2u);
    // Header word 28 keeps the resume offset while the call is pending. It has to be back at 0
    // after the next cycle, or the program would not start from its beginning again.
    EXPECT_NE(k->header(28), 0);
    k->setInput(0, 0, false);
    RUN_CYCLE(k); // resumes behind the call although E0.0 is off now
    EXPECT_TRUE(k->output(0, 1));
    EXPECT_TRUE(k->output(0, 2));
    ASSERT_EQ(k->callsTo(kCfmService).size(), 1u) << "a CFM call returns within the cycle";
    EXPECT_EQ(k->callsTo(kCfmService)[0].args.at(0), 7);
    EXPECT_EQ(k->header(28), 0) << "the program's own resume offset is back";
    EXPECT_EQ(k->callsTo(kCmpService).size(), 1u);
}

TEST_P(StlRun, TimerStartWithPresetCallsTheTimerService)
{
    // A constant preset is scaled to hundredths, 5 becoming 500 and 1.5 becoming 150, while a word
    // operand is taken as it is: MW4 = 77 arrives as 77.
    auto k = load("wE0.0dsT1m5frT1\nwE0.1dsT2m1.5\nwE0.2dsTE3mMW4\n");
    ASSERT_TRUE(k);
    k->setInput(0, 0, true);
    k->setInput(0, 1, true);
    k->setFlagWord(4, 77);
    RUN_CYCLE(k);
    EXPECT_EQ(k->word(23202 + 10), 500) << "TV1 in hundredths";
    EXPECT_EQ(k->word(23202 + 20), 150) << "TV2";
    auto timers = k->callsTo(kTimerService);
    ASSERT_EQ(timers.size(), 2u);
    // As with the program service, the order of the recorded registers depends on the mode. code
    // is the request: 1 starts a timer, 2 stops it, and 257 starts TE3.
    const auto args = [&](uint16_t code, uint16_t n) {
        return mode32() ? std::vector<uint16_t>{n, code} : std::vector<uint16_t>{code, n};
    };
    EXPECT_EQ(timers[0].args, args(1, 1));
    EXPECT_EQ(timers[1].args, args(1, 2));
    k->clearCalls();
    k->setInput(0, 0, false);
    k->setInput(0, 1, false);
    k->setInput(0, 2, true);
    RUN_CYCLE(k);
    timers = k->callsTo(kTimerService);
    // T2 has no OTHRW part, so switching E0.1 off causes no call. The two calls are the stop of T1
    // and the start of TE3.
    ASSERT_EQ(timers.size(), 2u);
    EXPECT_EQ(timers[0].args, args(2, 1)) << "OTHRW stops T1";
    EXPECT_EQ(timers[1].args, args(257, 3)) << "TE3 starts on its rising edge";
    EXPECT_EQ(k->word(23202 + 30), 77);
    k->clearCalls();
    RUN_CYCLE(k);
    EXPECT_EQ(k->callsTo(kTimerService).size(), 1u) << "only T1's stop; TE3 runs already";
}

TEST_P(StlRun, ErrorWordAndCounters)
{
    // The sentence order matters: FW is loaded first so that its error cuts off all the rest, and
    // Z3 is tested behind the INC so that A0.5 shows the counter bit of the same cycle.
    auto k = load("wE0.0dlMW1qFW\nwE0.1drF\nwE0.2dlMW2qZV3\nwE0.2dsZ3\nwE0.3diZW3\nwZ3dsA0.5frA0.5\nwadsA0.6\n");
    ASSERT_TRUE(k);
    k->setFlagWord(1, 9);
    k->setInput(0, 0, true);
    RUN_CYCLE(k);
    ASSERT_EQ(k->callsTo(kGeneralService).size(), 1u);
    EXPECT_EQ(k->word(25760), 9);
    EXPECT_FALSE(k->output(0, 6)) << "a nonzero error word ends the cycle";
    k->setInput(0, 0, false);
    k->setInput(0, 1, true);
    k->setInput(0, 2, true);
    k->setFlagWord(2, 2);
    RUN_CYCLE(k);
    EXPECT_EQ(k->word(25760), 0);
    EXPECT_TRUE(k->output(0, 6));
    EXPECT_TRUE(k->output(0, 5)) << "SET of a counter sets its bit";
    k->setInput(0, 2, false);
    k->setInput(0, 3, true);
    // E0.3 stays on for two cycles and INC counts in both, as it has no edge detection: ZW3 goes
    // 1, then 2. Only the second value equals the preset ZV3 = 2 and clears the bit.
    RUN_CYCLE(k);
    EXPECT_TRUE(k->output(0, 5));
    RUN_CYCLE(k);
    EXPECT_EQ(k->word(21540 + 18), 2);
    EXPECT_FALSE(k->output(0, 5)) << "reaching the preset clears the counter bit";
}

TEST_P(StlRun, ToProgramsAndCountersFollowTheResult)
{
    auto k = load("lE0.0qP5\nlE0.1qZ3\nsA0.7\n");
    ASSERT_TRUE(k);
    // ax is the request, 2 to set and 1 to clear, and bx the number of the program.
    const auto args = [&](uint16_t ax, uint16_t bx) {
        return mode32() ? std::vector<uint16_t>{ax, bx} : std::vector<uint16_t>{bx, ax};
    };
    k->setInput(0, 0, true);
    k->setInput(0, 1, true);
    // A nonzero start value is needed to see that a true result clears the counter word as well as
    // setting the bit. The bit lies 4 bytes before the word in the record of Z3.
    k->setWord(21540 + 18, 44); // ZW3
    RUN_CYCLE(k);
    auto calls = k->callsTo(kProgramService);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, args(2, 5)) << "P5 set through the kernel";
    EXPECT_TRUE(k->bit(21536 + 18, 0)) << "counter bit";
    EXPECT_EQ(k->word(21540 + 18), 0) << "counter word cleared";
    EXPECT_TRUE(k->output(0, 7));
    k->clearCalls();
    k->setInput(0, 0, false);
    k->setInput(0, 1, false);
    k->setWord(23072 + 10, 3);
    RUN_CYCLE(k);
    calls = k->callsTo(kProgramService);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, args(1, 5)) << "P cleared, PS kept";
    EXPECT_FALSE(k->bit(21536 + 18, 0));
    // P5's word is written directly here, since the value 1 is what makes the assignment to P5 end
    // the cycle before A0.7 is set.
    k->setWord(23072 + 10, 1);
    k->setOutputForTest(0, 7, false);
    RUN_CYCLE(k);
    EXPECT_FALSE(k->output(0, 7)) << "a program word of exactly 1 ends the cycle";
}

INSTANTIATE_TEST_SUITE_P(Modes, StlRun, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Code32" : "Code16"; });

// These two conversions are tested in 16-bit only, and ProgramMaker likewise leaves functions 7
// and 8 out of its 32-bit programs. Function 7 turns binary 1234 into the digits 0x1234; function
// 8 goes the other way.
TEST(StlRun16, BidAndDebConvert)
{
    const BackEndResult r = compile("lMW1z7qMW2\nlMW3z8qMW4\n");
    ASSERT_EQ(r.errors, 0) << r.log;
    KernelEmulator k(r.module, false);
    k.setFlagWord(1, 1234);
    k.setFlagWord(3, 0x5678);
    ASSERT_TRUE(k.cycle()) << k.error();
    EXPECT_EQ(k.flagWord(2), 0x1234);
    EXPECT_EQ(k.flagWord(4), 5678);
}

} // namespace

namespace {

// Random programs of the grammar's shapes; every one must run several cycles and return with a
// balanced stack, whatever its operands hold.
class ProgramMaker
{
public:
    // A seed gives the same program on each run of one build. The mode changes only which function
    // numbers may appear: every pick takes one draw whatever its bound, so both modes build the
    // same structure from one seed.
    ProgramMaker(unsigned seed, bool mode32) : m_rng(seed), m_mode32(mode32) {}

    std::string program()
    {
        std::string out;
        // About a third of the programs are step chains. There the number of steps is also passed
        // down as the highest jump target, so every jump finds its step; programs without steps
        // pass 0, which rules jumps out.
        const bool steps = pick(3) == 0;
        const int sentences = 1 + pick(4);
        if (steps) {
            for (int s = 1; s <= sentences; ++s) {
                out += "#" + std::to_string(s) + "\n";
                if (pick(2))
                    out += "d" + statements(sentences) + "\n";
                out += sentence(sentences) + "\n";
            }
        } else {
            for (int s = 0; s < sentences; ++s)
                out += sentence(0) + "\n";
        }
        return out;
    }

private:
    // n must be positive. The result runs from 0 to n - 1, so pick(2) used as a condition is an
    // even choice and pick(3) == 0 holds about one time in three.
    int pick(int n) { return static_cast<int>(m_rng() % static_cast<unsigned>(n)); }
    std::string bit()
    {
        static const char *bits[] = {"E0.0", "E0.1", "E1.9", "A0.0", "M5.3", "T1", "TA2", "Z3", "P4", "PS5", "F", "S"};
        return bits[pick(std::size(bits))];
    }
    std::string target()
    {
        static const char *targets[] = {"A0.0", "A0.1", "M5.3", "M9999.15", "A3.12", "T1", "TA2", "TE3", "Z3", "P5", "PS6"};
        return targets[pick(std::size(targets))];
    }
    std::string word()
    {
        // The blank in the hexadecimal constant ends it. Without it, a following d or f token
        // could be taken for one more digit.
        static const char *words[] = {"MW1", "MW2", "RW3", "ZW4", "ZV4", "TV5", "TW6", "@7", "@-3", "@$FF ", "@0",
                                      "MW[RW1]", "TW[MW2]", "O33", "O5", "EW2", "AW3"};
        return words[pick(std::size(words))];
    }
    std::string storable()
    {
        static const char *words[] = {"MW1", "MW2", "RW3", "ZW4", "TV5", "MW[RW1]", "ZV[MW2]", "O34", "AW3"};
        return words[pick(std::size(words))];
    }
    std::string wordExpr(int depth)
    {
        static const char *ops[] = {"+", "-", "*", "/", "u", "o", "x"};
        std::string w = word();
        if (pick(3) == 0) {
            const int f = m_mode32 ? pick(7) : pick(9);
            w += "z" + std::to_string(f);
        }
        // Both recursive calls lower depth, which ends the recursion and bounds the size: depth 2
        // gives at most four operands. When the bracketed form is chosen, the word drawn above is
        // dropped together with its function.
        if (depth > 0 && pick(2))
            w = (pick(2) ? "(" + wordExpr(depth - 1) + ")" : w) + ops[pick(7)] + wordExpr(depth - 1);
        return w;
    }
    std::string relation(int depth)
    {
        static const char *rels[] = {"<", ">", "=", "<=", ">=", "<>"};
        return wordExpr(depth) + rels[pick(6)] + wordExpr(depth);
    }
    std::string bitExpr(int depth)
    {
        static const char *ops[] = {"u", "o", "x"};
        // At depth 0 only a plain operand is possible. Case 1 can nest and yield a double NOT,
        // which the parser refuses; these programs go straight to the back end, without the
        // parser.
        switch (depth > 0 ? pick(5) : 0) {
        case 1: return "n" + bitExpr(depth - 1);
        case 2: return bitExpr(depth - 1) + ops[pick(3)] + bitExpr(depth - 1);
        case 3: return "(" + bitExpr(depth - 1) + ")" + ops[pick(3)] + "(" + bitExpr(depth - 1) + ")";
        // A TO inside a condition is generated only behind a comparison, the one place where the
        // language allows it.
        case 4: return "(" + relation(1) + (pick(2) ? "q" + target() : "") + ")";
        default: return bit();
        }
    }
    std::string statement(int steps)
    {
        switch (pick(12)) {
        case 0: return "s" + target();
        case 1: return "r" + target();
        case 2: return "i" + storable();
        case 3: return "j" + storable();
        case 4: return "l" + wordExpr(2) + "q" + storable();
        case 5: return "l" + bitExpr(2) + "q" + target();
        case 6: return "c" + std::to_string(pick(100)) + (pick(2) ? "m" + word() : "");
        case 7: return "g" + std::to_string(pick(100)) + (pick(2) ? "m" + word() + "m" + word() : "");
        case 8: return std::string("s") + (pick(2) ? "T1" : "TE3") + "m" + (pick(2) ? "5" : "MW2");
        case 9: return "r" + std::string(pick(2) ? "T1" : "Z3");
        case 10: return "l" + relation(1) + "q" + target();
        default: return steps > 0 ? "b" + std::to_string(1 + pick(steps)) : "sA0.2";
        }
    }
    std::string statements(int steps)
    {
        std::string out;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            std::string s = statement(steps);
            out += s;
            // A jump leaves the step, so it closes the list. No other statement starts with this
            // letter.
            if (s[0] == 'b')
                break;
        }
        return out;
    }
    std::string sentence(int steps)
    {
        std::string out = "w" + (pick(4) ? (pick(3) ? bitExpr(3) : relation(2)) : std::string("a"));
        out += "d" + (pick(5) ? statements(steps) : std::string("a"));
        if (pick(3) == 0)
            out += "f" + (pick(4) ? statements(steps) : std::string("a"));
        return out;
    }

    std::mt19937 m_rng;
    bool m_mode32;
};

} // namespace

TEST_P(StlRun, RandomProgramsReturnWithABalancedStack)
{
    // One fixed seed feeds all programs, so a failure comes back with the same operand values on
    // the next run.
    std::mt19937 data(7);
    int compiled = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        ProgramMaker maker(seed, mode32());
        const std::string program = maker.program();
        SCOPED_TRACE(program);
        const BackEndResult r = compile(program, mode32());
        ASSERT_EQ(r.errors, 0) << r.log;
        ++compiled;
        KernelEmulator k(r.module, mode32());
        // Several cycles are needed because a CMP call ends a cycle and the rest of the program
        // runs only in the next one, and because step chains advance between cycles.
        for (int cycle = 0; cycle < 6; ++cycle) {
            for (int w = 0; w < 4; ++w)
                k.setWord(2 * w, static_cast<uint16_t>(data()));
            // The small ranges keep most indexes valid yet let some fail: MW2 also indexes TW and
            // ZV, and values from 256 up are out of range for TW. Zero divisors can occur too.
            // cycle() has to succeed in these cases as well, since such errors go to the kernel.
            k.setFlagWord(1, static_cast<uint16_t>(data() % 400));
            k.setFlagWord(2, static_cast<uint16_t>(data() % 300));
            ASSERT_TRUE(k.cycle()) << k.error() << " in cycle " << cycle;
        }
    }
    EXPECT_EQ(compiled, 150);
}
