#include "platform/qt/QtShape.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QImage>

#include "tests/qt/QtWindowFixture.h"

namespace cg {
namespace {

class QtShapeTest : public test::QtWindowFixture {
  protected:
    static ControlDesign BannerDesign() {
        ControlDesign design = test::PlacedDesign("fxs_characterGroup", 72, 3384, 5484, 444);
        design.foreColour = 0x00FFFFFF;
        design.backColour = 0x00400000;
        design.font = FontDesign{"MS Sans Serif", 8.25, true};
        return design;
    }

    QtShape& AddShape(const ControlDesign& design = BannerDesign()) {
        return WidgetOf<QtShape>(Window().AddShape(design));
    }

    static QString Name(QtShape& shape) {
        return QAccessible::queryAccessibleInterface(&shape)->text(QAccessible::Name);
    }
};

TEST_F(QtShapeTest, StandsWhereTheDesignSaysInItsFont) {
    QtShape& shape = AddShape();
    EXPECT_EQ(shape.geometry(), QRect(5, 226, 366, 30));
    EXPECT_EQ(shape.objectName(), QStringLiteral("fxs_characterGroup"));
    EXPECT_TRUE(shape.font().bold());
    EXPECT_GE(QFontInfo(shape.font()).pixelSize(), 8);
}

TEST_F(QtShapeTest, CaptionGivesBackExactlyWhatWasSet) {
    QtShape& shape = AddShape();
    const Text captions[] = {
        "Game Directory NOT found.", "Brasmoor is located in: C:\\Games\\Br\xC3\xA4smoor\\",
        Text("nul\0inside", 10),     "\xFF not UTF-8",
        "Installation Complete.",    ""};
    for (const Text& caption : captions) {
        shape.SetCaption(caption);
        EXPECT_EQ(shape.Caption(), caption);
    }
}

TEST_F(QtShapeTest, TheCaptionIsTheAccessibleNameOfStaticText) {
    QtShape& shape = AddShape();
    shape.SetCaption("Game Directory NOT found.");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shape);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    EXPECT_EQ(Name(shape), QStringLiteral("Game Directory NOT found."));
    shape.SetCaption("Installation Complete.");
    EXPECT_EQ(Name(shape), QStringLiteral("Installation Complete."));
}

TEST_F(QtShapeTest, DrawsItsCaptionInItsColours) {
    QtShape& shape = AddShape();
    shape.SetCaption("");
    ShowActive();
    const QImage blank = shape.grab().toImage();
    EXPECT_EQ(blank.pixelColor(180, 15), QColor(0, 0, 64));
    shape.SetCaption("IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII");
    const QImage written = shape.grab().toImage();
    bool foreFound = false;
    for (int x = 0; x < written.width() && !foreFound; ++x) {
        foreFound = written.pixelColor(x, 15) == QColor(255, 255, 255);
    }
    EXPECT_TRUE(foreFound);
}

TEST_F(QtShapeTest, Style83LooksCompleted) {
    QtShape& shape = AddShape();
    ShowActive();
    const QImage normal = shape.grab().toImage();
    shape.SetStyle(83);
    EXPECT_EQ(shape.Style(), 83);
    const QImage completed = shape.grab().toImage();
    EXPECT_NE(completed.pixelColor(180, 15), normal.pixelColor(180, 15));
    shape.SetStyle(0);
    EXPECT_EQ(shape.grab().toImage(), normal);
}

TEST_F(QtShapeTest, Event9ComesAtAYieldWhileNotifying) {
    QtShape& shape = AddShape();
    int events = 0;
    shape.OnEvent9([&] {
        ++events;
        shape.SetNotifyOnYield(false);
    });
    desktop_.Yield();
    EXPECT_EQ(events, 0);
    shape.SetNotifyOnYield(true);
    desktop_.Yield();
    desktop_.Yield();
    EXPECT_EQ(events, 1);
}

TEST_F(QtShapeTest, HiddenShapesAreInvisibleToAssistiveTechnology) {
    ControlDesign design = BannerDesign();
    design.visible = false;
    QtShape& shape = AddShape(design);
    ShowActive();
    EXPECT_FALSE(shape.Visible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&shape)->state().invisible);
    shape.SetVisible(true);
    EXPECT_TRUE(shape.Visible());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&shape)->state().invisible);
}

}  // namespace
}  // namespace cg
