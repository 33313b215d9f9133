#pragma once

#include "platform/Desktop.h"
#include "platform/windows/WindowsApi.h"

namespace cg {

// The Windows desktop: dialog windows, the primary screen, message boxes and the event
// loop. Keyboard messages go through the dialog manager, which gives Tab its order and
// turns Escape into a click of the cancel button.
class WindowsDesktop : public Desktop {
  public:
    std::unique_ptr<DialogWindow> CreateWindow(const WindowDesign& design) override;
    double ScreenWidthTwips() const override;
    double ScreenHeightTwips() const override;
    void MessageBox(const Text& text, MessageIcon icon, const Text& caption) override;
    bool Ask(const Text& question, const Text& caption) override;

    // Handles events until the program is asked to quit; its exit status.
    int Run();

    // Whether windows can be made at all: under Wine without a display none can, and
    // message boxes return at once.
    static bool CanMakeWindows();

  protected:
    void ProcessPendingEvents() override;

  private:
    void Dispatch(MSG& message);
};

}  // namespace cg
