#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "platform/linux/qt/QtDesktop.h"
#include "platform/linux/qt/QtWindow.h"
#include "tests/platform/linux/qt/HostPathFileSystem.h"

namespace cg::testing {

// The installer's window as the platform creates it, for control tests.
WindowDesign InstallerWindowDesign();

// A control at a place and size in twips, otherwise as the design's defaults have it.
ControlDesign PlacedDesign(const std::string& name, int left, int top, int width, int height);

class QtWindowFixture : public ::testing::Test {
  protected:
    QtWindowFixture();

    QtWindow& Window() { return *window_; }
    // Shows the window and waits until it is the active one.
    void ShowActive();

    template <typename Widget, typename Control>
    static Widget& WidgetOf(Control& control) {
        return dynamic_cast<Widget&>(control);
    }

    HostPathFileSystem fileSystem_;
    QtDesktop desktop_{fileSystem_};
    std::unique_ptr<QtWindow> window_;
};

}  // namespace cg::testing
