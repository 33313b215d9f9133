#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <string>

#include "tests/wine_real/WineTestPrefix.h"

namespace cg::testing {

// A suite whose tests share one Wine prefix: making one costs seconds. It is made before
// the first test and removed, its wineserver stopped, after the last, also when tests fail.
class SharedPrefixTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        try {
            prefix_ = std::make_unique<WineTestPrefix>(
                ::testing::UnitTest::GetInstance()->current_test_suite()->name());
        } catch (const std::exception& failure) {
            setUpFailure_ = failure.what();
        }
    }
    static void TearDownTestSuite() { prefix_.reset(); }

    void SetUp() override { ASSERT_NE(prefix_, nullptr) << setUpFailure_; }

    static const WineTestPrefix& Prefix() { return *prefix_; }

  private:
    static inline std::unique_ptr<WineTestPrefix> prefix_;
    static inline std::string setUpFailure_;
};

}  // namespace cg::testing
