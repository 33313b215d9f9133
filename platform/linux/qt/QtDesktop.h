#pragma once

#include <QTimer>
#include <functional>

#include "platform/Desktop.h"
#include "platform/HostPathMap.h"

namespace cg {

// The desktop of a Qt Widgets application; a QApplication must exist before it.
// Picture paths become host paths through the file system.
class QtDesktop final : public Desktop {
  public:
    explicit QtDesktop(HostPathMap& hostPaths);

    std::unique_ptr<DialogWindow> CreateWindow(const WindowDesign& design) override;
    double ScreenWidthTwips() const override;
    double ScreenHeightTwips() const override;
    void MessageBox(const Text& text, MessageIcon icon, const Text& caption) override;
    bool Ask(const Text& question, const Text& caption) override;

    // From now on the event loop asks now and then whether the user wants the program to
    // end (a signal, say), and if so closes every window as its close box does.
    void CloseWindowsWhen(std::function<bool()> endRequested);

  protected:
    void ProcessPendingEvents() override;

  private:
    HostPathMap& hostPaths_;
    std::function<bool()> endRequested_;
    // The event loop may wait for the user for ever, so the question needs a timer.
    QTimer endCheck_;
};

}  // namespace cg
