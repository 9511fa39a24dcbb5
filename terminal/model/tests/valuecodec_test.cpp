#include "configfixture.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvuploadjob.h"
#include "terminal/model/valuecodec.h"

#include <cstring>

namespace {

ValueUnit unit(int split, int scale, int decimals, const char *text = "")
{
    ValueUnit u;
    u.splitMode = split;
    u.scale = scale;
    u.decimals = decimals;
    std::strncpy(u.unitText, text, sizeof u.unitText - 1);
    return u;
}

} // namespace

using ValueCodecTest = ConfigTest;

TEST_F(ValueCodecTest, ExtractImageValue)
{
    struct Case
    {
        std::vector<std::uint8_t> bytes;
        int format, byteOffset, bitOffset, width;
        std::int64_t expected;
    };
    const Case cases[] = {
        {{0xE0, 0, 0, 0}, 2, 0, 5, 3, 7},
        {{0xFF}, 1, 0, 0, 8, -1},
        {{0xFF}, 2, 0, 0, 8, 255},
        {{0xFF, 0xFF, 0x7F}, 1, 0, 0, 24, 8388607},
        {{0xFE, 0xFF, 0xFF}, 11, 0, 0, 24, -2},
        {{0xFE, 0xFF, 0xFF}, 2, 0, 0, 24, 0xFFFFFE},
        {{0x00, 0x80}, 1, 0, 0, 16, -32768},
        {{1, 2, 3, 4, 5, 6, 7, 0x80}, 2, 0, 0, 64, std::int64_t(0x8007060504030201ull)},
        {{1, 2, 3, 4, 5, 6, 7, 0x80}, 1, 0, 0, 64, std::int64_t(0x8007060504030201ull)},
        {{0, 0, 0, 0, 0xFF, 0xFF}, 1, 0, 0, 48, -4294967296LL},
        {{0x34, 0x12, 0xFF}, 2, 0, 4, 12, 0x123},
        {{0, 0xAB}, 2, 1, 0, 4, 0xB},
        {{0x80, 0xFF, 0xFF, 0xFF, 0xFF}, 2, 0, 7, 33, 0x1FFFFFFFFLL},
        {{0x07}, 1, 0, 0, 3, -1}, // a signed bit field is sign-extended
    };
    for (const Case &c : cases) {
        std::int64_t v = 12345;
        ASSERT_EQ(ExtractImageValue(c.format, c.byteOffset, c.bitOffset, c.width, c.bytes.data(), nullptr, &v,
                                    int(c.bytes.size())),
                  1)
            << c.format << "/" << c.width;
        EXPECT_EQ(v, c.expected) << c.format << "/" << c.width << "@" << c.bitOffset;
    }
}

TEST_F(ValueCodecTest, ExtractNeverReadsPastTheImage)
{
    std::uint8_t image[64] = {};
    image[63] = 0x81;
    std::int64_t v = -5;
    // A 3-bit field in the last byte only needs that byte.
    EXPECT_EQ(ExtractImageValue(2, 63, 5, 3, image, nullptr, &v), 1);
    EXPECT_EQ(v, 4);
    const int outside[][3] = {{62, 0, 32}, {63, 0, 16}, {57, 0, 64}, {63, 6, 3}, {64, 0, 1}, {-1, 0, 8}, {0, 0, 0}, {0, 0, 65}};
    for (const auto &o : outside) {
        v = -5;
        EXPECT_EQ(ExtractImageValue(2, o[0], o[1], o[2], image, nullptr, &v), 0) << o[0] << "/" << o[2];
        EXPECT_EQ(v, -5);
    }
    std::uint8_t sys[8] = {};
    EXPECT_EQ(ExtractImageValue(2, 6, 0, 32, sys, nullptr, &v, 8), 0);
    // A split value's second half lies past the first: an offset at the end of int's range.
    for (int split : {1, 2}) {
        const ValueUnit u = unit(split, 2, 2);
        EXPECT_EQ(ExtractImageValue(2, 2147483647, 0, 64, image, &u, &v), 0) << split;
        EXPECT_EQ(ExtractImageValue(2, 60, 0, 64, image, &u, &v), 0) << split;
        EXPECT_EQ(ExtractImageValue(2, 56, 0, 64, image, &u, &v), 1) << split;
    }
}

TEST_F(ValueCodecTest, UnitsScaleTheValue)
{
    // Integer part 12 in the low word, fraction 34 in the high word.
    const std::uint8_t split[4] = {12, 0, 34, 0};
    ValueUnit u = unit(1, 2, 2, "bar");
    std::int64_t v = 0;
    ASSERT_EQ(ExtractImageValue(2, 0, 0, 32, split, &u, &v), 1);
    EXPECT_EQ(v, 1234);
    EXPECT_EQ(FormatValue(0, 0, 2, 32, v, &u), "12.34 bar");

    // Fraction first, integer part in the upper half; three decimals from two scale digits.
    const std::uint8_t swapped[2] = {5, 7};
    u = unit(2, 2, 3);
    ASSERT_EQ(ExtractImageValue(2, 0, 0, 16, swapped, &u, &v), 1);
    EXPECT_EQ(v, 7050);
    u = unit(2, 2, 1);
    ExtractImageValue(2, 0, 0, 16, swapped, &u, &v);
    EXPECT_EQ(v, 70);

    // Binary fraction: 0x80 of 256 is one half.
    const std::uint8_t binary[2] = {3, 0x80};
    u = unit(1, 5, 2);
    ExtractImageValue(2, 0, 0, 16, binary, &u, &v);
    EXPECT_EQ(v, 350);

    // A negative integer part takes the fraction away.
    const std::uint8_t negative[4] = {0xFE, 0xFF, 25, 0};
    u = unit(1, 2, 2);
    ExtractImageValue(1, 0, 0, 32, negative, &u, &v);
    EXPECT_EQ(v, -225);
}

TEST_F(ValueCodecTest, Formats)
{
    struct Case
    {
        int format, width;
        std::int64_t value;
        const char *text;
    };
    const Case cases[] = {
        {0, 1, 0, "OFF"},
        {0, 1, 1, "ON"},
        {0, 8, 200, "200"},
        {1, 32, -5, "-5"},
        {2, 64, -1, "18446744073709551615"},
        {3, 8, 8, "010"},
        {4, 16, 0x1f, "$1f"},
        {5, 16, 77, "77"},
        {7, 32, 0x0100A8C0, "192.168.0.1"},
        {8, 8, 255, "100%"},
        {8, 8, 0, "0%"},
        {8, 32, 0xFFFFFFFF, "100%"},
        {14, 16, 0x12, "$0012"},
        {14, 32, 0x12345678, "$1234 5678"},
        {14, 48, 0x0000AABB12345678LL, "$aabb 1234 5678"},
        {14, 64, 0x0102030405060708LL, "$0102 0304 0506 0708"},
        {16, 1, 5, "ON"},
        {20, 24, 0x563412, "12:34:56:xx:xx:xx"},
        {20, 48, 0x665544332211LL, "11:22:33:66:55:44"},
        {20, 16, 0x1234, ""},
        {66, 8, 3, ""},
        {11, 32, -1234567, "-1 234 567"},
        {12, 32, 1234567, "1 234 567"},
        {12, 16, 999, "999"},
        {13, 16, 01234567, "01 234 567"},
        {13, 8, 0, "0"},
        {99, 8, 42, "42"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatValue(0, 0, c.format, c.width, c.value, nullptr), c.text) << "format " << c.format;
}

TEST_F(ValueCodecTest, ParameterTextsRangesAndDecimals)
{
    EXPECT_EQ(FormatValue(0, 1, 32, 2, 2, nullptr), "20 ms");
    EXPECT_EQ(FormatValue(0, 1, 32, 2, 9, nullptr), "-9-");
    // Bit list: bit 2 reads "#" and is left out; bit 5 has no text.
    EXPECT_EQ(FormatValue(0, 10, 64, 8, 0x2F, nullptr), "Short circuit, Wire break, Undervoltage, -5-");
    // Range 1-125 of parameter 4: percentage within it.
    EXPECT_EQ(FormatValue(0, 4, 8, 8, 125, nullptr), "100%");
    EXPECT_EQ(FormatValue(0, 4, 8, 8, 63, nullptr), "50%");

    ValueUnit three = unit(0, 0, 3);
    EXPECT_EQ(FormatValue(0, 0, 1, 16, -5, &three), "-0.005");
    EXPECT_EQ(FormatValue(0, 0, 4, 16, 0x1f, &three), "$0.01f");
    EXPECT_EQ(FormatValue(0, 0, 2, 16, 12345, &three), "12.345");
    ValueUnit grouped = unit(0, 0, 2, "V");
    EXPECT_EQ(FormatValue(0, 0, 12, 32, 123456789, &grouped), "1 234 567.89 V");
}

TEST_F(ValueCodecTest, UnitsFromTheCatalogue)
{
    std::uint8_t image[64] = {};
    auto u = GetValueUnit(128, 3, image); // analogue input channel type, selector 0
    ASSERT_TRUE(u);
    EXPECT_STREQ(u->unitText, "V");
    EXPECT_EQ(u->decimals, 3);
    image[0] = 1;
    u = GetValueUnit(128, 3, image);
    EXPECT_STREQ(u->unitText, "mA");
    image[0] = 9; // no Unit(9)
    EXPECT_FALSE(GetValueUnit(128, 3, image));
    EXPECT_FALSE(GetValueUnit(128, 1, image)); // no Unit key
    u = GetValueUnit(64, 8, nullptr);
    ASSERT_TRUE(u);
    EXPECT_STREQ(u->unitText, "ms");

    // Units that the terminal supplied.
    image[0] = 0;
    SetUnitEntry(64, 800, 90, 0, 0, 0, 2);
    SetUnitText(90, 0, 0, 0, 1, "Hz");
    u = GetValueUnit(64, 800, image);
    ASSERT_TRUE(u);
    EXPECT_STREQ(u->unitText, "Hz");
    EXPECT_EQ(u->decimals, 1);
}

// Decimal places far beyond a 64-bit value's digits, from a catalogue or a terminal, are cut to
// what can show; they neither hang nor overflow.
TEST_F(ValueCodecTest, AbsurdDecimalPlacesAreCut)
{
    std::uint8_t image[64] = {};
    image[0] = 5;
    struct Case
    {
        int decimals, expected;
        const char *text;
    };
    const Case cases[] = {{2000000000, 20, "0.00000000000000000005 Hz"},
                          {-2147483647 - 1, -20, "5 Hz"},
                          {3, 3, "0.005 Hz"}};
    int selector = 810;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.decimals);
        ++selector;
        SetUnitEntry(64, selector, selector, 0, 1, 0, 2); // the selector in byte 1: 0
        SetUnitText(selector, 0, 0, 4, c.decimals, "Hz");
        const auto u = GetValueUnit(64, selector, image);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->decimals, c.expected);
        EXPECT_EQ(FormatValue(0, 0, 2, 8, 5, u.get()), c.text);
        // Split into integer and fraction, the places also scale the value.
        ValueUnit split = *u;
        split.splitMode = 1;
        std::int64_t value = 0;
        EXPECT_EQ(ExtractImageValue(2, 0, 0, 16, image, &split, &value), 1);
    }
}

TEST_F(ValueCodecTest, ChannelValueTexts)
{
    ModuleRecord *ai = CreateModule(configfixture::Index(130));
    ai->channelTable[0].value = 12345;
    std::string line;
    FormatChannelValues(ai, ai->channelTable, ai->inputCount, 4013, line);
    EXPECT_EQ(line, "I0=12.345 V  I1=0.000 V  I2=0.000 V  I3=0.000 V  ");
    FreeModule(ai);

    ModuleRecord *di = CreateModule(configfixture::Index(10));
    di->channelTable[1].value = 1;
    di->channelTable[7].value = 1;
    FormatChannelValues(di, di->channelTable, di->inputCount, 4013, line);
    EXPECT_EQ(line, "I0-3=0.1.0.0  I4-7=0.0.0.1  ");
    FreeModule(di);

    ModuleRecord *kvr = CreateModule(configfixture::Index(195));
    ParseKvrIdents(kvr->kvrTable, "01,03");
    kvr->channelTable[0].value = 0x81; // input channel 0: the JZ-8DI
    FormatChannelValues(kvr, kvr->channelTable, kvr->inputCount, 4013, line);
    EXPECT_EQ(line, "Line 1: M0=129  M1=0,0  ");
    std::string bits;
    FormatKvrChannelBits(kvr, kvr->channelTable, 0, 0, 4013, bits);
    EXPECT_EQ(bits, "I0=1.0.0.0.0.0.0.1 ");
    FormatKvrChannelBits(kvr, kvr->channelTable, 0, 2, 4013, bits);
    EXPECT_EQ(bits, "");
    FreeModule(kvr);
}

TEST_F(ValueCodecTest, ModuleDiagnosis)
{
    int asked = 0;
    CQZVDocServices::instance().runUpload = [&](QZVUploadJob &job) {
        ++asked;
        EXPECT_EQ(job.operationMask, 0x8000u);
        EXPECT_EQ(job.diagCode, 99);
        job.answerText = "Fan blocked";
        return true;
    };
    ModuleRecord rec;
    EXPECT_EQ(FormatModuleDiagnosis(&rec), "");
    EXPECT_EQ(asked, 0); // a healthy module needs no text from the terminal
    rec.ykvDiagnosis[0] = 3;
    rec.ykvDiagnosis[1] = 1;
    rec.ykvDiagnosis[2] = 2;
    EXPECT_EQ(FormatModuleDiagnosis(&rec), "YKV:3,1,2");

    ModuleRecord *di = CreateModule(configfixture::Index(10));
    di->diagCode = 2;
    di->diagChannel = 129;
    EXPECT_EQ(FormatModuleDiagnosis(di), "2 - Wire break [Digital input (I1)]");
    di->diagChannel = 64;
    EXPECT_EQ(FormatModuleDiagnosis(di), "2 - Wire break");
    di->diagChannel = 130 + 10; // no channel type: no diagnosis text of the channel
    EXPECT_EQ(FormatModuleDiagnosis(di), "2 - Wire break [I12]");
    FreeModule(di);

    // An unknown code asks the terminal once; its answer is kept in the supplement.
    rec = ModuleRecord();
    rec.diagCode = 99;
    rec.diagChannel = 64;
    EXPECT_EQ(FormatModuleDiagnosis(&rec), "99 - Fan blocked");
    EXPECT_EQ(FormatModuleDiagnosis(&rec), "99 - Fan blocked");
    EXPECT_EQ(asked, 1);
    rec.diagCode = 98;
    CQZVDocServices::instance().runUpload = [&](QZVUploadJob &) { return false; };
    EXPECT_EQ(FormatModuleDiagnosis(&rec), "98 - Error 98");
    EXPECT_EQ(GetErrorText(98), "Error 98");
}

TEST_F(ValueCodecTest, IdentCodes)
{
    const std::pair<std::int32_t, const char *> cases[] = {
        {0, ""},
        {0x41000000, "A"},
        {0x41420102, "AB $0102"},
        {0x01020304, "$01020304"},
        {0x51375A00, "Q7Z"},
        {std::int32_t(0xFF00FF00), "$FF00FF"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatIdentCode(c.first), c.second) << std::hex << c.first;
}
