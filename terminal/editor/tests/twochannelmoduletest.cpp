/*
 * Checks the rules of the two-channel module from both sides: raw bytes are set and read through
 * TwoChannelModule, or values are written through it and looked up in the raw storage. Channel
 * types, modes and units sit in the parameter image, process values in the channel table and
 * extended settings in the custom block of one shared record. The channel type is the main switch,
 * deciding which parameters apply, how a value is scaled and which rows appear, so tests set the
 * types before they ask. The last tests carry the same rules into the property grid, where nodes
 * hold group, channel and id in their owner data.
 */
#include "terminal/model/twochannelmodule.h"

#include "terminal/model/modulerecord.h"
#include "ui/proplistctrl.h"

#include "viewsfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Lets a unique_ptr release the record through FreeModule, so it is also freed when an assertion
// leaves a test early.
struct RecordDeleter
{
    void operator()(ModuleRecord *r) const { FreeModule(r); }
};
using RecordPtr = std::unique_ptr<ModuleRecord, RecordDeleter>;

// A new record is created for every test, so bytes poked into it do not carry over. The tests
// dereference the channel table without checking, which is why SetUp asserts that it exists.
class TwoChannelModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        viewsfixture::LoadStrings();
        ASSERT_TRUE(m_dir.isValid());
        // The two PrmText0 entries are the words expected later for a cleared and a set bit.
        viewsfixture::UseCatalog(m_dir, "[System]\r\nText=Test\r\n[PrmText0]\r\nText(0)=OFF\r\nText(1)=ON\r\n");
        m_rec.reset(CreateModuleFromIds(183, 0, 3, 32, 3, 32));
        ASSERT_TRUE(m_rec);
        ASSERT_NE(m_rec->channelTable, nullptr);
    }

    // Channel type and mode of both channels in the parameter image.
    void SetTypes(int t0, int t1, int mode0 = 0, int mode1 = 0)
    {
        // One byte serves both channels: Ch0 in the low four bits, Ch1 in the high four.
        // SetTypes(4, 6) stores 0x64. Arguments must stay within 0 to 15, or Ch0 would spill into
        // Ch1's half.
        m_rec->paramImage[6] = std::uint8_t(t0 | t1 << 4);
        m_rec->paramImage[30] = std::uint8_t(mode0 | mode1 << 4);
    }

    QTemporaryDir m_dir;
    RecordPtr m_rec;
};

TEST_F(TwoChannelModuleTest, ChannelPropertiesComeFromTheParameterImage)
{
    TwoChannelModule m(m_rec.get());
    // Low half 4 is the type of Ch0, high half 8 that of Ch1; the mode byte below splits the same
    // way into 3 and 5.
    m_rec->paramImage[6] = 0x84;
    m_rec->paramImage[30] = 0x53;
    // Ch0: time unit 2 (s), Hz; Ch1: time unit 1 (ms), mHz.
    m_rec->paramImage[48] = 0x04 | (0x02 << 4) | (0x08 << 4);
    EXPECT_EQ(m.GetChannelType(0), 4);
    EXPECT_EQ(m.GetChannelType(1), 8);
    // There are only channels 0 and 1; index 2 gives -1 here and the text for an unknown mode
    // below, instead of reading another nibble.
    EXPECT_EQ(m.GetChannelType(2), -1);
    EXPECT_EQ(m.GetChannelMode(0), 3);
    EXPECT_EQ(m.GetChannelMode(1), 5);
    // Byte 48 now holds 0xA4. Ch0's half is 4, whose bits 1 and 2 give time unit 2 while bit 3 is
    // clear. Ch1's half is 0xA, giving time unit 1 and, from bit 3, frequency unit 1.
    EXPECT_EQ(m.GetTimeUnit(0), 2);
    EXPECT_EQ(m.GetTimeUnit(1), 1);
    EXPECT_EQ(m.GetFrequencyUnit(0), 0);
    EXPECT_EQ(m.GetFrequencyUnit(1), 1);
    EXPECT_EQ(m.GetChannelTypeText(0), "Measure frequency");
    EXPECT_EQ(m.GetChannelTypeText(1), "Measure velocity");
    EXPECT_EQ(m.GetChannelTypeText(2), "Unknown mode");
}

TEST_F(TwoChannelModuleTest, ParameterRulesByTypeAndMode)
{
    // Each case pairs a type and a mode per channel with one parameter id and the expected answer.
    // For the 1831xxx ids the channel follows from the id, so ch stays 0 even for Ch1 parameters
    // such as 1831059.
    struct Case
    {
        int t0, mode0, t1, mode1, id, ch;
        bool active;
    };
    // Cases come in near pairs that differ in one input, to pin the edge of a rule. For 1831040,
    // type 8 passes in mode 0 but not in mode 2, while type 3 passes even in mode 5 because types
    // up to 3 ignore the mode.
    const Case cases[] = {
        // T <= 9 rows, per channel.
        {9, 0, 10, 0, 1831018, 0, true},
        {9, 0, 10, 0, 1831019, 0, false},
        // Ch1 of the T <= 14 row includes 1831029.
        {0, 0, 15, 0, 1831029, 0, false},
        {0, 0, 14, 0, 1831029, 0, true},
        // T <= 3, or T <= 9 without M5 and M123.
        {8, 0, 0, 0, 1831040, 0, true},
        {8, 2, 0, 0, 1831040, 0, false},
        {8, 5, 0, 0, 1831040, 0, false},
        {3, 5, 0, 0, 1831040, 0, true},
        // T <= 3 or T 7-9 with M4.
        {7, 4, 0, 0, 1831042, 0, true},
        {6, 4, 0, 0, 1831042, 0, false},
        // T 4-6, or T 7 without M5.
        {7, 0, 0, 0, 1831058, 0, true},
        {7, 5, 0, 0, 1831058, 0, false},
        {0, 0, 5, 0, 1831059, 0, true},
        {0, 0, 5, 0, 1831073, 0, true},
        {0, 0, 4, 0, 1831073, 0, false},
        // (M123 or M4) and T 7.
        {7, 4, 0, 0, 1831082, 0, true},
        {7, 6, 0, 0, 1831082, 0, false},
        // M5 and T 7-9: 1831100 is Ch0, 1831103 is Ch1.
        {9, 5, 0, 0, 1831100, 0, true},
        {9, 5, 0, 0, 1831103, 0, false},
        {0, 0, 9, 5, 1831103, 0, true},
        // Outputs, PWM.
        {12, 0, 0, 0, 1831118, 0, true},
        {13, 0, 0, 0, 1831118, 0, false},
        {13, 0, 0, 0, 1831112, 0, true},
        // Not listed and outside the range: always.
        {15, 7, 15, 7, 1831014, 0, true},
        {15, 7, 15, 7, 42, 0, true},
        // Extended settings use the channel argument.
        {0, 0, 8, 0, 1832000, 0, true},
        {0, 0, 8, 0, 1832000, 1, false},
        {0, 0, 8, 0, 1832007, 1, true},
        {7, 2, 0, 0, 1832001, 0, true},
        {7, 0, 0, 0, 1832001, 0, false},
        {7, 0, 0, 0, 1832003, 0, true},
        {6, 0, 0, 0, 1832002, 0, false},
    };
    TwoChannelModule m(m_rec.get());
    for (const Case &c : cases) {
        // SetTypes takes both types first and then both modes, unlike the order in the struct. It
        // rewrites both bytes, so no case depends on the one before.
        SetTypes(c.t0, c.t1, c.mode0, c.mode1);
        EXPECT_EQ(m.IsParameterActive(c.id, c.ch), c.active)
            << "id " << c.id << " ch " << c.ch << " T " << c.t0 << "/" << c.t1 << " mode " << c.mode0 << "/" << c.mode1;
    }
}

TEST_F(TwoChannelModuleTest, ParameterChannelAndChoices)
{
    // The channel cannot be told from an odd or even number: 1831040 and 1831121 both belong to
    // Ch0. The result -1 marks a parameter that is not assigned to a single channel.
    const std::pair<int, int> channels[] = {
        {1831014, -1}, {1831024, -1}, {1831076, -1}, {1831120, -1}, {1831013, -1}, {1831125, -1},
        {1831016, 0},  {1831017, 1},  {1831034, 0},  {1831037, 1},  {1831040, 0},  {1831041, 1},
        {1831075, 1},  {1831078, 0},  {1831079, 1},  {1831100, 0},  {1831103, 1},  {1831106, 0},
        {1831119, 1},  {1831121, 0},  {1831122, 1},  {1831123, 0},  {1831124, 1},
    };
    for (auto [number, ch] : channels) {
        ParamItem item;
        item.number = number;
        EXPECT_EQ(TwoChannelModule::GetParameterChannel(&item), ch) << number;
    }

    TwoChannelModule m(m_rec.get());
    ParamItem ch0;
    // The choices of this parameter follow the type of Ch0, although the lookup above gives it no
    // channel.
    ch0.number = 1831076;
    ParamItem other;
    other.number = 1831040;
    SetTypes(8, 0);
    EXPECT_TRUE(m.IsChoiceAllowed(&ch0, 0));
    EXPECT_TRUE(m.IsChoiceAllowed(&ch0, 4));
    SetTypes(2, 0);
    // Type 2 refuses choice 0, which type 8 allowed just before, yet still takes 4 and 6.
    EXPECT_FALSE(m.IsChoiceAllowed(&ch0, 0));
    EXPECT_FALSE(m.IsChoiceAllowed(&ch0, 5));
    EXPECT_TRUE(m.IsChoiceAllowed(&ch0, 4));
    EXPECT_TRUE(m.IsChoiceAllowed(&ch0, 6));
    SetTypes(10, 0);
    EXPECT_FALSE(m.IsChoiceAllowed(&ch0, 4));
    // Another parameter keeps its choices under the same type 10, so the filter is tied to the id.
    EXPECT_TRUE(m.IsChoiceAllowed(&other, 0));
}

TEST_F(TwoChannelModuleTest, FreshModuleHoldsTheExtendedDefaults)
{
    // The pattern makes untouched bytes recognisable; with a zeroed block, a default of 0 that was
    // never written would go unnoticed.
    std::memset(m_rec->customBlock, 0x55, sizeof m_rec->customBlock);
    TwoChannelModule m(m_rec.get());
    m.SetExtendedDefaults();
    // Position i belongs to id kExtendedFirst + i. Entries 0 to 6 are 32-bit integers, which a
    // double holds exactly, and entries 7 to 11 are floats with infinity as an open limit.
    const double expected[12] = {0, 2147483647.0, -2147483648.0, 2147483647.0, -2147483648.0, 2147483647.0,
                                 -2147483648.0, kInf, -kInf, kInf, -kInf, 1.0};
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 12; ++i) {
            const int id = TwoChannelModule::kExtendedFirst + i;
            EXPECT_EQ(m.GetExtendedValue(ch, id), expected[i]) << ch << " " << id;
            // Type 0: the integer settings apply, the float ones do not.
            EXPECT_EQ(m.IsParameterActive(id, ch), i <= 6) << id;
        }
        // The unused last 16 bytes of each block are left alone.
        EXPECT_EQ(m_rec->customBlock[64 * ch + 48], 0x55);
    }
    // The ids just below and just above the twelve settings are answered with -1.0.
    EXPECT_EQ(m.GetExtendedValue(0, 1831999), -1.0);
    EXPECT_EQ(m.GetExtendedValue(0, 1832012), -1.0);
}

TEST_F(TwoChannelModuleTest, ExtendedSettingsTextAndHex)
{
    TwoChannelModule m(m_rec.get());
    struct Case
    {
        int id;
        double value;
        const char *text;
        const char *hex;
    };
    // The hex column is the stored 32-bit pattern: two's complement for integers, so -5 is
    // FFFFFFFB, and an IEEE single for floats, so 2.125 is 40080000.
    const Case cases[] = {
        {1832001, 2147483647.0, "2147483647", "7FFFFFFF"},
        {1832002, -2147483648.0, "-2147483648", "80000000"},
        {1832003, -5.0, "-5", "FFFFFFFB"},
        {1832007, kInf, "+Infinite", "7F800000"},
        {1832008, -kInf, "-Infinite", "FF800000"},
        {1832009, 2.125, "2.125000", "40080000"},
        {1832010, 0.1, "0.100000", "3DCCCCCD"},
        {1832011, 1.0e20, "1.000000e+20", "60AD78EC"},
    };
    std::string text, hex;
    for (const Case &c : cases) {
        // Values go into Ch1 and are parsed back into Ch0, so the comparison below is between two
        // separate blocks and not of a value with itself.
        m.SetExtendedValue(1, c.id, c.value);
        m.FormatExtendedValue(text, 1, c.id);
        m.FormatExtendedHex(hex, 1, c.id);
        EXPECT_EQ(text, c.text) << c.id;
        EXPECT_EQ(hex, c.hex) << c.id;
        // The upload reply restores the same 32 bits into the other channel.
        EXPECT_EQ(m.ParseExtendedHex(0, c.id, hex.c_str()), 1);
        // Each channel has 64 bytes with four per setting. For 1832009 this compares bytes 36 to
        // 39 with bytes 100 to 103; comparing bits shows that nothing was lost through rounding.
        EXPECT_EQ(std::memcmp(m_rec->customBlock + 4 * (c.id - 1832000),
                              m_rec->customBlock + 64 + 4 * (c.id - 1832000), 4),
                  0)
            << c.id;
    }
    // Parsing returns 1 on success and 0 for bad text or an unknown id, the reverse of the grid
    // editor calls further down.
    EXPECT_EQ(m.ParseExtendedHex(0, 1832001, "zz"), 0);
    EXPECT_EQ(m.ParseExtendedHex(0, 1832012, "1"), 0);
    // The string still holds the text of the last case, so an empty result shows that an unknown
    // id clears it.
    m.FormatExtendedValue(text, 0, 1832012);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(TwoChannelModule::GetExtendedEditorKind(1832000), 0);
    EXPECT_EQ(TwoChannelModule::GetExtendedEditorKind(1832006), 5);
    EXPECT_EQ(TwoChannelModule::GetExtendedEditorKind(1832007), 12);
    EXPECT_EQ(TwoChannelModule::GetExtendedName(1832011), "Unit factor");
}

TEST_F(TwoChannelModuleTest, ValuesLieInTheProcessImage)
{
    TwoChannelModule m(m_rec.get());
    // With type 0 a load value is a plain integer; other types store the same row scaled or as a
    // float, as the scaling test shows.
    SetTypes(0, 0);
    ChannelEntry *t = m_rec->channelTable;
    // Load value of Ch1: output word 1 = entry 4.
    m.SetValue(TwoChannelModule::ActualValue, 1, 10, -7);
    // The table field is wider than the 32-bit process value, so the cast compares the low half
    // with its sign.
    EXPECT_EQ(std::int32_t(t[4].value), -7);
    // SW-DIR of Ch1: output byte 22 bit 2 = entry 5, byte 2 of its value.
    m.SetValue(TwoChannelModule::ForceValue, 1, 13, 1);
    // Byte 2 starts at bit 16, and bit 2 within it is bit 18, hence 0x040000.
    EXPECT_EQ(t[5].forceValue, 0x040000);
    EXPECT_EQ(m.GetValue(TwoChannelModule::ForceValue, 1, 13), 1.0);
    m.SetValue(TwoChannelModule::ForceMask, 0, 102, 1);
    // A force mask uses the same place as the value it covers, here bit 0 of entry 2.
    EXPECT_EQ(t[2].forceMask, 0x01);
    // Idle and fail-safe sets touch their own fields only.
    m.SetValue(TwoChannelModule::IdleValue, 0, 20, 300);
    EXPECT_EQ(t[3].idleValue, 300);
    EXPECT_EQ(t[3].value, 0);
    EXPECT_EQ(m.GetChannelEntry(0, 130), &t[1]);
    EXPECT_EQ(m.GetChannelEntry(0, 200), nullptr);
    EXPECT_EQ(m.GetValuePointer(5, 0), nullptr);

    int byte, bit, width;
    TwoChannelModule::GetValueLocation(1, 133, &byte, &bit, &width);
    // Byte 11 is the top byte of entry 2, as four bytes share an entry, so bit 7 there is bit 31
    // of the entry's value.
    EXPECT_EQ(byte, 11);
    EXPECT_EQ(bit, 7);
    TwoChannelModule::GetValueLocation(0, 15, &byte, &bit, &width);
    EXPECT_EQ(byte, 20);
    EXPECT_EQ(bit, 4);
    TwoChannelModule::GetValueLocation(0, 134, &byte, &bit, &width);
    // The variables still hold 20 and 4 from the call before, so this also shows that a kind
    // without a location overwrites its outputs with -1.
    EXPECT_EQ(byte, -1);
    EXPECT_EQ(bit, -1);
    EXPECT_EQ(width, -1);
}

TEST_F(TwoChannelModuleTest, ScalingAndFormatting)
{
    TwoChannelModule m(m_rec.get());
    ChannelEntry *t = m_rec->channelTable;
    std::string text;

    // Duty cycle word of the motor mode: 0x8000 is -100 %, 0x7FFF is 100 %.
    SetTypes(15, 0);
    t[5].value = std::int64_t(0x8000) << 16;
    // The scale is not symmetric: -32768 and 32767 must both land on exactly 100 percent in size,
    // so one common divisor would miss at one end.
    EXPECT_EQ(m.GetValue(0, 0, 30), -100.0);
    m.FormatValueText(text, 0, 0, 30);
    EXPECT_EQ(text, "-100 %");
    t[5].value = std::int64_t(0x7FFF) << 16;
    EXPECT_EQ(m.GetValue(0, 0, 30), 100.0);
    m.SetValue(1, 0, 30, -100);
    EXPECT_EQ((t[5].forceValue >> 16) & 0xFFFF, 0x8000);
    m.SetValue(1, 0, 30, 100);
    // The field held 0x8000 from the write before. Had the new bits been merged in instead of
    // replacing the old ones, 0xFFFF would be found.
    EXPECT_EQ((t[5].forceValue >> 16) & 0xFFFF, 0x7FFF);
    // Ramps: 50 % of 65535 rounds to 32768.
    m.SetValue(1, 0, 28, 50);
    EXPECT_EQ(t[4].forceValue & 0xFFFF, 32768);
    // 32768 of 65535 is about 50.0008 percent, so reading has to round as well for the entered 50
    // to come back unchanged.
    EXPECT_EQ(m.GetValue(1, 0, 28), 50.0);
    // Current: signed tenths of an ampere.
    t[1].value = std::int64_t(std::uint8_t(-25)) << 16;
    // As a byte, -25 is 0xE7. It has to be sign-extended before the division by ten; read as
    // unsigned it would give 23.1.
    EXPECT_DOUBLE_EQ(m.GetValue(0, 0, 130), -2.5);
    m.FormatValueText(text, 0, 0, 130);
    EXPECT_EQ(text, "-2.5 A");

    // Frequency measurement: thousandths.
    SetTypes(4, 6);
    t[0].value = 1234;
    m.FormatValueText(text, 0, 0, 101);
    EXPECT_EQ(text, "1.234000 Hz");
    // Ch1 has type 6, where the same row 101 is a time shown without scaling.
    t[1].value = 250;
    m.FormatValueText(text, 0, 1, 101);
    // The micro sign is expected as the single byte 0xB5, not as a UTF-8 sequence.
    EXPECT_EQ(text, "250 \xB5s");
    // 1.001 x 1000 is 1000.99999... in binary; the value must not lose its last thousandth.
    m.SetValue(0, 0, 10, 1.001);
    EXPECT_EQ(std::int32_t(t[3].value), 1001);
    m.SetValue(0, 0, 10, -0.0025);
    // -0.0025 times 1000 is -2.5, and the half is rounded away from zero, to -3.
    EXPECT_EQ(std::int32_t(t[3].value), -3);

    // Velocity: a float.
    SetTypes(8, 0);
    // The row that held thousandths under type 4 now stores a float. 1.5 is exact in binary, so
    // the round trip loses nothing.
    m.SetValue(0, 0, 10, 1.5);
    EXPECT_DOUBLE_EQ(m.GetValue(0, 0, 10), 1.5);
    m.FormatValueText(text, 0, 0, 10);
    EXPECT_EQ(text, "1.500000 m/s");

    // Times with the channel's unit; a bit with the OFF/ON texts.
    SetTypes(10, 14);
    m_rec->paramImage[48] = 0x02 | 0x08 << 4; // Ch0 ms, Ch1 mHz
    t[0].value = 40;
    m.FormatValueText(text, 0, 0, 120);
    EXPECT_EQ(text, "40 ms");
    // Row 126 of Ch1 lies in the upper half of entry 1, so 7 is shifted up by 16 bits.
    t[1].value = std::int64_t(7) << 16;
    m.FormatValueText(text, 0, 1, 126);
    EXPECT_EQ(text, "7 mHz");
    // Only bit 8 is set: row 110 reads it as ON, while its neighbour 111 reads a clear bit as OFF.
    t[2].value = 0x0100;
    m.FormatValueText(text, 0, 0, 110);
    EXPECT_EQ(text, "ON");
    m.FormatValueText(text, 0, 0, 111);
    EXPECT_EQ(text, "OFF");
    m.FormatValueText(text, 0, 0, 999);
    EXPECT_TRUE(text.empty());
}

TEST_F(TwoChannelModuleTest, RowsAndEditorsByChannelType)
{
    using V = std::vector<int>;
    // The vectors are compared in order, because the grid inserts its rows in this sequence.
    EXPECT_EQ(TwoChannelModule::GetValueRows(12, TwoChannelModule::kGroupOutputs), (V{22, 25, 11, 12, 18, 27}));
    EXPECT_EQ(TwoChannelModule::GetValueRows(15, TwoChannelModule::kGroupOutputs), (V{30, 28, 29}));
    EXPECT_EQ(TwoChannelModule::GetValueRows(7, TwoChannelModule::kGroupInputs),
              (V{101, 102, 103, 104, 105, 106, 107, 118, 119, 133, 110, 111, 112, 113, 114, 115, 116}));
    EXPECT_EQ(TwoChannelModule::GetValueRows(14, TwoChannelModule::kGroupStatus),
              (V{202, 208, 11, 12, 18, 27, 102, 103, 104, 105, 127, 128, 110, 111, 112, 113, 114, 115, 116}));
    // Types end at 15, so 16 yields no rows, and neither does an unknown group on the next line.
    EXPECT_TRUE(TwoChannelModule::GetValueRows(16, TwoChannelModule::kGroupInputs).empty());
    EXPECT_TRUE(TwoChannelModule::GetValueRows(0, 99).empty());

    TwoChannelModule m(m_rec.get());
    struct Case
    {
        int t, kind, editor;
    };
    // Some kinds change editor with the channel type: kind 10 expects 5 for type 0 but 12 for type
    // 4. An expected 0 marks a row that is not edited; kind 118 is one, and the grid test sees its
    // editor setup refused.
    const Case cases[] = {
        {0, 10, 5},   {4, 10, 12},  {5, 100, 12}, {8, 101, 12}, {8, 19, 5},   {0, 11, 2},   {0, 117, 2},
        {0, 132, 2},  {0, 20, 6},   {0, 29, 6},   {0, 126, 6},  {0, 205, 6},  {0, 30, 5},   {0, 129, 5},
        {0, 130, 12}, {0, 118, 0},  {0, 127, 0},  {0, 133, 0},  {0, 201, 0},
    };
    for (const Case &c : cases) {
        // Both channels get the type, so the answer for Ch1 cannot come from a differing Ch0.
        SetTypes(c.t, c.t);
        EXPECT_EQ(m.GetValueEditorKind(1, c.kind), c.editor) << "T " << c.t << " kind " << c.kind;
    }
    EXPECT_EQ(TwoChannelModule::GetValueName(205), "Off delay");
    // A gap in the numbering has an empty name, while 150 gets a text that shows its number.
    EXPECT_EQ(TwoChannelModule::GetValueName(14), "");
    EXPECT_EQ(TwoChannelModule::GetValueName(150), "Unknown item 150");
}

TEST_F(TwoChannelModuleTest, ReportsListTheApplicableSettings)
{
    TwoChannelModule m(m_rec.get());
    m.SetExtendedDefaults();
    SetTypes(0, 8);
    std::vector<std::string> lines;
    m.WriteReportExtended(lines);
    // Ch0 (type 0): the seven integer settings; Ch1 (type 8): the five float settings.
    ASSERT_EQ(lines.size(), 7u + 5u);
    // The label is padded so that the value starts at offset 60. "    Counter Ch0:" has 16
    // characters and is followed by 44 spaces.
    EXPECT_EQ(lines[0], std::string("    Counter Ch0:").append(60 - 16, ' ') + "0");
    EXPECT_EQ(lines.back(), std::string("    Unit factor Ch1:").append(60 - 20, ' ') + "1.000000");
    std::string html;
    m.WriteHtmlExtended(html);
    EXPECT_NE(html.find("  <li><b>Upper limit Ch1:</b> +Infinite</li>\n"), std::string::npos);
    // Counter is an integer setting and does not apply to the velocity type of Ch1, so it must be
    // missing for that channel.
    EXPECT_EQ(html.find("Counter Ch1"), std::string::npos);
}

} // namespace

namespace {

// Builds the parent node that the insert methods expect. They read the group from its owner data,
// and the mark 77 lets a test see whether the tag is passed on to the channel nodes.
PropListNode *addHeading(CPropListCtrl &grid, int group)
{
    LVITEMA item;
    // Only the text is announced as valid; the other fields of the item are not initialised.
    item.mask = LVIF_TEXT;
    char text[] = "Outputs";
    item.pszText = text;
    PropListNode *node = grid.InsertItem(&item, TVI_ROOT, TVI_LAST);
    node->ownerData[TwoChannelModule::kOwnerGroup] = DWORD(group);
    node->ownerData[TwoChannelModule::kOwnerTag] = 77;
    return node;
}

// Collects the ids of the direct children in display order, which makes them comparable with the
// lists from GetValueRows.
std::vector<int> rowKinds(const PropListNode *channel)
{
    std::vector<int> kinds;
    for (const PropListNode *row = channel->firstChild; row; row = row->nextSibling)
        kinds.push_back(int(row->ownerData[TwoChannelModule::kOwnerId]));
    return kinds;
}

TEST_F(TwoChannelModuleTest, GridRowsFollowTheChannelTypes)
{
    CPropListCtrl grid;
    grid.InsertColumn(0, "Channel", 200);
    grid.InsertColumn(1, "Force", 100);
    TwoChannelModule m(m_rec.get());
    SetTypes(12, 15);
    PropListNode *outputs = addHeading(grid, TwoChannelModule::kGroupOutputs);
    m.InsertChannelItems(&grid, outputs);

    PropListNode *ch0 = outputs->firstChild;
    ASSERT_NE(ch0, nullptr);
    PropListNode *ch1 = ch0->nextSibling;
    ASSERT_NE(ch1, nullptr);
    // Exactly two channel nodes may hang under the heading.
    EXPECT_EQ(ch1->nextSibling, nullptr);
    EXPECT_STREQ(ch0->item.pszText, "Ch0 (Pulse train)");
    EXPECT_STREQ(ch1->item.pszText, "Ch1 (Motor operating mode)");
    EXPECT_EQ(ch0->ownerData[TwoChannelModule::kOwnerTag], 77u);
    EXPECT_EQ(ch1->ownerData[TwoChannelModule::kOwnerChannel], 1u);
    EXPECT_EQ(rowKinds(ch0), (std::vector<int>{22, 25, 11, 12, 18, 27}));
    EXPECT_EQ(rowKinds(ch1), (std::vector<int>{30, 28, 29}));
    EXPECT_STREQ(ch1->firstChild->item.pszText, "Duty cycle");
    EXPECT_EQ(ch1->firstChild->ownerData[TwoChannelModule::kOwnerGroup], 21u);
    EXPECT_EQ(ch1->firstChild->editorKind, 5);
    EXPECT_FALSE(ch0->collapsed);

    // A rebuild keeps a folded channel folded and replaces, not adds.
    grid.Expand(ch0, TVE_COLLAPSE);
    SetTypes(14, 15);
    m.InsertChannelItems(&grid, outputs);
    // The rebuild replaces the channel nodes, so the pointer has to be fetched again and the old
    // ch0 and ch1 must not be used any more.
    ch0 = outputs->firstChild;
    EXPECT_STREQ(ch0->item.pszText, "Ch0 (Frequency output)");
    EXPECT_TRUE(ch0->collapsed);
    // Folding is carried over per channel: Ch1 was open before and stays open.
    EXPECT_FALSE(ch0->nextSibling->collapsed);
    EXPECT_EQ(ch0->nextSibling->nextSibling, nullptr);

    // Values through the grid's value members: duty cycle of Ch1 in the force set.
    ASSERT_EQ(m.SetupValueEditor(&grid, TwoChannelModule::ForceValue, 1, 30), 0);
    // The setup call passes the limits through the grid's members. The test then plays the editor
    // by setting m_nValue before the value is stored.
    EXPECT_EQ(grid.m_nMin, -100);
    EXPECT_EQ(grid.m_nMax, 100);
    grid.m_nValue = -100;
    ASSERT_EQ(m.StoreEditedValue(&grid, TwoChannelModule::ForceValue, 1, 30), 0);
    EXPECT_EQ((m_rec->channelTable[5].forceValue >> 16) & 0xFFFF, 0x8000);
    std::string text;
    // The formatter gets only the node, so it finds channel and row in the owner data. This node
    // is the duty cycle, the first row of Ch1.
    m.FormatForceValue(text, ch0->nextSibling->firstChild);
    EXPECT_EQ(text, "-100 %");
    // Here 0 means success and 1 means refusal.
    EXPECT_EQ(m.SetupValueEditor(&grid, 0, 1, 118), 1);
    EXPECT_EQ(m.StoreEditedValue(&grid, 0, 1, 118), 1);
}

TEST_F(TwoChannelModuleTest, ExtendedRowsAreShownByTheirRules)
{
    CPropListCtrl grid;
    grid.InsertColumn(0, "Parameter", 200);
    TwoChannelModule m(m_rec.get());
    SetTypes(0, 8);
    PropListNode *parent = addHeading(grid, 99);
    // The parent names the channel whose settings are inserted. With Ch0, which has type 0, the
    // seven integer rows would show instead of the five float ones.
    parent->ownerData[TwoChannelModule::kOwnerChannel] = 1;
    m.InsertExtendedItems(&grid, parent);
    int rows = 0, shown = 0;
    for (PropListNode *row = parent->firstChild; row; row = row->nextSibling, ++rows) {
        EXPECT_EQ(row->ownerData[TwoChannelModule::kOwnerGroup], 30u);
        // All twelve rows are inserted whatever the type; this call then sets the visibility of
        // each, so a type change needs no rebuild.
        m.ShowParameterNode(&grid, row, nullptr);
        shown += row->visible ? 1 : 0;
    }
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(shown, 5) << "a velocity channel shows only the float settings";
    EXPECT_EQ(parent->firstChild->item.iImage, 7);
    // A row of another group is left alone.
    EXPECT_EQ(m.ShowParameterNode(&grid, parent, nullptr), 0);
}

} // namespace
