#pragma once

#include <memory>
#include <vector>

#include "platform/ControlDesign.h"
#include "platform/Controls.h"
#include "text/Text.h"

namespace cg {

enum class MessageIcon { Critical = 16, Information = 64 };

// The windowing system: windows, the screen, message and question boxes and the yield.
class Desktop {
  public:
    virtual ~Desktop() = default;

    virtual std::unique_ptr<DialogWindow> CreateWindow(const WindowDesign& design) = 0;
    virtual double ScreenWidthTwips() const = 0;
    virtual double ScreenHeightTwips() const = 0;
    // A modal box with one OK button; returns when the user closes it.
    virtual void MessageBox(const Text& text, MessageIcon icon, const Text& caption) = 0;
    // A modal box asking a question, with Yes and No buttons; true when the user chose Yes.
    virtual bool Ask(const Text& question, const Text& caption) = 0;

    // Handles every pending window event, then returns. Shapes that notify on yield
    // raise their event 9 first; a message box's own event loop is no yield, so the
    // event can never come from inside one.
    void Yield();

  protected:
    virtual void ProcessPendingEvents() = 0;

  private:
    friend class ShapeControl;
    std::vector<ShapeControl*> shapes_;
};

}  // namespace cg
