/*
 * Runs the text helpers through tables of inputs and expected results: numbers, IP addresses,
 * tabs, character conversion, integer lists and find and replace. Most cases are about the edges,
 * such as empty fields, malformed parts and where reading stops. Output variables often start with
 * a value that no case expects, so a function that forgets to write them is caught. The functions
 * are independent of each other, except that formatting an address is also checked on a parsed
 * one.
 */
#include "appservices/texthelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(ParseNumber, HexDecimalAndWhereItStops)
{
    struct Case
    {
        const char *text;
        unsigned value;
        std::size_t stop;
    };
    // A dollar sign starts a hexadecimal number. A sign or dollar without digits is still
    // consumed, so "$" and "-" stop at 1 with value 0, while " 5" stops at 0 because leading
    // spaces are not skipped. Negative numbers wrap around in unsigned arithmetic.
    const Case cases[] = {
        {"$1f:", 31, 3},  {"-12x", 0u - 12u, 3}, {"x", 0, 0},     {"$", 0, 1},       {"$FfZ", 255, 3},
        {"123", 123, 3},  {" 5", 0, 0},          {"-", 0, 1},     {"007,", 7, 3},    {"$ffffffff", 0xFFFFFFFFu, 9},
    };
    for (const auto &c : cases) {
        unsigned value = 99;
        const char *end = ParseNumber(&value, c.text);
        EXPECT_EQ(value, c.value) << c.text;
        // The returned pointer lies inside the given text, so its distance from the start is the
        // number of characters used.
        EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.stop) << c.text;
    }
}

TEST(IpAddress, ParseAndFormat)
{
    struct Case
    {
        const char *text;
        DWORD value;
    };
    // The first part goes into the lowest byte: 192, 168, 0 and 1 are C0, A8, 00 and 01, which
    // gives 0x0100A8C0. Malformed text gives 0.
    const Case cases[] = {
        {"192.168.0.1", 0x0100A8C0u},
        {" 10 . 0 .0. 2 ", 0x0200000Au},
        {"192.168.0", 0},              // fewer than four parts
        {"", 0},
        {"1.2.3.4.5", 0x04030201u},    // the fourth part runs to the end
        {"1..3.4", 0x04030001u},       // an empty part reads as 0
        {"256.1.1.1", 0},              // not masked to 8 bits: malformed
        {"1.2.3.300", 0},
        {"1.2.-1.4", 0},
        {"255.255.255.255", 0xFFFFFFFFu},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseIpAddress(c.text), c.value) << c.text;
    EXPECT_EQ(FormatIpAddress(0x0100A8C0u), "192.168.0.1");
    std::string text;
    // The second form writes into the caller's string; parsing and formatting together must return
    // the same address.
    FormatIpAddress(text, ParseIpAddress("172.16.254.3"));
    EXPECT_EQ(text, "172.16.254.3");
}

TEST(Tabs, StringAndStream)
{
    EXPECT_EQ(MakeTabString(3), "\t\t\t");
    EXPECT_EQ(MakeTabString(0), "");
    EXPECT_EQ(MakeTabString(-2), "");
    std::FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    WriteTabs(f, 2);
    // A negative count writes nothing, so the file holds two tabs and the x, three bytes in all.
    WriteTabs(f, -1);
    std::fputc('x', f);
    std::rewind(f);
    // Filled with zeros so that the three bytes read end as a proper string.
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 3u);
    EXPECT_STREQ(buffer, "\t\tx");
    std::fclose(f);
}

TEST(AnsiToUtf8, LatinAndWindowsCharacters)
{
    // Bytes from 0xA0 up have the same number in Unicode and become two bytes in UTF-8: 0xE9 turns
    // into C3 A9.
    EXPECT_EQ(AnsiToUtf8("\x41\xA9\xE9"), "\x41\xC2\xA9\xC3\xA9");
    // 0x80-0x9F are the Windows characters, not C1 controls.
    EXPECT_EQ(AnsiToUtf8("\x80"), "\xE2\x82\xAC");
    EXPECT_EQ(AnsiToUtf8("\x93x\x94"), "\xE2\x80\x9Cx\xE2\x80\x9D");
    EXPECT_EQ(AnsiToUtf8(""), "");
}

TEST(SplitIntList, FieldsAndEmptyFields)
{
    struct Case
    {
        const char *text;
        std::vector<int> values;
    };
    // A comma closes a field, and nothing is added for an empty rest: "3," gives one value and ","
    // gives a single 0. Text that is no number reads as 0, and "12abc" keeps its leading digits.
    const Case cases[] = {
        {" 5 , 7", {5, 7}}, {"3,", {3}},     {",4", {0, 4}},   {"1,,3", {1, 0, 3}},
        {"", {}},           {"-2,x,9", {-2, 0, 9}}, {",", {0}}, {"12abc,8", {12, 8}},
    };
    for (const auto &c : cases) {
        // The 42 must disappear, which shows that the list is replaced and not extended.
        std::vector<int> values = {42};
        SplitIntList(values, c.text);
        EXPECT_EQ(values, c.values) << c.text;
    }
}

// One call of FindReplaceText with its expected outcome. A null replace stands for counting, where
// result is null too because the buffer must stay as it was.
struct FindCase
{
    const char *what;
    const char *text;
    const char *find;
    const char *replace; // nullptr: count only
    bool matchCase;
    bool wholeText;
    const char *result;  // for replacing
    // The occurrences this call adds to the counter, not the counter's final value.
    int added;
};

TEST(FindReplaceText, CountAndReplace)
{
    // After a replacement the search goes on behind the inserted text. Replacing "a" by "aa" in
    // "aa" therefore ends with four letters instead of finding its own output again.
    const FindCase cases[] = {
        {"replace without case", "aBcAB", "ab", "X", false, false, "XcX", 2},
        {"whole text without case", "AB", "ab", "X", false, true, "X", 1},
        {"whole text differs", "ABC", "ab", "X", false, true, "ABC", 0},
        {"replace with case", "abAbab", "ab", "-", true, false, "-Ab-", 2},
        {"replace is longer and contains find", "aa", "a", "aa", false, false, "aaaa", 2},
        {"case of the rest kept", "Hello WORLD", "world", "There", false, false, "Hello There", 1},
        {"empty replacement removes every occurrence", "aAab", "a", "", false, false, "b", 3},
        {"nothing found", "abc", "x", "y", true, false, "abc", 0},
        {"count without case", "abABab", "ab", nullptr, false, false, nullptr, 3},
        {"count with case", "abABab", "ab", nullptr, true, false, nullptr, 2},
        {"count does not overlap", "aaaa", "aa", nullptr, true, false, nullptr, 2},
        {"count whole text", "Ab", "aB", nullptr, false, true, nullptr, 1},
        {"accented letters without case", "\xC4rger", "\xE4r", "Z", false, false, "Zger", 1},
    };
    for (const auto &c : cases) {
        char buffer[64] = "untouched";
        // Starts at 5 because the function adds to the counter, which lets a caller sum up over
        // many texts.
        int count = 5;
        const int grew = FindReplaceText(buffer, sizeof buffer, c.text, c.find, c.replace, c.matchCase, c.wholeText, &count);
        EXPECT_EQ(count, 5 + c.added) << c.what;
        // The return value only tells whether something was found; the number is in count.
        EXPECT_EQ(grew, c.added ? 1 : 0) << c.what;
        EXPECT_STREQ(buffer, c.result ? c.result : "untouched") << c.what;
    }
}

TEST(FindReplaceText, ResultCutToTheBuffer)
{
    char buffer[4];
    int count = 0;
    EXPECT_EQ(FindReplaceText(buffer, sizeof buffer, "xaxa", "a", "bb", true, false, &count), 1);
    // The full result would be "xbbxbb". Four bytes leave room for three characters and the
    // closing zero.
    EXPECT_STREQ(buffer, "xbb");
    // Both occurrences count, although the second replacement no longer fits.
    EXPECT_EQ(count, 2);
}

} // namespace
