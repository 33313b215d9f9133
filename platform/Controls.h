#pragma once

#include <functional>

#include "platform/ControlDesign.h"
#include "text/Text.h"

namespace cg {

class Desktop;

class LabelControl {
  public:
    virtual ~LabelControl() = default;
    virtual void SetCaption(const Text& caption) = 0;
    virtual Text Caption() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
};

class ButtonControl {
  public:
    virtual ~ButtonControl() = default;
    virtual Text Caption() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    // A disabled button cannot be clicked, by mouse or key.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual void OnClick(std::function<void()> handler) = 0;
};

class PictureControl {
  public:
    virtual ~PictureControl() = default;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    // Shows the bitmap read from the file, fitted into the control with its aspect kept;
    // a missing or unreadable file leaves the control empty.
    virtual void SetPictureFile(const Text& path) = 0;
    virtual Text PictureFile() const = 0;
    // What assistive technology tells of the picture.
    virtual void SetName(const Text& name) = 0;
    virtual Text Name() const = 0;
    virtual void SetDescription(const Text& description) = 0;
    virtual Text Description() const = 0;
};

// The 3-D panel, used as a progress bar.
class PanelControl {
  public:
    virtual ~PanelControl() = default;
    // 0 (none) to 100 (complete); values outside are clamped.
    virtual void SetPercent(int percent) = 0;
    virtual int Percent() const = 0;
};

// The shape control. The banner raises event 9 at a yield while its NotifyOnYield
// property is set; its handler clears the property, so the event comes once.
class ShapeControl {
  public:
    explicit ShapeControl(Desktop& desktop);
    virtual ~ShapeControl();
    ShapeControl(const ShapeControl&) = delete;
    ShapeControl& operator=(const ShapeControl&) = delete;

    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    // Caption gives back exactly the text last set.
    virtual void SetCaption(const Text& caption) = 0;
    virtual Text Caption() const = 0;
    // Told on demand, as a tool tip and to assistive technology; the caption stays.
    virtual void SetDescription(const Text& description) = 0;
    virtual Text Description() const = 0;
    // The banner's looks at the end of an installation. The failed look must differ
    // from the completed one by more than its colour.
    static constexpr int kCompletedStyle = 83;
    static constexpr int kFailedStyle = 84;
    virtual void SetStyle(int style) = 0;
    virtual int Style() const = 0;

    void SetNotifyOnYield(bool notify) { notifyOnYield_ = notify; }
    bool NotifyOnYield() const { return notifyOnYield_; }
    void OnEvent9(std::function<void()> handler) { event9_ = std::move(handler); }

  private:
    friend class Desktop;
    void RaiseEvent9IfNotifying();

    Desktop& desktop_;
    bool notifyOnYield_ = false;
    std::function<void()> event9_;
};

class DialogWindow {
  public:
    virtual ~DialogWindow() = default;
    virtual void SetCaption(const Text& caption) = 0;
    virtual Text Caption() const = 0;
    // Outer size, frame and title bar included, in twips.
    virtual double WidthTwips() const = 0;
    virtual double HeightTwips() const = 0;
    // Places the outer top-left corner on the screen, in twips.
    virtual void Move(double leftTwips, double topTwips) = 0;
    virtual double LeftTwips() const = 0;
    virtual double TopTwips() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
    // Makes the shown window the active one, as the user would by clicking it.
    virtual void Activate() = 0;
    // Called once, when the window first becomes active: from the event loop where one
    // runs, at once from Activate where none does.
    virtual void OnFirstActivate(std::function<void()> handler) = 0;
    // Called when the user closes the window with its close box.
    virtual void OnClose(std::function<void()> handler) = 0;
    // A line for someone who cannot see the window: a window without a screen writes it
    // out; one on a screen shows the same in its controls already.
    virtual void Announce(const Text& line) = 0;

    // Controls belong to the window and are created in the order it holds them.
    virtual ButtonControl& AddButton(const ControlDesign& design) = 0;
    virtual LabelControl& AddLabel(const ControlDesign& design) = 0;
    virtual PictureControl& AddPicture(const ControlDesign& design) = 0;
    virtual PanelControl& AddPanel(const ControlDesign& design) = 0;
    virtual ShapeControl& AddShape(const ControlDesign& design) = 0;
};

}  // namespace cg
