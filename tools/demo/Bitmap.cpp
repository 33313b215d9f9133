#include "tools/demo/Bitmap.h"

#include <stdexcept>

namespace cg::demo {

namespace {

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
    }
}

}  // namespace

Bitmap::Bitmap(int width, int height, Rgb background) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("bitmap sides must be positive");
    }
    pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background);
}

Rgb Bitmap::At(int x, int y) const {
    return pixels_.at(static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                      static_cast<std::size_t>(x));
}

void Bitmap::Set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
            static_cast<std::size_t>(x)] = colour;
}

void Bitmap::FillRect(int left, int top, int width, int height, Rgb colour) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            Set(x, y, colour);
        }
    }
}

void Bitmap::FillEllipse(int centreX, int centreY, int radiusX, int radiusY, Rgb colour) {
    if (radiusX <= 0 || radiusY <= 0) {
        return;
    }
    const long long rx2 = static_cast<long long>(radiusX) * radiusX;
    const long long ry2 = static_cast<long long>(radiusY) * radiusY;
    for (int dy = -radiusY; dy <= radiusY; ++dy) {
        for (int dx = -radiusX; dx <= radiusX; ++dx) {
            if (dx * dx * ry2 + dy * dy * rx2 < rx2 * ry2) {
                Set(centreX + dx, centreY + dy, colour);
            }
        }
    }
}

std::size_t Bitmap::RowStride(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

std::size_t Bitmap::FileSize(int width, int height) {
    return kHeaderBytes + RowStride(width) * static_cast<std::size_t>(height);
}

std::string Bitmap::Encode() const {
    const std::size_t stride = RowStride(width_);
    const std::size_t imageBytes = stride * static_cast<std::size_t>(height_);
    std::string out;
    out.reserve(kHeaderBytes + imageBytes);
    out += "BM";
    PutLittleEndian(out, static_cast<std::uint32_t>(kHeaderBytes + imageBytes), 4);
    PutLittleEndian(out, 0, 4);  // reserved
    PutLittleEndian(out, static_cast<std::uint32_t>(kHeaderBytes), 4);
    PutLittleEndian(out, 40, 4);  // BITMAPINFOHEADER
    PutLittleEndian(out, static_cast<std::uint32_t>(width_), 4);
    PutLittleEndian(out, static_cast<std::uint32_t>(height_), 4);  // positive: bottom-up
    PutLittleEndian(out, 1, 2);                                    // planes
    PutLittleEndian(out, 24, 2);                                   // bits per pixel
    PutLittleEndian(out, 0, 4);                                    // BI_RGB
    PutLittleEndian(out, static_cast<std::uint32_t>(imageBytes), 4);
    PutLittleEndian(out, 3780, 4);  // 96 dots per inch
    PutLittleEndian(out, 3780, 4);
    PutLittleEndian(out, 0, 4);  // colours used
    PutLittleEndian(out, 0, 4);  // important colours
    for (int y = height_ - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < width_; ++x) {
            const Rgb pixel = At(x, y);
            out.push_back(static_cast<char>(pixel.blue));
            out.push_back(static_cast<char>(pixel.green));
            out.push_back(static_cast<char>(pixel.red));
        }
        out.resize(rowStart + stride, '\0');
    }
    return out;
}

}  // namespace cg::demo
