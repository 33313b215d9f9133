#include "tests/platform/linux/qt/QtWindowFixture.h"

#include <QTest>

namespace cg::testing {

WindowDesign InstallerWindowDesign() {
    WindowDesign design;
    design.name = "frm_characterGroup";
    design.caption = "Quillane Character Group Installer";
    design.clientWidth = 5640;
    design.clientHeight = 4635;
    design.backColour = 0x00800000;
    design.foreColour = 0x00C00000;
    return design;
}

ControlDesign PlacedDesign(const std::string& name, int left, int top, int width, int height) {
    ControlDesign design;
    design.name = name;
    design.left = left;
    design.top = top;
    design.width = width;
    design.height = height;
    return design;
}

QtWindowFixture::QtWindowFixture()
    : window_(std::make_unique<QtWindow>(desktop_, fileSystem_, InstallerWindowDesign())) {}

void QtWindowFixture::ShowActive() {
    window_->SetVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

}  // namespace cg::testing
