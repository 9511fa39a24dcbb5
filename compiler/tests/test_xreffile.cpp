// The cross-reference file: one line per operand use with its line and keyword context.

#include "compiler/tests/stlfrontendfixture.h"

#include <gtest/gtest.h>

namespace {

using stltest::CompileResult;
using stltest::FrontEndProject;

TEST(XrefFile, GoldenText)
{
    FrontEndProject project;
    project.setSymbols({{"E0.1", "START"}});
    struct Case
    {
        std::string source;
        std::string xref;
    } cases[] = {
        {"\n\n\n\n\n\nw E0.0 u :START; d s A0.1", "E0.0 7w\nE0.1 7w\nA0.1 7s\n"},
        {"\nl R3 q MW[R4]", "R3 2l\nR4 2[]\n"},
        {"\n\n\nl &MW5 q MW6", "MW5 4@\nMW6 4q\n"},
        // Calls keep their token text; no context before the first context keyword; constants,
        // time values, double words and steps are not recorded.
        {"c5 m MW1 m @3 g7", "c5 1\nMW1 1m\ng7 1m\n"},
        {"#S1\nd s T1 m 2.5 i MD2 j Z1\nw E0.0 d r A0.0 f r M1.1",
         "T1 2s\nZW1 2j\nE0.0 3w\nA0.0 3r\nM1.1 3r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.source);
        const CompileResult result = project.compile(c.source);
        EXPECT_EQ(result.errors, 0) << result.messages();
        EXPECT_EQ(result.xref, c.xref);
    }
}

TEST(XrefFile, GoneAfterAnError)
{
    FrontEndProject project;
    EXPECT_TRUE(project.compile("s A0.0").xrefKept);
    const CompileResult failed = project.compile("s A0.0\ns X1");
    EXPECT_GT(failed.errors, 0);
    EXPECT_FALSE(failed.xrefKept);
}

} // namespace
