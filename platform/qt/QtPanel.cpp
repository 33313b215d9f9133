#include "platform/qt/QtPanel.h"

#include <algorithm>

#include "platform/qt/QtConvert.h"
#include "platform/qt/QtFonts.h"

namespace cg {

QtPanel::QtPanel(const ControlSpec& spec, QWidget& parent) : QProgressBar(&parent) {
    setRange(0, 100);
    setValue(0);
    setAlignment(Qt::AlignCenter);
    setTextVisible(true);
    if (spec.font) {
        setFont(ResolveFont(*spec.font));
    }
    if (spec.foreColour) {
        SetPaletteColour(*this, QPalette::Highlight, ToQColor(*spec.foreColour));
    }
    if (spec.backColour) {
        SetPaletteColour(*this, QPalette::Base, ToQColor(*spec.backColour));
    }
    PlaceWidget(*this, spec);
}

void QtPanel::SetPercent(int percent) {
    setValue(std::clamp(percent, 0, 100));
}

}  // namespace cg
