/*
 * Checks the conversions between Windows-1252 bytes, UTF-16 and UTF-8 in both directions,
 * including what becomes of characters without a byte, and then the case-blind comparison and the
 * hex digit lookup. Expected values are spelled out as bytes or code points.
 */
#include "platform/codepage.h"
#include "platform/textfold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Codepage, EveryByteSurvivesARoundTrip)
{
    std::string all;
    // Starts at 1 because a zero byte would end the C string passed to fromUtf8 below.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(plat::toAnsi(plat::fromAnsi(all)), all);
    EXPECT_EQ(plat::utf8ToAnsi(plat::ansiToUtf8(all)), all);
    EXPECT_EQ(QString::fromUtf8(plat::ansiToUtf8(all).c_str()), plat::fromAnsi(all));
    EXPECT_TRUE(plat::fromAnsi("").isEmpty());
}

TEST(Codepage, HighBytesAnywhereInPlainText)
{
    // Plain runs are taken eight bytes at a time: a high byte at every place in and after a run.
    for (std::size_t at = 0; at < 19; ++at) {
        // Nineteen bytes make two runs of eight and a rest of three.
        std::string text(19, 'a');
        text[at] = '\x80';
        text[18 - at] = '\xE4';
        const QString wide = plat::fromAnsi(text);
        ASSERT_EQ(wide.size(), 19) << at;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // The second high byte is tested first: at 9 both fall on the same place and \xE4,
            // written last, stays.
            const char16_t expected = i == 18 - at ? u'\u00E4' : i == at ? u'\u20AC' : u'a';
            EXPECT_EQ(wide[static_cast<qsizetype>(i)].unicode(), expected) << at << " " << i;
        }
        EXPECT_EQ(plat::utf8ToAnsi(plat::ansiToUtf8(text)), text) << at;
    }
}

TEST(Codepage, HighBytesAreTheirWindowsCharacters)
{
    struct Case
    {
        unsigned char byte;
        char16_t unicode;
    };
    // 0x81 and 0x9D have no character in Windows-1252 and keep their own number, which is what
    // lets every byte survive the round trip.
    const Case cases[] = {{0x80, 0x20AC}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x92, 0x2019}, {0x96, 0x2013},
                          {0x99, 0x2122}, {0x9F, 0x0178}, {0x81, 0x0081}, {0x9D, 0x009D}, {0xA9, 0x00A9},
                          {0xE9, 0x00E9}, {0xFF, 0x00FF}};
    for (const auto &c : cases) {
        const std::string byte(1, static_cast<char>(c.byte));
        const QString text = plat::fromAnsi(byte);
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(text[0].unicode(), c.unicode) << int(c.byte);
        EXPECT_EQ(plat::toAnsi(text), byte);
    }
    EXPECT_EQ(plat::ansiToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(Codepage, UnrepresentableCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(plat::toAnsi(u"a\u0100b\u4E2Dc"), "a?b?c");
    EXPECT_EQ(plat::toAnsi(QString::fromUtf8("x\xF0\x9F\x98\x80y")), "x?y") << "one '?' per character";
    EXPECT_EQ(plat::toAnsi(u"\u0080"), "?") << "C1 control 0x80 is not the euro byte";
    // The literal is split because the b would otherwise be read as another hex digit of the
    // escape.
    EXPECT_EQ(plat::utf8ToAnsi("a\xFF" "b"), "a?b") << "a byte that is not UTF-8";
    EXPECT_EQ(plat::utf8ToAnsi("\xE2\x82"), "??") << "cut sequence";
}

TEST(TextFold, CaseInsensitiveForAccentedLetters)
{
    // \x8A and \x9A lie 0x10 apart, not 0x20 like the other letter pairs here.
    EXPECT_TRUE(plat::equalNoCase("\xC4pfel \x8A", "\xE4PFEL \x9A"));
    // These two lie 0x20 apart just as letter pairs do, so folding by that distance alone would
    // wrongly match them.
    EXPECT_FALSE(plat::equalNoCase("\xD7", "\xF7")) << "multiplication and division signs differ";
    EXPECT_LT(plat::compareNoCase("abc", "ABD"), 0);
    EXPECT_EQ(plat::compareNoCase("ABC", "abc"), 0);
    EXPECT_GT(plat::compareNoCase("abcd", "ABC"), 0);
}

TEST(TextFold, HexDigitsInEitherCase)
{
    EXPECT_EQ(plat::hexDigit('0'), 0);
    EXPECT_EQ(plat::hexDigit('9'), 9);
    EXPECT_EQ(plat::hexDigit('a'), 10);
    EXPECT_EQ(plat::hexDigit('F'), 15);
    // Most of these are the direct neighbours of the digit and letter ranges, where a bound off by
    // one would show.
    for (char c : {'/', ':', '@', 'G', '`', 'g', ' '})
        EXPECT_EQ(plat::hexDigit(c), -1) << c;
}

} // namespace
