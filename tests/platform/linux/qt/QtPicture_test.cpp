#include "platform/linux/qt/QtPicture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "tests/platform/linux/qt/QtWindowFixture.h"

namespace cg::testing {
namespace {

const QColor kPortraitColour(200, 40, 40);
const QColor kBackground(0, 0, 128);

class QtPictureTest : public testing::QtWindowFixture {
  protected:
    void SetUp() override { ASSERT_TRUE(directory_.isValid()); }

    // A bitmap of one colour in the temporary directory, named as the program names it.
    Text WriteBitmap(const QString& name, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(kPortraitColour);
        const QString path = directory_.filePath(name);
        EXPECT_TRUE(image.save(path, "BMP"));
        return Text(directory_.path().toStdString()) + "\\" + name.toStdString();
    }

    // 100 x 100 pixels.
    QtPicture& AddPicture(BuiltInPicture picture = BuiltInPicture::None) {
        ControlDesign design = testing::PlacedDesign("fxi_character", 150, 150, 1500, 1500);
        design.picture = picture;
        design.accessibleName = picture == BuiltInPicture::Logo ? "Logo" : "";
        return WidgetOf<QtPicture>(Window().AddPicture(design));
    }

    static QString Told(QtPicture& picture, QAccessible::Text text) {
        return QAccessible::queryAccessibleInterface(&picture)->text(text);
    }

    QTemporaryDir directory_;
};

TEST_F(QtPictureTest, FitsTheBitmapWithItsAspectKeptAndCentred) {
    QtPicture& picture = AddPicture();
    picture.SetPictureFile(WriteBitmap(QStringLiteral("P5bFull.bmp"), 40, 20));
    ShowActive();
    EXPECT_EQ(picture.pixmap().deviceIndependentSize().toSize(), QSize(100, 50));
    const QImage shown = picture.grab().toImage();
    EXPECT_EQ(shown.pixelColor(50, 50), kPortraitColour);
    EXPECT_EQ(shown.pixelColor(2, 30), kPortraitColour);
    EXPECT_EQ(shown.pixelColor(97, 70), kPortraitColour);
    EXPECT_EQ(shown.pixelColor(50, 10), kBackground);
    EXPECT_EQ(shown.pixelColor(50, 90), kBackground);
}

TEST_F(QtPictureTest, ASmallBitmapIsEnlargedToFit) {
    QtPicture& picture = AddPicture();
    picture.SetPictureFile(WriteBitmap(QStringLiteral("P6bFull.bmp"), 5, 10));
    EXPECT_EQ(picture.pixmap().deviceIndependentSize().toSize(), QSize(50, 100));
}

TEST_F(QtPictureTest, ItsNameAndDescriptionAreToldToAssistiveTechnology) {
    QtPicture& picture = AddPicture();
    const Text path = WriteBitmap(QString::fromUtf8("P7bFull-ä.bmp"), 8, 8);
    picture.SetPictureFile(path);
    EXPECT_EQ(picture.PictureFile(), path);
    EXPECT_EQ(Told(picture, QAccessible::Name), QString());
    picture.SetName("Player c");
    picture.SetDescription("universal");
    EXPECT_EQ(picture.Name(), "Player c");
    EXPECT_EQ(picture.Description(), "universal");
    EXPECT_EQ(Told(picture, QAccessible::Name), QStringLiteral("Player c"));
    EXPECT_EQ(Told(picture, QAccessible::Description), QStringLiteral("universal"));
}

TEST_F(QtPictureTest, AnUnreadablePictureLeavesTheControlEmpty) {
    QtPicture& picture = AddPicture();
    QFile garbage(directory_.filePath(QStringLiteral("P8bFull.bmp")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a bitmap");
    garbage.close();
    const Text directory = directory_.path().toStdString();
    const Text unreadable[] = {directory + "\\missing.bmp", directory + "\\P8bFull.bmp",
                               directory + "\\", "Z:\\no\\drive.bmp", ""};
    for (const Text& path : unreadable) {
        picture.SetPictureFile(WriteBitmap(QStringLiteral("P5bFull.bmp"), 4, 4));
        picture.SetPictureFile(path);
        EXPECT_EQ(picture.PictureFile(), path);
        EXPECT_TRUE(picture.pixmap().isNull()) << path;
    }
}

TEST_F(QtPictureTest, TheLogoIsBuiltIn) {
    QtPicture& logo = AddPicture(BuiltInPicture::Logo);
    ASSERT_FALSE(logo.pixmap().isNull());
    // 41 x 64 fitted into 100 x 100.
    EXPECT_EQ(logo.pixmap().deviceIndependentSize().toSize(), QSize(64, 100));
    EXPECT_EQ(logo.PictureFile(), "");
    EXPECT_EQ(Told(logo, QAccessible::Name), QStringLiteral("Logo"));
}

TEST_F(QtPictureTest, HiddenPicturesAreInvisibleToAssistiveTechnology) {
    ControlDesign design = testing::PlacedDesign("fxi_logo", 2595, 1290, 345, 450);
    design.visible = false;
    auto& picture = WidgetOf<QtPicture>(Window().AddPicture(design));
    ShowActive();
    EXPECT_FALSE(picture.Visible());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(&picture)->state().invisible);
    picture.SetVisible(true);
    EXPECT_TRUE(picture.Visible());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(&picture)->state().invisible);
}

}  // namespace
}  // namespace cg::testing
