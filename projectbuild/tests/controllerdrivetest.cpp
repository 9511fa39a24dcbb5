/*
 * Pins how a drive and a file name are joined: a bare letter gains ":\", a missing trailing
 * backslash is added, an empty drive adds nothing, and letter case is kept.
 */
#include "projectbuild/controllerdrive.h"

#include <gtest/gtest.h>

TEST(ControllerDrive, JoinsEveryDriveFormTheSameWay)
{
    struct Case { const char *drive, *path; };
    const Case cases[] = {
        {"C", "C:\\PROJECT.RUN"},
        {"c", "c:\\PROJECT.RUN"},
        {"C:", "C:\\PROJECT.RUN"},
        {"C:\\", "C:\\PROJECT.RUN"},
        {"\\FLASH", "\\FLASH\\PROJECT.RUN"},
        {"\\FLASH\\", "\\FLASH\\PROJECT.RUN"},
        {"", "PROJECT.RUN"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ControllerFilePath(c.drive, "PROJECT.RUN"), c.path) << c.drive;
}
