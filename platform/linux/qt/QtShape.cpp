#include "platform/linux/qt/QtShape.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>

#include "platform/linux/qt/QtConvert.h"
#include "platform/linux/qt/QtFonts.h"

namespace cg {

namespace {

constexpr int kTextPadding = 4;
constexpr int kFailedBorder = 2;
const QColor kCompletedTop(40, 150, 70);
const QColor kCompletedBottom(10, 90, 35);
const QColor kFailedTop(170, 40, 40);
const QColor kFailedBottom(100, 15, 15);
// Light against the dark red fill, so the frame and the mark show without colour too.
const QColor kFailedMark(255, 196, 0);
const QColor kFailedMarkInk(60, 10, 10);

void FillVertically(QPainter& painter, const QRect& area, const QColor& top, const QColor& bottom) {
    QLinearGradient fill(0, area.top(), 0, area.bottom());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.fillRect(area, fill);
}

void DrawBevel(QPainter& painter, const QRect& area, const QColor& light, const QColor& dark,
               bool sunken) {
    QPalette bevel;
    bevel.setColor(QPalette::Light, light);
    bevel.setColor(QPalette::Dark, dark);
    qDrawShadePanel(&painter, area, bevel, sunken, 1);
}

// A warning triangle with an exclamation mark, standing in the square given.
void DrawWarningMark(QPainter& painter, const QRectF& square) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(square.center().x(), square.top());
    triangle.lineTo(square.right(), square.bottom());
    triangle.lineTo(square.left(), square.bottom());
    triangle.closeSubpath();
    painter.fillPath(triangle, kFailedMark);
    const qreal stroke = square.width() / 7;
    const QPointF centre = square.center();
    painter.setPen(QPen(kFailedMarkInk, stroke, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(centre.x(), square.top() + square.height() * 0.38),
                     QPointF(centre.x(), square.top() + square.height() * 0.68));
    painter.drawPoint(QPointF(centre.x(), square.top() + square.height() * 0.84));
    painter.restore();
}

}  // namespace

QtShape::QtShape(Desktop& desktop, const ControlDesign& design, QWidget& parent)
    : QWidget(&parent),
      ShapeControl(desktop),
      fore_(design.foreColour ? ToQColor(*design.foreColour)
                              : QApplication::palette().buttonText().color()),
      back_(design.backColour ? ToQColor(*design.backColour)
                              : QApplication::palette().button().color()),
      alignment_((AlignmentOf(design.alignment) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
      decorative_(design.decorative) {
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

void QtShape::SetDescription(const Text& description) {
    description_ = description;
    const QString shown = ToDisplayText(description);
    // A tool tip that looks like markup is shown as markup; a path is shown as it is.
    setToolTip(
        shown.isEmpty()
            ? QString()
            : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(shown.toHtmlEscaped()));
    ShowAccessibleDescription();
}

void QtShape::SetStyle(int style) {
    if (style != style_) {
        style_ = style;
        ShowAccessibleDescription();
        update();
    }
}

void QtShape::ShowAccessibleDescription() {
    QStringList parts;
    if (style_ == kFailedStyle) {
        parts << QStringLiteral("The installation failed.");
    }
    if (!description_.empty()) {
        parts << ToDisplayText(description_);
    }
    setAccessibleDescription(parts.join(QLatin1Char(' ')));
}

void QtShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect textArea = rect().adjusted(kTextPadding, 0, -kTextPadding, 0);
    if (style_ == kFailedStyle) {
        FillVertically(painter, rect(), kFailedTop, kFailedBottom);
        painter.setPen(
            QPen(kFailedMark, kFailedBorder, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.drawRect(QRectF(rect()).adjusted(kFailedBorder / 2.0, kFailedBorder / 2.0,
                                                 -kFailedBorder / 2.0, -kFailedBorder / 2.0));
        const int side = std::max(0, height() - 4 * kFailedBorder);
        DrawWarningMark(painter,
                        QRectF(2 * kFailedBorder + kTextPadding, 2 * kFailedBorder, side, side));
        // The caption keeps clear of the mark and stays centred when centred.
        const int markSpace = 2 * kFailedBorder + kTextPadding + side;
        textArea = rect().adjusted(markSpace + kTextPadding, 0, -markSpace - kTextPadding, 0);
    } else if (style_ == kCompletedStyle) {
        FillVertically(painter, rect(), kCompletedTop, kCompletedBottom);
        DrawBevel(painter, rect(), kCompletedTop.lighter(150), kCompletedBottom.darker(150), false);
    } else {
        painter.fillRect(rect(), back_);
        DrawBevel(painter, rect(), back_.lighter(160), back_.darker(200), true);
    }

    // The looks of the end of an installation are dark; a dark text colour gives way to
    // white on them.
    const bool endLook = style_ == kFailedStyle || style_ == kCompletedStyle;
    painter.setPen(endLook && fore_.lightness() < 128 ? QColor(Qt::white) : fore_);
    painter.setFont(font());
    painter.drawText(textArea, static_cast<int>(alignment_) | Qt::TextSingleLine, shownCaption_);
}

}  // namespace cg
