/*
 * Exercises the document that holds a terminal's modules in 48 slots: placing, replacing and
 * deleting them, handing out input and output words, the clipboard, the configuration check,
 * property sheets, commands and the exchange with the terminal. Most tests place records with
 * InsertModule, which allocates words and can refuse; a few use SetModule to set up states
 * directly, without those steps. Online behaviour is driven by hooks in CQZVDocServices that stand
 * for the terminal and the user interface. The slot owner table is read beside the document, as
 * the two have to agree.
 */
#include "configfixture.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvkonfhelpers.h"
#include "terminal/model/qzvuploadjob.h"

#include <QSignalSpy>
#include <cstring>

namespace {

// Builds a record from its file form: type code, input count, bits per input, output count, bits
// per output, first input word, first output word, comment. A start of -1 leaves the choice to the
// document. The caller owns the result until a slot takes it.
ModuleRecord *line(const char *text)
{
    ModuleRecord *rec = ParseModuleRecord(text);
    EXPECT_TRUE(rec) << text;
    return rec;
}

ModuleRecord *catalogue(int typeCode, int subcode = 0)
{
    return CreateModule(configfixture::Index(typeCode, subcode));
}

// Copies the whole table, so one comparison also catches entries that should have gone back to -1.
std::vector<int> owners()
{
    const int *t = GetSlotOwnerTable();
    return std::vector<int>(t, t + kSlotCount);
}

} // namespace

class QZVKonfDocTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        m_doc.OnNewDocument();
    }
    // Inserts and checks the slot it lands in.
    int insert(int slot, ModuleRecord *rec)
    {
        // On success the document owns the record. On -1 it still belongs to the caller, which is
        // why it is freed here.
        int own = m_doc.InsertModule(slot, rec);
        if (own == -1)
            FreeModule(rec);
        return own;
    }
    CQZVKonfDoc m_doc;
};

TEST_F(QZVKonfDocTest, GetModuleOutsideTheSlots)
{
    // Slots run from 0 to 47, so 48 is the first index past the end.
    EXPECT_EQ(m_doc.GetModule(48), nullptr);
    EXPECT_EQ(m_doc.GetModule(-1), nullptr);
    EXPECT_EQ(m_doc.GetModule(5), nullptr);
    EXPECT_EQ(m_doc.InsertModule(-1, nullptr), -1);
    // A record placed again at its own slot stays alive.
    ModuleRecord *rec = ParseModuleRecord("10,8,1,0,0,5,-1,\"\"");
    ASSERT_EQ(m_doc.InsertModule(3, rec), 3);
    // The record's own word 5 must not count as taken by somebody else, or its start would move.
    ASSERT_EQ(m_doc.InsertModule(3, rec), 3);
    EXPECT_EQ(m_doc.GetModule(3), rec);
    EXPECT_EQ(rec->iwStart, 5);
}

TEST_F(QZVKonfDocTest, InputWordsAreAllocatedFirstFit)
{
    struct Step
    {
        int slot;
        const char *module;
        int iwStart; // -2: insertion fails
    };
    // The steps build on each other in one document. Words are count times bits, rounded up to 16
    // bits: 64 * 32 = 2048 bits are 128 words, here 4 to 131. After step 5 words 0 to 255 are all
    // taken, so step 6 has to fail, while step 7 starts at 300, beyond every range in use.
    const Step steps[] = {
        {0, "10,32,1,0,0,-1,-1,\"\"", 0},     // two words at the default start of codes 1-63
        {1, "10,32,1,0,0,-1,-1,\"\"", 2},
        {2, "10,0,0,8,1,-1,-1,\"\"", -1},     // no inputs
        {3, "10,64,32,0,0,-1,-1,\"\"", 4},    // 128 words
        {4, "10,64,30,0,0,-1,-1,\"\"", 132},  // 120 words: 132..251
        {5, "130,4,16,0,0,-1,-1,\"\"", 252},  // code 130 starts at 64 and moves up past each range
        {6, "130,4,16,0,0,-1,-1,\"\"", -2},   // nothing left: wraps to 0 and gives up at 64
        {7, "10,1,16,0,0,300,-1,\"\"", 300}, // past the end without a collision: kept
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.module);
        m_messages.clear();
        int own = insert(s.slot, line(s.module));
        if (s.iwStart == -2) {
            EXPECT_EQ(own, -1);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0].text, "Cannot insert module, no free IW available.");
            EXPECT_EQ(m_messages[0].type, QZVMsg::IconStop);
            // A refused module must leave its slot empty.
            EXPECT_EQ(m_doc.GetModule(s.slot), nullptr);
        } else {
            ASSERT_EQ(own, s.slot);
            EXPECT_EQ(m_doc.GetModule(s.slot)->iwStart, s.iwStart);
            EXPECT_TRUE(m_messages.empty());
        }
    }
}

TEST_F(QZVKonfDocTest, CollisionsAreFoundInTheirOwnWords)
{
    ASSERT_EQ(m_doc.GetModule(7), nullptr);
    ModuleRecord *rec = line("10,8,1,0,0,5,-1,\"\"");
    // Set by hand so that the ranges differ: input words 4 and 5, output words 10 to 12. A search
    // that looked at the wrong kind would give itself away.
    rec->iwStart = 4;
    rec->iwWords = 2;
    rec->owStart = 10;
    rec->owWords = 3;
    m_doc.SetModule(7, rec);
    int end = 0;
    // The first argument is the slot after which the search starts, so -1 covers them all. The end
    // returned is the first word behind the range found, 4 + 2 = 6, where an allocation can go on.
    EXPECT_EQ(m_doc.FindInputCollision(-1, 5, 1, &end), 7);
    EXPECT_EQ(end, 6);
    EXPECT_EQ(m_doc.FindInputCollision(-1, 10, 3), -1) << "output words are no input collision";
    EXPECT_EQ(m_doc.FindOutputCollision(-1, 12, 4, &end), 7);
    EXPECT_EQ(end, 13);
    EXPECT_EQ(m_doc.FindOutputCollision(-1, 4, 2), -1) << "input words are no output collision";
    EXPECT_EQ(m_doc.FindOutputCollision(7, 10, 3), -1) << "only slots after the one given";
    // Taken out of the slot before it is freed, so the document does not keep a pointer to a dead
    // record.
    m_doc.SetModule(7, nullptr);
    FreeModule(rec);
}

TEST_F(QZVKonfDocTest, RangesPastTheEndStayAndWrappingFindsFreeWords)
{
    // A code-130 module with its default start 64 blocked up to 255 wraps round to word 0.
    ASSERT_EQ(insert(0, line("10,64,32,0,0,64,-1,\"\"")), 0); // 64..191
    ASSERT_EQ(insert(1, line("10,64,16,0,0,192,-1,\"\"")), 1); // 192..255
    // Four words are wanted from 64 on. Slot 0 pushes the start to 192 and slot 1 to 256, which is
    // past the end, so the search goes on at word 0 and takes 0 to 3.
    ASSERT_EQ(insert(2, line("130,4,16,0,0,-1,-1,\"\"")), 2);
    EXPECT_EQ(m_doc.GetModule(2)->iwStart, 0);
    // A given start that collides moves on and wraps round like a default one.
    ASSERT_EQ(insert(3, line("10,16,16,0,0,250,-1,\"\"")), 3);
    // 16 words from 250 hit slot 1, wrap to 0, hit words 0 to 3 of slot 2 and end up at 4.
    EXPECT_EQ(m_doc.GetModule(3)->iwStart, 4);
}

TEST_F(QZVKonfDocTest, OutputWordsFailWithTheirOwnMessage)
{
    ASSERT_EQ(insert(0, line("20,0,0,128,32,-1,-1,\"\"")), 0); // 256 words
    EXPECT_EQ(m_doc.GetModule(0)->owStart, 0);
    // 128 * 32 bits fill all 256 output words, so even one word more is refused.
    EXPECT_EQ(insert(1, line("20,0,0,8,1,-1,-1,\"\"")), -1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "Cannot insert module, no free OW available.");
}

TEST_F(QZVKonfDocTest, FailedReplacementPutsTheOldModuleBack)
{
    ASSERT_EQ(insert(0, line("10,128,32,0,0,0,-1,\"full\"")), 0); // input words 0..255
    ASSERT_EQ(insert(1, line("20,0,0,128,32,-1,-1,\"\"")), 1);     // output words 0..255
    ModuleRecord *old = m_doc.GetModule(0);
    EXPECT_EQ(insert(0, line("20,0,0,8,1,-1,-1,\"\"")), -1);
    // The very same record has to return, not a copy, so pointers to it stay valid.
    EXPECT_EQ(m_doc.GetModule(0), old);
    // The restored module's input words count as taken again; a new input module finds nothing.
    EXPECT_EQ(insert(2, line("10,8,1,0,0,-1,-1,\"\"")), -1);
    // The replaced module's words no longer count for its successor.
    EXPECT_EQ(insert(0, line("10,8,1,0,0,-1,-1,\"new\"")), 0);
    EXPECT_STREQ(m_doc.GetModule(0)->comment, "new");
    EXPECT_EQ(m_doc.GetModule(0)->iwStart, 0);
}

TEST_F(QZVKonfDocTest, ModulesCoveringSeveralSlots)
{
    // Base plate: Child(1) and Child(-1). The slot passed is its left edge.
    ModuleRecord *base = catalogue(30);
    // Entry 1 belongs to Child(1) and entry 2 to Child(-1). The number is subtracted from the base
    // plate's slot: with the plate in 11 they land in 11 - 1 = 10 and 11 + 1 = 12.
    base->coveredSlots[1] = catalogue(10);
    base->coveredSlots[2] = catalogue(20);
    ASSERT_EQ(insert(10, base), 11);
    std::vector<int> expected(kSlotCount, -1);
    // Only covered slots have an owner; the plate's own slot 11 stays at -1.
    expected[10] = expected[12] = 11;
    EXPECT_EQ(owners(), expected);
    EXPECT_EQ(m_doc.GetModule(10)->typeCode, 10);
    EXPECT_EQ(m_doc.GetModule(12)->typeCode, 20);
    EXPECT_EQ(m_doc.GetOwnerSlot(12), 11);

    ASSERT_EQ(insert(0, catalogue(30)), 1);
    EXPECT_EQ(GetSlotOwnerTable()[0], 1);
    EXPECT_EQ(m_doc.GetModule(0), nullptr);

    // A module cannot go where another one's covered slot is.
    EXPECT_EQ(insert(2, catalogue(10)), -1);
    EXPECT_EQ(insert(12, catalogue(10)), -1);
    EXPECT_EQ(m_doc.GetModule(12)->typeCode, 20);

    // Deleting the base plate frees its covered slots and leaves no stale owner entries.
    m_doc.DeleteModule(11);
    EXPECT_EQ(m_doc.GetModule(10), nullptr);
    EXPECT_EQ(m_doc.GetModule(12), nullptr);
    expected.assign(kSlotCount, -1);
    // What remains are the entries of the second plate in slot 1.
    expected[0] = expected[2] = 1;
    EXPECT_EQ(owners(), expected);
}

TEST_F(QZVKonfDocTest, PneumaticInterfaceEndsTheTerminal)
{
    for (int s = 0; s < 8; ++s)
        ASSERT_EQ(insert(s, line("10,8,1,0,0,-1,-1,\"\"")), s);
    // Placing the pneumatic interface removes the modules in 4 to 7 behind it, while those in
    // front of it stay.
    ASSERT_EQ(insert(3, catalogue(64)), 3);
    for (int s = 4; s < kSlotCount; ++s)
        EXPECT_EQ(m_doc.GetModule(s), nullptr) << s;
    EXPECT_TRUE(m_doc.GetModule(2));
}

TEST_F(QZVKonfDocTest, ClipboardTextRoundTrip)
{
    ModuleRecord *base = catalogue(31); // Child(-1) only
    SetModuleComment(base, "two slots");
    base->paramImage[0] = 0x5a;
    ASSERT_EQ(insert(5, base), 5);
    EXPECT_EQ(m_doc.GetModule(6), nullptr);
    std::string text = m_doc.CopyModulesText(6); // the covered row stands for its module
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_EQ(lines, 6);
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    // The record comes first and its parameter bytes follow in hexadecimal on the next line. The
    // allocated start 0 is copied, not the -1 that asks for a default.
    EXPECT_EQ(text.substr(0, 31), "31,2,1,0,0,0,-1,\"two slots\"\r\n5a");

    ASSERT_EQ(m_doc.PasteModules(20, text), 20);
    const ModuleRecord *pasted = m_doc.GetModule(20);
    EXPECT_STREQ(pasted->comment, "two slots");
    EXPECT_EQ(pasted->paramImage[0], 0x5a);
    EXPECT_EQ(pasted->iwStart, 1); // word 0 is taken by the original
    EXPECT_EQ(GetSlotOwnerTable()[21], 20);

    // A record line alone is enough for a paste, without parameter lines or a line end.
    EXPECT_EQ(m_doc.PasteModules(30, "20,0,0,8,1,-1,-1,\"one line\""), 30);
    EXPECT_STREQ(m_doc.GetModule(30)->comment, "one line");
    EXPECT_EQ(m_doc.PasteModules(31, "not a module\r\n"), -1);
    EXPECT_EQ(m_doc.PasteModules(31, ""), -1);

    // A module with a record in its covered slot carries it along.
    ModuleRecord *withSub = catalogue(31);
    withSub->coveredSlots[1] = line("20,0,0,8,1,-1,-1,\"sub\"");
    ASSERT_EQ(insert(40, withSub), 40);
    // The sub-module lies one slot behind its module, so it goes from 41 to 44 when the module
    // goes from 40 to 43.
    ASSERT_EQ(m_doc.PasteModules(43, m_doc.CopyModulesText(40)), 43);
    EXPECT_STREQ(m_doc.GetModule(44)->comment, "sub");
}

TEST_F(QZVKonfDocTest, ConfigurationCheck)
{
    struct Case
    {
        std::vector<std::pair<int, const char *>> modules;
        int message;
        int argument;
    };
    // Tells which rule reports what: no modules, a gap before a module, a second bus node, a
    // module behind the pneumatic interface, a second interface, no bus node, then too many inputs
    // and too many outputs. For the last two the argument is the limit in bytes: 64 * 8 bits are
    // exactly 64 bytes and pass, one more bit gives 4116.
    const Case cases[] = {
        {{}, 4084, 0},
        {{{0, "202,0,0,0,0,-1,-1,\"\""}}, 0, 0},
        {{{2, "202,0,0,0,0,-1,-1,\"\""}}, 4077, 0},
        {{{0, "202,0,0,0,0,-1,-1,\"\""}, {1, "212,0,0,0,0,-1,-1,\"\""}}, 4080, 0},
        {{{0, "202,0,0,0,0,-1,-1,\"\""}, {1, "64,0,0,24,1,-1,-1,\"\""}, {2, "10,8,1,0,0,-1,-1,\"\""}}, 4079, 0},
        {{{0, "202,0,0,0,0,-1,-1,\"\""}, {1, "64,0,0,24,1,-1,-1,\"\""}, {2, "65,0,0,24,1,-1,-1,\"\""}}, 4078, 0},
        {{{0, "10,8,1,0,0,-1,-1,\"\""}}, 4083, 0},
        {{{0, "202,0,0,0,0,-1,-1,\"\""}, {1, "10,64,8,0,0,-1,-1,\"\""}, {2, "10,1,1,0,0,-1,-1,\"\""}}, 4116, 64},
        {{{0, "202,0,0,0,0,-1,-1,\"\""}, {1, "20,0,0,65,8,-1,-1,\"\""}}, 4117, 64},
        {{{0, "202,0,0,0,0,-1,-1,\"\""}, {1, "10,64,8,0,0,-1,-1,\"\""}}, 0, 0},
    };
    for (const Case &c : cases) {
        m_doc.OnNewDocument();
        for (const auto &[slot, text] : c.modules)
            m_doc.SetModule(slot, ParseModuleRecord(text));
        // SetModule only fills the slot, so the owner table has to be brought up to date before
        // the check uses it.
        m_doc.RebuildSlotOwners();
        int argument = 0;
        EXPECT_EQ(m_doc.ValidateConfiguration(&argument), c.message) << c.modules.size();
        EXPECT_EQ(argument, c.argument);
    }
}

TEST_F(QZVKonfDocTest, AlignedAddressTotals)
{
    // EtherNet/IP node: MaxIO 32, AlignIO 2 (16-bit units); the last module counts its exact bits.
    m_doc.SetModule(0, line("212,0,0,0,0,-1,-1,\"\""));
    for (int s = 1; s <= 3; ++s)
        m_doc.SetModule(s, line("10,8,1,0,0,-1,-1,\"\""));
    int argument = 0, in = 0, out = 0;
    EXPECT_EQ(m_doc.CheckConfiguration(&argument, &in, &out), 0);
    // Each module has 8 bits. The first two are rounded up to 16 and the last counts as it is: 16
    // + 16 + 8 = 40 bits, or 5 bytes.
    EXPECT_EQ(in, 40);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(m_doc.GetAddressPaneText(), "I:5 Byte(s), O:0 Byte(s)");
    // The YKV module has virtual IO and adds nothing.
    m_doc.OnNewDocument();
    m_doc.SetModule(0, line("208,1,8,0,0,-1,-1,\"\""));
    in = 0;
    EXPECT_EQ(m_doc.CheckConfiguration(&argument, &in, &out), 0);
    EXPECT_EQ(in, 0);
}

TEST_F(QZVKonfDocTest, CoveredSlotsAreNoGaps)
{
    ASSERT_EQ(insert(0, line("202,0,0,0,0,-1,-1,\"\"")), 0);
    ASSERT_EQ(insert(1, catalogue(30)), 2); // covers 1 and 3, both empty
    int argument = 0;
    EXPECT_EQ(m_doc.ValidateConfiguration(&argument), 0);
    ASSERT_EQ(insert(5, line("10,8,1,0,0,-1,-1,\"\"")), 5);
    // Slot 4 is empty and no module covers it, so this one is a real gap.
    EXPECT_EQ(m_doc.ValidateConfiguration(&argument), 4077);
}

TEST_F(QZVKonfDocTest, Helpers)
{
    // The unit is given in bytes: 2 means steps of 16 bits, so 17 becomes 32 and 32 stays. A unit
    // of 0 switches rounding off.
    EXPECT_EQ(RoundUpToUnits(17, 2), 32);
    EXPECT_EQ(RoundUpToUnits(32, 2), 32);
    EXPECT_EQ(RoundUpToUnits(17, 0), 17);
    EXPECT_EQ(BitsToBytes(17), 3);
    EXPECT_EQ(BitsToBytes(0), 0);
    EXPECT_EQ(GetXdcDataType(16, 1), 0x03);
    EXPECT_EQ(GetXdcDataType(64, 0), 0x15);
    EXPECT_EQ(GetXdcDataType(1, 1), 0x01);
    EXPECT_EQ(GetXdcDataType(1, 0), 0x01);
    EXPECT_EQ(GetXdcDataType(8, 0x100), 0x05); // only the low byte is the sign flag

    ModuleRecord a, b, c, d, e;
    a.typeCode = 10;
    b.typeCode = 140;
    c.typeCode = 202;
    d.typeCode = 183;
    e.typeCode = 250;
    std::vector<ModuleRecord *> grouped;
    GroupModulesByCode(grouped, {&a, &b, nullptr, &c, &d, &e});
    // The result follows the code groups, not the order of the input: 202, 140, 183, 10. The null
    // pointer and code 250 are dropped.
    EXPECT_EQ(grouped, (std::vector<ModuleRecord *>{&c, &b, &d, &a}));

    ParamItem wide, narrow, outside;
    wide.byteOffset = 2;
    wide.bitWidth = 32;
    narrow.bitWidth = 8;
    outside.byteOffset = 62;
    outside.bitWidth = 32;
    std::uint8_t image[64] = {0xAA, 0, 1, 2, 3, 4};
    image[62] = 7;
    SwapParamBytes({&wide, &narrow, &outside}, image);
    // The wide item reverses bytes 2 to 5, so 1, 2, 3, 4 become 4, 3, 2, 1. An item of 8 bits has
    // nothing to swap, and the one at 62 would need bytes up to 65 of an image of 64, so it is
    // skipped.
    EXPECT_EQ(image[0], 0xAA);
    EXPECT_EQ(image[2], 4);
    EXPECT_EQ(image[5], 1);
    EXPECT_EQ(image[62], 7);

    int in = 5, out = 6;
    ModuleRecord ykv;
    ykv.typeCode = 208;
    ykv.catalogIndex = configfixture::Index(208);
    ykv.inputCount = 1;
    ykv.inputBits = 8;
    // The totals are added to, not set, hence the start values 5 and 6. Virtual IO adds nothing
    // although the record has an input of 8 bits, and a null module leaves the totals alone as
    // well.
    GetModuleIOBits(&ykv, &in, &out);
    EXPECT_EQ(in, 5);
    AddModuleIOBytes(nullptr, &in, &out);
    EXPECT_EQ(in, 5);
}

TEST_F(QZVKonfDocTest, ModesLiveInSystemData)
{
    m_doc.m_sysData[2] = 0xFC;
    m_doc.SetFailSafeMode(5);
    // Only the two low bits of the mode are used: 5 & 3 = 1, and 0xFC with 1 gives 0xFD. The other
    // bits of the byte must survive.
    EXPECT_EQ(m_doc.m_sysData[2], 0xFD);
    EXPECT_EQ(m_doc.GetFailSafeMode(), 1);
    m_doc.m_sysData[2] = 0;
    m_doc.SetIdleMode(3);
    // The idle mode sits in bits 4 and 5: 3 << 4 = 0x30.
    EXPECT_EQ(m_doc.m_sysData[2], 0x30);
    EXPECT_EQ(m_doc.GetIdleMode(), 3);
    m_doc.SetForceMode(6);
    EXPECT_EQ(m_doc.GetForceMode(), 2);

    m_doc.m_idleModeMirror = 1;
    SetOnlineMode(true);
    // Online the mirror counts and the 3 in the system data is ignored.
    EXPECT_EQ(m_doc.GetIdleMode(), 1);
    // Being online makes the document report itself as modified without setting the flag, so the
    // report ends with the online mode.
    EXPECT_TRUE(m_doc.IsModified());
    SetOnlineMode(false);
    EXPECT_FALSE(m_doc.IsModified());

    ASSERT_EQ(insert(0, catalogue(202)), 0);
    std::memset(m_doc.m_sysData, 0x11, 8);
    // Removing the bus node in slot 0 also clears the eight bytes of system data.
    m_doc.DeleteModule(0);
    for (std::uint8_t b : m_doc.m_sysData)
        EXPECT_EQ(b, 0);
}

TEST_F(QZVKonfDocTest, VariantChange)
{
    ASSERT_EQ(insert(0, catalogue(10)), 0);
    ASSERT_EQ(insert(1, line("20,0,0,8,1,-1,-1,\"\"")), 1);
    QSignalSpy updates(&m_doc, &CQZVKonfDoc::viewsUpdated);
    // The second variant has 16 one-bit inputs, which still fit into one word.
    m_doc.SetModuleVariant(0, 2);
    ModuleRecord *rec = m_doc.GetModule(0);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->variant, 2);
    EXPECT_EQ(rec->inputCount, 16);
    EXPECT_EQ(rec->iwWords, 1);
    EXPECT_EQ(updates.count(), 1);
    m_doc.SetModuleVariant(0, 9); // no such variant: nothing changes
    EXPECT_EQ(m_doc.GetModule(0)->variant, 2);

    // A variant that finds no free words keeps the module as it was, never deletes it.
    m_doc.OnNewDocument();
    ASSERT_EQ(insert(0, line("20,0,0,2,16,-1,0,\"\"")), 0);    // output words 0..1
    ASSERT_EQ(insert(2, line("20,0,0,126,32,-1,4,\"\"")), 2);  // 4..255
    ASSERT_EQ(insert(1, catalogue(140)), 1);                     // 2 x 16 bit: words 2..3
    ASSERT_EQ(m_doc.GetModule(1)->owStart, 2);
    // A mark to recognise the old settings by; a module built anew from the catalogue would not
    // carry it.
    m_doc.GetModule(1)->channelTable[1].idleValue = 77;
    m_messages.clear();
    // Words 0 and 1 and 4 to 255 belong to the neighbours, so even with the module's own 2 and 3
    // freed there is no room for four.
    m_doc.SetModuleVariant(1, 2); // 4 x 16 bit needs 4 words
    const ModuleRecord *kept = m_doc.GetModule(1);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->variant, 1);
    EXPECT_EQ(kept->outputCount, 2);
    EXPECT_EQ(kept->owStart, 2);
    EXPECT_EQ(kept->channelTable[1].idleValue, 77);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "Cannot insert module, no free OW available.");
}

TEST_F(QZVKonfDocTest, KvrVariantFollowsTheLineTable)
{
    ModuleRecord *kvr = catalogue(195);
    ASSERT_EQ(insert(0, kvr), 0);
    // The idents go to entries 0, 4 and 8 of the table; the zeros between them leave those entries
    // unused.
    ParseKvrIdents(kvr->kvrTable, "01,00,00,00,02,00,00,00,03");
    // A variant of -1 means that the table decides which variant is taken.
    m_doc.SetModuleVariant(0, -1);
    kvr = m_doc.GetModule(0);
    EXPECT_EQ(kvr->variant, 3); // inputs and outputs reach line 3: 12 channels each
    EXPECT_EQ(kvr->inputCount, 12);
    // The table is emptied first, so that no ident of the first step counts towards the second
    // result.
    for (KvrEntry &e : kvr->kvrTable)
        e = KvrEntry();
    ParseKvrIdents(kvr->kvrTable, "01");
    m_doc.SetModuleVariant(0, -1); // only inputs on line 1: "1 input line"
    EXPECT_EQ(m_doc.GetModule(0)->variant, 5);
}

TEST_F(QZVKonfDocTest, MergeOfRefreshedValues)
{
    ASSERT_EQ(insert(0, catalogue(10)), 0);
    ASSERT_EQ(insert(1, catalogue(20)), 1);
    // The insertions may have set the flag; it is cleared to show that the merge sets it.
    m_doc.SetModifiedFlag(false);
    ModuleRecord *up[kSlotCount] = {};
    up[0] = catalogue(10);
    up[0]->diagCode = 3;
    up[0]->channelTable[2].value = 1;
    up[1] = catalogue(10); // a different module: not merged
    up[1]->diagCode = 9;
    QSignalSpy diag(&m_doc, &CQZVKonfDoc::diagnosisChanged);
    QSignalSpy force(&m_doc, &CQZVKonfDoc::forceValuesChanged);
    m_doc.MergeOnlineData(up);
    EXPECT_EQ(up[0], nullptr);
    // The merge takes over all uploaded records, also the one it does not use, and empties the
    // array, so the caller has nothing left to free.
    EXPECT_EQ(up[1], nullptr);
    EXPECT_EQ(m_doc.GetModule(0)->diagCode, 3);
    EXPECT_EQ(m_doc.GetModule(0)->channelTable[2].value, 1);
    // Code 20 in the slot and code 10 from the terminal do not match, so the uploaded diagnosis 9
    // is dropped.
    EXPECT_EQ(m_doc.GetModule(1)->diagCode, 0);
    EXPECT_TRUE(m_doc.IsModified());
    ASSERT_EQ(diag.count(), 1);
    // The signal carries the slot, and there is none for slot 1, where nothing was merged.
    EXPECT_EQ(diag.at(0).at(0).toInt(), 0);
    EXPECT_EQ(force.count(), 1);
}

TEST_F(QZVKonfDocTest, InsertFromTheCatalogue)
{
    // A slot of -1 stands for no selection; the user is asked to choose one and nothing is
    // inserted.
    EXPECT_EQ(m_doc.InsertCatalogModules(-1, {0}), -1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "Select the slot for the module first, please.");
    EXPECT_EQ(m_doc.InsertCatalogModules(0), -1); // no catalogue bar

    std::vector<QZVSheetRequest> sheets;
    CQZVDocServices::instance().runPropertySheet = [&](CQZVKonfDoc &, const QZVSheetRequest &r) { sheets.push_back(r); };
    ASSERT_EQ(m_doc.InsertCatalogModules(0, {configfixture::Index(202)}), 0);
    // Inserting a bus node also loads the system and trace data that the catalogue holds for it.
    EXPECT_EQ(m_doc.m_sysData[2], 0x21); // the bus node's defaults
    EXPECT_EQ(m_doc.m_traceParams[1], 0x02);
    EXPECT_EQ(m_doc.GetModule(0)->paramImage[0], 3);
    m_messages.clear();
    EXPECT_EQ(m_doc.InsertCatalogModules(1, {configfixture::Index(212)}), -1);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "There can be only one master module in the configuration.");

    // A combination fills the covered slots; a module with a second variant opens at page 0.
    ASSERT_EQ(m_doc.InsertCatalogModules(2, {30, 10, 11}), 3);
    EXPECT_EQ(m_doc.GetModule(2)->typeCode, 10);
    EXPECT_EQ(m_doc.GetModule(4)->typeCode, 20);
    EXPECT_EQ(m_doc.GetModule(2)->paramImage[2], 5); // its catalogue defaults
    ASSERT_EQ(m_doc.InsertCatalogModules(5, {configfixture::Index(195)}), 5);
    // The bus node and the combination inserted before asked for no sheet, so this is the only
    // request.
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].slot, 5);
    EXPECT_EQ(sheets[0].startPage, 1);
    EXPECT_EQ(sheets[0].pages, (std::vector<QZVPage>{QZVPage::Module, QZVPage::Kvr, QZVPage::Parameters,
                                                     QZVPage::Idle, QZVPage::FailSafe}));
    EXPECT_EQ(sheets[0].caption, "Module #5");
}

TEST(SysMenu, CodesAfterTheFirstCharacterAndAfterEachComma)
{
    struct Case
    {
        const char *menu;
        bool idle, failSafe;
    };
    const Case cases[] = {
        {"D,FO,F,ID,I,P", true, true}, {"D,F,I,P", false, true}, {"FO,ID,P", true, false},
        {"F,I,P", false, false},   // the text's first character starts no code
        {"ID,P", false, false},    {"xF", false, true}, {"xID", true, false}, {"D,FX", false, true},
        {"D,F", false, true},      {"D,I", false, false}, {"", false, false}, {"D,", false, false},
    };
    for (const Case &c : cases) {
        // Preset to the opposite of what is expected, so a switch that the function leaves unset
        // fails the test, even for an empty text.
        bool idle = !c.idle, failSafe = !c.failSafe;
        GetSysMenuSwitches(c.menu, idle, failSafe);
        EXPECT_EQ(idle, c.idle) << c.menu;
        EXPECT_EQ(failSafe, c.failSafe) << c.menu;
    }
}

TEST_F(QZVKonfDocTest, PropertySheetPages)
{
    using P = std::vector<QZVPage>;
    ASSERT_EQ(insert(1, catalogue(10)), 1);
    // No bus node: both idle and fail-safe pages.
    EXPECT_EQ(m_doc.GetModuleSheet(1, 1).pages, (P{QZVPage::Module, QZVPage::Parameters, QZVPage::Idle, QZVPage::FailSafe}));
    // PROFIBUS node, SysMenu "D,FO,F,ID,I,P": both.
    ASSERT_EQ(insert(0, catalogue(202)), 0);
    EXPECT_EQ(m_doc.GetModuleSheet(1, 1).pages.size(), 4u);
    // EtherNet/IP node, SysMenu "FO,ID,P": idle only.
    m_doc.DeleteModule(0);
    ASSERT_EQ(insert(0, catalogue(212)), 0);
    EXPECT_EQ(m_doc.GetModuleSheet(1, 1).pages, (P{QZVPage::Module, QZVPage::Parameters, QZVPage::Idle}));
    EXPECT_EQ(m_doc.GetSystemSheet().busNodeCatalog, configfixture::Index(212));
    EXPECT_EQ(m_doc.GetSystemSheet().pages, (P{QZVPage::Parameters, QZVPage::Trace}));

    // A faulted module opens on its third page offline too.
    m_doc.GetModule(1)->diagCode = 4;
    // The fault wins over the page asked for: 1 and 0 both end at 2. Once the fault is gone, the
    // requested page is used again.
    EXPECT_EQ(m_doc.GetModuleSheet(1, 1).startPage, 2);
    EXPECT_EQ(m_doc.GetModuleSheet(1, 0).startPage, 2);
    m_doc.GetModule(1)->diagCode = 0;
    EXPECT_EQ(m_doc.GetModuleSheet(1, 0).startPage, 0);

    SetOnlineMode(true);
    // A refresh would copy these from the terminal; here they are set by hand, since no upload
    // runs.
    m_doc.m_capabilities[QZVCap::Diagnosis] = 1;
    m_doc.m_capabilities[QZVCap::Force] = 1;
    m_doc.GetModule(1)->diagCode = 4;
    QZVSheetRequest online = m_doc.GetModuleSheet(1, 1);
    // Online, diagnosis and force take the place of the parameter, idle and fail-safe pages.
    EXPECT_EQ(online.pages, (P{QZVPage::Module, QZVPage::Diagnosis, QZVPage::Force}));
    EXPECT_EQ(online.startPage, 2);
    EXPECT_EQ(m_doc.GetSystemSheet().pages, (P{QZVPage::Trace, QZVPage::Test, QZVPage::Access}));
    EXPECT_EQ(m_doc.GetSystemSheet().caption, "QZV System Settings");
}

TEST_F(QZVKonfDocTest, FreeingAnUploadLeavesNothingBehind)
{
    // A local object, so the hook does not end up in the shared instance that other tests use.
    CQZVDocServices services;
    std::vector<TraceEntry *> freed;
    services.freeTraceEntry = [&freed](TraceEntry *entry) { freed.push_back(entry); };
    int marker = 0;
    TraceEntry *entry = reinterpret_cast<TraceEntry *>(&marker); // only handed to the hook
    QZVUploadJob job;
    job.modules[3] = line("10,8,1,0,0,5,-1,\"\"");
    job.descriptions = new ParamItem[2]();
    job.descriptionCount = 2;
    job.traceEntries[7] = entry;
    services.freeUpload(job);
    // The pointers have to be cleared as well as freed, so that a job released again does not free
    // them twice.
    EXPECT_EQ(job.modules[3], nullptr);
    EXPECT_EQ(job.descriptions, nullptr);
    EXPECT_EQ(job.traceEntries[7], nullptr);
    // Only the entry that was set reaches the hook; empty places in the array are passed over.
    EXPECT_EQ(freed, std::vector<TraceEntry *>{entry});
}

TEST_F(QZVKonfDocTest, CommandsWithoutTheirServicesAreUnavailable)
{
    for (int id : {QZVCmd::SystemSettings, QZVCmd::ActualNominal, QZVCmd::DefaultSettings, QZVCmd::DownloadSettings,
                   QZVCmd::FilePrint, QZVCmd::SaveAsHtml, QZVCmd::ExportL5K}) {
        EXPECT_FALSE(m_doc.IsCommandEnabled(id)) << id;
        EXPECT_FALSE(m_doc.OnCommand(id)) << id;
    }
    EXPECT_TRUE(m_doc.IsCommandEnabled(QZVCmd::CheckConfiguration));
    EXPECT_FALSE(m_doc.IsCommandEnabled(QZVCmd::FileSave));

    int exported = 0;
    CQZVDocServices::instance().exportCommands[QZVCmd::ExportL5K].run = [&](CQZVKonfDoc &) { ++exported; };
    CQZVDocServices::instance().exportCommands[QZVCmd::ExportPowerlink].run = [&](CQZVKonfDoc &) { ++exported; };
    EXPECT_FALSE(m_doc.IsCommandEnabled(QZVCmd::ExportL5K)); // needs an EtherNet/IP node
    ASSERT_EQ(insert(0, catalogue(212)), 0);
    EXPECT_TRUE(m_doc.OnCommand(QZVCmd::ExportL5K));
    // A handler is registered for this export too, but the node in slot 0 is of another kind, so
    // the command stays off and the counter at 1.
    EXPECT_FALSE(m_doc.OnCommand(QZVCmd::ExportPowerlink));
    EXPECT_EQ(exported, 1);

    // A good configuration returns the number of its message here, 4085, where
    // ValidateConfiguration returns 0.
    EXPECT_EQ(m_doc.OnCheckConfiguration(), 4085);
    EXPECT_EQ(m_messages.back().text, "The configuration is ok.");
    EXPECT_EQ(m_messages.back().type, QZVMsg::IconInformation);
    SetOnlineMode(true);
    EXPECT_FALSE(m_doc.IsCommandEnabled(QZVCmd::CheckConfiguration));
    // Refresh also needs an upload hook, and none is set in this test.
    EXPECT_FALSE(m_doc.IsCommandEnabled(QZVCmd::Refresh));
}

TEST_F(QZVKonfDocTest, RefreshFillsTheSlotsFromTheTerminal)
{
    SetParamText(900, "stale");
    CQZVDocServices::instance().runUpload = [](QZVUploadJob &job) {
        EXPECT_EQ(job.operationMask, kUploadRefresh);
        EXPECT_EQ(job.moduleIndex, 48);
        job.modules[0] = ParseModuleRecord("202,0,0,0,0,-1,-1,\"\"");
        job.modules[3] = ParseModuleRecord("10,8,1,0,0,0,-1,\"\"");
        job.sysData[2] = 0x12;
        job.idleMode = 2;
        job.forceMode = 1;
        job.capabilities[QZVCap::Force] = 1;
        return true;
    };
    SetOnlineMode(true);
    QSignalSpy rebuild(&m_doc, &CQZVKonfDoc::onlineRowsRebuildRequested);
    ASSERT_TRUE(m_doc.OnCommand(QZVCmd::Refresh));
    EXPECT_EQ(GetParamText(0, 900), ""); // the supplement was emptied first
    EXPECT_EQ(m_doc.GetModule(3)->typeCode, 10);
    EXPECT_EQ(m_doc.m_sysData[2], 0x12);
    // Bits 4 and 5 of the uploaded 0x12 would give idle mode 1. The 2 shows that the separately
    // reported mode is used while online.
    EXPECT_EQ(m_doc.GetIdleMode(), 2);
    EXPECT_EQ(m_doc.GetForceMode(), 1);
    EXPECT_EQ(m_doc.m_capabilities[QZVCap::Force], 1);
    EXPECT_EQ(rebuild.count(), 1);

    CQZVDocServices::instance().runUpload = [](QZVUploadJob &job) {
        job.modules[1] = ParseModuleRecord("10,8,1,0,0,0,-1,\"\"");
        return false;
    };
    EXPECT_FALSE(m_doc.OnRefresh());
    // The slots are emptied before the upload starts, so after a failure the document is empty and
    // does not show old values as current ones.
    EXPECT_EQ(m_doc.GetModule(3), nullptr); // emptied, and the failed upload's record freed
    EXPECT_EQ(m_doc.GetModule(1), nullptr);
}
