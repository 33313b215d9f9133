#pragma once

#include <array>

#include "platform/ControlSpec.h"

namespace cg {

// The window and its controls as they are when created.
struct CharacterGroupLayout {
    WindowSpec window;
    ControlSpec cmd_install;
    ControlSpec cmd_end;
    std::array<ControlSpec, 4> fxi_character;
    ControlSpec fxi_logo0;
    ControlSpec progressBar1;
    std::array<ControlSpec, 2> fxi_topStep;
    std::array<ControlSpec, 4> lbl_name;
    std::array<ControlSpec, 4> lbl_Universal;
    ControlSpec Label2;
    ControlSpec Label1;
    ControlSpec fxs_characterGroup;
};

const CharacterGroupLayout& TheCharacterGroupLayout();

}  // namespace cg
