// The value exchange of every editor kind: text -> value -> text, and refusals that leave the
// value as it was.
#include "ui/propexchange.h"
#include "ui/uistrings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace PropExchange;

namespace {
// Runs tables of text through the save functions and compares the stored value, the refusals and
// the text formatted back from the value. The output variable is preset to a marker, and a refused
// text must leave that marker in place. For the integer, octal and hex functions a minimum and
// maximum of zero mean that there is no range. Setting a range also makes them stricter about how
// the text is written, so several rows repeat a text with and without one.
constexpr std::int64_t kUntouched = 777;
}

// One row of the signed table. The bounds and the value are in stored units, not in the units of
// the text: with two decimals 1.01 is stored as 101 and so falls outside 0 to 100.
struct SignedCase
{
    const char *text;
    int decimals;
    std::int64_t min, max;
    bool ok;
    std::int64_t value;      // stored on success
    const char *shown;       // formatted back
    UINT messageId;          // on refusal: help id (range) or 0
};

TEST(PropExchangeSigned, TextToValueToText)
{
    // Without a range the leading number is enough, so 12abc gives 12. With a range and no
    // decimals the text must be plainly written: 05, +5 and 12abc are refused although 5 and 12
    // lie within 0 to 100. The 20-digit number is refused because it does not fit into 64 bits.
    const SignedCase cases[] = {
        {"12", 2, 0, 0, true, 1200, "12.00", 0},
        {"1.5", 2, 0, 0, true, 150, "1.50", 0},
        {"1.234", 2, 0, 0, true, 123, "1.23", 0},
        {"-0.05", 2, 0, 0, true, -5, "-0.05", 0},
        {"0.05", 2, 0, 0, true, 5, "0.05", 0},
        {"12abc", 0, 0, 0, true, 12, "12", 0},
        {"-1234", 0, -5000, 5000, true, -1234, "-1234", 0},
        {"12abc", 0, 0, 100, false, 0, nullptr, IDS_PROP_INTEGER_RANGE},
        {"05", 0, 0, 100, false, 0, nullptr, IDS_PROP_INTEGER_RANGE},
        {"+5", 0, 0, 100, false, 0, nullptr, IDS_PROP_INTEGER_RANGE},
        {"101", 0, 0, 100, false, 0, nullptr, IDS_PROP_INTEGER_RANGE},
        {"1.01", 2, 0, 100, false, 0, nullptr, IDS_PROP_NUMBER_RANGE},
        {"abc", 0, 0, 0, false, 0, nullptr, 0},
        {"", 0, 0, 0, false, 0, nullptr, 0},
        {"99999999999999999999", 0, 0, 0, false, 0, nullptr, 0},
    };
    for (const SignedCase &c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t value = kUntouched;
        const Result r = SaveSigned(c.text, c.decimals, c.min, c.max, value);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(FormatSigned(value, c.decimals), c.shown);
        } else {
            EXPECT_EQ(value, kUntouched);
            EXPECT_FALSE(r.message.empty());
            // The help id tells the refusals apart: a range refusal carries the integer or the
            // number message, depending on the decimals, and text that is no number carries 0.
            EXPECT_EQ(r.helpId, c.messageId);
        }
    }
}

TEST(PropExchangeSigned, RangeMessageShowsBoundsInFixedPoint)
{
    std::int64_t value = 0;
    // The text 2 becomes 200 with two decimals and exceeds 150. The message shows the bounds with
    // the same decimals, so the user reads -1.50 and 1.50 and not the stored -150 and 150.
    const Result r = SaveSigned("2", 2, -150, 150, value);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Enter a number between -1.50 and 1.50.");
    EXPECT_EQ(SaveSigned("x", 0, 0, 0, value).message, "Enter an integer.");
    EXPECT_EQ(FormatSigned(-1234, 2), "-12.34");
    EXPECT_EQ(FormatSigned(5, 3), "0.005");
}

TEST(PropExchangeUnsigned, TextToValueToText)
{
    struct Case
    {
        const char *text;
        int decimals;
        std::uint64_t min, max;
        bool ok;
        std::uint64_t value;
        const char *shown;
    };
    // A minus sign is refused and does not wrap round to a huge positive number. With the range 10
    // to 20 the text 15x fails for its tail, although 15 itself would fit.
    const Case cases[] = {
        {"42", 0, 0, 0, true, 42, "42"},
        {"18446744073709551615", 0, 0, 0, true, 18446744073709551615ull, "18446744073709551615"},
        {"2.5", 1, 0, 0, true, 25, "2.5"},
        {"7", 0, 10, 20, false, 0, nullptr},
        {"15x", 0, 10, 20, false, 0, nullptr},
        {"-5", 0, 0, 0, false, 0, nullptr},
        {"", 0, 0, 0, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t value = kUntouched;
        const Result r = SaveUnsigned(c.text, c.decimals, c.min, c.max, value);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok) {
            // Unsigned values travel in a signed 64-bit variable. The largest one,
            // 18446744073709551615, is held there as -1, so it must be cast back before it is
            // compared or formatted.
            EXPECT_EQ(std::uint64_t(value), c.value);
            EXPECT_EQ(FormatUnsigned(std::uint64_t(value), c.decimals), c.shown);
        } else {
            EXPECT_EQ(value, kUntouched);
        }
    }
    std::int64_t value = 0;
    EXPECT_EQ(SaveUnsigned("x", 0, 0, 0, value).message, "Enter a positive integer.");
    EXPECT_EQ(SaveUnsigned("30", 0, 10, 20, value).message, "Enter an integer between 10 and 20.");
}

TEST(PropExchangeOctalHex, TextToValueToText)
{
    struct Case
    {
        bool octal;
        const char *text;
        std::uint64_t min, max;
        bool ok;
        std::uint64_t value;
        const char *shown;
    };
    // The prefix is required even without a range: 17 lacks the leading 0 and 1F lacks the $. 08
    // has a digit that octal does not know. 0200 is 128 and $100 is 256, each above its maximum.
    const Case cases[] = {
        {true, "0", 0, 0, true, 0, "0"},
        {true, "017", 0, 0, true, 15, "017"},
        {true, "17", 0, 0, false, 0, nullptr},
        {true, "08", 0, 0, false, 0, nullptr},
        {true, "0017", 0, 100, false, 0, nullptr}, // not the canonical form
        {true, "0200", 0, 100, false, 0, nullptr},
        {false, "$1F", 0, 0, true, 31, "$1f"},
        {false, "$1f", 0, 255, true, 31, "$1f"},
        {false, "1F", 0, 0, false, 0, nullptr},
        {false, "$", 0, 0, false, 0, nullptr},
        {false, "$100", 0, 255, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t value = kUntouched;
        const Result r = c.octal ? SaveOctal(c.text, 0, c.min, c.max, value) : SaveHex(c.text, 0, c.min, c.max, value);
        EXPECT_EQ(r.ok, c.ok);
        if (c.ok)
            EXPECT_EQ((c.octal ? FormatOctal(std::uint64_t(value)) : FormatHex(std::uint64_t(value))), c.shown);
        else
            EXPECT_EQ(value, kUntouched);
    }
    std::int64_t value = 0;
    EXPECT_EQ(SaveOctal("17", 0, 0, 0, value).message, "Geben Sie bitte eine Octal-Zahl ein (Format 0nnn).");
    EXPECT_EQ(SaveHex("1F", 0, 0, 0, value).message, "Geben Sie bitte eine Hex-Zahl ein (Format $nnnn).");
    // Bounds appear in the notation of the editor: the maximum 0100 is 64, and the refused 0200 is
    // 128.
    EXPECT_EQ(SaveOctal("0200", 0, 0, 0100, value).message, "Enter an integer between 0 and 0100.");
    EXPECT_EQ(SaveHex("$100", 0, 1, 255, value).message, "Enter an integer between $1 and $ff.");
}

TEST(PropExchangePercent, WholeRangeRoundsUpAndRefusesAbove100)
{
    std::uint64_t min = 0, max = 0;
    // Two zero bounds are widened to 0 to 4294967295. Half of that is 2147483647.5, which is
    // stored rounded up as 2147483648, while 100 percent gives exactly the maximum.
    WidenPercentRange(min, max);
    EXPECT_EQ(min, 0u);
    EXPECT_EQ(max, 4294967295u);

    struct Case
    {
        const char *text;
        bool ok;
        std::int64_t value;
    };
    const Case cases[] = {
        {"50", true, 2147483648},
        {"50%", true, 2147483648},
        {"0", true, 0},
        {"100", true, 4294967295},
        {"150", false, kUntouched},
        {"-5", false, kUntouched},
        {"abc", false, kUntouched},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t value = kUntouched;
        const Result r = SavePercent(c.text, min, max, value);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(value, c.value);
    }
    std::int64_t value = 0;
    EXPECT_EQ(SavePercent("150", min, max, value).message, "Enter an integer between 0 and 100.");
    EXPECT_EQ(SavePercent("x", min, max, value).message, "Geben Sie bitte eine Prozent-Zahl ein (Format nn%).");
    EXPECT_EQ(FormatPercent(2147483648, min, max), "50%");
    // The percentage is relative to the minimum: 150 lies 50 above 100 in a span of 100, which
    // gives 50%.
    EXPECT_EQ(FormatPercent(150, 100, 200), "50%");
    // No overflow across the whole 64-bit range.
    EXPECT_EQ(FormatPercent(std::int64_t(-1), 0, ~std::uint64_t(0)), "100%");
}

TEST(PropExchangeFloat, InfinityWordsNumbersAndRange)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char *text;
        bool ok;
        float value;
    };
    // The words are matched regardless of case, and a doubled sign stands for the infinity of that
    // sign. A nan needs its own refusal, because every ordering comparison with it is false.
    const Case cases[] = {
        {"+Infinite", true, inf}, {"infinite", true, inf}, {"++", true, inf}, {"+ INFINITE", true, inf},
        {"-Infinite", true, -inf}, {"--", true, -inf},     {"1.5", true, 1.5f}, {"-2", true, -2.0f},
        {"abc", false, 0},         {"nan", false, 0},      {"", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        float value = 42.0f;
        const Result r = SaveFloat(c.text, -inf, inf, value);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(value, c.ok ? c.value : 42.0f);
    }
    float value = 0;
    EXPECT_EQ(SaveFloat("abc", -inf, inf, value).message,
              "Please enter a float value or '+infinite' or '-infinite'!");
    const Result r = SaveFloat("11", 0.0f, 10.0f, value);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Enter a number between 0.000000 and 10.000000.");
    // Infinity is subject to the range like any number, so a finite maximum refuses it.
    EXPECT_FALSE(SaveFloat("+infinite", 0.0f, 10.0f, value).ok);
    EXPECT_EQ(FormatFloat(inf), "+Infinite");
    EXPECT_EQ(FormatFloat(-inf), "-Infinite");
    EXPECT_EQ(FormatFloat(1.5f), "1.500000");
}

TEST(PropExchangeText, LengthLimit)
{
    std::string value = "old";
    // A limit of 0 means no limit. The later refusal at six characters must keep the abcd stored
    // here, not cut the new text to five.
    EXPECT_TRUE(SaveText("abcd", 0, value).ok);
    EXPECT_EQ(value, "abcd");
    const Result r = SaveText("abcdef", 5, value);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Enter no more than 5 characters.");
    EXPECT_EQ(value, "abcd");
}
