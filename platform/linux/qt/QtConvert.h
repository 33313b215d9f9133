#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QString>
#include <Qt>

#include "platform/ControlDesign.h"
#include "text/Text.h"

class QWidget;

namespace cg {

// Texts are UTF-8 bytes on Linux.
QString ToQString(const Text& text);

// As shown on screen: a CR LF pair, or a CR alone, breaks the line.
QString ToDisplayText(const Text& text);

// A window title shows "[*]" as it is rather than as Qt's modified mark.
QString ToWindowTitle(const Text& caption);

// &H00BBGGRR; the high byte carries no colour.
QColor ToQColor(Colour colour);

// Twips to device-independent pixels, rounded to the nearest.
int PixelsFromTwips(double twips);

QRect PixelRectOf(const ControlDesign& design);

// Name, place, size and visibility from the design.
void PlaceWidget(QWidget& widget, const ControlDesign& design);

// Sets one colour of the widget's palette in every colour group.
void SetPaletteColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour);

// Horizontal alignment at the top, as a label lays out its text.
Qt::Alignment AlignmentOf(Alignment alignment);

}  // namespace cg
