#include "platform/headless/HeadlessDesktop.h"

#include <algorithm>

namespace cg {

HeadlessLabel::HeadlessLabel(const ControlSpec& spec)
    : spec_(spec), caption_(spec.caption), visible_(spec.visible) {}

HeadlessButton::HeadlessButton(const ControlSpec& spec) : spec_(spec), visible_(spec.visible) {}

void HeadlessButton::Click() {
    if (visible_ && enabled_ && click_) {
        click_();
    }
}

HeadlessPicture::HeadlessPicture(const ControlSpec& spec) : spec_(spec), visible_(spec.visible) {}

HeadlessPanel::HeadlessPanel(const ControlSpec& spec, std::ostream& messages)
    : spec_(spec), messages_(messages) {}

void HeadlessPanel::SetPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent != percent_) {
        percent_ = percent;
        messages_ << "Progress: " << percent_ << "%\n" << std::flush;
    }
}

HeadlessShape::HeadlessShape(Desktop& desktop, const ControlSpec& spec)
    : ShapeControl(desktop), spec_(spec), visible_(spec.visible), caption_(spec.caption) {}

HeadlessWindow::HeadlessWindow(Desktop& desktop, const WindowSpec& spec, std::ostream& messages)
    : desktop_(desktop), spec_(spec), messages_(messages), caption_(spec.caption) {}

void HeadlessWindow::Move(double leftTwips, double topTwips) {
    left_ = leftTwips;
    top_ = topTwips;
}

void HeadlessWindow::OnFirstActivate(std::function<void()> handler) {
    activate_ = std::move(handler);
}

ButtonControl& HeadlessWindow::AddButton(const ControlSpec& spec) {
    return *buttons_.emplace_back(std::make_unique<HeadlessButton>(spec));
}

LabelControl& HeadlessWindow::AddLabel(const ControlSpec& spec) {
    return *labels_.emplace_back(std::make_unique<HeadlessLabel>(spec));
}

PictureControl& HeadlessWindow::AddPicture(const ControlSpec& spec) {
    return *pictures_.emplace_back(std::make_unique<HeadlessPicture>(spec));
}

PanelControl& HeadlessWindow::AddPanel(const ControlSpec& spec) {
    return *panels_.emplace_back(std::make_unique<HeadlessPanel>(spec, messages_));
}

ShapeControl& HeadlessWindow::AddShape(const ControlSpec& spec) {
    return *shapes_.emplace_back(std::make_unique<HeadlessShape>(desktop_, spec));
}

void HeadlessWindow::Activate() {
    if (!activated_) {
        activated_ = true;
        if (activate_) {
            activate_();
        }
    }
}

void HeadlessWindow::Close() {
    if (close_) {
        close_();
    }
}

void HeadlessWindow::PressEscape() {
    for (const auto& button : buttons_) {
        if (button->Spec().cancel) {
            button->Click();
        }
    }
}

HeadlessDesktop::HeadlessDesktop(std::ostream& messages) : messages_(messages) {}

std::unique_ptr<DialogWindow> HeadlessDesktop::CreateWindow(const WindowSpec& spec) {
    return std::make_unique<HeadlessWindow>(*this, spec, messages_);
}

// No screen: a common desktop size, so the window's place is still well defined.
double HeadlessDesktop::ScreenWidthTwips() const {
    return 1024.0 * kTwipsPerPixel;
}
double HeadlessDesktop::ScreenHeightTwips() const {
    return 768.0 * kTwipsPerPixel;
}

void HeadlessDesktop::MessageBox(const Text& text, MessageIcon icon, const Text& caption) {
    messages_ << caption << (icon == MessageIcon::Critical ? " (error): " : ": ") << text << '\n'
              << std::flush;
}

}  // namespace cg
