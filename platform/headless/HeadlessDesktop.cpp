#include "platform/headless/HeadlessDesktop.h"

#include <algorithm>

#include "text/Printable.h"

namespace cg {

namespace {

// The prefix goes before the first line, as it is.
void WritePrintableLines(std::ostream& out, std::string_view prefix, const Text& text) {
    out << prefix;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = std::string_view(text).substr(start, end - start);
        // A message's own line breaks may be CR LF.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        out << Printable(line) << '\n';
        if (end == Text::npos) {
            break;
        }
        start = end + 1;
    }
    out << std::flush;
}

}  // namespace

HeadlessLabel::HeadlessLabel(const ControlDesign& design)
    : design_(design), caption_(design.caption), visible_(design.visible) {}

HeadlessButton::HeadlessButton(const ControlDesign& design)
    : design_(design), visible_(design.visible) {}

void HeadlessButton::Click() {
    if (visible_ && enabled_ && click_) {
        click_();
    }
}

HeadlessPicture::HeadlessPicture(const ControlDesign& design)
    : design_(design), visible_(design.visible) {}

HeadlessPanel::HeadlessPanel(const ControlDesign& design, std::ostream& messages)
    : design_(design), messages_(messages) {}

void HeadlessPanel::SetPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent != percent_) {
        percent_ = percent;
        messages_ << "Progress: " << percent_ << "%\n" << std::flush;
    }
}

HeadlessShape::HeadlessShape(Desktop& desktop, const ControlDesign& design)
    : ShapeControl(desktop), design_(design), visible_(design.visible), caption_(design.caption) {}

HeadlessWindow::HeadlessWindow(HeadlessDesktop& desktop, const WindowDesign& design,
                               std::ostream& messages)
    : desktop_(desktop), design_(design), messages_(messages), caption_(design.caption) {
    desktop_.windows_.push_back(this);
}

HeadlessWindow::~HeadlessWindow() {
    std::erase(desktop_.windows_, this);
}

void HeadlessWindow::Move(double leftTwips, double topTwips) {
    left_ = leftTwips;
    top_ = topTwips;
}

void HeadlessWindow::OnFirstActivate(std::function<void()> handler) {
    activate_ = std::move(handler);
}

ButtonControl& HeadlessWindow::AddButton(const ControlDesign& design) {
    return *buttons_.emplace_back(std::make_unique<HeadlessButton>(design));
}

LabelControl& HeadlessWindow::AddLabel(const ControlDesign& design) {
    return *labels_.emplace_back(std::make_unique<HeadlessLabel>(design));
}

PictureControl& HeadlessWindow::AddPicture(const ControlDesign& design) {
    return *pictures_.emplace_back(std::make_unique<HeadlessPicture>(design));
}

PanelControl& HeadlessWindow::AddPanel(const ControlDesign& design) {
    return *panels_.emplace_back(std::make_unique<HeadlessPanel>(design, messages_));
}

ShapeControl& HeadlessWindow::AddShape(const ControlDesign& design) {
    return *shapes_.emplace_back(std::make_unique<HeadlessShape>(desktop_, design));
}

void HeadlessWindow::Activate() {
    if (!activated_) {
        activated_ = true;
        if (activate_) {
            activate_();
        }
    }
}

void HeadlessWindow::Announce(const Text& line) {
    WritePrintableLines(messages_, {}, line);
}

void HeadlessWindow::Close() {
    if (close_) {
        close_();
    }
}

void HeadlessWindow::PressEscape() {
    for (const auto& button : buttons_) {
        if (button->Design().cancel) {
            button->Click();
        }
    }
}

HeadlessDesktop::HeadlessDesktop(std::ostream& messages) : messages_(messages) {}

std::unique_ptr<DialogWindow> HeadlessDesktop::CreateWindow(const WindowDesign& design) {
    return std::make_unique<HeadlessWindow>(*this, design, messages_);
}

// No screen: a common desktop size, so the window's place is still well defined.
double HeadlessDesktop::ScreenWidthTwips() const {
    return 1024.0 * kTwipsPerPixel;
}
double HeadlessDesktop::ScreenHeightTwips() const {
    return 768.0 * kTwipsPerPixel;
}

void HeadlessDesktop::CloseWindowsWhen(std::function<bool()> endRequested) {
    endRequested_ = std::move(endRequested);
}

void HeadlessDesktop::ProcessPendingEvents() {
    if (endRequested_ && endRequested_()) {
        // A copy: a close handler may end the window.
        for (HeadlessWindow* window : std::vector<HeadlessWindow*>(windows_)) {
            window->Close();
        }
    }
}

void HeadlessDesktop::MessageBox(const Text& text, MessageIcon icon, const Text& caption) {
    WritePrintableLines(messages_,
                        Printable(caption) + (icon == MessageIcon::Critical ? " (error): " : ": "),
                        text);
}

bool HeadlessDesktop::Ask(const Text& question, const Text& caption) {
    WritePrintableLines(messages_, Printable(caption) + " (question): ", question);
    messages_ << "Answer: No\n" << std::flush;
    return false;
}

}  // namespace cg
