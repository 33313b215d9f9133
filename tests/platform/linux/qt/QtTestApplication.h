#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace cg::testing {

// The one QApplication of a test program, on the offscreen platform unless another
// is asked for; it lives from before the first test until after the last.
class QtTestApplication : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    std::unique_ptr<QApplication> application_;
};

}  // namespace cg::testing
