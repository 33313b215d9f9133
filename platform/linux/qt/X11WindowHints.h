#pragma once

#include <QMargins>
#include <QSize>
#include <Qt>
#include <optional>

class QWidget;

namespace cg {

// What the window manager needs to hear from us that Qt has no property for. Without
// an X11 display (offscreen, Wayland) these do nothing.

// Asks to keep the window out of the task bar. Only an unmapped window's state is the
// client's to set, so this is done before each show.
void MarkSkipTaskbar(QWidget& window);

// The frame the window manager would put around a window of these flags and size;
// nothing when no window manager answers. A stand-in that is never shown asks, so
// when and how the real window is made stays Qt's business.
std::optional<QMargins> RequestFrameExtents(Qt::WindowFlags flags, QSize size);

}  // namespace cg
