#include "platform/qt/QtShape.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include "platform/qt/QtConvert.h"
#include "platform/qt/QtFonts.h"

namespace cg {

namespace {

constexpr int kTextPadding = 4;
const QColor kCompletedTop(40, 150, 70);
const QColor kCompletedBottom(10, 90, 35);

}  // namespace

QtShape::QtShape(Desktop& desktop, const ControlDesign& design, QWidget& parent)
    : QWidget(&parent),
      ShapeControl(desktop),
      fore_(design.foreColour ? ToQColor(*design.foreColour)
                              : QApplication::palette().buttonText().color()),
      back_(design.backColour ? ToQColor(*design.backColour)
                              : QApplication::palette().button().color()),
      alignment_((AlignmentOf(design.alignment) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter) {
    if (design.font) {
        setFont(ResolveFont(*design.font));
    }
    SetCaption(design.caption);
    PlaceWidget(*this, design);
}

void QtShape::SetCaption(const Text& caption) {
    caption_ = caption;
    shownCaption_ = ToDisplayText(caption);
    setAccessibleName(shownCaption_);
    update();
}

void QtShape::SetStyle(int style) {
    if (style != style_) {
        style_ = style;
        update();
    }
}

void QtShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool completed = style_ == kCompletedStyle;
    if (completed) {
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, kCompletedTop);
        fill.setColorAt(1, kCompletedBottom);
        painter.fillRect(rect(), fill);
    } else {
        painter.fillRect(rect(), back_);
    }
    QPalette bevel = palette();
    bevel.setColor(QPalette::Light, completed ? kCompletedTop.lighter(150) : back_.lighter(160));
    bevel.setColor(QPalette::Dark, completed ? kCompletedBottom.darker(150) : back_.darker(200));
    qDrawShadePanel(&painter, rect(), bevel, !completed, 1);

    // The completed fill is dark; a dark text colour gives way to white on it.
    painter.setPen(completed && fore_.lightness() < 128 ? QColor(Qt::white) : fore_);
    painter.setFont(font());
    painter.drawText(rect().adjusted(kTextPadding, 0, -kTextPadding, 0),
                     static_cast<int>(alignment_) | Qt::TextSingleLine, shownCaption_);
}

}  // namespace cg
