/*
 * Compares produced bytes with a stored copy and reports the first difference with its
 * surroundings, or, when QZV_UPDATE_GOLDEN is not empty, stores the bytes and reports success
 * without comparing.
 */
#include <gtest/gtest.h>

#include "exportfixture.h"
#include "goldenfile.h"

::testing::AssertionResult MatchesGolden(const std::string &actual, const std::string &name)
{
    const std::string path = ExportTestData("golden/" + name);
    if (!qEnvironmentVariableIsEmpty("QZV_UPDATE_GOLDEN")) {
        WriteBytes(path, actual);
        return ::testing::AssertionSuccess();
    }
    // A golden file that does not exist reads as empty, so the difference is reported at byte 0.
    const std::string expected = ReadBytes(path);
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    // Starts up to 60 bytes before the difference: byte 100 gives 40. The test keeps the unsigned
    // subtraction from wrapping, and from cannot pass the end of either string, which substr would
    // answer with an exception.
    const std::size_t from = at > 60 ? at - 60 : 0;
    return ::testing::AssertionFailure() << name << " differs at byte " << at << ":\nexpected ..."
                                         << expected.substr(from, 120) << "\nactual   ..." << actual.substr(from, 120);
}
