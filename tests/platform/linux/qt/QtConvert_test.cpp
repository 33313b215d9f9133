#include "platform/linux/qt/QtConvert.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

namespace cg::testing {
namespace {

TEST(QtConvertTest, TextsAreDecodedAsUtf8WithEveryByteKept) {
    const Text text("Zo\xC3\xAB\0\xE2\x82\xAC", 8);
    const QString decoded = ToQString(text);
    ASSERT_EQ(decoded.size(), 5);
    EXPECT_EQ(decoded, QString::fromUtf8("Zoë") + QChar(0) + QChar(0x20AC));
}

TEST(QtConvertTest, LineBreaksOfTheTextsShowAsNewLines) {
    EXPECT_EQ(ToDisplayText("one\r\ntwo\rthree\nfour"), QStringLiteral("one\ntwo\nthree\nfour"));
}

TEST(QtConvertTest, WindowTitlesKeepAPlaceholderLiteral) {
    QWidget window;
    window.setWindowModified(true);
    window.setWindowTitle(ToWindowTitle("Group [*] (R)"));
    window.winId();
    EXPECT_EQ(window.windowHandle()->title(), QStringLiteral("Group [*] (R)"));
}

TEST(QtConvertTest, ColoursAreBlueGreenRed) {
    EXPECT_EQ(ToQColor(0x00800000), QColor(0, 0, 128));
    EXPECT_EQ(ToQColor(0x00C00000), QColor(0, 0, 192));
    EXPECT_EQ(ToQColor(0x00FFFFFF), QColor(255, 255, 255));
    EXPECT_EQ(ToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
}

TEST(QtConvertTest, TwipsRoundToTheNearestPixel) {
    const struct {
        double twips;
        int pixels;
    } cases[] = {{0, 0}, {15, 1}, {5640, 376}, {2808, 187}, {2812.5, 188}, {-22, -1}, {7, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PixelsFromTwips(c.twips), c.pixels) << c.twips;
    }
    ControlDesign design;
    design.left = 72;
    design.top = 4176;
    design.width = 2676;
    design.height = 408;
    EXPECT_EQ(PixelRectOf(design), QRect(5, 278, 178, 27));
}

}  // namespace
}  // namespace cg::testing
