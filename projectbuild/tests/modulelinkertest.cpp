/*
 * Builds small object modules in memory, writes them to a temporary directory and checks what
 * ModuleLinker makes of them: the result code, the slots taken and the bytes added to the run
 * file. An ObjectSpec describes a module, objectBytes() turns it into an image, and link() stores
 * and links that image in one step. Within a test one linker and one run file are shared, so slots
 * stay taken and records pile up in link order. runBytes() and listing() read the whole run file
 * back, raw or as text.
 */
#include "projectbuild/buildreport.h"
#include "projectbuild/modulelinker.h"
#include "projectbuild/runfilelisting.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

// The defaults give a module that links with LINK_OK in a project of type 1, so a test sets just
// the fields it is about.
struct ObjectSpec
{
    // 0 is listed as STL and 2 as C; 3 is refused as a bad header.
    unsigned language = 0;
    unsigned mode = 2;
    unsigned format = 39;
    // Because 0 means "derive it", a module with a real length word of 0 cannot be described.
    unsigned lengthWord = 0;   // 0: header + code
    std::size_t code = 40;
    // Without tables the image ends after the code, and fieldbus is left out as well.
    bool tables = true;
    std::vector<std::uint8_t> fieldbus; // count word then entries when not empty
    int callsProgram = -1;
    int callsCmp = -1;
    int truncate = 0;          // bytes cut from the end
};

// Image order is a 128-byte header, code, usage map, CMP table, 200 zero bytes and fieldbus data.
// truncate is applied last, so it eats backwards through those parts.
std::string objectBytes(const ObjectSpec &spec)
{
    std::string bytes(128, '\0');
    bytes[0] = '\xEB';
    bytes[1] = '\x7E';
    // Stores a word low byte first: mode 258 becomes 02 01.
    auto put = [&bytes](std::size_t at, unsigned value) {
        bytes[at] = static_cast<char>(value);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    put(2, spec.language);
    put(4, spec.format);
    put(6, spec.mode);
    // The length word counts header and code but not the tables, so the default spec gives 128 +
    // 40 = 168.
    put(24, spec.lengthWord ? spec.lengthWord : static_cast<unsigned>(128 + spec.code));
    // A repeating pattern lets a test work out the byte at a given code offset: offset 18 holds
    // 0x90 + 4.
    for (std::size_t i = 0; i < spec.code; ++i)
        bytes += static_cast<char>(0x90 + i % 7);
    if (spec.tables) {
        std::string usage(ModuleLinker::kUsageMapSize, '\0');
        if (spec.callsProgram >= 0)
            usage[ModuleLinker::kProgramArea + 2 * spec.callsProgram] = 3;
        std::string cmp(200, '\0');
        if (spec.callsCmp >= 0)
            cmp[2 * spec.callsCmp] = 1;
        bytes += usage + cmp + std::string(200, '\0');
        bytes.append(spec.fieldbus.begin(), spec.fieldbus.end());
    }
    // truncate must not exceed the bytes built so far, or the unsigned subtraction wraps to a huge
    // size.
    bytes.resize(bytes.size() - static_cast<std::size_t>(spec.truncate));
    return bytes;
}

class ModuleLinkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = std::tmpfile();
        ASSERT_NE(m_file, nullptr);
        m_run.setFile(m_file);
        // Keeps only the messages reported with value 1, which is where the "ERROR:" texts arrive.
        m_report.setOutput([this](int value, const std::string &text) {
            if (value == 1)
                m_errors += text;
        });
        m_linker.setProject(m_dir.path().toStdString(), 1);
    }
    void TearDown() override { std::fclose(m_file); }

    void write(const std::string &name, const std::string &bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the linker opens the file.
        std::ofstream(m_dir.filePath(QString::fromStdString(name)).toStdString(), std::ios::binary) << bytes;
    }
    int link(const std::string &name, const ObjectSpec &spec)
    {
        write(name, objectBytes(spec));
        return m_linker.LinkObjectModule(name);
    }
    // The file position must be at the end on entry, because ftell() supplies the size. It is put
    // back there afterwards so that later links append instead of overwriting.
    std::vector<std::uint8_t> runBytes()
    {
        std::fflush(m_file);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(m_file)));
        std::rewind(m_file);
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), m_file), bytes.size());
        std::fseek(m_file, 0, SEEK_END);
        return bytes;
    }
    std::string listing()
    {
        std::vector<std::uint8_t> bytes = runBytes();
        // Four zero bytes form an empty record header, a type word and a length word, to end the
        // image given to the lister.
        bytes.push_back(0);
        bytes.push_back(0);
        bytes.push_back(0);
        bytes.push_back(0);
        std::string text;
        ListRunFileImage(bytes, [&text](int, const std::string &t) { text += t; });
        return text;
    }

    QTemporaryDir m_dir;
    std::FILE *m_file = nullptr;
    RunFileWriter m_run;
    BuildReport m_report;
    // Built from m_run and m_report, so it has to be declared after them.
    ModuleLinker m_linker{m_run, m_report};
    std::string m_errors;
};

TEST_F(ModuleLinkerTest, SlotsAndHeaderChecks)
{
    struct Case
    {
        const char *name;
        ObjectSpec spec;
        int result;
    };
    ObjectSpec thirtyTwo;
    thirtyTwo.mode = 258;
    ObjectSpec badFormat;
    badFormat.format = 154;
    ObjectSpec badLanguage;
    badLanguage.language = 3;
    ObjectSpec shortCode;
    shortCode.code = 9000;
    // Cuts 8900 code bytes, 27298 for the usage map and 400 for the two other tables, leaving the
    // header and 100 of the 9000 code bytes.
    shortCode.truncate = 9000 - 100 + 27298 + 400;
    ObjectSpec shortTables;
    shortTables.truncate = 10;
    ObjectSpec lengthBelowHeader;
    lengthBelowHeader.lengthWord = 100;
    const Case cases[] = {
        {"ZU0P01V1.YKV.OBJ", {}, LINK_OK},
        {"ZU0P01V2.YKV.OBJ", {}, LINK_PROGRAM_TWICE},     // same program, other version
        {"ZU0P64V1.YKV.OBJ", {}, LINK_PROGRAM_RANGE},
        {"ZU0B99V1.YKV.OBJ", {}, LINK_OK},
        {"ZU0B99V2.YKV.OBJ", {}, LINK_CMP_TWICE},
        {"ZU0F07V1.YKV.OBJ", {}, LINK_OK},
        {"ZU0F07V2.YKV.OBJ", {}, LINK_CFM_TWICE},
        {"ZU0X01V1.YKV.OBJ", {}, LINK_BAD_KIND},
        {"ZU0P02V1.YKV.OBJ", thirtyTwo, LINK_BAD_HEADER}, // 32-bit code in a 16-bit project
        {"ZU0P02V2.YKV.OBJ", {}, LINK_PROGRAM_TWICE},     // the failed link kept its slot
        {"ZU0P03V1.YKV.OBJ", badFormat, LINK_BAD_HEADER},
        {"ZU0P04V1.YKV.OBJ", badLanguage, LINK_BAD_HEADER},
        {"ZU0P05V1.YKV.OBJ", shortCode, LINK_FILE_SHORT},
        {"ZU0P06V1.YKV.OBJ", shortTables, LINK_FILE_SHORT},
        {"ZU0P07V1.YKV.OBJ", lengthBelowHeader, LINK_BAD_HEADER},
        {"ZU0PxyV1.YKV.OBJ", {}, LINK_BAD_HEADER},
    };
    // The order of the rows matters: each "twice" result depends on an earlier row having taken
    // the slot.
    for (const Case &c : cases)
        EXPECT_EQ(link(c.name, c.spec), c.result) << c.name;
    // This name was never written to the directory.
    EXPECT_EQ(m_linker.LinkObjectModule("ZU0P09V1.YKV.OBJ"), LINK_CANNOT_OPEN);
    EXPECT_TRUE(m_linker.programSlot(9)); // taken before the open failed
    EXPECT_TRUE(m_linker.moduleLinked());
    EXPECT_FALSE(m_linker.programZeroLinked());
    // Lower-case names are accepted too, and program 0 sets a flag of its own.
    EXPECT_EQ(link("zu0p00v1.YKV.OBJ", {}), LINK_OK);
    EXPECT_TRUE(m_linker.programZeroLinked());

    // A 16-bit object in a WRV4 project is refused too.
    m_linker.setProject(m_dir.path().toStdString(), 8);
    EXPECT_EQ(link("ZU0P10V1.YKV.OBJ", {}), LINK_BAD_HEADER);
    EXPECT_EQ(link("ZU0P11V1.YKV.OBJ", thirtyTwo), LINK_OK);
}

TEST_F(ModuleLinkerTest, RecordsAndMergedUsage)
{
    ObjectSpec caller;
    caller.callsProgram = 5;
    caller.callsCmp = 12;
    ASSERT_EQ(link("ZU0P00V1.YKV.OBJ", caller), LINK_OK);
    // A C module: code up to word 24 less 256, no usage data read (its calls take no part).
    ObjectSpec cModule;
    cModule.language = 2;
    cModule.code = 60;
    cModule.lengthWord = 128 + 60 + 256;
    cModule.tables = false;
    ASSERT_EQ(link("ZU0B03V1.YKV.OBJ", cModule), LINK_OK);
    // The last code byte missing from the file is linked as 0.
    ObjectSpec oneShort;
    oneShort.code = 20;
    oneShort.tables = false;
    oneShort.truncate = 1;
    ASSERT_EQ(link("ZU0F01V1.YKV.OBJ", oneShort), LINK_FILE_SHORT); // the usage map is missing too

    EXPECT_TRUE(m_linker.programCalled(5));
    EXPECT_FALSE(m_linker.programCalled(4));
    EXPECT_TRUE(m_linker.cmpCalled(12));
    EXPECT_FALSE(m_linker.cfmCalled(12));

    const std::vector<std::uint8_t> bytes = runBytes();
    // text, module, text, module: module records of 128 + code bytes, identity in word 30.
    std::size_t at = 0;
    auto word = [&bytes](std::size_t o) { return static_cast<unsigned>(bytes[o] | (bytes[o + 1] << 8)); };
    struct Module { unsigned size, identity; };
    // The identity word has the kind letter in the high byte and the number in the low byte, so
    // CMP 3 is 0x4203. The third module is listed here although its link failed: its record had
    // already been written.
    const Module modules[] = {{128 + 40, 'P' << 8}, {128 + 60, 'B' << 8 | 3}, {128 + 20, 'F' << 8 | 1}};
    for (const Module &m : modules) {
        ASSERT_EQ(word(at), 0x8006u);
        at += 4 + word(at + 2);
        ASSERT_EQ(word(at), 0x8001u);
        // The payload starts with one extra word ahead of the module image, hence size + 2 here
        // and at + 6 for the image below.
        ASSERT_EQ(word(at + 2), m.size + 2);
        EXPECT_EQ(word(at + 6 + 30), m.identity);
        at += 4 + word(at + 2);
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(bytes[at - 1], 0); // the missing byte
    EXPECT_EQ(bytes[at - 2], 0x90 + 18 % 7);
    const std::string text = listing();
    EXPECT_NE(text.find("Program 00, STL, Version Number: 2.27\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CMP 03, C, Version Number: 2.27\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ZU0P00V1.YKV.OBJ, "), std::string::npos) << text;
}

TEST_F(ModuleLinkerTest, FieldbusUse)
{
    ObjectSpec first;
    // Two entries of module, type, input bytes and output bytes: module 3 is type 7 with 4 in and
    // 0 out, module 99 is type 1 with 1 in and 2 out.
    first.fieldbus = {2, 0, 3, 7, 4, 0, 99, 1, 1, 2};
    ObjectSpec second;
    second.fieldbus = {2, 0, 3, 8, 2, 9, 150, 1, 1, 1}; // module 150 does not exist
    EXPECT_EQ(link("ZU0P01V1.YKV.OBJ", first), LINK_FIELDBUS_UNCONFIGURED);
    m_linker.setFieldbusAllowed(true);
    EXPECT_EQ(link("ZU0P02V1.YKV.OBJ", first), LINK_OK);
    // The entry for module 150 is passed over without failing the link.
    EXPECT_EQ(link("ZU0P03V1.YKV.OBJ", second), LINK_OK);
    const auto &modules = m_linker.fieldbusModules();
    EXPECT_EQ(modules[3].type, 8);          // from the module linked last
    EXPECT_EQ(modules[3].inputBytes, 4);    // the larger count
    EXPECT_EQ(modules[3].outputBytes, 9);
    EXPECT_EQ(modules[99].outputBytes, 2);
}

TEST_F(ModuleLinkerTest, DriverDataFiles)
{
    write("empty.bin", "");
    // 64000 bytes is the largest size accepted; one byte more is an error.
    write("full.bin", std::string(64000, 'x'));
    write("large.bin", std::string(64001, 'x'));
    m_linker.LinkDriverDataFile(m_dir.filePath("empty.bin").toStdString(), 26, 0);
    m_linker.LinkDriverDataFile(m_dir.filePath("full.bin").toStdString(), 26, 2);
    EXPECT_EQ(m_report.errors(), 0);
    m_linker.LinkDriverDataFile(m_dir.filePath("large.bin").toStdString(), 26, 1);
    m_linker.LinkDriverDataFile(m_dir.filePath("missing.bin").toStdString(), 26, 1);
    EXPECT_EQ(m_report.errors(), 2);
    EXPECT_NE(m_errors.find("ERROR: File " + m_dir.filePath("large.bin").toStdString()
                            + " is too large to be linked into project file\r\n"), std::string::npos);
    EXPECT_NE(m_errors.find("ERROR: Cannot find file " + m_dir.filePath("missing.bin").toStdString()
                            + " to be linked into project file\r\n"), std::string::npos);
    const std::vector<std::uint8_t> bytes = runBytes();
    // Only the two good files leave records, each with a 4-byte header and a 4-byte prefix: 8 + 0
    // and 8 + 64000. The refused files add nothing.
    ASSERT_EQ(bytes.size(), 8u + 64008u);
    EXPECT_EQ(bytes[0] | (bytes[1] << 8), 0x800A);
    EXPECT_EQ(bytes[2] | (bytes[3] << 8), 4);     // the driver number only
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), 26);
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), 0x800C);
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 64004);
    const std::string text = listing();
    // The listing counts data files from 1, so index 0 appears as 1 and index 2 as 3.
    EXPECT_NE(text.find("Driver Data 1 for Driver 26, 0 Bytes\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Driver Data 3 for Driver 26, 64000 Bytes\r\n"), std::string::npos) << text;
}

} // namespace
