#include "platform/windows/Geometry.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/FontFaces.h"

#include "platform/windows/WideText.h"

namespace cg {

namespace {

bool IsInstalled(const std::wstring& face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1),
                wanted.lfFaceName);
    struct Search {
        const std::wstring& face;
        bool found = false;
    } search{face};
    const HDC screen = GetDC(nullptr);
    // Only the face itself: a substitute the system offers under its name is no match.
    EnumFontFamiliesExW(
        screen, &wanted,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM parameter) -> int {
            auto& found = *reinterpret_cast<Search*>(parameter);
            found.found = EqualsNoCase(Narrow(font->lfFaceName), Narrow(found.face));
            return found.found ? 0 : 1;
        },
        reinterpret_cast<LPARAM>(&search), 0);
    ReleaseDC(nullptr, screen);
    return search.found;
}

// The first installed face of those that stand in for the bitmap face, with its kind;
// other faces as they are.
std::pair<std::wstring, BYTE> OutlineFaceFor(const std::string& family) {
    const bool sans = EqualsNoCase(family, "MS Sans Serif");
    if (!sans && !EqualsNoCase(family, "MS Serif")) {
        return {Widen(family), FF_DONTCARE};
    }
    const auto pick = [](const auto& faces, BYTE kind) -> std::pair<std::wstring, BYTE> {
        for (const std::string_view face : faces) {
            std::wstring wide = Widen(std::string(face));
            if (IsInstalled(wide)) {
                return {std::move(wide), kind};
            }
        }
        return {Widen(std::string(faces.front())), kind};
    };
    return sans ? pick(kSansFaces, FF_SWISS) : pick(kSerifFaces, FF_ROMAN);
}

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

std::vector<std::wstring> WrapLines(HDC dc, std::wstring_view text, int width) {
    const auto widthOf = [dc](const std::wstring& line) {
        SIZE size{};
        GetTextExtentPoint32W(dc, line.c_str(), static_cast<int>(line.size()), &size);
        return size.cx;
    };
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(L'\n', start), text.size());
        std::wstring_view paragraph = text.substr(start, end - start);
        if (paragraph.ends_with(L'\r')) {
            paragraph.remove_suffix(1);
        }
        std::wstring line;
        std::size_t at = 0;
        while (at <= paragraph.size()) {
            const std::size_t blank = std::min(paragraph.find(L' ', at), paragraph.size());
            const std::wstring word(paragraph.substr(at, blank - at));
            const std::wstring longer = line.empty() ? word : line + L' ' + word;
            if (!line.empty() && widthOf(longer) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = longer;
            }
            at = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

GdiObject<HFONT> CreateDesignFont(const FontDesign& design, UINT dpi) {
    auto [face, kind] = OutlineFaceFor(design.family);
    LOGFONTW font{};
    font.lfHeight = -static_cast<LONG>(std::lround(design.pointSize * dpi / kPointsPerInch));
    font.lfWeight = design.bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfQuality = CLEARTYPE_QUALITY;
    // The kind leads the system to a face of the same kind should the face be missing.
    font.lfPitchAndFamily = DEFAULT_PITCH | kind;
    face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return GdiObject<HFONT>(CreateFontIndirectW(&font));
}

}  // namespace cg
