// The checks of the project management dialogs as tables.
#include "project/dialogs/dialogchecks.h"
#include "project/dialogs/moduleimport.h"
#include "project/moduleentry.h"

#include <gtest/gtest.h>

// Result 0 means the name is accepted, the other values are message numbers. A name that is empty
// or could act as a path or drive gives 8600, a blank gives 8659. The row with a single blank
// expects 8659, so a name is not trimmed before the test for emptiness.
TEST(DialogChecksTest, ProjectNames)
{
    const struct
    {
        const char *name;
        unsigned message;
    } cases[] = {
        {"DEMO", 0}, {"A1_B-2", 0}, {"", 8600}, {"MY PROJ", 8659}, {" ", 8659},
        {".", 8600}, {"..", 8600}, {"A/B", 8600}, {"A\\B", 8600}, {"C:", 8600},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckProjectName(c.name), c.message) << c.name;
}

// A free name is accepted. For a taken one, allowReplace chooses between refusing and asking,
// unless it equals the current name without regard to case: "demo" passes for "DEMO" although
// exists is true.
TEST(DialogChecksTest, ExistingProjectNames)
{
    using V = ProjectNameVerdict;
    const struct
    {
        const char *name, *current;
        bool allowReplace, exists;
        V verdict;
    } cases[] = {
        {"NEW", "", false, false, V::Accept},
        {"DEMO", "", false, true, V::Refuse},
        {"DEMO", "", true, true, V::AskReplace},
        {"demo", "DEMO", false, true, V::Accept}, // its own name is never reported
        {"DEMO", "OTHER", true, true, V::AskReplace},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckProjectNameFree(c.name, c.current, c.allowReplace, c.exists), c.verdict) << c.name;
}

TEST(DialogChecksTest, ModuleNumbersAndFilters)
{
    // Both ends of the range are valid and the upper one depends on the kind: 63 passes and 64
    // fails for a program, while 99 still passes for the other two kinds.
    const struct
    {
        int kind, number;
        unsigned message;
    } numbers[] = {
        {MK_PROGRAM, 0, 0}, {MK_PROGRAM, 63, 0}, {MK_PROGRAM, 64, 61715}, {MK_PROGRAM, -1, 61715},
        {MK_CMP, 99, 0},    {MK_CFM, 99, 0},     {MK_CFM, 100, 61715},
    };
    for (const auto &c : numbers)
        EXPECT_EQ(CheckModuleNumber(c.kind, c.number), c.message) << c.kind << " " << c.number;
    EXPECT_EQ(ModuleNumberRangeText(MK_PROGRAM), "Enter a number between 0 and 63.");
    EXPECT_EQ(ModuleNumberRangeText(MK_CMP), "Enter a number between 0 and 99.");

    // Filter value 0 lets everything through; 1, 2 and 3 each stand for one language or one kind.
    // Both filters have to match: the imported CFM passes 3, 3 but fails 3, 2.
    const struct
    {
        int language, kind, languageFilter, typeFilter;
        bool passes;
    } filters[] = {
        {ML_STL, MK_PROGRAM, 0, 0, true},     {ML_STL, MK_PROGRAM, 1, 1, true},
        {ML_LADDER, MK_PROGRAM, 1, 0, false}, {ML_LADDER, MK_CMP, 2, 2, true},
        {ML_IMPORTED, MK_CFM, 3, 3, true},    {ML_IMPORTED, MK_CFM, 3, 2, false},
        {ML_STL, 7, 0, 1, false},             {ML_STL, 7, 0, 0, true}, // an unknown kind passes only "(all types)"
    };
    for (const auto &c : filters)
        EXPECT_EQ(ModulePassesFilters(c.language, c.kind, c.languageFilter, c.typeFilter), c.passes)
            << c.language << " " << c.kind << " " << c.languageFilter << " " << c.typeFilter;
}

TEST(DialogChecksTest, ExportNamesAndCompanions)
{
    // Only an export to the library adds the language's extension, and only if the name does not
    // already end in it. In "a.kop.old" the ".kop" is not at the end, so another one is appended.
    const struct
    {
        const char *name;
        int language;
        bool toLibrary;
        const char *result;
    } names[] = {
        {"MOTOR", ML_STL, true, "MOTOR.awl"},
        {"MOTOR.awl", ML_STL, true, "MOTOR.awl"},
        {"MOTOR.AWL", ML_STL, true, "MOTOR.AWL.awl"}, // the test is exact
        {"PUMP", ML_LADDER, true, "PUMP.kop"},
        {"a.kop.old", ML_LADDER, true, "a.kop.old.kop"},
        {"VALVE", ML_IMPORTED, false, "VALVE"},
        {"MOTOR", ML_STL, false, "MOTOR"},
    };
    for (const auto &c : names)
        EXPECT_EQ(ModuleExportFileName(c.name, c.language, c.toLibrary), c.result) << c.name;

    // The last argument counts the candidates: 0 replaces the last extension, 1 drops the one
    // before it too, and an empty result ends the series.
    EXPECT_EQ(CompanionCandidates("/lib/lib.prog.STL", ".MFU", 0), "/lib/lib.prog.MFU");
    EXPECT_EQ(CompanionCandidates("/lib/lib.prog.STL", ".MFU", 1), "/lib/lib.MFU");
    EXPECT_EQ(CompanionCandidates("/lib/lib.prog.STL", ".MFU", 2), "");
    EXPECT_EQ(CompanionCandidates("/a.b/plain", ".BMP", 0), ""); // a dot in the folder is no extension
    EXPECT_EQ(ModuleInfoPathOf("/x/MOTOR.awl"), "/x/MOTOR.MFU");
    EXPECT_EQ(ModuleInfoPathOf("/x.y/MOTOR"), "/x.y/MOTOR.MFU");
}
