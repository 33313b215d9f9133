#include "platform/linux/qt/QtSession.h"

namespace cg {

namespace {

bool Named(Process& process, const char* variable) {
    const auto value = process.EnvironmentVariable(variable);
    return value && !value->empty();
}

}  // namespace

std::unique_ptr<QApplication> OpenQtSession(int& argc, char** argv, Process& process) {
    if (Named(process, "QT_QPA_PLATFORM")) {
        return std::make_unique<QApplication>(argc, argv);
    }
    const bool wayland = Named(process, "WAYLAND_DISPLAY");
    if (!wayland && !Named(process, "DISPLAY")) {
        return nullptr;
    }
    // When the display cannot be reached Qt falls back to offscreen instead of aborting.
    qputenv("QT_QPA_PLATFORM", wayland ? "wayland;xcb;offscreen" : "xcb;offscreen");
    auto application = std::make_unique<QApplication>(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return nullptr;
    }
    return application;
}

}  // namespace cg
