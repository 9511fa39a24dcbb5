// Per-item cost of the operand parser and of the statement-list line converter (100,000 each).
#include "project/operand.h"
#include "project/stllineconverter.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kItems = 100000;

// The texts are built once, on the first call, so a benchmark that fetches them before its timed
// loop does not measure their making. Head, number and bit run in cycles of 13, 97 and 16, which
// share no factor, so the combinations vary widely: i = 14 gives "A14.14", i = 17 gives "MD34" and
// i = 24 gives "@-24".
const std::vector<std::string> &operandTexts()
{
    static const std::vector<std::string> texts = [] {
        static const char *const heads[] = {"E", "A", "M", "MW", "MD", "EW", "AW", "T", "TE", "ZW", "R", "@", "c"};
        std::vector<std::string> out;
        for (int i = 0; i < kItems; ++i) {
            const std::string head = heads[i % 13];
            const int n = i % 97;
            if (head == "E" || head == "A" || head == "M")
                out.push_back(head + std::to_string(n) + "." + std::to_string(i % 16));
            else if (head == "MD")
                out.push_back(head + std::to_string(2 * n));
            else if (head == "@")
                out.push_back(head + "-" + std::to_string(i));
            else
                out.push_back(head + std::to_string(n));
        }
        return out;
    }();
    return texts;
}

// Joins kItems stored lines, each ended by CR LF, into one text on the first call. 100,000 lines
// are 8333 rounds of the 12 samples plus 4, so the last line is "d".
const std::string &storedProgram()
{
    static const std::string text = [] {
        static const char *const lines[] = {"w", "u E1.5", "o ( M3.4 u E2.3 )", "d", "s A2.0", "l MW10 \"copy",
                                            "q MW12", "m 10", "c5", "bSTART;", "#STEP1;", "n E0.1"};
        std::string out;
        for (int i = 0; i < kItems; ++i) {
            out += lines[i % 12];
            out += "\r\n";
        }
        return out;
    }();
    return text;
}

void ParseOperands(benchmark::State &state)
{
    const auto &texts = operandTexts();
    char display[256];
    int word, bit, subBit, type;
    for (auto _ : state) {
        int valid = 0;
        // Counting the accepted texts uses each result and shows afterwards that the whole pass
        // took the accepting path; a pass with rejected operands would time something else.
        for (const std::string &text : texts)
            valid += ParseOperand(text.c_str(), display, &word, &bit, &subBit, &type, nullptr) != 0;
        if (valid != kItems) {
            state.SkipWithError("an operand did not parse");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ParseOperands)->Unit(benchmark::kMillisecond);

void ConvertStlLines(benchmark::State &state)
{
    const std::string &text = storedProgram();
    std::string display;
    StlLineInfo info;
    for (auto _ : state) {
        std::size_t pos = 0;
        int lines = 0;
        for (;;) {
            int consumed = 0;
            // Cutting a string_view copies nothing. With std::string each step would copy the
            // whole remainder, and that would swamp the conversion being timed.
            if (!StlLineToDisplay(std::string_view(text).substr(pos), display, &consumed, "", "\n", &info)) {
                state.SkipWithError("a stored line did not convert");
                return;
            }
            // A successful call that consumes nothing marks the end of the text; without this exit
            // pos would stand still and the loop would not end.
            if (consumed == 0)
                break;
            pos += static_cast<std::size_t>(consumed);
            ++lines;
        }
        if (lines != kItems) {
            state.SkipWithError("not every stored line was read");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ConvertStlLines)->Unit(benchmark::kMillisecond);

// Times only the way back: the display lines are made once before the timed loop, and their count
// is checked there too.
void ConvertDisplayLinesBack(benchmark::State &state)
{
    const std::string &text = storedProgram();
    std::vector<std::string> displays;
    std::size_t pos = 0;
    std::string display;
    for (;;) {
        int consumed = 0;
        StlLineToDisplay(std::string_view(text).substr(pos), display, &consumed, "", "\n", nullptr);
        if (consumed == 0)
            break;
        pos += static_cast<std::size_t>(consumed);
        displays.push_back(display);
    }
    std::string stored;
    if (displays.size() != static_cast<std::size_t>(kItems)) {
        state.SkipWithError("not every stored line was read");
        return;
    }
    for (auto _ : state) {
        for (const std::string &line : displays) {
            if (!StlLineFromDisplay(line, stored, nullptr)) {
                state.SkipWithError("a display line did not convert back");
                return;
            }
        }
        // Makes the last stored line count as used, so the compiler cannot drop the conversions as
        // dead work.
        benchmark::DoNotOptimize(stored);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(displays.size()));
}
BENCHMARK(ConvertDisplayLinesBack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
