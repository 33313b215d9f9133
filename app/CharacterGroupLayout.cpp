#include "app/CharacterGroupLayout.h"

namespace cg {

namespace {

constexpr Colour kNavy = 0x00800000;
constexpr Colour kBlue = 0x00C00000;
constexpr Colour kWhite = 0x00FFFFFF;
constexpr Colour kBlack = 0x00000000;

const FontDesign kSansBold{"MS Sans Serif", 8.25, true};
const FontDesign kSerifTitle{"MS Serif", 12, true};

ControlDesign Place(std::string name, int left, int top, int width, int height) {
    ControlDesign design;
    design.name = std::move(name);
    design.left = left;
    design.top = top;
    design.width = width;
    design.height = height;
    design.visible = false;
    return design;
}

ControlDesign WhiteLabel(ControlDesign design, Text caption, Alignment alignment,
                         std::optional<FontDesign> font) {
    design.caption = std::move(caption);
    design.foreColour = kWhite;
    design.font = std::move(font);
    design.alignment = alignment;
    design.transparent = true;
    return design;
}

CharacterGroupLayout MakeLayout() {
    CharacterGroupLayout layout;
    layout.window.name = "frm_characterGroup";
    layout.window.caption = "Quillane Character Group Installer";
    layout.window.clientWidth = 5640;
    layout.window.clientHeight = 4635;
    layout.window.backColour = kNavy;
    layout.window.foreColour = kBlue;

    layout.cmd_install = Place("cmd_install", 2808, 4176, 2748, 408);
    layout.cmd_install.caption = "Install Character Group";
    layout.cmd_install.tabIndex = 1;

    layout.cmd_end = Place("cmd_end", 72, 4176, 2676, 408);
    layout.cmd_end.caption = "End";
    layout.cmd_end.backColour = kBlack;
    layout.cmd_end.cancel = true;
    layout.cmd_end.tabIndex = 0;

    layout.fxi_character = {Place("fxi_character(0)", 75, 285, 1710, 1410),
                            Place("fxi_character(1)", 3885, 330, 1665, 1410),
                            Place("fxi_character(2)", 975, 1950, 1740, 1410),
                            Place("fxi_character(3)", 2850, 1950, 1710, 1410)};

    layout.fxi_logo0 = Place("fxi_logo(0)", 2595, 1290, 345, 450);
    layout.fxi_logo0.picture = BuiltInPicture::Logo;
    layout.fxi_logo0.accessibleName = "Logo";

    layout.progressBar1 = Place("progressBar1", 90, 3870, 5445, 240);
    layout.progressBar1.visible = true;
    layout.progressBar1.accessibleName = "Installation progress";

    layout.fxi_topStep = {Place("fxi_topStep(0)", 36, 1692, 1668, 156),
                          Place("fxi_topStep(1)", 3924, 1728, 1668, 156)};
    for (ControlDesign& bar : layout.fxi_topStep) {
        bar.backColour = kBlue;
        bar.decorative = true;
    }

    const Text placeholder = "Character";
    layout.lbl_name = {WhiteLabel(Place("lbl_name(0)", 1656, 1476, 1020, 228), placeholder,
                                  Alignment::Left, kSansBold),
                       WhiteLabel(Place("lbl_name(1)", 2916, 1512, 1020, 228), placeholder,
                                  Alignment::Right, kSansBold),
                       WhiteLabel(Place("lbl_name(2)", 72, 3132, 1020, 228), placeholder,
                                  Alignment::Right, kSansBold),
                       WhiteLabel(Place("lbl_name(3)", 4464, 3132, 1020, 228), placeholder,
                                  Alignment::Left, kSansBold)};

    const Text universal = "Universal ";
    layout.lbl_Universal = {WhiteLabel(Place("lbl_Universal(0)", 72, 36, 1560, 228), universal,
                                       Alignment::Centre, kSansBold),
                            WhiteLabel(Place("lbl_Universal(1)", 3996, 72, 1560, 228), universal,
                                       Alignment::Centre, kSansBold),
                            WhiteLabel(Place("lbl_Universal(2)", 1512, 1728, 1200, 228), universal,
                                       Alignment::Right, kSansBold),
                            WhiteLabel(Place("lbl_Universal(3)", 2844, 1728, 1164, 228), universal,
                                       Alignment::Left, kSansBold)};

    layout.Label2 =
        WhiteLabel(Place("Label2", 1800, 900, 2064, 408), "", Alignment::Centre, std::nullopt);
    layout.Label1 =
        WhiteLabel(Place("Label1", 1764, 36, 2172, 912), "", Alignment::Centre, kSerifTitle);

    layout.fxs_characterGroup = Place("fxs_characterGroup", 72, 3384, 5484, 444);
    layout.fxs_characterGroup.font = kSansBold;
    layout.fxs_characterGroup.foreColour = kWhite;
    layout.fxs_characterGroup.backColour = kBlue;
    layout.fxs_characterGroup.alignment = Alignment::Centre;
    return layout;
}

}  // namespace

const CharacterGroupLayout& TheCharacterGroupLayout() {
    static const CharacterGroupLayout layout = MakeLayout();
    return layout;
}

}  // namespace cg
