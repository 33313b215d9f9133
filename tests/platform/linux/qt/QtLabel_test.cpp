#include "platform/linux/qt/QtLabel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFontInfo>

#include "platform/linux/qt/QtConvert.h"
#include "tests/platform/linux/qt/QtWindowFixture.h"

namespace cg::testing {
namespace {

class QtLabelTest : public testing::QtWindowFixture {
  protected:
    static ControlDesign TitleDesign() {
        ControlDesign design = testing::PlacedDesign("Label1", 1764, 36, 2172, 912);
        design.foreColour = 0x00FFFFFF;
        design.font = FontDesign{"MS Serif", 12, true};
        design.alignment = Alignment::Centre;
        design.transparent = true;
        return design;
    }

    QtLabel& AddLabel(const ControlDesign& design) {
        return WidgetOf<QtLabel>(Window().AddLabel(design));
    }
};

TEST_F(QtLabelTest, LooksAsItsDesignSays) {
    QtLabel& label = AddLabel(TitleDesign());
    EXPECT_EQ(label.geometry(), QRect(118, 2, 145, 61));
    EXPECT_EQ(label.objectName(), QStringLiteral("Label1"));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_FALSE(label.autoFillBackground());
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_TRUE(label.wordWrap());
    EXPECT_TRUE(label.font().bold());
    EXPECT_DOUBLE_EQ(label.font().pointSizeF(), 12);
    EXPECT_GE(QFontInfo(label.font()).pixelSize(), 12);
}

TEST_F(QtLabelTest, WithoutItsOwnFontOrColourItTakesTheWindows) {
    QtLabel& label = AddLabel(testing::PlacedDesign("Label2", 1800, 900, 2064, 408));
    EXPECT_EQ(label.font(), Window().font());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 192));
}

TEST_F(QtLabelTest, AnOpaqueLabelFillsWithItsBackColour) {
    ControlDesign design = TitleDesign();
    design.transparent = false;
    design.backColour = 0x0000FF00;
    QtLabel& label = AddLabel(design);
    EXPECT_TRUE(label.autoFillBackground());
    EXPECT_EQ(label.palette().color(QPalette::Window), QColor(0, 255, 0));
}

TEST_F(QtLabelTest, AlignsItsTextAtTheTop) {
    const struct {
        Alignment alignment;
        Qt::Alignment expected;
    } cases[] = {{Alignment::Left, Qt::AlignLeft | Qt::AlignTop},
                 {Alignment::Right, Qt::AlignRight | Qt::AlignTop},
                 {Alignment::Centre, Qt::AlignHCenter | Qt::AlignTop}};
    for (const auto& c : cases) {
        ControlDesign design = TitleDesign();
        design.alignment = c.alignment;
        EXPECT_EQ(AddLabel(design).alignment(), c.expected);
    }
}

TEST_F(QtLabelTest, CaptionsRoundTripByteForByte) {
    QtLabel& label = AddLabel(TitleDesign());
    const Text captions[] = {"Universal ",
                             "Br\xC3\xA4smoor Character Group Installer",
                             Text("a\0b", 3),
                             "<b>not bold</b>",
                             "",
                             "\xFF\xFE odd bytes"};
    for (const Text& caption : captions) {
        label.SetCaption(caption);
        EXPECT_EQ(label.Caption(), caption);
        EXPECT_EQ(label.text(), ToQString(caption));
    }
}

TEST_F(QtLabelTest, WrapsLongTextWithoutGrowing) {
    QtLabel& label = AddLabel(TitleDesign());
    const QSize size = label.size();
    ShowActive();
    label.SetCaption(
        "Brasmoor Character Group (R) Installer with a title far too long for one line");
    QCoreApplication::processEvents();
    EXPECT_EQ(label.size(), size);
    EXPECT_GT(label.heightForWidth(label.width()), QFontInfo(label.font()).pixelSize() * 2);
}

TEST_F(QtLabelTest, TheAccessibleNameFollowsTheCaption) {
    QtLabel& label = AddLabel(TitleDesign());
    label.SetCaption("Brasmoor Character Group Installer");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              QStringLiteral("Brasmoor Character Group Installer"));
    label.SetCaption("Brasmoor Character Group (R) Installer");
    EXPECT_EQ(accessible->text(QAccessible::Name),
              QStringLiteral("Brasmoor Character Group (R) Installer"));
}

TEST_F(QtLabelTest, HiddenLabelsAreInvisibleToAssistiveTechnology) {
    ControlDesign design = TitleDesign();
    design.visible = false;
    QtLabel& label = AddLabel(design);
    ShowActive();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    EXPECT_FALSE(label.Visible());
    EXPECT_TRUE(accessible->state().invisible);
    label.SetVisible(true);
    EXPECT_TRUE(label.Visible());
    EXPECT_FALSE(accessible->state().invisible);
}

}  // namespace
}  // namespace cg::testing
