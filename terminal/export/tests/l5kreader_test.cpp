// The L5K block reader: unquoted search, module headers, candidate blocks.
#include "terminal/export/l5kmoduleblock.h"

#include <gtest/gtest.h>

// Checks the reading of L5K text from the smallest step up: finding a separator outside quotes and
// comments, parsing a module header into attributes and writing it back, then collecting the
// blocks a merge may replace. The texts are given in memory, so no file or dialog is involved.
// Lines are addressed by zero-based index throughout.
TEST(L5kFindUnquoted, SkipsQuotedTextsAndComments)
{
    struct Case
    {
        int start;
        const char *text;
        const char *find;
        int expected;
    };
    // Results count from the start of the text and not from the start position: a search from 3 in
    // "a, b, c" finds the comma at 4. A start below zero or at the end of the text gives -1. In
    // the last case the star belongs to the comment opener, so it is not a match.
    const Case cases[] = {
        {0, "a, b", ",", 1},
        {0, "\"a, b\", c", ",", 6},
        {0, "(* a, b *), c", ",", 10},
        {0, "x (* ) *) )", ")", 10},    // the ")" closing a comment is not a separator
        {0, "\"say $\"hi, there$\"\", d", ",", 19}, // $" inside a quoted text does not end it
        {3, "a, b, c", ",", 4},
        {-1, "a, b", ",", -1},
        {4, "a, b", ",", -1},
        {0, "no comma", ",", -1},
        {0, "Description := \"ConfigData\"", "ConfigData", -1},
        {0, "(*", "*", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindUnquoted(c.start, c.text, c.find), c.expected) << c.text;
}

TEST(L5kModuleHeader, ReadsNameAndAttributesOverSeveralLines)
{
    // The description holds a comma, parentheses and the word ConfigData, none of which may end
    // the value or the header. One entry has no := and Vendor appears twice.
    const std::vector<std::string> lines = {
        "\tMODULE Term1 (Parent := LocalENB, Description := \"ConfigData, (see) here\",",
        "\t\tVendor := 1, stray, ProductType := 0,",
        "\t\tProductCode := 18, NodeAddress := \"10.0.0.7\", Vendor := 2)",
        "\t\tConfigData",
        "\tEND_MODULE",
    };
    L5kModule m;
    // The result 1 means success and is no line count: this header spans three lines, and a header
    // on one line gives 1 too.
    ASSERT_EQ(m.Parse(lines, 0), 1);
    EXPECT_EQ(m.GetName(), "Term1");
    // The list keeps file order and names Vendor twice, while the entry without := is left out.
    EXPECT_EQ(m.GetNameList(), (std::vector<std::string>{"Parent", "Description", "Vendor", "ProductType",
                                                         "ProductCode", "NodeAddress", "Vendor"}));
    EXPECT_EQ(m.GetAttribute("Description"), "\"ConfigData, (see) here\"");
    EXPECT_EQ(m.GetVendor(), 2); // a repeated name replaces the value
    EXPECT_EQ(m.GetProductCode(), 18);
    EXPECT_EQ(m.GetAttribute("NodeAddress"), "\"10.0.0.7\"");
    EXPECT_EQ(m.GetNodeAddress(), 0x0700000Au);
    EXPECT_EQ(m.GetAttribute("stray"), "");
}

TEST(L5kModuleHeader, RefusesTextWithoutParentheses)
{
    L5kModule m;
    // Set before the refused calls to show that a failed Parse leaves the attributes already held
    // alone.
    m.SetAttribute("kept", "1");
    EXPECT_EQ(m.Parse({"MODULE broken Vendor := 1"}, 0), 0);
    EXPECT_EQ(m.Parse({"END_MODULE"}, 0), 0);
    EXPECT_EQ(m.GetAttribute("kept"), "1");
}

TEST(L5kModuleHeader, WritesFiveAttributesALine)
{
    std::vector<std::string> lines = {"MODULE M (A := 1, B := 2, C := 3, D := 4, E := 5, F := 6, G := 7)"};
    L5kModule m;
    ASSERT_EQ(m.Parse(lines, 0), 1);
    // The value is stored and can be read back, but the header is written from the name list,
    // which Parse filled with A to G.
    m.SetPrimCxnInputSize(12); // not in the name list: not written
    EXPECT_EQ(m.GetPrimCxnInputSize(), 12);
    std::vector<std::string> out;
    m.WriteHeader(out, 1);
    // Level 1 indents the MODULE line by one tab and its continuation by two.
    EXPECT_EQ(out, (std::vector<std::string>{"\tMODULE M (A := 1, B := 2, C := 3, D := 4, E := 5, ",
                                             "\t\tF := 6, G := 7)"}));
    L5kModule empty;
    empty.WriteHeader(out, 1);
    // Lines are appended to out, so an empty module leaves the two from before.
    EXPECT_EQ(out.size(), 2u);
}

TEST(L5kModuleBlocks, FindsGenericEthernetModulesOnly)
{
    // Controller fails on type and code, Other on its vendor, and Open has no END_MODULE before
    // the lines run out. First and Second fit, one without indentation and one with its header on
    // two lines.
    const std::vector<std::string> lines = {
        "CONTROLLER C (ProcessorType := 1769-L32E)",
        "\tMODULE Controller (Vendor := 1, ProductType := 14, ProductCode := 77)",
        "\tEND_MODULE",
        "MODULE First (Vendor := 1, ProductType := 0, ProductCode := 18, NodeAddress := 10.0.0.1)",
        "\tDescription := \"first\"",
        "END_MODULE",
        "\tMODULE Other (Vendor := 2, ProductType := 0, ProductCode := 18)",
        "\tEND_MODULE",
        "\tMODULE Second (Vendor := 1,",
        "\t\tProductType := 0, ProductCode := 18)",
        "\t\tConfigData := [1,2]",
        "\t\tComment := \"END_MODULE\"",
        "\t\tEND_MODULE",
        "\tMODULE Open (Vendor := 1, ProductType := 0, ProductCode := 18)",
        "END_CONTROLLER",
    };
    const std::vector<L5kModuleBlock> blocks = CollectL5KModuleBlocks(lines);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].module.GetName(), "First");
    EXPECT_EQ(blocks[0].moduleLine, 3);
    EXPECT_EQ(blocks[0].endLine, 5);
    EXPECT_EQ(blocks[1].module.GetName(), "Second");
    EXPECT_EQ(blocks[1].moduleLine, 8);
    EXPECT_EQ(blocks[1].endLine, 11); // a plain search: the quoted END_MODULE closes it
    // The search resumes behind Second's end at 11. Open at index 13 is all that is left, and
    // since it is never closed the end is set to -1.
    int start = 12, end = 0;
    EXPECT_FALSE(FindL5KModuleBlock(lines, start, end));
    EXPECT_EQ(end, -1);
}
