/*
 * Checks module records and parameter items: their text forms, their creation from the catalogue,
 * deep copying, and the limits on what a damaged text may put into them. Most tests build a record
 * from a line, from a catalogue index or from bare identifiers, then read its fields or format it
 * again. Parsing and formatting are tested against each other, so a change to one text form has to
 * be made in both directions. The expected catalogue data comes from the shipped catalogue that
 * the fixture selects.
 */
#include "configfixture.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Lets a failed assertion leave a test without leaking the record. A null record never reaches
// FreeModule, because unique_ptr skips the deleter for null.
struct RecordDeleter
{
    void operator()(ModuleRecord *rec) const { FreeModule(rec); }
};
using Record = std::unique_ptr<ModuleRecord, RecordDeleter>;

// Reads the bytes in a fixed order, so the result does not depend on the host. Each byte is
// widened to unsigned before the shift, because a byte of 0x80 or more shifted by 24 would not fit
// a signed int. For example, ff ff ff 7f gives INT32_MAX.
std::int32_t le32(const std::uint8_t *p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                        | std::uint32_t(p[3]) << 24);
}

float leFloat(const std::uint8_t *p)
{
    // The bits are copied rather than the pointer cast, which avoids both alignment and aliasing
    // trouble.
    std::uint32_t bits = std::uint32_t(le32(p));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

using ModuleRecordTest = ConfigTest;

// The fields are the identity, input count and bits, output count and bits, the IW and OW starts,
// and the comment. The identity packs both codes: 7946 is 31 * 256 + 10, so subcode 31 and type
// code 10.
TEST_F(ModuleRecordTest, ModuleLinesRoundTrip)
{
    struct Case
    {
        const char *line;
        const char *written; // nullptr: the line itself
        int typeCode, subcode, iwStart, owStart;
    };
    // Tabs and blanks are accepted but written back as plain commas. Missing starts become -1. A
    // comment of 31 characters is kept, while one of 32 is dropped entirely rather than cut.
    const Case cases[] = {
        {"10,8,1,0,0,0,-1,\"inputs\"", nullptr, 10, 0, 0, -1},
        {"7946,16,1,0,0,4,-1,\"npn\"", nullptr, 10, 31, 4, -1},
        {"183,3,32,3,32,10,12,\"\"", nullptr, 183, 0, 10, 12},
        {"-1,0,0,0,0,-1,-1,\"\"", nullptr, -1, 0, -1, -1},
        {"10\t8\t1\t0\t0\t0\t-1\t\"tabs\"", "10,8,1,0,0,0,-1,\"tabs\"", 10, 0, 0, -1},
        {"10,\t8,\t1,\t0,\t0,\t2,\t-1,\t\"mixed\"", "10,8,1,0,0,2,-1,\"mixed\"", 10, 0, 2, -1},
        {" 20, 0, 0, 8, 1", "20,0,0,8,1,-1,-1,\"\"", 20, 0, -1, -1},
        {"20,0,0,8,1,-1,3,\"1234567890123456789012345678901\"", nullptr, 20, 0, -1, 3},
        {"20,0,0,8,1,-1,3,\"12345678901234567890123456789012\"", "20,0,0,8,1,-1,3,\"\"", 20, 0, -1, 3},
        {"20,0,0,8,1,-1,3,\"say \"hi\"\"", nullptr, 20, 0, -1, 3},
        {"10,8,1,0,0,2147483647,-5,\"\"", "10,8,1,0,0,-1,-1,\"\"", 10, 0, -1, -1}, // damaged starts
        {"20,0,0,8,1,-1,3,\"Ventil \xe9\xe4 \x80\"", nullptr, 20, 0, -1, 3}, // Windows-1252 bytes kept
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Record rec(ParseModuleRecord(c.line));
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->typeCode, c.typeCode);
        EXPECT_EQ(rec->subcode, c.subcode);
        EXPECT_EQ(rec->iwStart, c.iwStart);
        EXPECT_EQ(rec->owStart, c.owStart);
        EXPECT_EQ(FormatModuleRecord(rec.get()), c.written ? c.written : c.line);
    }
}

// The first five numbers are required: four are refused, while the round-trip test accepts a line
// that stops after five. A negative count, a width of 65 bits or a count of 100000 also refuses
// the line instead of being clamped.
TEST_F(ModuleRecordTest, ModuleLinesThatAreRefused)
{
    for (const char *line : {"", "10,8,1,0", "abc", ",,,,,", "10,-1,1,0,0", "10,8,65,0,0", "10,100000,1,0,0,0,0"})
        EXPECT_EQ(ParseModuleRecord(line), nullptr) << line;
    EXPECT_EQ(ParseModuleRecord(nullptr), nullptr);
}

TEST_F(ModuleRecordTest, ParsedRecordTakesCatalogueDataAndWordCounts)
{
    Record rec(ParseModuleRecord("10,16,1,0,0,-1,-1,\"\""));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->catalogIndex, configfixture::Index(10));
    // The variant is not in the line; it follows from the counts, 16 inputs of 1 bit and no
    // outputs.
    EXPECT_EQ(rec->variant, 2); // "16 x 24V"
    EXPECT_EQ(rec->iwWords, 1);
    ASSERT_TRUE(rec->channelTable);
    EXPECT_EQ(rec->channelTable[0].number, 128);
    EXPECT_EQ(rec->channelTable[0].channelType, 1);
    EXPECT_EQ(rec->channelTable[0].format, 16); // the channel type's format
    EXPECT_EQ(rec->channelTable[15].channelType, -1); // no Channel(143) in the catalogue

    // An unknown type code is still accepted. Its channel table holds the inputs first and then
    // the outputs, each numbered from its own start, so entry 2 is the first output, with 16 bits.
    Record unknown(ParseModuleRecord("99,2,8,1,16,-1,-1,\"\""));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->catalogIndex, -1);
    EXPECT_EQ(unknown->paramBytes, 64);
    EXPECT_EQ(unknown->channelTable[2].number, 0); // output 0 after both inputs
    EXPECT_EQ(unknown->channelTable[2].bits, 16);
}

// The bits of all inputs are added up before rounding to 16-bit words: 17 inputs of 1 bit need 2
// words, and 3 of 32 bits make 96 bits, or 6 words.
TEST_F(ModuleRecordTest, WordCounts)
{
    const int cases[][3] = {{8, 1, 1}, {1, 17, 2}, {0, 8, 0}, {16, 1, 1}, {17, 1, 2}, {3, 32, 6}};
    for (const auto &c : cases) {
        ModuleRecord rec;
        rec.inputCount = c[0];
        rec.inputBits = c[1];
        UpdateIOWordCounts(&rec);
        EXPECT_EQ(rec.iwWords, c[2]) << c[0] << "x" << c[1];
    }
    EXPECT_EQ(UpdateIOWordCounts(nullptr), 0);
}

// Trailing zero bytes are not written, but at least one byte is, so an empty image gives "00".
// Zeros before the last used byte stay, since they hold its position.
TEST_F(ModuleRecordTest, HexBytes)
{
    std::uint8_t image[64] = {};
    EXPECT_EQ(FormatHexBytes(image, 64), "00");
    image[0] = 1;
    EXPECT_EQ(FormatHexBytes(image, 64), "01");
    image[0] = 0x0a;
    image[2] = 0x05;
    EXPECT_EQ(FormatHexBytes(image, 64), "0a 00 05");
    image[63] = 0xff;
    std::string all = FormatHexBytes(image, 64);
    // 64 bytes of two digits and 63 blanks make 191 characters.
    EXPECT_EQ(all.size(), 64u * 3 - 1);

    std::uint8_t back[64];
    std::memset(back, 0x77, sizeof back);
    EXPECT_EQ(ParseHexBytes(back, 64, all.c_str()), 64);
    EXPECT_EQ(std::memcmp(back, image, 64), 0);

    struct Case
    {
        const char *text;
        int read;
        std::uint8_t first, second;
    };
    // A number too large for a byte keeps its low eight bits, so 1ff becomes ff. Reading stops at
    // the first word that is not a number: "12 zz 34" counts 1, and the 34 is lost.
    const Case cases[] = {{"01", 1, 1, 0}, {"", 0, 0, 0}, {"ff 1ff", 2, 0xff, 0xff}, {"12 zz 34", 1, 0x12, 0},
                          {"0x10 20", 2, 0x10, 0x20}, {"a  b", 2, 0x0a, 0x0b}};
    for (const Case &c : cases) {
        // Starting from 9 shows that bytes the text does not reach are cleared, even for an empty
        // text.
        std::uint8_t b[4] = {9, 9, 9, 9};
        EXPECT_EQ(ParseHexBytes(b, 4, c.text), c.read) << c.text;
        EXPECT_EQ(b[0], c.first) << c.text;
        EXPECT_EQ(b[1], c.second) << c.text;
        EXPECT_EQ(b[3], 0) << c.text;
    }
    // More numbers than bytes: the rest is ignored.
    std::uint8_t two[2];
    EXPECT_EQ(ParseHexBytes(two, 2, "01 02 03 04"), 2);

    std::uint8_t dec[2] = {};
    EXPECT_EQ(ParseDecimalBytes(dec, 2, "32, 16"), 2);
    EXPECT_EQ(dec[0], 32);
    EXPECT_EQ(dec[1], 16);
}

// Only outputs have these values. This module has no inputs, so its channel table begins with the
// outputs; an x stands for a channel whose value is not valid.
TEST_F(ModuleRecordTest, IdleAndFailSafeValues)
{
    Record rec(CreateModuleFromIds(99, 0, 0, 0, 3, 16));
    ASSERT_TRUE(rec);
    ChannelEntry *out = rec->channelTable;
    out[0].idleValue = 5;
    out[1].idleValid = 0;
    out[2].idleValue = -7;
    EXPECT_EQ(FormatIdleValues(rec.get()), "5,x,-7");
    EXPECT_EQ(FormatFailSafeValues(rec.get()), "0,0,0");

    Record back(CreateModuleFromIds(99, 0, 0, 0, 3, 16));
    EXPECT_EQ(ParseIdleValues(back.get(), "5,x,-7"), 3);
    EXPECT_EQ(back->channelTable[0].idleValid, 1);
    EXPECT_EQ(back->channelTable[0].idleValue, 5);
    EXPECT_EQ(back->channelTable[1].idleValid, 0);
    EXPECT_EQ(back->channelTable[2].idleValue, -7);
    // A short text leaves the channels it does not reach as they were.
    EXPECT_EQ(ParseFailSafeValues(back.get(), "9223372036854775807"), 1);
    EXPECT_EQ(back->channelTable[0].failSafeValue, INT64_MAX);
    EXPECT_EQ(back->channelTable[1].failSafeValid, 1);
    // Extra elements beyond the outputs are ignored.
    EXPECT_EQ(ParseIdleValues(back.get(), "1,2,3,4,5"), 3);

    Record inputsOnly(CreateModuleFromIds(99, 0, 4, 1, 0, 0));
    EXPECT_EQ(FormatIdleValues(inputsOnly.get()), "");
    EXPECT_EQ(ParseIdleValues(inputsOnly.get(), "1,2"), 0);
}

// A short text changes only the fields it names: after "7" the serial number from the line before
// is still there.
TEST_F(ModuleRecordTest, RevisionText)
{
    ModuleRecord rec;
    EXPECT_EQ(ParseRevision(&rec, "3,123456"), 2);
    EXPECT_EQ(FormatRevision(&rec), "3,123456");
    EXPECT_EQ(ParseRevision(&rec, "7"), 1);
    EXPECT_EQ(rec.revision, 7);
    EXPECT_EQ(rec.serialNumber, 123456);
}

// Identifiers are hexadecimal, so 0a is 10, while byte counts are decimal. Parsing the identifiers
// also fills in the byte counts from the catalogue, with zeros for an unknown identifier.
// Formatting writes all 16 entries.
TEST_F(ModuleRecordTest, KvrLineTable)
{
    KvrEntry table[16] = {};
    EXPECT_EQ(ParseKvrIdents(table, "01,02,00,03,0a"), 5);
    EXPECT_EQ(table[0].inBytes, 1); // JZ-8DI
    EXPECT_EQ(table[0].outBytes, 0);
    EXPECT_EQ(table[1].outBytes, 1); // JZ-8DO
    EXPECT_EQ(table[3].inBytes, 2);  // JZ-16DIO
    EXPECT_EQ(table[3].outBytes, 2);
    EXPECT_EQ(table[4].ident, 10); // not in the catalogue
    EXPECT_EQ(table[4].inBytes, 0);
    EXPECT_EQ(FormatKvrIdents(table), "01,02,00,03,0a,00,00,00,00,00,00,00,00,00,00,00");
    EXPECT_EQ(FormatKvrInBytes(table), "1,0,0,2,0,0,0,0,0,0,0,0,0,0,0,0");

    table[5].orderNumber = 0x554ABC;
    // Above INT32_MAX, so a signed conversion in either direction would show up here.
    table[5].serialNumber = 4000000000u;
    KvrEntry copy[16] = {};
    EXPECT_EQ(ParseKvrOrderNumbers(copy, FormatKvrOrderNumbers(table).c_str()), 16);
    EXPECT_EQ(copy[5].orderNumber, 0x554ABCu);
    EXPECT_EQ(ParseKvrSerialNumbers(copy, FormatKvrSerialNumbers(table).c_str()), 16);
    EXPECT_EQ(copy[5].serialNumber, 4000000000u);
    // Stops at the bad element and returns 2; the 4 after it is not stored.
    EXPECT_EQ(ParseKvrOutBytes(copy, "1,2,zz,4"), 2);
    EXPECT_EQ(copy[1].outBytes, 2);
    EXPECT_EQ(copy[1].inBytes, 0);
    EXPECT_EQ(FormatKvrOutBytes(table), "0,1,0,2,0,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(KvrIdentsDiffer(table, copy, 16), 1);
    EXPECT_EQ(KvrIdentsDiffer(table, table, 16), 0);

    // Line 1 holds modules with 2 and 3 output bytes: the second one covers channels 6 to 8.
    KvrEntry lines[16] = {};
    lines[4] = {1, 0, 2, 0, 0};
    lines[5] = {2, 0, 3, 0, 0};
    int first = 0, last = 0;
    // The two channels of the module before come first, so this one starts at 6 and its three end
    // at 6 + 3 - 1 = 8. With no input bytes the range is -1 to -1.
    GetKvrOutputRange(lines, &lines[5], &first, &last);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 8);
    GetKvrInputRange(lines, &lines[5], &first, &last);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

// Both ways of making the record must give the same defaults, since a saved line does not carry
// them.
TEST_F(ModuleRecordTest, CounterModuleGetsExtendedDefaults)
{
    Record created(CreateModule(configfixture::Index(183)));
    Record parsed(ParseModuleRecord("183,3,32,3,32,0,0,\"counter\""));
    for (ModuleRecord *rec : {created.get(), parsed.get()}) {
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->typeCode, 183);
        EXPECT_EQ(rec->extraDataSize, 112);
        for (int ch = 0; ch < 2; ++ch) {
            // Each channel has its own 64-byte part. The last value checked for the second one
            // ends at 64 + 44 + 4 = 112, which is the recorded size.
            const std::uint8_t *b = rec->customBlock + 64 * ch;
            EXPECT_EQ(le32(b + 0), 0);
            EXPECT_EQ(le32(b + 4), INT32_MAX);
            EXPECT_EQ(le32(b + 8), INT32_MIN);
            EXPECT_TRUE(std::isinf(leFloat(b + 28)) && leFloat(b + 28) > 0);
            EXPECT_TRUE(std::isinf(leFloat(b + 32)) && leFloat(b + 32) < 0);
            EXPECT_EQ(leFloat(b + 44), 1.0f);
        }
    }
    Record other(CreateModule(configfixture::Index(10)));
    EXPECT_EQ(other->extraDataSize, 0);
    EXPECT_EQ(other->customBlock[4], 0);
}

// Index -1 gives an empty record without a channel table, so code that walks the channels must
// expect null.
TEST_F(ModuleRecordTest, CreateModuleFromCatalogue)
{
    Record fresh(CreateModule(-1));
    EXPECT_EQ(FormatModuleRecord(fresh.get()), "-1,0,0,0,0,-1,-1,\"\"");
    EXPECT_EQ(fresh->channelTable, nullptr);

    Record ykv(CreateModule(configfixture::Index(208)));
    EXPECT_EQ(ykv->typeCode, 208);
    EXPECT_EQ(ykv->variant, 1);
    EXPECT_EQ(ykv->inputCount, 1);
    EXPECT_EQ(ykv->inputBits, 8);
    EXPECT_EQ(ykv->paramBytes, 16);

    Record npn(CreateModule(configfixture::Index(10, 31)));
    EXPECT_EQ(npn->subcode, 31);
    EXPECT_EQ(FormatModuleRecord(npn.get()).substr(0, 5), "7946,");
}

// The copy must own its tables: both records go to FreeModule, and a change in one must not appear
// in the other. Not everything is carried over, as the revision starts again at 0.
TEST_F(ModuleRecordTest, CopyModuleCopiesTablesIntoItsOwn)
{
    Record src(CreateModule(configfixture::Index(20, 0)));
    ASSERT_TRUE(src);
    SetModuleComment(src.get(), "copied");
    src->iwStart = 7;
    src->paramImage[3] = 0x42;
    src->channelTable[1].value = 1234;
    // The count is set before InitParamTable, and the counter table is written to only after that
    // call.
    src->counterCount = 2;
    InitParamTable(src.get());
    src->counterTable[1].value = 99;
    src->revision = 5; // not copied
    Record copy(CopyModule(src.get()));
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->comment, "copied");
    EXPECT_EQ(copy->iwStart, 7);
    EXPECT_EQ(copy->paramImage[3], 0x42);
    EXPECT_EQ(copy->channelTable[1].value, 1234);
    ASSERT_EQ(copy->counterCount, 2);
    EXPECT_NE(copy->counterTable, src->counterTable);
    EXPECT_EQ(copy->counterTable[1].value, 99);
    EXPECT_EQ(copy->revision, 0);
    copy->counterTable[1].value = 1;
    EXPECT_EQ(src->counterTable[1].value, 99);
    EXPECT_EQ(CopyModule(nullptr), nullptr);
}

// The setter cuts a long comment to 31 characters, unlike the line parser, which drops it.
TEST_F(ModuleRecordTest, CommentKeepsThirtyOneCharacters)
{
    ModuleRecord rec;
    SetModuleComment(&rec, "123456789012345678901234567890123456");
    EXPECT_EQ(std::string(rec.comment), "1234567890123456789012345678901");
}

// An item is accepted when its width is 1 to 64 bits and it ends within the 512 bits of the image.
// Byte 63, bit 7 and width 1 end at 504 + 7 + 1 = 512 and pass; width 2 ends at 513 and is
// refused.
TEST_F(ModuleRecordTest, ParamItemsStayInsideTheImage)
{
    struct Case
    {
        const char *text;
        bool accepted;
    };
    const Case cases[] = {
        {"1, 64, 0, 0, 8", true},   {"1, 64, 60, 0, 32", true}, {"1, 64, 63, 7, 1", true},
        {"1, 64, 56, 0, 64", true}, {"1, 64, 62, 0, 32", false}, {"1, 64, 64, 0, 1", false},
        {"1, 64, 63, 7, 2", false}, {"1, 64, 0, 0, 0", false},   {"1, 64, 0, 0, 65", false},
        {"1, 64, -1, 0, 8", false}, {"1, 64, 57, 0, 64", false}, {"1, 64, 0, 0", false},
        {"", false},                {"x", false},
    };
    for (const Case &c : cases) {
        ParamItem *item = ParseParamItem(c.text, nullptr);
        EXPECT_EQ(item != nullptr, c.accepted) << c.text;
        // Refused texts arrive here as null.
        FreeParamItem(item);
    }
    // The module form has no channel field; the item gets channel 64.
    ParamItem *module = ParseModuleParamItem("7, 4, 0, 48");
    ASSERT_TRUE(module);
    EXPECT_EQ(module->channel, 64);
    EXPECT_EQ(module->byteOffset, 4);
    FreeParamItem(module);
    EXPECT_EQ(ParseModuleParamItem("7, 62, 0, 32"), nullptr);
}

// A child adds its offsets to the parent's and takes over the parent's channel and read-only flag,
// whatever channel its own text names.
TEST_F(ModuleRecordTest, ChildItemsAreRelativeToTheirParent)
{
    ParamItem parent;
    parent.byteOffset = 10;
    parent.bitOffset = 6;
    parent.channel = 129;
    parent.readOnly = 1;
    ParamItem *child = ParseParamItem("122, 0, 1, 3, 1", &parent);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->byteOffset, 12); // 10 + 1, and 6 + 3 = 9 bits carry one byte
    EXPECT_EQ(child->bitOffset, 1);
    EXPECT_EQ(child->channel, 129);
    EXPECT_EQ(child->readOnly, 1);
    child->SetText("own");
    std::string text;
    GetParamItemText(text, 0, child, false);
    EXPECT_EQ(text, "own");

    // The copy has its own text buffer, because both items are freed.
    ParamItem *copy = CopyParamItem(child);
    EXPECT_NE(copy->text, child->text);
    EXPECT_STREQ(copy->text, "own");
    FreeParamItem(child);
    FreeParamItem(copy);

    // A sub-entry's numbers can be anything an int holds: far places are refused, not wrapped.
    const char *const far[] = {"1, 0, 2147483647, 0, 8", "1, 0, 0, 2147483647, 8", "1, 0, 2147483600, 2147483647, 8",
                               "1, 0, -11, 0, 8", "1, 0, 0, -7, 8"};
    for (const char *text : far)
        EXPECT_EQ(ParseParamItem(text, &parent), nullptr) << text;
    ParamItem *last = ParseParamItem("1, 0, 52, 9, 1", &parent); // 10 + 52 + (6 + 9) / 8 = 63, bit 7
    ASSERT_TRUE(last);
    EXPECT_EQ(last->byteOffset, 63);
    EXPECT_EQ(last->bitOffset, 7);
    FreeParamItem(last);

    // Without a text of its own the item takes the catalogue's, and failing that a name built from
    // letter and number.
    ParamItem plain;
    plain.number = 1;
    GetParamItemText(text, 0, &plain, true);
    EXPECT_EQ(text, "Input filter");
    plain.number = 777;
    GetParamItemText(text, 'B', &plain, true);
    EXPECT_EQ(text, "ParamB777");
}
