#include "platform/linux/qt/QtPanel.h"

#include <algorithm>

#include "platform/linux/qt/QtConvert.h"
#include "platform/linux/qt/QtFonts.h"

namespace cg {

QtPanel::QtPanel(const ControlDesign& design, QWidget& parent) : QProgressBar(&parent) {
    setRange(0, 100);
    setValue(0);
    setAlignment(Qt::AlignCenter);
    setTextVisible(true);
    setAccessibleName(ToDisplayText(design.accessibleName));
    if (design.font) {
        setFont(ResolveFont(*design.font));
    }
    if (design.foreColour) {
        SetPaletteColour(*this, QPalette::Highlight, ToQColor(*design.foreColour));
    }
    if (design.backColour) {
        SetPaletteColour(*this, QPalette::Base, ToQColor(*design.backColour));
    }
    PlaceWidget(*this, design);
}

void QtPanel::SetPercent(int percent) {
    setValue(std::clamp(percent, 0, 100));
}

}  // namespace cg
