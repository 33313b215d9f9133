#include "tests/platform/linux/qt/QtTestApplication.h"

namespace cg::testing {

namespace {

// QApplication keeps references to these for its whole life.
int argumentCount = 1;
char programName[] = "cg_qt_test";
char* arguments[] = {programName, nullptr};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new QtTestApplication);

}  // namespace

void QtTestApplication::SetUp() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    application_ = std::make_unique<QApplication>(argumentCount, arguments);
}

void QtTestApplication::TearDown() {
    application_.reset();
}

}  // namespace cg::testing
