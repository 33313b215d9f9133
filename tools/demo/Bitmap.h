#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cg::demo {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A picture in memory that encodes itself as an uncompressed 24-bit BMP file.
// Coordinates run from the top-left corner; drawing outside the picture is clipped.
class Bitmap {
  public:
    static constexpr std::size_t kHeaderBytes = 54;

    Bitmap(int width, int height, Rgb background);

    int Width() const { return width_; }
    int Height() const { return height_; }
    Rgb At(int x, int y) const;

    void FillRect(int left, int top, int width, int height, Rgb colour);
    void FillEllipse(int centreX, int centreY, int radiusX, int radiusY, Rgb colour);

    // Bytes per stored row: three per pixel, padded to a multiple of four.
    static std::size_t RowStride(int width);
    static std::size_t FileSize(int width, int height);

    // BITMAPFILEHEADER + BITMAPINFOHEADER, rows bottom-up in blue-green-red order.
    std::string Encode() const;

  private:
    void Set(int x, int y, Rgb colour);

    int width_;
    int height_;
    std::vector<Rgb> pixels_;
};

}  // namespace cg::demo
