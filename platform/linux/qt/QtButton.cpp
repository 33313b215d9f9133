#include "platform/linux/qt/QtButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "platform/linux/qt/QtConvert.h"
#include "platform/linux/qt/QtFonts.h"

namespace cg {

namespace {

constexpr int kFocusInset = 2;
constexpr int kFocusWidth = 2;

QColor ReadableOn(const QColor& background) {
    return background.lightness() < 128 ? QColor(Qt::white) : QColor(Qt::black);
}

}  // namespace

QtButton::QtButton(const ControlDesign& design, QWidget& parent)
    : QPushButton(&parent),
      caption_(design.caption),
      cancel_(design.cancel),
      tabIndex_(design.tabIndex) {
    setText(ToDisplayText(design.caption));
    setAutoDefault(false);
    if (design.font) {
        setFont(ResolveFont(*design.font));
    }
    if (design.backColour) {
        const QColor back = ToQColor(*design.backColour);
        SetPaletteColour(*this, QPalette::Button, back);
        SetPaletteColour(*this, QPalette::ButtonText,
                         design.foreColour ? ToQColor(*design.foreColour) : ReadableOn(back));
    } else if (design.foreColour) {
        SetPaletteColour(*this, QPalette::ButtonText, ToQColor(*design.foreColour));
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A copy, since the handler may replace itself or end the program.
        const std::function<void()> handler = click_;
        if (handler) {
            handler();
        }
    });
    PlaceWidget(*this, design);
}

void QtButton::SetVisible(bool visible) {
    if (!visible) {
        GiveTheFocusToTheWindow();
    }
    setVisible(visible);
    if (visible) {
        TakeBackTheFocus();
    }
}

void QtButton::SetEnabled(bool enabled) {
    if (!enabled) {
        GiveTheFocusToTheWindow();
    }
    setEnabled(enabled);
    if (enabled) {
        TakeBackTheFocus();
    }
}

void QtButton::GiveTheFocusToTheWindow() {
    // Also while a message box has the keyboard: the window would give it back here.
    if (window()->focusWidget() == this) {
        window()->setFocus(Qt::OtherFocusReason);
        gaveTheFocusAway_ = true;
    }
}

void QtButton::TakeBackTheFocus() {
    if (!gaveTheFocusAway_ || isHidden() || !isEnabled()) {
        return;
    }
    gaveTheFocusAway_ = false;
    QWidget* const held = window()->focusWidget();
    if (held == nullptr || held == window()) {
        setFocus(Qt::OtherFocusReason);
    }
}

// The style's focus line is faint on dark faces; a ring in the text's colour, inside
// the button's own edge, shows the focus on any face.
void QtButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(ReadableOn(palette().color(QPalette::Button)), kFocusWidth, Qt::SolidLine,
                        Qt::SquareCap, Qt::MiterJoin));
    const qreal edge = kFocusInset + kFocusWidth / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(edge, edge, -edge, -edge));
}

// Enter clicks the focused button as Space does, as in Windows dialogs.
void QtButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        if (!event->isAutoRepeat()) {
            ClickIfAvailable();
        }
        return;
    }
    QPushButton::keyPressEvent(event);
}

void QtButton::ClickIfAvailable() {
    if (!isHidden() && isEnabled()) {
        click();
    }
}

}  // namespace cg
