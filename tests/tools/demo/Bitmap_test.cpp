#include "tools/demo/Bitmap.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/demo/ByteFields.h"

namespace cg::testing {

using namespace cg::demo;
namespace {

TEST(BitmapTest, RowsAreStoredBottomUpInBlueGreenRedWithPadding) {
    Bitmap picture(3, 2, {1, 2, 3});
    picture.FillRect(0, 0, 1, 1, {10, 20, 30});  // top-left
    picture.FillRect(2, 1, 1, 1, {40, 50, 60});  // bottom-right
    const std::string bytes = picture.Encode();
    ASSERT_EQ(bytes.size(), 54u + 2 * 12u);
    EXPECT_EQ(Le(bytes, 2, 4), bytes.size());
    EXPECT_EQ(Le(bytes, 34, 4), 24u);
    const std::string bottom = bytes.substr(54, 12);
    const std::string top = bytes.substr(66, 12);
    EXPECT_EQ(bottom, std::string("\3\2\1\3\2\1\x3C\x32\x28\0\0\0", 12));
    EXPECT_EQ(top, std::string("\x1E\x14\x0A\3\2\1\3\2\1\0\0\0", 12));
}

TEST(BitmapTest, DrawingIsClippedToThePicture) {
    Bitmap picture(10, 8, {0, 0, 0});
    picture.FillEllipse(0, 0, 20, 20, {9, 9, 9});
    picture.FillRect(-5, 6, 100, 100, {7, 7, 7});
    EXPECT_EQ(picture.At(9, 5), (Rgb{9, 9, 9}));
    EXPECT_EQ(picture.At(9, 7), (Rgb{7, 7, 7}));
    EXPECT_EQ(picture.Encode().size(), Bitmap::FileSize(10, 8));
    EXPECT_EQ(Bitmap::FileSize(10, 8), 54u + 32u * 8u);
}

TEST(BitmapTest, EllipseStaysInsideItsBox) {
    Bitmap picture(21, 11, {0, 0, 0});
    picture.FillEllipse(10, 5, 8, 4, {1, 1, 1});
    EXPECT_EQ(picture.At(10, 5), (Rgb{1, 1, 1}));
    EXPECT_EQ(picture.At(3, 5), (Rgb{1, 1, 1}));
    EXPECT_EQ(picture.At(10, 2), (Rgb{1, 1, 1}));
    EXPECT_EQ(picture.At(1, 5), (Rgb{0, 0, 0}));
    EXPECT_EQ(picture.At(10, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(picture.At(3, 2), (Rgb{0, 0, 0}));  // a corner of the box
}

}  // namespace
}  // namespace cg::testing
