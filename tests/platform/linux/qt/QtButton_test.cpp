#include "platform/linux/qt/QtButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QTest>

#include "tests/platform/linux/qt/QtWindowFixture.h"

namespace cg::testing {
namespace {

class QtButtonTest : public testing::QtWindowFixture {
  protected:
    ButtonControl& AddButton(const Text& caption) {
        ControlDesign design = testing::PlacedDesign("cmd_install", 2808, 4176, 2748, 408);
        design.caption = caption;
        ButtonControl& button = Window().AddButton(design);
        button.OnClick([this] { ++clicks_; });
        return button;
    }

    int clicks_ = 0;
};

TEST_F(QtButtonTest, StandsWhereTheDesignSaysInPixels) {
    auto& button = WidgetOf<QPushButton>(AddButton("Install Character Group"));
    EXPECT_EQ(button.geometry(), QRect(187, 278, 183, 27));
    EXPECT_EQ(button.objectName(), QStringLiteral("cmd_install"));
    EXPECT_EQ(button.parentWidget(), &Window());
}

TEST_F(QtButtonTest, CaptionRoundTripsAndIsTheAccessibleName) {
    const Text caption = "Install Br\xC3\xA4smoor Group";
    ButtonControl& button = AddButton(caption);
    EXPECT_EQ(button.Caption(), caption);
    auto& widget = WidgetOf<QPushButton>(button);
    EXPECT_EQ(widget.text(), QString::fromUtf8(caption.c_str()));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&widget)->text(QAccessible::Name),
              QString::fromUtf8(caption.c_str()));
}

TEST_F(QtButtonTest, ABackColourComesWithReadableText) {
    ControlDesign design = testing::PlacedDesign("cmd_end", 72, 4176, 2676, 408);
    design.caption = "End";
    design.backColour = 0x00000000;
    auto& button = WidgetOf<QPushButton>(Window().AddButton(design));
    EXPECT_EQ(button.palette().color(QPalette::Button), QColor(0, 0, 0));
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(255, 255, 255));
}

TEST_F(QtButtonTest, MouseSpaceAndEnterClickAnEnabledButton) {
    auto& button = WidgetOf<QPushButton>(AddButton("Install"));
    ShowActive();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks_, 1);
    button.setFocus();
    int expected = 1;
    for (const auto key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&button, key);
        EXPECT_EQ(clicks_, ++expected) << key;
    }
}

TEST_F(QtButtonTest, ADisabledButtonCannotBeClickedByMouseOrKey) {
    ButtonControl& control = AddButton("Install");
    auto& button = WidgetOf<QPushButton>(control);
    ShowActive();
    button.setFocus();
    control.SetEnabled(false);
    EXPECT_FALSE(control.Enabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    QTest::keyClick(&Window(), Qt::Key_Space);
    QTest::keyClick(&button, Qt::Key_Return);
    EXPECT_EQ(clicks_, 0);
    EXPECT_NE(QApplication::focusWidget(), &button);

    // Enabled again, it has the keyboard back.
    control.SetEnabled(true);
    EXPECT_EQ(QApplication::focusWidget(), &button);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(QtButtonTest, HiddenAtCreationUntilShown) {
    ControlDesign design = testing::PlacedDesign("cmd_end", 72, 4176, 2676, 408);
    design.visible = false;
    ButtonControl& button = Window().AddButton(design);
    ShowActive();
    auto& widget = WidgetOf<QPushButton>(button);
    EXPECT_FALSE(button.Visible());
    EXPECT_FALSE(widget.isVisible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&widget)->state().invisible);
    button.SetVisible(true);
    EXPECT_TRUE(button.Visible());
    EXPECT_TRUE(widget.isVisible());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&widget)->state().invisible);
}

}  // namespace
}  // namespace cg::testing
