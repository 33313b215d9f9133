#pragma once

#include <QPushButton>
#include <functional>

#include "platform/Controls.h"

namespace cg {

class QtButton final : public QPushButton, public ButtonControl {
    Q_OBJECT

  public:
    QtButton(const ControlDesign& design, QWidget& parent);

    Text Caption() const override { return caption_; }
    void SetVisible(bool visible) override;
    bool Visible() const override { return !isHidden(); }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return isEnabled(); }
    void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }

    bool IsCancel() const { return cancel_; }
    int TabIndex() const { return tabIndex_; }
    // A click by key: nothing happens unless the button is shown and enabled.
    void ClickIfAvailable();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    // Qt would pass the focus on to the next button, where the next key the user types,
    // meant for this one, would click it.
    void GiveTheFocusToTheWindow();
    // The focus comes back to the button that gave it to the window, unless the user
    // has put it elsewhere meanwhile.
    void TakeBackTheFocus();

    Text caption_;
    bool cancel_;
    int tabIndex_;
    std::function<void()> click_;
    bool gaveTheFocusAway_ = false;
};

}  // namespace cg
