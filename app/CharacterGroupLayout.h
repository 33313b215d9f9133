#pragma once

#include <array>

#include "platform/ControlDesign.h"

namespace cg {

// The window and its controls as they are when created.
struct CharacterGroupLayout {
    WindowDesign window;
    ControlDesign cmd_install;
    ControlDesign cmd_end;
    std::array<ControlDesign, 4> fxi_character;
    ControlDesign fxi_logo0;
    ControlDesign progressBar1;
    std::array<ControlDesign, 2> fxi_topStep;
    std::array<ControlDesign, 4> lbl_name;
    std::array<ControlDesign, 4> lbl_Universal;
    ControlDesign Label2;
    ControlDesign Label1;
    ControlDesign fxs_characterGroup;
};

const CharacterGroupLayout& TheCharacterGroupLayout();

}  // namespace cg
