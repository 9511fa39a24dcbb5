// Parameter and channel description blocks as terminals send them, decoded into the catalogue
// supplement; malformed blocks must never be read past their end.
#include "terminal/online/qzvdescriptors.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A simple value descriptor: width code, format, flags, then the given body.
Bytes simple(int widthCode, int format, int flags, const Bytes &body = {})
{
    Bytes d = {0, std::uint8_t(widthCode << 4), std::uint8_t(format), std::uint8_t(flags)};
    d.insert(d.end(), body.begin(), body.end());
    d[0] = std::uint8_t(d.size() - 2);
    return d;
}

void addText(Bytes &d, const std::string &text)
{
    d.insert(d.end(), text.begin(), text.end());
    d.push_back(0);
}

// An item of the heap with its texts and children, freed at the end of the test.
struct OwnedItem
{
    ParamItem *item = NewParamItem();
    OwnedItem() = default;
    OwnedItem(const OwnedItem &) = delete;
    OwnedItem &operator=(const OwnedItem &) = delete;
    ~OwnedItem() { FreeParamItem(item); }
};

// A structure whose members are structures again, nested as deep as the bytes allow.
Bytes nestedStructure(int depth)
{
    Bytes d = simple(3, 2, 0);
    for (int level = 0; level < depth; ++level) {
        Bytes outer = {0, 0, 65, 1, 0, 7};
        addText(outer, "M");
        outer.insert(outer.end(), d.begin(), d.end());
        const std::size_t length = outer.size() - 2;
        outer[0] = std::uint8_t(length & 0xFF);
        outer[1] = std::uint8_t((length >> 8) & 0xF);
        d = outer;
    }
    return d;
}

TEST(ParamDescriptorTest, StructureMembersTakeTheirPlaceAndText)
{
    SetParamText(700, "Speed");
    const Bytes member = simple(3, 2, 0);
    Bytes d = {0, 0, 65, 2, 0, 3, 11, 14};
    addText(d, "");
    d.insert(d.end(), member.begin(), member.end());
    addText(d, "Limit");
    d.insert(d.end(), member.begin(), member.end());
    d[0] = std::uint8_t(d.size() - 2);

    const OwnedItem owned;
    ParamItem &item = *owned.item;
    item.number = 700;
    item.byteOffset = 4;
    item.channel = 3;
    EXPECT_EQ(ParseParamDescriptor(d.data(), d.size(), &item), int(d.size()));
    ASSERT_EQ(item.childCount, 2);
    const ParamItem &second = item.children[1];
    EXPECT_EQ(second.byteOffset, 5); // first bit 11: the next byte, bit 3
    EXPECT_EQ(second.bitOffset, 3);
    EXPECT_EQ(second.bitWidth, 4);
    EXPECT_EQ(second.channel, 3);
    EXPECT_EQ(second.number, 1 - 256 * 700);
    EXPECT_STREQ(item.children[0].text, "Speed (0)");
    EXPECT_EQ(GetParamText(0, 1 - 256 * 700), "Limit");
    EXPECT_EQ(GetParamFormat(0, 700), 65);
}

// Members have no children: a structure inside a member, or a parameter number whose members'
// numbers would not fit, is taken without descending (no runaway numbers, no deep recursion).
TEST(ParamDescriptorTest, NestedStructuresAndFarNumbersStayOneLevelDeep)
{
    const Bytes nested = nestedStructure(500); // about 4000 bytes, as long as a descriptor can be
    for (const int number : {720, INT_MAX / 200, -INT_MAX / 200, INT_MIN}) {
        SCOPED_TRACE(number);
        const OwnedItem owned;
        owned.item->number = number;
        const int used = ParseParamDescriptor(nested.data(), nested.size(), owned.item);
        EXPECT_EQ(used, int(nested.size()));
        if (number != 720) {
            EXPECT_EQ(owned.item->childCount, 0);
            continue;
        }
        ASSERT_EQ(owned.item->childCount, 1);
        EXPECT_EQ(owned.item->children[0].number, -256 * 720);
        EXPECT_EQ(owned.item->children[0].childCount, 0);
        EXPECT_EQ(GetParamFormat(0, -256 * 720), 65);
    }
}

TEST(ParamDescriptorTest, ValueRangesByWidthAndSign)
{
    struct Case
    {
        int widthCode, format;
        Bytes body;
        std::string range;
    };
    const Case cases[] = {
        {6, 11, {0xFB, 0xFF, 0xFF, 0xFF, 0x9C, 0xFF, 0xFF, 0xFF, 100, 0, 0, 0}, "-5 -100-100"}, // signed 32 bits
        {4, 2, {0x10, 0x27, 0, 0, 0xFF, 0xFF}, "10000 0-65535"},                                 // unsigned 16 bits
        {0, 2, {1, 0, 1}, "1 0-1"},                                                             // one bit
        {3, 1, {0xFE, 0x80, 0x7F}, "-2 -128-127"},                                              // signed byte
    };
    int p = 710;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        const Bytes d = simple(c.widthCode, c.format, 0xC0, c.body);
        ParamItem item;
        item.number = ++p;
        ParseParamDescriptor(d.data(), d.size(), &item);
        EXPECT_EQ(GetParamRange(0, p), c.range);
    }
}

TEST(ParamDescriptorTest, ValueTextsAndUnitSection)
{
    Bytes body = {3, 7};
    addText(body, "Stop");
    addText(body, "Run");
    const Bytes unit = {0, 0, 0, 1, 2, 0xFF, 1, 1, 9, 0x0A, 4, 1};
    body.insert(body.end(), unit.begin(), unit.end());
    addText(body, "mA");
    const Bytes d = simple(3, 2, 2, body);
    ParamItem item;
    item.number = 720;
    ParseParamDescriptor(d.data(), d.size(), &item);
    EXPECT_EQ(GetParamValueText(0, 720, 3), "Stop");
    EXPECT_EQ(GetParamValueText(0, 720, 7), "Run");
    EXPECT_EQ(GetUnitSelector(64, 720), "720, 1, 2, -1, 1");
    EXPECT_EQ(GetUnitEntryText(720, 9), "2, 4, 1, \"mA\"");
}

TEST(ChannelInformationTest, TextsFormatsAndChannelTypes)
{
    ModuleRecord *rec = CreateModule(-1);
    rec->inputCount = 2;
    rec->inputBits = 16;
    rec->outputCount = 1;
    rec->outputBits = 8;
    InitChannelTable(rec);
    rec->channelTable[1].format = 4;
    Bytes buffer = {2, 1, 0, 0, 0, 0, 0, 0};
    auto add = [&buffer](int index, const std::string &text, const Bytes &descriptor) {
        buffer[std::size_t(2 + 2 * index)] = std::uint8_t(buffer.size());
        addText(buffer, text);
        buffer.insert(buffer.end(), descriptor.begin(), descriptor.end());
    };
    add(0, "Pressure", simple(4, 9, 0));
    add(1, "Flow", simple(4, 0, 0)); // format 0 keeps the catalogue's
    add(2, "Valve", simple(3, 2, 0));
    DecodeChannelInformation(buffer.data(), buffer.size(), rec, 5);
    EXPECT_EQ(rec->channelTable[0].channelType, -(256 * 5 + 0));
    EXPECT_EQ(rec->channelTable[2].channelType, -(256 * 5 + 2));
    EXPECT_EQ(rec->channelTable[0].format, 9);
    EXPECT_EQ(rec->channelTable[1].format, 4);
    EXPECT_EQ(GetChannelText(-(256 * 5 + 2)), "Valve");
    FreeModule(rec);
}

// Blocks cut short, with lengths and offsets that point anywhere: decoded without reading past
// the bytes received (run under a memory checker to see a stray read).
TEST(ChannelInformationTest, MalformedBlocksStayInsideTheBuffer)
{
    std::mt19937 random(4711);
    ModuleRecord *rec = CreateModule(-1);
    rec->inputCount = 8;
    rec->inputBits = 8;
    rec->outputCount = 8;
    rec->outputBits = 64;
    InitChannelTable(rec);
    for (int round = 0; round < 2000; ++round) {
        const std::size_t size = random() % 120;
        std::vector<std::uint8_t> bytes(size);
        for (auto &b : bytes)
            b = std::uint8_t(random());
        // Exact-size copies so that a read past the end leaves the allocation.
        auto *exact = new std::uint8_t[size ? size : 1];
        std::copy(bytes.begin(), bytes.end(), exact);
        ParamItem item;
        item.number = 900 + round % 50;
        ParseParamDescriptor(exact, size, &item);
        FreeParamItemArray(item.children, item.childCount);
        item.children = nullptr;
        item.childCount = 0;
        ParseChannelDescriptor(exact, size, &rec->channelTable[round % 16]);
        DecodeChannelInformation(exact, size, rec, round % 48);
        delete[] exact;
    }
    // The record the decoder wrote into keeps its layout.
    EXPECT_EQ(rec->inputCount, 8);
    EXPECT_EQ(rec->outputCount, 8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rec->channelTable[i].bits, i < 8 ? 8 : 64);
    FreeModule(rec);
}

} // namespace
