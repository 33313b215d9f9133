#include "platform/linux/qt/QtShape.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>
#include <QImage>
#include <QTextDocument>
#include <cstdlib>

#include "platform/linux/qt/QtConvert.h"
#include "tests/platform/linux/qt/QtWindowFixture.h"

namespace cg::testing {
namespace {

class QtShapeTest : public testing::QtWindowFixture {
  protected:
    static ControlDesign BannerDesign() {
        ControlDesign design = testing::PlacedDesign("fxs_characterGroup", 72, 3384, 5484, 444);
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

TEST_F(QtShapeTest, TheCaptionIsTheAccessibleNameOfAStatusBar) {
    QtShape& shape = AddShape();
    shape.SetCaption("Game Directory NOT found.");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shape);
    EXPECT_EQ(accessible->role(), QAccessible::StatusBar);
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

QString Description(QtShape& shape) {
    return QAccessible::queryAccessibleInterface(&shape)->text(QAccessible::Description);
}

// What a tool tip shows of its text.
QString ShownToolTip(const QWidget& widget) {
    QTextDocument shown;
    shown.setHtml(widget.toolTip());
    return shown.toPlainText();
}

TEST_F(QtShapeTest, TheDescriptionIsToolTipAndAccessibleDescriptionBesideTheCaption) {
    QtShape& shape = AddShape();
    const Text caption = "Brasmoor is located in: C:\\Games\\Brasmoor\\";
    shape.SetCaption(caption);
    EXPECT_TRUE(shape.toolTip().isEmpty());
    EXPECT_EQ(Description(shape), QString());

    // A folder name may hold what reads as markup.
    const Text description = "Wine prefix: /home/pl\xC3\xA4yer/<b>games</b> & more/pfx";
    const QString shown = QStringLiteral("Wine prefix: /home/pl\u00e4yer/<b>games</b> & more/pfx");
    shape.SetDescription(description);
    EXPECT_EQ(shape.Description(), description);
    EXPECT_EQ(shape.Caption(), caption);
    EXPECT_EQ(Name(shape), ToQString(caption));
    EXPECT_EQ(ShownToolTip(shape), shown);
    EXPECT_EQ(Description(shape), shown);

    shape.SetStyle(ShapeControl::kFailedStyle);
    EXPECT_EQ(Description(shape), QStringLiteral("The installation failed. ") + shown);
    EXPECT_EQ(ShownToolTip(shape), shown);
    shape.SetStyle(ShapeControl::kCompletedStyle);
    EXPECT_EQ(Description(shape), shown);

    shape.SetDescription("");
    EXPECT_TRUE(shape.toolTip().isEmpty());
    EXPECT_EQ(Description(shape), QString());
}

TEST_F(QtShapeTest, DescriptionGivesBackExactlyWhatWasSet) {
    QtShape& shape = AddShape();
    for (const Text& description : {Text("\xFF not UTF-8"), Text("nul\0inside", 10)}) {
        shape.SetDescription(description);
        EXPECT_EQ(shape.Description(), description);
    }
}

int Grey(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y));
}

// The failed look is told from the completed one by more than colour: in shades of
// grey it carries a mark where the completed banner is plain.
TEST_F(QtShapeTest, Style84LooksFailedNotOnlyInAnotherColour) {
    QtShape& shape = AddShape();
    shape.SetCaption("");
    ShowActive();
    shape.SetStyle(ShapeControl::kCompletedStyle);
    const QImage completed = shape.grab().toImage();
    shape.SetStyle(ShapeControl::kFailedStyle);
    EXPECT_EQ(shape.Style(), 84);
    const QImage failed = shape.grab().toImage();
    EXPECT_NE(failed.pixelColor(180, 15), completed.pixelColor(180, 15));

    int marked = 0;
    int plainInCompleted = 0;
    for (int y = 4; y < failed.height() - 4; ++y) {
        for (int x = 4; x < failed.width() - 4; ++x) {
            // Against the fill of the same row, which may run from light to dark.
            const bool differs = std::abs(Grey(failed, x, y) - Grey(failed, 180, y)) > 60;
            marked += differs;
            plainInCompleted +=
                differs && std::abs(Grey(completed, x, y) - Grey(completed, 180, y)) < 10;
        }
    }
    EXPECT_GT(marked, 50);
    EXPECT_GT(plainInCompleted, 50);
}

TEST_F(QtShapeTest, TheFailedLookKeepsTheCaptionAndSaysSoOnTheAccessibilityBus) {
    QtShape& shape = AddShape();
    shape.SetCaption("Installation incomplete.");
    ShowActive();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shape);
    EXPECT_EQ(accessible->text(QAccessible::Description), QString());
    shape.SetStyle(ShapeControl::kFailedStyle);
    EXPECT_EQ(shape.Caption(), "Installation incomplete.");
    EXPECT_EQ(Name(shape), QStringLiteral("Installation incomplete."));
    EXPECT_EQ(accessible->text(QAccessible::Description),
              QStringLiteral("The installation failed."));
    const QImage failed = shape.grab().toImage();
    bool captionDrawn = false;
    for (int x = 0; x < failed.width() && !captionDrawn; ++x) {
        captionDrawn = failed.pixelColor(x, 15) == QColor(255, 255, 255);
    }
    EXPECT_TRUE(captionDrawn);
    shape.SetStyle(ShapeControl::kCompletedStyle);
    EXPECT_EQ(accessible->text(QAccessible::Description), QString());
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
}  // namespace cg::testing
