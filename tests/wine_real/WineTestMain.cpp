// The main of the programs that test against a real Wine: without wine on PATH they
// report the whole program as skipped to CTest.

#include <gtest/gtest.h>

#include <iostream>

#include "tests/wine_real/WineTestPrefix.h"

namespace {

// CTest's SKIP_RETURN_CODE for these programs.
constexpr int kSkipped = 77;

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests) && !cg::testing::WineTestPrefix::WineInstalled()) {
        std::cout << "Skipped: wine is not installed (no wine command on PATH).\n";
        return kSkipped;
    }
    return RUN_ALL_TESTS();
}
