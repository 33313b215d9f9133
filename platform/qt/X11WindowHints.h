#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace cg {

// What the window manager needs to hear from us that Qt has no property for. Without
// an X11 display (offscreen, Wayland) these do nothing.

// Asks to keep the window out of the task bar. Only an unmapped window's state is the
// client's to set, so this is done before each show.
void MarkSkipTaskbar(QWidget& window);

// The frame the window manager will put around the window, asked for before the
// window is first mapped; nothing when no window manager answers.
std::optional<QMargins> RequestFrameExtents(const QWidget& window);

}  // namespace cg
