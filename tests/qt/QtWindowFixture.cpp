#include "tests/qt/QtWindowFixture.h"

#include <QTest>

namespace cg::test {

WindowSpec InstallerWindowSpec() {
    WindowSpec spec;
    spec.name = "frm_characterGroup";
    spec.caption = "Quillane Character Group Installer";
    spec.clientWidth = 5640;
    spec.clientHeight = 4635;
    spec.backColour = 0x00800000;
    spec.foreColour = 0x00C00000;
    return spec;
}

ControlSpec PlacedSpec(const std::string& name, int left, int top, int width, int height) {
    ControlSpec spec;
    spec.name = name;
    spec.left = left;
    spec.top = top;
    spec.width = width;
    spec.height = height;
    return spec;
}

QtWindowFixture::QtWindowFixture()
    : window_(std::make_unique<QtWindow>(desktop_, fileSystem_, InstallerWindowSpec())) {}

void QtWindowFixture::ShowActive() {
    window_->SetVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
}

}  // namespace cg::test
