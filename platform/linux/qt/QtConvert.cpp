#include "platform/linux/qt/QtConvert.h"

#include <QWidget>
#include <cmath>

namespace cg {

QString ToQString(const Text& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ToDisplayText(const Text& text) {
    QString shown = ToQString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QString ToWindowTitle(const Text& caption) {
    // Qt turns each doubled placeholder back into a single literal one.
    return ToQString(caption).replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
}

QColor ToQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
                  static_cast<int>((colour >> 16) & 0xFFu));
}

int PixelsFromTwips(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

QRect PixelRectOf(const ControlDesign& design) {
    return QRect(PixelsFromTwips(design.left), PixelsFromTwips(design.top),
                 PixelsFromTwips(design.width), PixelsFromTwips(design.height));
}

void PlaceWidget(QWidget& widget, const ControlDesign& design) {
    widget.setObjectName(ToQString(design.name));
    widget.setGeometry(PixelRectOf(design));
    // Explicitly, so a control that should show does so with its window.
    widget.setVisible(design.visible);
}

void SetPaletteColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(role, colour);
    widget.setPalette(palette);
}

Qt::Alignment AlignmentOf(Alignment alignment) {
    switch (alignment) {
        case Alignment::Right:
            return Qt::AlignRight | Qt::AlignTop;
        case Alignment::Centre:
            return Qt::AlignHCenter | Qt::AlignTop;
        case Alignment::Left:
            break;
    }
    return Qt::AlignLeft | Qt::AlignTop;
}

}  // namespace cg
