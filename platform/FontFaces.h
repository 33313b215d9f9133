#pragma once

#include <array>
#include <string_view>

namespace cg {

// Outline faces that stand in for the design's old bitmap faces, best first, in both
// windows. Narrow faces come first: the labels were laid out for the bitmap fonts and do
// not grow.
inline constexpr std::array<std::string_view, 7> kSansFaces = {
    "Microsoft Sans Serif", "Tahoma",      "Arial",    "Liberation Sans",
    "Nimbus Sans",          "DejaVu Sans", "Noto Sans"};
inline constexpr std::array<std::string_view, 5> kSerifFaces = {
    "Times New Roman", "Liberation Serif", "Nimbus Roman", "DejaVu Serif", "Noto Serif"};

}  // namespace cg
