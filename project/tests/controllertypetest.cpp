/*
 * Compares the controller type table with an expected copy and exercises the functions that read
 * it. One test fetches each row by index and checks its fields; the others look rows up by name,
 * turn names into display names, build COM port lists from a fetched row and compose runtime paths
 * below the program folder. The row numbers in the lookup and port tests are positions in the
 * first test's table, so reordering the rows breaks several tests at once.
 */
#include "platform/paths.h"
#include "project/controllertype.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ControllerTypeTest, RowsHoldTheirDefaults)
{
    struct Row
    {
        const char *name;
        // "ABB" is read as kernelDrive A, projectDrive B and startupDrive B.
        const char *drives; // kernel, project, start-up
        int drivesEditable;
        char comDigit;
        int comSelectable;
        int dropFirstCom;
        int highestCom;
        const char *kernelParams;
    };
    const Row rows[CONTROLLER_TYPE_ROWS] = {
        {"none", "CCC", 1, '0', 1, 1, 2, ""},     {"YKV", "ABB", 0, '0', 0, 0, 0, ""},
        {"YKV2", "ABB", 0, '0', 0, 0, 0, ""},     {"YKVX", "ABB", 0, '0', 0, 0, 0, "-v56"},
        {"YKVM", "AAA", 0, '0', 0, 0, 0, "-v19"}, {"QRV0", "ABB", 0, '0', 1, 0, 0, ""},
        {"QRV1", "ACC", 1, '1', 1, 1, 2, ""},     {"QRV2", "CCC", 1, '1', 1, 1, 2, ""},
        {"WRV4", "CCC", 0, '1', 1, 1, 8, ""},     {"PRV1", "AAA", 0, '0', 0, 0, 0, "-v19"},
        {"WZJ", "AAA", 0, '0', 0, 0, 0, ""},      {"maxx", "CCC", 1, '1', 1, 1, 0, ""},
    };
    for (int i = 0; i < CONTROLLER_TYPE_ROWS; ++i) {
        SCOPED_TRACE(i);
        ControllerType type;
        // The function returns the pointer it was given. The assert stops the test before the
        // fields of an unfilled record are compared.
        ASSERT_EQ(GetControllerTypeRecord(&type, i), &type);
        const Row &r = rows[i];
        EXPECT_STREQ(type.name, r.name);
        EXPECT_EQ(type.kernelDrive, r.drives[0]);
        EXPECT_EQ(type.projectDrive, r.drives[1]);
        EXPECT_EQ(type.startupDrive, r.drives[2]);
        EXPECT_EQ(type.drivesEditable, r.drivesEditable);
        EXPECT_EQ(type.comDigit, r.comDigit);
        EXPECT_EQ(type.comSelectable, r.comSelectable);
        EXPECT_EQ(type.dropFirstCom, r.dropFirstCom);
        EXPECT_EQ(type.highestCom, r.highestCom);
        EXPECT_STREQ(type.kernelParams, r.kernelParams);
    }
}

TEST(ControllerTypeTest, LookUpByNameIgnoresCaseAndNeverFindsTheEndMark)
{
    const struct
    {
        const char *name;
        // -1 means not found. "maxx" gives -1 although it is row 11 of the table, and "YK" shows
        // that a mere prefix does not match.
        int row;
    } cases[] = {{"ykvx", 3}, {"YKVX", 3}, {"none", 0}, {"WzJ", 10}, {"maxx", -1}, {"", -1}, {"YKV3", -1}, {"YK", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindControllerType(c.name), c.row);
    }
}

TEST(ControllerTypeTest, DisplayNames)
{
    EXPECT_EQ(GetControllerTypeName("ykv"), "YKV Compact");
    EXPECT_EQ(GetControllerTypeName("YKV2"), "YKV Standard");
    EXPECT_EQ(GetControllerTypeName("YKVX"), "YKV-QZV");
    EXPECT_EQ(GetControllerTypeName("ykvm"), "YKV Modular");
    EXPECT_EQ(GetControllerTypeName("QRV1"), "QRV1");
    EXPECT_EQ(GetControllerTypeName("anything"), "anything");
    EXPECT_NE(GetControllerTypeName("WRV4"), "WRV4");
}

TEST(ControllerTypeTest, ComPortChoicesFollowTheRowRules)
{
    const struct
    {
        int row;
        // WRV4 with dropFirstCom 1 and highestCom 8 gives 1 to 8. A highestCom of 0 does not mean
        // an empty list: YKV still offers 0, 1 and 2, but with the choice disabled.
        std::vector<std::string> ports;
        bool enabled;
    } cases[] = {
        {8, {"1", "2", "3", "4", "5", "6", "7", "8"}, true}, // WRV4
        {0, {"1", "2"}, true},                               // none
        {1, {"0", "1", "2"}, false},                         // YKV
        {5, {"0", "1", "2"}, true},                          // QRV0
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        ControllerType type;
        GetControllerTypeRecord(&type, c.row);
        EXPECT_EQ(GetControllerComPortChoices(type), c.ports);
        EXPECT_EQ(type.comSelectable != 0, c.enabled);
    }
}

TEST(ControllerTypeTest, RuntimeTargetsAndPaths)
{
    // The order is part of the expectation, since whole vectors are compared.
    EXPECT_EQ(GetRuntimeTargetList(), (std::vector<std::string>{"YKVX", "YKV2", "YKV", "QRV0", "QRV1", "QRV2"}));
    const std::string folder = plat::programFolder();
    EXPECT_EQ(GetRuntimePath("X.dmk", "QRV0"), folder + "/RUNTIME.QRV0/X.dmk");
    EXPECT_EQ(GetRuntimePath("", "YKVX"), folder + "/RUNTIME.YKVX/");
}
