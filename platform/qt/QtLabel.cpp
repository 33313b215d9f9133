#include "platform/qt/QtLabel.h"

#include "platform/qt/QtConvert.h"
#include "platform/qt/QtFonts.h"

namespace cg {

QtLabel::QtLabel(const ControlSpec& spec, QWidget& parent) : QLabel(&parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(AlignmentOf(spec.alignment));
    if (spec.font) {
        setFont(ResolveFont(*spec.font));
    }
    if (spec.foreColour) {
        SetPaletteColour(*this, QPalette::WindowText, ToQColor(*spec.foreColour));
    }
    setAutoFillBackground(!spec.transparent);
    if (!spec.transparent && spec.backColour) {
        SetPaletteColour(*this, QPalette::Window, ToQColor(*spec.backColour));
    }
    SetCaption(spec.caption);
    PlaceWidget(*this, spec);
}

void QtLabel::SetCaption(const Text& caption) {
    caption_ = caption;
    setText(ToDisplayText(caption));
}

}  // namespace cg
