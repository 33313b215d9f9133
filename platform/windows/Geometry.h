#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ControlDesign.h"
#include "platform/windows/WindowsApi.h"

namespace cg {

// Twips are 1/1440 inch; a window's pixels are 1/dpi inch.
int PixelsFromTwips(double twips, UINT dpi);
double TwipsFromPixels(int pixels, UINT dpi);
RECT PixelRectOf(const ControlDesign& design, UINT dpi);

// A picture of the size fitted into the area with its aspect kept, centred.
RECT FitKeepingAspect(int width, int height, const RECT& area);

// &H00BBGGRR is a COLORREF already.
constexpr COLORREF ToColorRef(Colour colour) {
    return static_cast<COLORREF>(colour & 0x00FFFFFFu);
}

struct GdiObjectDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
template <typename Handle>
using GdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, GdiObjectDeleter>;

// The text broken into lines at word boundaries, each as wide as fits the width in the
// font selected into the context; the blank at a break counts in neither line. A word
// wider than the width stands alone on its line.
std::vector<std::wstring> WrapLines(HDC dc, std::wstring_view text, int width);

// The design's font at the DPI. The old bitmap faces give way to their outline
// successors, which stay sharp at every scale.
GdiObject<HFONT> CreateDesignFont(const FontDesign& design, UINT dpi);

}  // namespace cg
