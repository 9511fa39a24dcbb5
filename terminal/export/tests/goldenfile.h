#pragma once
#include <gtest/gtest.h>
// Compares bytes with a golden file in tests/data/golden. With QZV_UPDATE_GOLDEN set the file is
// written instead (review the difference before committing it).

#include <string>

::testing::AssertionResult MatchesGolden(const std::string &actual, const std::string &name);
