// What compiled ladder programs do when run under an emulated kernel, over several cycles.
#include "compiler/ladderbackend.h"
#include "kernelemulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

std::unique_ptr<KernelEmulator> load(const std::string &tokens, const char *name = "ZU0P01V1")
{
    const LadderBackEndResult r = CompileLadderTokenText(tokens, "YKV", "/nonexistent-project", name);
    EXPECT_EQ(r.errors, 0) << r.log;
    if (r.errors)
        return nullptr;
    return std::make_unique<KernelEmulator>(r.module, false);
}

int mw(int n)
{
    return 1024 + 2 * n;
}

#define RUN_CYCLE(k) ASSERT_TRUE((k)->cycle()) << (k)->error()

} // namespace

TEST(LadderRun, SeriesIsAndParallelIsOr)
{
    auto k = load("wE0.0uE0.1qA0.0\n"
                  "wE0.2oE0.3qA0.1\n"
                  "wE0.4u(E0.5oE0.6)qA0.2\n"
                  "w(E0.0oE0.1)u(E0.2oE0.3)qA0.3\n"
                  "wnE0.0xE0.4qnA0.4\n");
    ASSERT_TRUE(k);
    std::mt19937 random(7);
    for (int cycle = 0; cycle < 64; ++cycle) {
        bool e[7];
        for (int i = 0; i < 7; ++i) {
            e[i] = (random() & 1) != 0;
            k->setInput(0, i, e[i]);
        }
        RUN_CYCLE(k);
        EXPECT_EQ(k->output(0, 0), e[0] && e[1]);
        EXPECT_EQ(k->output(0, 1), e[2] || e[3]);
        EXPECT_EQ(k->output(0, 2), e[4] && (e[5] || e[6]));
        EXPECT_EQ(k->output(0, 3), (e[0] || e[1]) && (e[2] || e[3]));
        EXPECT_EQ(k->output(0, 4), !(!e[0] != e[4]));
    }
}

TEST(LadderRun, SetAndResetLatch)
{
    auto k = load("wE0.0sA0.0\nwE0.1rA0.0\nwE0.2sZ3\nwE0.3rZ3\nwE0.0sM5.3rM5.4\n");
    ASSERT_TRUE(k);
    k->setFlag(5, 4, true);
    struct Step {
        bool set, reset, a00, counter;
    } steps[] = {{0, 0, 0, 0}, {1, 0, 1, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0},
                 {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 1, 0}}; // SET acts on rising edges only
    for (const Step &s : steps) {
        k->setInput(0, 0, s.set);
        k->setInput(0, 1, s.reset);
        RUN_CYCLE(k);
        EXPECT_EQ(k->output(0, 0), s.a00) << (&s - steps);
    }
    EXPECT_TRUE(k->flag(5, 3));
    EXPECT_FALSE(k->flag(5, 4));
    // counter bit: set on a rising edge of E0.2, reset on one of E0.3
    k->setInput(0, 2, true);
    RUN_CYCLE(k);
    EXPECT_TRUE(k->bit(21536 + 18, 0));
    k->setInput(0, 2, false);
    RUN_CYCLE(k);
    EXPECT_TRUE(k->bit(21536 + 18, 0));
    k->setInput(0, 3, true);
    RUN_CYCLE(k);
    EXPECT_FALSE(k->bit(21536 + 18, 0));
}

TEST(LadderRun, RisingEdgeGuardFiresOncePerEdge)
{
    auto k = load("wE0.0iMW1\nwasM0.0iMW2\nwE0.1jMW3\n");
    ASSERT_TRUE(k);
    const bool input[] = {0, 1, 1, 1, 0, 1, 0, 0, 1, 1};
    int edges = 0;
    bool previous = false;
    for (bool in : input) {
        k->setInput(0, 0, in);
        k->setInput(0, 1, in);
        RUN_CYCLE(k);
        edges += in && !previous;
        previous = in;
        EXPECT_EQ(k->flagWord(1), edges);
        EXPECT_EQ(static_cast<int16_t>(k->flagWord(3)), -edges);
        // the status bits follow the rungs
        EXPECT_EQ((k->networkBits(0) & 1) != 0, in);
        EXPECT_EQ((k->networkBits(0) & 4) != 0, in);
    }
    // the rung without condition acts in every cycle
    EXPECT_EQ(k->flagWord(2), 10);
    EXPECT_TRUE(k->flag(0, 0));
}

TEST(LadderRun, RestartClearsTheStatusBitsAndStartsAtTheFirstNetwork)
{
    // Network 0 calls CMP module 5, which ends the cycle; the next cycle resumes behind the call.
    auto k = load("wE0.0c5\nwE0.0iMW1\n");
    ASSERT_TRUE(k);
    k->setInput(0, 0, true);
    RUN_CYCLE(k); // first cycle (restart): the call ends it
    EXPECT_EQ(k->callsTo(kCmpService).size(), 1u);
    EXPECT_EQ(k->flagWord(1), 0);
    EXPECT_NE(k->header(28), 0);
    // A restart now must not resume behind the call: it clears the status bits and starts over,
    // so the edge of E0.0 is seen again and the module is called again.
    k->setCycleStatus(1);
    RUN_CYCLE(k);
    EXPECT_EQ(k->callsTo(kCmpService).size(), 2u);
    EXPECT_EQ(k->flagWord(1), 0);
    RUN_CYCLE(k); // resumes behind the call: network 1 sees its rising edge
    EXPECT_EQ(k->callsTo(kCmpService).size(), 2u);
    EXPECT_EQ(k->flagWord(1), 1);
    EXPECT_EQ(k->header(28), 0);
    RUN_CYCLE(k); // from the top again: no edge, no call
    EXPECT_EQ(k->callsTo(kCmpService).size(), 2u);
    EXPECT_EQ(k->flagWord(1), 1);
    EXPECT_EQ(k->networkBits(0) & 3, 3);
    k->setCycleStatus(1); // the cleared status bits make the held input a new edge
    RUN_CYCLE(k);
    EXPECT_EQ(k->callsTo(kCmpService).size(), 3u);
}

TEST(LadderRun, ModuleCallsPassParametersAndResumeBehindTheCall)
{
    auto k = load("wE0.0c5mMW1m@7\nwE0.0qA0.0\nwE0.1g9mMW2\nwE0.1qA0.1\n");
    ASSERT_TRUE(k);
    k->setFlagWord(1, 4321);
    k->setFlagWord(2, 55);
    k->setInput(0, 0, true);
    RUN_CYCLE(k);
    ASSERT_EQ(k->callsTo(kCmpService).size(), 1u);
    EXPECT_EQ(k->callsTo(kCmpService)[0].args.at(0), 5);
    EXPECT_EQ(k->functionUnit(32), 4321);
    EXPECT_EQ(k->functionUnit(33), 7);
    EXPECT_FALSE(k->output(0, 0)); // the cycle ended at the call
    RUN_CYCLE(k);
    EXPECT_TRUE(k->output(0, 0)); // resumed with the rung's result
    EXPECT_EQ(k->callsTo(kCmpService).size(), 1u);
    // a CFM call returns in the same cycle and the rung goes on
    k->setInput(0, 1, true);
    RUN_CYCLE(k);
    ASSERT_EQ(k->callsTo(kCfmService).size(), 1u);
    EXPECT_EQ(k->callsTo(kCfmService)[0].args.at(0), 9);
    EXPECT_EQ(k->functionUnit(32), 55);
    EXPECT_TRUE(k->output(0, 1));
}

TEST(LadderRun, TimersAndCountersCallTheirServices)
{
    auto k = load("wE0.0sT3m2.5\nwE0.1qT4\nwE0.2sZ1mMW5\nwE0.3iZW1\nwE0.4sTE6m@100\n");
    ASSERT_TRUE(k);
    k->setFlagWord(5, 2);
    k->setInput(0, 0, true);
    k->setInput(0, 1, true);
    k->setInput(0, 2, true);
    RUN_CYCLE(k);
    auto timer = k->callsTo(kTimerService);
    ASSERT_EQ(timer.size(), 2u);
    EXPECT_EQ(timer[0].args, (std::vector<uint16_t>{1, 3})); // start T3
    EXPECT_EQ(timer[1].args, (std::vector<uint16_t>{1, 4})); // TO T4 while true: start
    EXPECT_EQ(k->word(23200 + 32), 250);                     // TV3
    EXPECT_EQ(k->word(21536 + 6 + 2), 2);                     // ZV1
    EXPECT_TRUE(k->bit(21536 + 6, 0));
    k->clearCalls();
    k->setInput(0, 1, false);
    RUN_CYCLE(k); // T3 only on its rising edge; T4 stopped
    timer = k->callsTo(kTimerService);
    ASSERT_EQ(timer.size(), 1u);
    EXPECT_EQ(timer[0].args, (std::vector<uint16_t>{2, 4}));
    // counting up to the preset clears the counter bit
    for (int i = 0; i < 2; ++i) {
        k->setInput(0, 3, false);
        RUN_CYCLE(k);
        k->setInput(0, 3, true);
        RUN_CYCLE(k);
    }
    EXPECT_EQ(k->word(21536 + 6 + 4), 2);
    EXPECT_FALSE(k->bit(21536 + 6, 0));
    // TE: preset while true, started on the rising edge
    k->clearCalls();
    k->setInput(0, 4, true);
    RUN_CYCLE(k);
    EXPECT_EQ(k->word(23200 + 62), 100);
    timer = k->callsTo(kTimerService);
    ASSERT_EQ(timer.size(), 2u);
    EXPECT_EQ(timer[0].args, (std::vector<uint16_t>{2, 4})); // TO T4 while false: stop
    EXPECT_EQ(timer[1].args, (std::vector<uint16_t>{257, 6}));
}

TEST(LadderRun, ComparisonsAndWordArithmetic)
{
    auto k = load("w(MW1<MW2)qA0.0\n"
                  "w(MW1=MW2)qA0.1\n"
                  "w(MW1<>MW2)qA0.2\n"
                  "w(MW1>=MW2)qA0.3\n"
                  "w(MW1+MW2*@2>MW3)qA0.4\n"
                  "wal(MW1-MW2*MW3qMW10)\n"
                  "wal(@10-MW1qMW11)\n"
                  "wal((MW1+MW2)*(MW3-@1)qMW12)\n"
                  "wal(MW1uMW2oMW3xMW3qMW13)\n"
                  "wal(MW4/MW5qMW14)\n");
    ASSERT_TRUE(k);
    struct Case {
        uint16_t a, b, c;
    } cases[] = {{1, 2, 3}, {65535, 1, 7}, {5, 5, 0}, {300, 12, 40}, {7, 3, 65535}};
    for (const Case &c : cases) {
        k->setFlagWord(1, c.a);
        k->setFlagWord(2, c.b);
        k->setFlagWord(3, c.c);
        k->setFlagWord(4, static_cast<uint16_t>(-100));
        k->setFlagWord(5, 7);
        RUN_CYCLE(k);
        EXPECT_EQ(k->output(0, 0), c.a < c.b);
        EXPECT_EQ(k->output(0, 1), c.a == c.b);
        EXPECT_EQ(k->output(0, 2), c.a != c.b);
        EXPECT_EQ(k->output(0, 3), c.a >= c.b);
        EXPECT_EQ(k->output(0, 4), static_cast<uint16_t>(c.a + c.b * 2) > c.c);
        EXPECT_EQ(k->flagWord(10), static_cast<uint16_t>(c.a - c.b * c.c));
        EXPECT_EQ(k->flagWord(11), static_cast<uint16_t>(10 - c.a));
        EXPECT_EQ(k->flagWord(12), static_cast<uint16_t>((c.a + c.b) * (c.c - 1)));
        EXPECT_EQ(k->flagWord(13), static_cast<uint16_t>(((c.a & c.b) | c.c) ^ c.c));
        EXPECT_EQ(static_cast<int16_t>(k->flagWord(14)), -14); // signed division
    }
}

TEST(LadderRun, BidAndDebConvert)
{
    auto k = load("wal(MW1z7qMW2)\nwal(MW3z8qMW4)\nwal(MW5z7z8qMW6)\n");
    ASSERT_TRUE(k);
    for (uint16_t value : {0, 9, 1234, 9999, 4005}) {
        k->setFlagWord(1, value);
        k->setFlagWord(5, value);
        const uint16_t bcd = static_cast<uint16_t>((value / 1000) << 12 | (value / 100 % 10) << 8
                                                   | (value / 10 % 10) << 4 | (value % 10));
        k->setFlagWord(3, bcd);
        RUN_CYCLE(k);
        EXPECT_EQ(k->flagWord(2), bcd) << value;
        EXPECT_EQ(k->flagWord(4), value) << value;
        EXPECT_EQ(k->flagWord(6), value) << value;
    }
}

TEST(LadderRun, DivisionByZeroReachesTheErrorServiceAndEndsTheCycle)
{
    auto k = load("wal(MW1/MW2qMW3)\nwaqA0.0\n");
    ASSERT_TRUE(k);
    k->setFlagWord(1, 50);
    k->setFlagWord(2, 0);
    RUN_CYCLE(k);
    const auto general = k->callsTo(kGeneralService);
    ASSERT_EQ(general.size(), 1u);
    EXPECT_EQ(general[0].args.at(0), 34);
    EXPECT_FALSE(k->output(0, 0));
    k->setFlagWord(2, 5);
    RUN_CYCLE(k);
    EXPECT_EQ(k->flagWord(3), 10);
    EXPECT_TRUE(k->output(0, 0));
}

TEST(LadderRun, OverflowingDivisionReachesTheErrorServiceAndEndsTheCycle)
{
    for (const char *program : {"wal(MW1/MW2qMW3)\nwaqA0.0\n", "wal(MW1/@-1qMW3)\nwaqA0.0\n",
                                "wal((MW1+MW4)/(MW2+MW5)qMW3)\nwaqA0.0\n"}) {
        SCOPED_TRACE(program);
        auto k = load(program);
        ASSERT_TRUE(k);
        k->setFlagWord(1, 0x8000);
        k->setFlagWord(2, 0xFFFF);
        k->setFlagWord(3, 77);
        RUN_CYCLE(k);
        const auto general = k->callsTo(kGeneralService);
        ASSERT_EQ(general.size(), 1u);
        EXPECT_EQ(general[0].args.at(0), 34);
        EXPECT_EQ(k->flagWord(3), 77);
        EXPECT_FALSE(k->output(0, 0));
    }
}

TEST(LadderRun, JumpEndsTheCycleAndResumesAtTheLabel)
{
    auto k = load("wE0.0b1\nwaiMW1\n#1waiMW2\nwE0.1b1\n");
    ASSERT_TRUE(k);
    k->setInput(0, 0, true);
    RUN_CYCLE(k); // the jump ends the cycle
    EXPECT_EQ(k->flagWord(1), 0);
    EXPECT_EQ(k->flagWord(2), 0);
    EXPECT_EQ(k->header(34), 1);
    RUN_CYCLE(k); // resumes at label 1, runs to the end
    EXPECT_EQ(k->flagWord(1), 0);
    EXPECT_EQ(k->flagWord(2), 1);
    k->setInput(0, 0, false);
    RUN_CYCLE(k); // from the top: both networks
    EXPECT_EQ(k->flagWord(1), 1);
    EXPECT_EQ(k->flagWord(2), 2);
    // a backward jump to a label defined before it
    k->setInput(0, 1, true);
    RUN_CYCLE(k);
    EXPECT_EQ(k->flagWord(2), 3);
    RUN_CYCLE(k);
    EXPECT_EQ(k->flagWord(2), 4);
    EXPECT_EQ(k->flagWord(1), 2);
}
