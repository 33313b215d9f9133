#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "text/Text.h"

namespace cg {

// Colours as &H00BBGGRR.
using Colour = std::uint32_t;

enum class Alignment { Left, Right, Centre };

enum class BuiltInPicture { None, Logo };

struct FontDesign {
    std::string family;
    double pointSize = 8.25;
    bool bold = false;
};

// How a control looks and where it sits when the window is created. Places and sizes
// are in twips (15 to the pixel); unset optionals mean the platform's default.
struct ControlDesign {
    std::string name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    Text caption;
    std::optional<Colour> foreColour;
    std::optional<Colour> backColour;
    std::optional<FontDesign> font;
    Alignment alignment = Alignment::Left;
    bool transparent = false;
    // Buttons: the Escape key clicks the cancel button.
    bool cancel = false;
    // Buttons: lower comes first in the keyboard focus order.
    int tabIndex = 0;
    BuiltInPicture picture = BuiltInPicture::None;
    // What assistive technology calls a control that shows no caption of its own.
    Text accessibleName;
    // Drawn for the look alone: assistive technology is not told of it.
    bool decorative = false;
};

struct WindowDesign {
    std::string name;
    Text caption;
    int clientWidth = 0;
    int clientHeight = 0;
    Colour backColour = 0;
    Colour foreColour = 0;
};

constexpr int kTwipsPerPixel = 15;

}  // namespace cg
