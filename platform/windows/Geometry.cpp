#include "platform/windows/Geometry.h"

#include <array>
#include <cmath>
#include <string_view>

#include "platform/windows/WideText.h"

namespace cg {

namespace {

struct FaceSuccessor {
    std::string_view bitmapFace;
    const wchar_t* outlineFace;
};

constexpr std::array<FaceSuccessor, 2> kSuccessors = {{
    {"MS Sans Serif", L"Microsoft Sans Serif"},
    {"MS Serif", L"Times New Roman"},
}};

constexpr double kTwipsPerInch = 1440.0;
constexpr double kPointsPerInch = 72.0;

}  // namespace

int PixelsFromTwips(double twips, UINT dpi) {
    return static_cast<int>(std::lround(twips * dpi / kTwipsPerInch));
}

double TwipsFromPixels(int pixels, UINT dpi) {
    return pixels * kTwipsPerInch / dpi;
}

// Edges are scaled rather than sizes, so controls that meet in twips meet in pixels.
RECT PixelRectOf(const ControlDesign& design, UINT dpi) {
    return RECT{PixelsFromTwips(design.left, dpi), PixelsFromTwips(design.top, dpi),
                PixelsFromTwips(design.left + design.width, dpi),
                PixelsFromTwips(design.top + design.height, dpi)};
}

RECT FitKeepingAspect(int width, int height, const RECT& area) {
    const int areaWidth = area.right - area.left;
    const int areaHeight = area.bottom - area.top;
    int fittedWidth = areaWidth;
    int fittedHeight = MulDiv(height, areaWidth, width);
    if (fittedHeight > areaHeight) {
        fittedHeight = areaHeight;
        fittedWidth = MulDiv(width, areaHeight, height);
    }
    const int left = area.left + (areaWidth - fittedWidth) / 2;
    const int top = area.top + (areaHeight - fittedHeight) / 2;
    return RECT{left, top, left + fittedWidth, top + fittedHeight};
}

GdiObject<HFONT> CreateDesignFont(const FontDesign& design, UINT dpi) {
    std::wstring face = Widen(design.family);
    for (const FaceSuccessor& successor : kSuccessors) {
        if (EqualsNoCase(design.family, successor.bitmapFace)) {
            face = successor.outlineFace;
        }
    }
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(design.pointSize * dpi / kPointsPerInch));
    font.lfWeight = design.bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfQuality = CLEARTYPE_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return GdiObject<HFONT>(CreateFontIndirectW(&font));
}

}  // namespace cg
