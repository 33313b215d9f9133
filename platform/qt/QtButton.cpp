#include "platform/qt/QtButton.h"

#include "platform/qt/QtConvert.h"
#include "platform/qt/QtFonts.h"

namespace cg {

namespace {

QColor ReadableOn(const QColor& background) {
    return background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace

QtButton::QtButton(const ControlSpec& spec, QWidget& parent)
    : QPushButton(&parent), caption_(spec.caption), cancel_(spec.cancel), tabIndex_(spec.tabIndex) {
    setText(ToDisplayText(spec.caption));
    setAutoDefault(false);
    if (spec.font) {
        setFont(ResolveFont(*spec.font));
    }
    if (spec.backColour) {
        const QColor back = ToQColor(*spec.backColour);
        SetPaletteColour(*this, QPalette::Button, back);
        SetPaletteColour(*this, QPalette::ButtonText,
                         spec.foreColour ? ToQColor(*spec.foreColour) : ReadableOn(back));
    } else if (spec.foreColour) {
        SetPaletteColour(*this, QPalette::ButtonText, ToQColor(*spec.foreColour));
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy, since the handler may replace itself or end the program.
        const std::function<void()> handler = click_;
        if (handler) {
            handler();
        }
    });
    PlaceWidget(*this, spec);
}

void QtButton::ClickIfAvailable() {
    if (!isHidden() && isEnabled()) {
        click();
    }
}

}  // namespace cg
