#pragma once

#include <QApplication>
#include <memory>

#include "platform/Process.h"

namespace cg {

// The Qt application, made only when there is a screen to show the window on: a
// display named by DISPLAY or WAYLAND_DISPLAY that can be reached, or a platform the
// user chose with QT_QPA_PLATFORM. Nothing otherwise, so the program runs without a
// window instead of aborting.
std::unique_ptr<QApplication> OpenQtSession(int& argc, char** argv, Process& process);

}  // namespace cg
