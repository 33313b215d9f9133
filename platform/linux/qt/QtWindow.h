#pragma once

#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/HostPathMap.h"

namespace cg {

class QtButton;

// A fixed dialog window kept out of the task bar; its controls are its children.
class QtWindow final : public QWidget, public DialogWindow {
    Q_OBJECT

  public:
    QtWindow(Desktop& desktop, HostPathMap& hostPaths, const WindowDesign& design);

    void SetCaption(const Text& caption) override;
    Text Caption() const override { return caption_; }
    double WidthTwips() const override;
    double HeightTwips() const override;
    void Move(double leftTwips, double topTwips) override;
    double LeftTwips() const override;
    double TopTwips() const override;
    void SetVisible(bool visible) override;
    bool Visible() const override { return isVisible(); }
    void Activate() override;
    void OnFirstActivate(std::function<void()> handler) override;
    void OnClose(std::function<void()> handler) override { close_ = std::move(handler); }
    // Nothing: its controls show the same, and screen readers are told of their changes.
    void Announce(const Text&) override {}
    // Closes the window as its close box does, for a request to end that comes from
    // outside the window.
    void CloseAsTheUserDoes();

    ButtonControl& AddButton(const ControlDesign& design) override;
    LabelControl& AddLabel(const ControlDesign& design) override;
    PictureControl& AddPicture(const ControlDesign& design) override;
    PanelControl& AddPanel(const ControlDesign& design) override;
    ShapeControl& AddShape(const ControlDesign& design) override;

    void setVisible(bool visible) override;

  protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    // The frame and title bar around the client area, as far as they are known.
    QMargins FrameMargins() const;

    Desktop& desktop_;
    HostPathMap& hostPaths_;
    Text caption_;
    bool activated_ = false;
    std::function<void()> activate_;
    std::function<void()> close_;
    // In keyboard focus order.
    std::vector<QtButton*> buttons_;
    mutable std::optional<QMargins> frame_;
    mutable bool frameRequested_ = false;
};

}  // namespace cg
