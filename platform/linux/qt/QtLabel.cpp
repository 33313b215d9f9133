#include "platform/linux/qt/QtLabel.h"

#include "platform/linux/qt/QtConvert.h"
#include "platform/linux/qt/QtFonts.h"

namespace cg {

QtLabel::QtLabel(const ControlDesign& design, QWidget& parent) : QLabel(&parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(AlignmentOf(design.alignment));
    if (design.font) {
        setFont(ResolveFont(*design.font));
    }
    if (design.foreColour) {
        SetPaletteColour(*this, QPalette::WindowText, ToQColor(*design.foreColour));
    }
    setAutoFillBackground(!design.transparent);
    if (!design.transparent && design.backColour) {
        SetPaletteColour(*this, QPalette::Window, ToQColor(*design.backColour));
    }
    SetCaption(design.caption);
    PlaceWidget(*this, design);
}

void QtLabel::SetCaption(const Text& caption) {
    caption_ = caption;
    setText(ToDisplayText(caption));
}

}  // namespace cg
