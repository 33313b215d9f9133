#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/Desktop.h"

namespace cg {

class HeadlessDesktop;

// Controls that keep their state without drawing anything: the window of an
// unattended run without a display, and of tests.
class HeadlessLabel final : public LabelControl {
  public:
    explicit HeadlessLabel(const ControlDesign& design);
    void SetCaption(const Text& caption) override { caption_ = caption; }
    Text Caption() const override { return caption_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const override { return visible_; }
    const ControlDesign& Design() const { return design_; }

  private:
    ControlDesign design_;
    Text caption_;
    bool visible_;
};

class HeadlessButton final : public ButtonControl {
  public:
    explicit HeadlessButton(const ControlDesign& design);
    Text Caption() const override { return design_.caption; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const override { return visible_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool Enabled() const override { return enabled_; }
    void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
    // A click as the user makes it: nothing happens unless shown and enabled.
    void Click();
    const ControlDesign& Design() const { return design_; }

  private:
    ControlDesign design_;
    bool visible_;
    bool enabled_ = true;
    std::function<void()> click_;
};

class HeadlessPicture final : public PictureControl {
  public:
    explicit HeadlessPicture(const ControlDesign& design);
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const override { return visible_; }
    void SetPictureFile(const Text& path) override { file_ = path; }
    Text PictureFile() const override { return file_; }
    void SetName(const Text& name) override { name_ = name; }
    Text Name() const override { return name_; }
    void SetDescription(const Text& description) override { description_ = description; }
    Text Description() const override { return description_; }
    const ControlDesign& Design() const { return design_; }

  private:
    ControlDesign design_;
    bool visible_;
    Text file_;
    Text name_;
    Text description_;
};

// Reports each change of value on the message stream, so a run without a display
// still shows its progress.
class HeadlessPanel final : public PanelControl {
  public:
    HeadlessPanel(const ControlDesign& design, std::ostream& messages);
    void SetPercent(int percent) override;
    int Percent() const override { return percent_; }
    const ControlDesign& Design() const { return design_; }

  private:
    ControlDesign design_;
    std::ostream& messages_;
    int percent_ = 0;
};

class HeadlessShape final : public ShapeControl {
  public:
    HeadlessShape(Desktop& desktop, const ControlDesign& design);
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const override { return visible_; }
    void SetCaption(const Text& caption) override { caption_ = caption; }
    Text Caption() const override { return caption_; }
    // Kept, not printed: it is there for whoever reads the window.
    void SetDescription(const Text& description) override { description_ = description; }
    Text Description() const override { return description_; }
    void SetStyle(int style) override { style_ = style; }
    int Style() const override { return style_; }
    const ControlDesign& Design() const { return design_; }

  private:
    ControlDesign design_;
    bool visible_;
    Text caption_;
    Text description_;
    int style_ = 0;
};

class HeadlessWindow final : public DialogWindow {
  public:
    HeadlessWindow(HeadlessDesktop& desktop, const WindowDesign& design, std::ostream& messages);
    ~HeadlessWindow() override;
    HeadlessWindow(const HeadlessWindow&) = delete;
    HeadlessWindow& operator=(const HeadlessWindow&) = delete;

    void SetCaption(const Text& caption) override { caption_ = caption; }
    Text Caption() const override { return caption_; }
    double WidthTwips() const override { return design_.clientWidth; }
    double HeightTwips() const override { return design_.clientHeight; }
    void Move(double leftTwips, double topTwips) override;
    double LeftTwips() const override { return left_; }
    double TopTwips() const override { return top_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const override { return visible_; }
    // The first time runs the activation handler.
    void Activate() override;
    void OnFirstActivate(std::function<void()> handler) override;
    void OnClose(std::function<void()> handler) override { close_ = std::move(handler); }
    void Announce(const Text& line) override;

    ButtonControl& AddButton(const ControlDesign& design) override;
    LabelControl& AddLabel(const ControlDesign& design) override;
    PictureControl& AddPicture(const ControlDesign& design) override;
    PanelControl& AddPanel(const ControlDesign& design) override;
    ShapeControl& AddShape(const ControlDesign& design) override;

    // The close box.
    void Close();
    // The Escape key: clicks the cancel button.
    void PressEscape();

  private:
    HeadlessDesktop& desktop_;
    WindowDesign design_;
    std::ostream& messages_;
    Text caption_;
    double left_ = 0;
    double top_ = 0;
    bool visible_ = false;
    bool activated_ = false;
    std::function<void()> activate_;
    std::function<void()> close_;
    std::vector<std::unique_ptr<HeadlessButton>> buttons_;
    std::vector<std::unique_ptr<HeadlessLabel>> labels_;
    std::vector<std::unique_ptr<HeadlessPicture>> pictures_;
    std::vector<std::unique_ptr<HeadlessPanel>> panels_;
    std::vector<std::unique_ptr<HeadlessShape>> shapes_;
};

// A desktop without a screen: message boxes become a caption and a text on the
// message stream and return at once. Every line written is made printable first, keeping
// the text's own line breaks, so no text can forge a line.
class HeadlessDesktop : public Desktop {
  public:
    explicit HeadlessDesktop(std::ostream& messages);

    std::unique_ptr<DialogWindow> CreateWindow(const WindowDesign& design) override;
    double ScreenWidthTwips() const override;
    double ScreenHeightTwips() const override;
    void MessageBox(const Text& text, MessageIcon icon, const Text& caption) override;
    // Nobody is there to say yes: the answer is No, and written after the question.
    bool Ask(const Text& question, const Text& caption) override;

    // From now on each yield asks whether the user wants the program to end (a signal,
    // say), and if so closes every window as its close box does.
    void CloseWindowsWhen(std::function<bool()> endRequested);

  protected:
    void ProcessPendingEvents() override;

  private:
    friend class HeadlessWindow;

    std::ostream& messages_;
    std::function<bool()> endRequested_;
    std::vector<HeadlessWindow*> windows_;
};

}  // namespace cg
