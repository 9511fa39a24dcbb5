// The fieldbus configuration CR.CFG and the front end's check of fieldbus words against it.

#include "compiler/fieldbusconfig.h"
#include "compiler/tests/stlfrontendfixture.h"

#include <gtest/gtest.h>

namespace {

using stltest::CompileResult;
using stltest::FrontEndProject;

// Builds a configuration image with one module filled in and zeros elsewhere. A record takes 7
// bytes with the kind at 0, the input size at 3 and the output size at 6, so module 5 uses bytes
// 35, 38 and 41. A smaller length cuts bytes off the end.
std::string configWith(int module, unsigned char kind, unsigned char inputSize, unsigned char outputSize,
                       std::size_t length = FieldbusConfig::kFileSize)
{
    std::string bytes(FieldbusConfig::kFileSize, '\0');
    bytes[module * 7] = static_cast<char>(kind);
    bytes[module * 7 + 3] = static_cast<char>(inputSize);
    bytes[module * 7 + 6] = static_cast<char>(outputSize);
    bytes.resize(length);
    return bytes;
}

// Loads the image into a fresh object, so no case sees the configuration of another. The result of
// the load is not passed on.
bool configured(const std::string &bytes, const char *head, int module, int index)
{
    FieldbusConfig config;
    config.loadBytes(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
    return config.isOperandConfigured(head, module, index);
}

TEST(FieldbusConfig, WordsInsideConfiguredModules)
{
    struct Case
    {
        unsigned char kind;
        const char *head;
        int index;
        bool inside;
    } cases[] = {
        {0x01, "EW", 3, true},  {0x01, "EW", 4, false}, {0x01, "ew", -1, true},
        {0x21, "EW", 1, true},  {0x21, "EW", 2, false}, // sized in bytes
        {0x01, "AW", 5, true},  {0x01, "AW", 6, false}, {0x01, "MW", 0, false},
        {0x80, "EW", 0, true},  {0x40, "EW", 0, false}, {0xC0, "EW", 0, false}, {0x00, "EW", 0, false},
    };
    // Module 5 gets input size 4 and output size 6. Kind 0x01 counts words, so EW index 3 is the
    // last one inside; kind 0x21 counts bytes, and 4 bytes hold only the words 0 and 1.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + c.head + std::to_string(c.index));
        EXPECT_EQ(configured(configWith(5, c.kind, 4, 6), c.head, 5, c.index), c.inside);
    }
    // The table has 100 modules: higher numbers are never configured, nor is anything before a load.
    EXPECT_FALSE(configured(configWith(99, 1, 4, 4) + std::string(64, '\x01'), "EW", 100, 0));
    // Module 99 is the last record. The 64 bytes appended in the check before fill the place a
    // module 100 would have, so only a range check can refuse it.
    EXPECT_TRUE(configured(configWith(99, 1, 4, 4), "EW", 99, 0));
    EXPECT_FALSE(configured(configWith(5, 1, 4, 4), "EW", -2, 0));
    FieldbusConfig unloaded;
    EXPECT_FALSE(unloaded.isOperandConfigured("EW", 5, 0));
    // A short file is a failed load.
    FieldbusConfig shortFile;
    // One byte less than 100 records of 7 bytes. The record of module 5 is still whole, so the
    // length alone makes this load fail.
    const std::string bytes = configWith(5, 1, 4, 4, 699);
    EXPECT_FALSE(shortFile.loadBytes(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
    EXPECT_TRUE(shortFile.isIncomplete());
}

TEST(FieldbusConfig, PlainInterfaceReadsTheProjectFile)
{
    FrontEndProject project;
    const std::string folder = project.folder();
    EXPECT_EQ(FieldbusConfigExists(folder.c_str()), 0);
    EXPECT_EQ(LoadFieldbusConfig(folder.c_str()), 0);
    // The query takes no folder and answers from what was loaded last, so nothing may count as
    // configured after the failed load.
    EXPECT_EQ(IsFieldbusOperandConfigured("EW", 5, 0, -1), 0);
    stltest::writeFile(project.path("cr.cfg"), configWith(5, 1, 4, 4)); // found without regard to case
    EXPECT_EQ(FieldbusConfigExists(folder.c_str()), 1);
    EXPECT_EQ(LoadFieldbusConfig(folder.c_str()), 1);
    EXPECT_EQ(IsFieldbusOperandConfigured("EW", 5, 3, -1), 1);
    EXPECT_EQ(IsFieldbusOperandConfigured("EW", 5, 4, -1), 0);
}

TEST(FieldbusConfig, FrontEndChecksTwoNumberWords)
{
    // The leading blank belongs to the message, which follows the line number in the log directly.
    const std::string notConfigured = " Field-bus operand not configured ";
    {
        FrontEndProject project;
        const CompileResult missing = project.compile("l EW5.1 q MW1\nl MW2 q AW5.1");
        ASSERT_EQ(missing.logged.size(), 2u) << missing.messages();
        // Without the file each two-number word is an error of its own. The message writes the
        // input word EW5.1 as IW5.1.
        EXPECT_EQ(missing.logged[0].message, notConfigured + "IW5.1");
        EXPECT_EQ(missing.logged[1].line, 2);
        // Programs without fieldbus words do not need the file; one-number words are not checked.
        EXPECT_EQ(project.compile("l EW5 q AW1\ns A1.0.0").errors, 0);
    }
    {
        FrontEndProject project;
        project.setFieldbusConfig(configWith(5, 0x01, 4, 2));
        EXPECT_EQ(project.compile("l EW5.3 q AW5.1").errors, 0);
        // Input size 4 and output size 2 make EW5.3 and AW5.1 the last words inside; one step
        // further both are refused.
        const CompileResult outside = project.compile("l EW5.4 q AW5.2");
        ASSERT_EQ(outside.logged.size(), 2u);
        EXPECT_EQ(outside.logged[0].message, notConfigured + "IW5.4");
        EXPECT_GT(project.compile("l EW100.0 q MW1").errors, 0);
    }
    {
        FrontEndProject project;
        project.setFieldbusConfig(configWith(5, 0x01, 4, 2, 699));
        const CompileResult shortFile = project.compile("l EW5.1 q MW1\nl EW5.2 q MW2\n");
        // Two words need the file, but the failed read is reported once and replaces the messages
        // about the single operands.
        ASSERT_EQ(shortFile.logged.size(), 1u) << shortFile.messages();
        EXPECT_EQ(shortFile.logged[0].message, " ERROR while reading the field-bus configuration. ");
    }
}

} // namespace
