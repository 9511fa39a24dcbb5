/*
 * Checks how a terminal configuration is read from and written to its INI-style text, and how the
 * binary controller image is laid out. Fixture files are opened, saved and compared byte for byte;
 * small texts written on the spot cover odd or damaged input. A fixed clock replaces the real one,
 * as saved files would otherwise differ from run to run. Messages shown to the user collect in
 * m_messages of the base fixture, and m_answer sets the reply, so tests can tell silent defaults,
 * warnings and refusals apart.
 */
#include "configfixture.h"

#include "terminal/model/modulecatalog.h"
#include "terminal/model/modulerecord.h"
#include "terminal/model/qzvconfigfile.h"
#include "terminal/model/qzvkonfdoc.h"
#include "terminal/model/qzvuploadjob.h"

#include "platform/privateprofile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

namespace {

// An unreadable file gives a marker text instead of an empty string, so a comparison can tell a
// file that is missing from one that is empty.
std::string readBytes(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    QByteArray data = f.readAll();
    return std::string(data.constData(), std::size_t(data.size()));
}

// Opened without text mode, so line ends reach the disk exactly as given, which the tests with LF
// and lone CR need. A failed ASSERT leaves only this helper; the calling test carries on.
void writeBytes(const std::string &path, const std::string &bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
}

std::string fixture(const char *name)
{
    return configfixture::SourceDir() + "/terminal/model/tests/data/" + name;
}

// Time returned to the code under test. Tests may change it before a save; SetUp puts the start
// value back for the next one.
std::int64_t g_now = 1700000000;
std::int64_t fixedClock()
{
    return g_now;
}

} // namespace

class QZVConfigFileTest : public ConfigTest
{
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        // Must come before any save, since the round trips compare whole files. TearDown passes
        // nullptr to take the clock out again.
        SetConfigFileClock(&fixedClock);
        g_now = 1700000000;
        m_doc.OnNewDocument();
    }
    void TearDown() override
    {
        SetConfigFileClock(nullptr);
        ConfigTest::TearDown();
    }
    std::string temp(const char *name) const { return m_dir.path().toStdString() + "/" + name; }

    // Opens a fixture, saves it again and expects the very same bytes.
    void expectRoundTrip(const char *name)
    {
        // The ASSERTs end only this helper, not the test that called it.
        ASSERT_TRUE(m_doc.OnOpenDocument(fixture(name))) << name;
        std::string out = temp(name);
        ASSERT_TRUE(m_doc.OnSaveDocument(out)) << name;
        EXPECT_EQ(readBytes(out), readBytes(fixture(name))) << name;
        // The streamed text is evaluated only when the expectation fails, that is when the list
        // has an entry, so front() is not called on an empty list.
        EXPECT_TRUE(m_messages.empty()) << name << ": " << m_messages.front().text;
    }

    // Declared before m_doc, so the document is destroyed first and the folder removed after it.
    QTemporaryDir m_dir;
    CQZVKonfDoc m_doc;
};

TEST_F(QZVConfigFileTest, MultiSlotModules)
{
    expectRoundTrip("multislot.qzv");
    // The round trip ended with a save to a temporary path, so the fixture is opened once more
    // before path and modified flag are checked.
    ASSERT_TRUE(m_doc.OnOpenDocument(fixture("multislot.qzv")));
    EXPECT_FALSE(m_doc.IsModified());
    EXPECT_EQ(m_doc.GetPathName(), fixture("multislot.qzv"));
    // An entry names the slot of the module that covers this slot, or is -1. The module in slot 2
    // covers 1 and 3, the one in slot 4 covers 5.
    const int *owner = GetSlotOwnerTable();
    EXPECT_EQ(owner[1], 2);
    EXPECT_EQ(owner[3], 2);
    EXPECT_EQ(owner[5], 4);
    EXPECT_EQ(owner[0], -1);
    EXPECT_STREQ(m_doc.GetModule(1)->comment, "left sub");
    EXPECT_EQ(m_doc.GetModule(1)->revision, 2);
    EXPECT_EQ(m_doc.GetModule(1)->serialNumber, 1001);
    EXPECT_EQ(m_doc.GetModule(2)->catalogIndex, 30);
    // Slot 3 is covered by the module in slot 2 but holds no sub-module, so it has an owner and
    // still no record.
    EXPECT_EQ(m_doc.GetModule(3), nullptr);
    EXPECT_EQ(m_doc.GetModule(5)->paramImage[1], 7);
    EXPECT_EQ(m_doc.m_sysData[2], 0x21);
    EXPECT_EQ(m_doc.m_traceParams[1], 2);
}

TEST_F(QZVConfigFileTest, CounterModuleCustomBlock)
{
    // With all 32 bits set the signed form is -1, which cannot be mistaken for the unsigned
    // 4294967295.
    g_now = 0xFFFFFFFF; // the low 32 bits are written as a signed number
    expectRoundTrip("counter.qzv");
    const ModuleRecord *counter = m_doc.GetModule(1);
    ASSERT_TRUE(counter);
    EXPECT_EQ(counter->extraDataSize, 112);
    EXPECT_EQ(counter->customBlock[4], 0xe8); // upper count limit of Ch0: 1000
    // Low byte first: 0x03 * 256 + 0xe8 = 768 + 232 = 1000.
    EXPECT_EQ(counter->customBlock[5], 0x03);
    // Offset 64 + 47 = 111 is the last of the 112 bytes, so a block cut short would show here.
    EXPECT_EQ(counter->customBlock[64 + 47], 0x3f);
    EXPECT_EQ(counter->paramImage[6], 0x84);
    EXPECT_EQ(m_doc.GetModule(0)->paramImage[15], 0x10);
    EXPECT_EQ(m_doc.GetModule(0)->iwStart, 128);
}

TEST_F(QZVConfigFileTest, KvrLineTable)
{
    g_now = 0;
    expectRoundTrip("kvr.qzv");
    const ModuleRecord *kvr = m_doc.GetModule(1);
    ASSERT_TRUE(kvr);
    EXPECT_EQ(kvr->variant, 2);
    EXPECT_EQ(kvr->kvrTable[1].ident, 2);
    EXPECT_EQ(kvr->kvrTable[1].outBytes, 1); // from the catalogue's JZ module
    EXPECT_EQ(kvr->kvrTable[4].inBytes, 2);

    // While online the save also writes the line details the terminal reported.
    SetOnlineMode(true);
    plat::IniFile file;
    // Entry 4 of the table appears as the fifth number in each list below. Serial numbers are
    // written in decimal, order numbers in hexadecimal without a prefix: 0xABC becomes ABC.
    m_doc.GetModule(1)->kvrTable[4].serialNumber = 987;
    m_doc.GetModule(1)->kvrTable[4].orderNumber = 0xABC;
    WriteModules(m_doc, file);
    EXPECT_EQ(file.get(kConfigSection, "KVR_IN1"), "1,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(file.get(kConfigSection, "KVR_OUT1"), "0,1,0,0,2,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(file.get(kConfigSection, "KVR_SN1"), "0,0,0,0,987,0,0,0,0,0,0,0,0,0,0,0");
    EXPECT_EQ(file.get(kConfigSection, "KVR_VALTAROSN1"), "0,0,0,0,ABC,0,0,0,0,0,0,0,0,0,0,0");
    // The position counts as well as the value, because a saved file has to keep its key order.
    EXPECT_EQ(file.keys(kConfigSection)[8], "KVR_IN1"); // right after KVR_1
}

TEST_F(QZVConfigFileTest, TraceAndSystemData)
{
    expectRoundTrip("trace.qzv");
    const ModuleRecord *valves = m_doc.GetModule(1);
    ASSERT_TRUE(valves);
    EXPECT_EQ(valves->channelTable[0].idleValue, 5);
    // Validity is stored apart from the value, so a channel without an idle value differs from one
    // whose idle value is 0.
    EXPECT_EQ(valves->channelTable[1].idleValid, 0);
    EXPECT_EQ(valves->channelTable[2].idleValue, -7);
    EXPECT_EQ(valves->channelTable[5].failSafeValid, 0);
    EXPECT_EQ(m_doc.m_traceParams[0], 0xff);
    EXPECT_EQ(m_doc.m_traceParams[7], 0x80);
    // Both modes come from m_sysData[2]: fail-safe from bits 0 and 1, idle from bits 4 and 5. Two
    // modes of 3 therefore mean that all bits of 0x33 are set.
    EXPECT_EQ(m_doc.GetFailSafeMode(), 3);
    EXPECT_EQ(m_doc.GetIdleMode(), 3);
}

TEST_F(QZVConfigFileTest, SystemDataBitsTwoAndThreeAreCleared)
{
    std::string path = temp("sys.qzv");
    writeBytes(path, "[YKVX_IO]\r\nSYS_DATA=00 00 ff\r\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    // Bits 2 and 3 are the mask 0x0C, and 0xFF without 0x0C is 0xF3. Reading clears them here; the
    // direct assignment below sets them again to test the writing side.
    EXPECT_EQ(m_doc.m_sysData[2], 0xF3);
    m_doc.m_sysData[2] = 0xFF;
    plat::IniFile file;
    WriteSystemData(m_doc, file);
    // The text stops at the last byte that is not zero, so eight bytes give only three pairs.
    EXPECT_EQ(file.get(kConfigSection, "SYS_DATA"), "00 00 f3");
    // Writing also corrects the document's own copy, so file and memory agree after a save.
    EXPECT_EQ(m_doc.m_sysData[2], 0xF3);
}

TEST_F(QZVConfigFileTest, ReadingRules)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::vector<int> slots;
        std::vector<std::string> messages;
        bool opens = true; // else it is no configuration and says so
    };
    // Each text gives the slots that must be filled and the exact messages. Opening does not move
    // a module that collides: in "colliding inputs" 32 one-bit channels fill words 0 and 1, module
    // 3 starts at 1, and both stay with a warning. A record cut short is dropped without a
    // message. The garbled text starts with a zero byte, so its length of 40 is given explicitly;
    // as a C string it would be empty.
    const Case cases[] = {
        {"only IO_5", "[YKVX_IO]\r\nIO_5=10,8,1,0,0,0,-1,\"\"\r\n", {5}, {}},
        {"LF lines and lower-case keys", "[ykvx_io]\nio_2=20,0,0,8,1,-1,0,\"\"\n", {2}, {}},
        {"colliding inputs",
         "[YKVX_IO]\r\nIO_1=10,32,1,0,0,0,-1,\"\"\r\nIO_3=10,8,1,0,0,1,-1,\"\"\r\n",
         {1, 3},
         {"Module #3 collides with module #1 in the IW range. Please modify the configuration."}},
        {"colliding outputs at default starts",
         "[YKVX_IO]\r\nIO_0=20,0,0,8,1,-1,-1,\"\"\r\nIO_1=20,0,0,8,1,-1,-1,\"\"\r\n",
         {0, 1},
         {"Module #1 collides with module #0 in the OW range. Please modify the configuration."}},
        {"truncated", "[YKVX_IO]\r\nIO_0=202,0,0,0,0,-1,-1,\"\"\r\nIO_1=10,8,1,0", {0}, {}},
        {"garbled", std::string("\x00\xff[YKVX\r\n=IO_0\r\n]]]\r\nIO_0=\xfe\xfe\r\nPARAM_0=zz", 40), {}, {"Unexpected file format."}, false},
        {"other section only", "[YKV_IO]\r\nIO_0=10,8,1,0,0,0,-1,\"\"\r\n", {}, {"Unexpected file format."}, false},
        {"slots the terminal does not have",
         "[YKVX_IO]\r\nIO_47=10,8,1,0,0,0,-1,\"\"\r\nIO_48=10,8,1,0,0,1,-1,\"\"\r\nio_60=10,8,1,0,0,2,-1,\"\"\r\n"
         "IO_049x=1\r\nIO_61= \r\n",
         {47},
         {"The file holds modules in slots the terminal does not have (48, 60). They are not loaded, and saving the "
          "file drops them."}},
        {"bad values keep defaults",
         "[YKVX_IO]\r\nIO_0=20,0,0,8,1,-1,0,\"\"\r\nPARAM_0=zz\r\nIDLE_0=a,b\r\nREV_0=x\r\nKVR_0=\r\nSYS_DATA=\r\n",
         {0},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows over the whole test, so each case has to start with an empty one.
        m_messages.clear();
        std::string path = temp("case.qzv");
        writeBytes(path, c.text);
        // A refused file leaves the old modules in place; without this reset the garbled case
        // would still show slot 0 of the truncated case before it.
        m_doc.OnNewDocument();
        ASSERT_EQ(m_doc.OnOpenDocument(path), c.opens);
        std::vector<int> occupied;
        for (int s = 0; s < kSlotCount; ++s)
            if (m_doc.GetModule(s))
                occupied.push_back(s);
        EXPECT_EQ(occupied, c.slots);
        std::vector<std::string> texts;
        for (const auto &m : m_messages)
            texts.push_back(m.text);
        EXPECT_EQ(texts, c.messages);
    }
    // The file's IW start is kept even when it collides.
    writeBytes(temp("c.qzv"), cases[2].text);
    // cases[2] here and cases[8] below are picked by position, so a case added further up in the
    // table shifts both.
    m_doc.OnOpenDocument(temp("c.qzv"));
    EXPECT_EQ(m_doc.GetModule(3)->iwStart, 1);
    // Bad values leave the defaults.
    writeBytes(temp("d.qzv"), cases[8].text);
    m_doc.OnOpenDocument(temp("d.qzv"));
    EXPECT_EQ(m_doc.GetModule(0)->paramImage[0], 0);
    EXPECT_EQ(m_doc.GetModule(0)->channelTable[0].idleValid, 0);
}

TEST_F(QZVConfigFileTest, CustomParamWinsOverTheOlderName)
{
    // Both keys fill the same block. CUSTOMPARAM_3 gives one byte and EXTPARAM_3 two, so the
    // second byte shows whether the two were mixed.
    std::string path = temp("ext.qzv");
    writeBytes(path, "[YKVX_IO]\r\nIO_3=183,3,32,3,32,-1,-1,\"\"\r\nCUSTOMPARAM_3=0b\r\nEXTPARAM_3=0a 0a\r\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(m_doc.GetModule(3)->customBlock[0], 0x0b);
    EXPECT_EQ(m_doc.GetModule(3)->customBlock[1], 0); // the whole block comes from CUSTOMPARAM
    writeBytes(path, "[YKVX_IO]\r\nIO_3=183,3,32,3,32,-1,-1,\"\"\r\nEXTPARAM_3=0a 0a\r\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(m_doc.GetModule(3)->customBlock[1], 0x0a);
    // An empty value counts as missing: the older key, or else the module's defaults, stay.
    writeBytes(path, "[YKVX_IO]\r\nIO_3=183,3,32,3,32,-1,-1,\"\"\r\nEXTPARAM_3=0a 0a\r\nCUSTOMPARAM_3=\r\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(m_doc.GetModule(3)->customBlock[1], 0x0a);
    writeBytes(path, "[YKVX_IO]\r\nIO_3=183,3,32,3,32,-1,-1,\"\"\r\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    // Copied out before the next open, which replaces the module that owns the block. The key then
    // holds a single blank, which has to count as empty too.
    std::uint8_t defaults[kCustomBlockSize];
    std::memcpy(defaults, m_doc.GetModule(3)->customBlock, kCustomBlockSize);
    writeBytes(path, "[YKVX_IO]\r\nIO_3=183,3,32,3,32,-1,-1,\"\"\r\nCUSTOMPARAM_3= \r\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    EXPECT_EQ(std::memcmp(m_doc.GetModule(3)->customBlock, defaults, kCustomBlockSize), 0);
}

TEST_F(QZVConfigFileTest, LoneCarriageReturnsAndFilesThatAreNoConfiguration)
{
    std::string path = temp("cr.qzv");
    writeBytes(path, "[YKVX_IO]\rIO_9=10,8,1,0,0,0,-1,\"cr\"\rSYS_DATA=01 02\r");
    // No line feed occurs in the text at all, so both the module and the system data are found
    // only if a lone CR ends a line.
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    ASSERT_NE(m_doc.GetModule(9), nullptr);
    EXPECT_EQ(m_doc.m_sysData[1], 2);
    EXPECT_TRUE(m_messages.empty());

    // Empty, binary and unrelated text: said so, and the document stays as it was.
    const std::string samples[] = {std::string(), std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                                   "Dear user,\nthis is a letter.\n", "[Other]\nA=1\n"};
    for (const std::string &bytes : samples) {
        m_messages.clear();
        const std::string other = temp("other.qzv");
        writeBytes(other, bytes);
        EXPECT_FALSE(m_doc.OnOpenDocument(other)) << bytes;
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].text, "Unexpected file format.");
        // Path and module 9 still come from the file with lone CRs opened above.
        EXPECT_EQ(m_doc.GetPathName(), path);
        EXPECT_NE(m_doc.GetModule(9), nullptr);
        EXPECT_EQ(readBytes(other), bytes);
    }
}

TEST_F(QZVConfigFileTest, OpenFailuresLeaveTheDocumentAlone)
{
    ASSERT_TRUE(m_doc.OnOpenDocument(fixture("trace.qzv")));
    // A successful open leaves the document unmodified, so a flag that is still set afterwards
    // proves that none of the three attempts got as far as resetting it.
    m_doc.SetModifiedFlag(true);
    EXPECT_FALSE(m_doc.OnOpenDocument(temp("missing.qzv")));
    EXPECT_FALSE(m_doc.OnOpenDocument(""));
    EXPECT_FALSE(m_doc.OnOpenDocument(m_dir.path().toStdString())); // a folder
    ASSERT_EQ(m_messages.size(), 3u);
    EXPECT_EQ(m_messages[0].text, "Failed to open document.");
    EXPECT_TRUE(m_doc.GetModule(1));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.GetPathName(), fixture("trace.qzv"));
}

TEST_F(QZVConfigFileTest, SaveKeepsOtherSectionsAndTheCheckCanCancel)
{
    std::string path = temp("keep.qzv");
    writeBytes(path, "[Notes]\r\nAuthor=me\r\n[YKVX_IO]\r\nIO_9=10,8,1,0,0,0,-1,\"old\"\r\n");
    ASSERT_TRUE(m_doc.OnOpenDocument(path));
    m_doc.DeleteModule(9);
    // A bus node in slot 0 is a valid configuration by itself, so the save below runs without
    // asking.
    ASSERT_EQ(m_doc.InsertModule(0, CreateModule(configfixture::Index(202))), 0);
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    plat::IniFile saved(path);
    EXPECT_EQ(saved.get("Notes", "Author"), "me");
    // The old module's key must go although the rest of the existing file is kept; otherwise
    // module 9 would come back at the next open.
    EXPECT_FALSE(saved.hasKey(kConfigSection, "IO_9"));
    EXPECT_TRUE(saved.hasKey(kConfigSection, "IO_0"));

    // An empty configuration asks first; Cancel writes nothing.
    std::string before = readBytes(path);
    m_doc.OnNewDocument();
    // Set by hand, so that the last check can show that a cancelled save does not clear it.
    m_doc.SetModifiedFlag(true);
    m_answer = QZVMsg::IdCancel;
    EXPECT_FALSE(m_doc.OnSaveDocument(path));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "The configuration is empty.");
    EXPECT_EQ(m_messages[0].type, QZVMsg::OkCancel);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(m_doc.IsModified());
}

TEST_F(QZVConfigFileTest, FailedSaveKeepsModifiedFlagAndOldFile)
{
    ASSERT_TRUE(m_doc.OnOpenDocument(fixture("trace.qzv")));
    // Makes the document differ from the file it came from, so there is a change that a failed
    // save could lose.
    m_doc.GetModule(1)->paramImage[0] = 0x99;
    m_doc.SetModifiedFlag(true);

    // The folder of the target is a file.
    writeBytes(temp("plainfile"), "x");
    // A path below a plain file can never be created. The document must keep its old path, or the
    // next plain save would go to a place that failed.
    EXPECT_FALSE(m_doc.DoSave(temp("plainfile") + "/conf.qzv"));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(m_doc.GetPathName(), fixture("trace.qzv"));

    // An old file that cannot be replaced (read-only, which the saving honours for root too).
    std::string locked = temp("readonly.qzv");
    writeBytes(locked, "[YKVX_IO]\r\nIO_0=10,8,1,0,0,0,-1,\"old\"\r\n");
    const std::string old = readBytes(locked);
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(locked), QFileDevice::ReadOwner));
    m_messages.clear();
    EXPECT_FALSE(m_doc.DoSave(locked));
    EXPECT_TRUE(m_doc.IsModified());
    EXPECT_EQ(readBytes(locked), old);
    // The user hears of it.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, "Failed to save document.");
    EXPECT_EQ(m_doc.GetPathName(), fixture("trace.qzv"));
}

TEST_F(QZVConfigFileTest, SaveWhileOnlineStoresTheTerminal)
{
    // The terminal reports the base plate at position 2 with its sub-module at 1 and nothing at 3.
    CQZVDocServices::instance().runUpload = [](QZVUploadJob &job) {
        // A save asks for its own kind of upload, not the one that a refresh uses.
        EXPECT_EQ(job.operationMask, kUploadSave);
        job.modules[0] = ParseModuleRecord("202,0,0,0,0,-1,-1,\"\"");
        job.modules[1] = ParseModuleRecord("10,8,1,0,0,0,-1,\"\"");
        job.modules[2] = ParseModuleRecord("30,0,0,0,0,-1,-1,\"\"");
        job.sysData[2] = 0x21;
        job.traceParams[0] = 9;
        return true;
    };
    // The document holds a 212 node while the upload delivers a 202. Finding 202 in the file
    // proves that the terminal's modules were stored, not the ones shown before.
    ASSERT_TRUE(m_doc.InsertModule(0, CreateModule(configfixture::Index(212))) == 0);
    SetOnlineMode(true);
    std::string path = temp("online.qzv");
    ASSERT_TRUE(m_doc.OnSaveDocument(path));
    plat::IniFile saved(path);
    EXPECT_EQ(saved.get(kConfigSection, "IO_0"), "202,0,0,0,0,-1,-1,\"\"");
    EXPECT_EQ(saved.get(kConfigSection, "IO_1"), "10,8,1,0,0,0,-1,\"\"");
    EXPECT_EQ(saved.get(kConfigSection, "IO_2"), "30,0,0,0,0,-1,-1,\"\"");
    EXPECT_EQ(saved.get(kConfigSection, "TRACE_PARAMS"), "09");
    // The owner table follows the uploaded modules: the base plate in slot 2 now covers slot 1.
    EXPECT_EQ(GetSlotOwnerTable()[1], 2);

    // When the upload fails the save stops before the file is touched.
    CQZVDocServices::instance().runUpload = [](QZVUploadJob &) { return false; };
    std::string before = readBytes(path);
    EXPECT_FALSE(m_doc.OnSaveDocument(path));
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(QZVConfigFileTest, ControllerImage)
{
    std::string image = BuildControllerImage();
    // The fixed part is 512 bytes of 0xFF, 608 zero bytes, 8 bytes of system data, 8 of trace
    // parameters and 5 more, 1141 together; the parameter bytes follow.
    ASSERT_EQ(image.size(), 1141u + 16u); // the YKV module has 16 parameter bytes
    // Captures image by reference, so it also reads the second image assigned below. The cast
    // matters where char is signed: 0xFF would otherwise compare as -1.
    auto at = [&](std::size_t i) { return std::uint8_t(image[i]); };
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_EQ(at(i), 0xFF) << i;
    for (std::size_t i = 512; i < 1120; ++i)
        ASSERT_EQ(at(i), 0) << i;
    const std::uint8_t sys[8] = {0x10, 0x20, 0x31, 0x40, 0x50, 0x60, 0x70, 0x80};
    const std::uint8_t trace[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(image.data() + 1120, sys, 8), 0);
    EXPECT_EQ(std::memcmp(image.data() + 1128, trace, 8), 0);
    EXPECT_EQ(at(1136), 1);
    EXPECT_EQ(at(1137), 208);
    EXPECT_EQ(at(1138), 1);
    EXPECT_EQ(at(1139), 0);
    // Number of parameter bytes that follow. The image for a catalogue without the module has 64
    // here.
    EXPECT_EQ(at(1140), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(at(1141 + std::size_t(i)), i + 1);

    std::string path = temp("YKVQZV.BIN");
    ASSERT_TRUE(WriteControllerImage(path));
    EXPECT_EQ(readBytes(path), image);
    // The folder is not created on the way; the write reports failure.
    EXPECT_FALSE(WriteControllerImage(temp("nofolder") + "/YKVQZV.BIN"));

    // A catalogue without the YKV module: the system's defaults, zero parameters, 1205 bytes.
    QDir(m_dir.path()).mkpath("cat/QZV");
    writeBytes(temp("cat/QZV/QZV_GB.INI"), "[System]\r\nText=T\r\nSysParamDefaults=01 02\r\n");
    ASSERT_EQ(SetCatalogFile(temp("cat"), "QZV", "GB", 0, "4.20"), 1);
    image = BuildControllerImage();
    // 1141 fixed bytes plus 64 zero parameters.
    ASSERT_EQ(image.size(), 1205u);
    EXPECT_EQ(at(1121), 2);
    // The catalogue gives system defaults but no trace defaults, so the trace bytes stay zero.
    EXPECT_EQ(at(1128), 0);
    EXPECT_EQ(at(1138), 1);
    EXPECT_EQ(at(1140), 64);
    EXPECT_EQ(at(1204), 0);
}
